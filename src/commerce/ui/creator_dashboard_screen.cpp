#include "commerce/ui/creator_dashboard_screen.h"

#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/creator_analytics_section.h"
#include "core/friendly_error.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velto {

namespace ctext = commerce_text;

namespace {

constexpr int kSalesRowHeight = 64;

class SalesRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const VeltoColors &colors = veltoColors();
        p->save();
        const QRect r = option.rect.adjusted(4, 8, -4, -8);
        if (option.state.testFlag(QStyle::State_HasFocus))
            p->fillRect(option.rect, colors.surfaceMuted);
        // The right column is as wide as its wider line; the name takes what is left.
        const QFont caption = VeltoTextStyles::bodyXs().font();
        const QFont value = VeltoTextStyles::titleSm().font();
        const QString gross = index.data(CreatorSalesModel::GrossRole).toString();
        const int rightWidth = std::max(QFontMetrics(caption).horizontalAdvance(ctext::grossBeforeFees()),
                                        QFontMetrics(value).horizontalAdvance(gross)) +
                               4;
        const QRect right(r.right() - rightWidth, r.top(), rightWidth, r.height());
        const QRect left(r.left(), r.top(), r.width() - rightWidth - 12, r.height());
        const int half = r.height() / 2;
        p->setFont(VeltoTextStyles::labelLg().font());
        p->setPen(colors.textPrimary);
        const QString name = index.data(CreatorSalesModel::NameRole).toString();
        p->drawText(QRect(left.left(), left.top(), left.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, left.width()));
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(colors.textSecondary);
        p->drawText(QRect(left.left(), left.top() + half, left.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(CreatorSalesModel::CountRole).toString());
        p->setFont(caption);
        p->setPen(colors.textTertiary);
        p->drawText(QRect(right.left(), right.top(), right.width(), half), Qt::AlignRight | Qt::AlignVCenter,
                    ctext::grossBeforeFees());
        p->setFont(value);
        p->setPen(colors.textPrimary);
        p->drawText(QRect(right.left(), right.top() + half, right.width(), half), Qt::AlignRight | Qt::AlignVCenter,
                    gross);
        p->setPen(colors.border);
        if (index.row() + 1 < index.model()->rowCount())
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, kSalesRowHeight}; }
};

QWidget *dashboardSkeleton(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setAccessibleName(ctext::loading());
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new SkeletonCard(SkeletonCardShape{3, false, 56, true, QMargins(16, 16, 16, 16)}, page));
    column->addSpacing(16);
    for (int i = 0; i < 2; ++i)
        column->addWidget(new SkeletonCard(SkeletonCardShape{2, false, 56, false, QMargins(0, 12, 0, 12)}, page));
    column->addStretch(1);
    return page;
}

QLabel *miniStat(const QString &label, QLabel **value, QWidget *parent, QVBoxLayout **out)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(themedLabel(label, parent, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    *value = themedLabel(QString(), parent, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary);
    column->addWidget(*value);
    *out = column;
    return *value;
}

} // namespace

void CreatorSalesModel::setSales(QList<PackSales> sales)
{
    beginResetModel();
    m_sales = std::move(sales);
    endResetModel();
}

int CreatorSalesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_sales.size()); }

QVariant CreatorSalesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PackSales &s = m_sales[index.row()];
    switch (role) {
    case NameRole:
        return s.name;
    case CountRole:
        return ctext::salesCount(s.salesCount);
    case GrossRole:
        return formatWon(s.grossKrw);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return s.name + QStringLiteral(", ") + ctext::salesCount(s.salesCount) + QStringLiteral(", ") +
               ctext::grossBeforeFees() + QLatin1Char(' ') + formatWon(s.grossKrw);
    default:
        return {};
    }
}

CreatorDashboardScreen::CreatorDashboardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(ctext::creatorTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ctext::creatorTitle(), this);
    if (m_nav)
        bar->addBackButton([this] {
            if (m_nav && m_nav->canPop())
                m_nav->pop();
        });
    outer->addWidget(bar);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces, 1);

    m_loading = dashboardSkeleton(m_faces);
    m_faces->addWidget(m_loading);

    buildErrorFace();
    const ScrollColumn body = makeScrollColumn(m_faces, QMargins(16, 16, 16, 40), 12);
    m_loaded = body.scroll;
    QWidget *content = body.content;
    QVBoxLayout *column = body.column;
    buildSummaryCard(content, column);
    buildPayout(content, column);
    buildStatistics(content, column);
    buildSales(content, column);
    m_faces->addWidget(m_loaded);
    // The indicator only flashes: each block reloads in place, keeping what it showed.
    m_pull = new VeltoPullToRefresh(
        m_loaded,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                self->refreshAll();
            co_return;
        },
        false);

    wireSignals();
}

void CreatorDashboardScreen::buildErrorFace()
{
    m_error = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_error);
        column->setContentsMargins(16, 16, 16, 16);
        m_errorCard = new VeltoEmptyStateCard(
            veltoGlyphIcon(VeltoGlyph::Info, 48, veltoColors().danger), std::nullopt, QString(), ctext::retry(),
            [this] {
                creatorEarningsProvider(m_c).reload();
                creatorSalesProvider(m_c).reload();
            },
            VeltoEmptyVariant::Error, m_error);
        column->addStretch(1);
        column->addWidget(m_errorCard);
        column->addStretch(1);
    }
    m_faces->addWidget(m_error);
}

void CreatorDashboardScreen::buildSummaryCard(QWidget *content, QVBoxLayout *column)
{
    // The summary card.
    auto *card = new QFrame(content);
    card->setObjectName(QStringLiteral("creatorSummary"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 20, 20, 20);
    inner->setSpacing(8);
    inner->addWidget(themedLabel(ctext::available(), card, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_available = themedLabel(QString(), card, VeltoTextStyles::displayMd(), &VeltoColors::accent);
    inner->addWidget(m_available);
    auto *divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("creatorDivider"));
    divider->setFixedHeight(1);
    inner->addWidget(divider);
    auto *row = new QHBoxLayout;
    QVBoxLayout *pendingColumn = nullptr;
    QVBoxLayout *paidColumn = nullptr;
    miniStat(ctext::pending(), &m_pending, card, &pendingColumn);
    miniStat(ctext::paid(), &m_paid, card, &paidColumn);
    row->addLayout(pendingColumn, 1);
    auto *line = new QFrame(card);
    line->setObjectName(QStringLiteral("creatorDivider"));
    line->setFixedWidth(1);
    row->addWidget(line);
    row->addSpacing(12);
    row->addLayout(paidColumn, 1);
    inner->addLayout(row);
    onThemeChanged(card, [card] {
        const VeltoColors &colors = veltoColors();
        card->setStyleSheet(QStringLiteral("#creatorSummary{background:%1;border:1px solid %2;border-radius:16px;}"
                                           "#creatorDivider{background:%2;border:none;}")
                                .arg(cssColor(colors.surface), cssColor(colors.border)));
    });
    column->addWidget(card);
}

void CreatorDashboardScreen::buildPayout(QWidget *content, QVBoxLayout *column)
{
    // The payout.
    m_payout = veltoBusyButton(VeltoButtonKind::Filled, ctext::requestPayout(), content, {0, true});
    connect(m_payout, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        request(QPointer(this), creatorApiServiceProvider(m_c));
    });
    column->addWidget(m_payout);
    m_rule = themedLabel(ctext::payoutRule(formatWon(kPayoutThresholdKrw)), content, VeltoTextStyles::bodySm(),
                         &VeltoColors::textSecondary);
    column->addWidget(m_rule);
    auto *note = new QHBoxLayout;
    note->setSpacing(6);
    auto *info = new QLabel(content);
    info->setPixmap(veltoGlyph(VeltoGlyph::Info, 14, veltoColors().textTertiary, devicePixelRatioF()));
    note->addWidget(info, 0, Qt::AlignTop);
    note->addWidget(themedLabel(ctext::payoutNote(), content, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary),
                    1);
    column->addLayout(note);
}

void CreatorDashboardScreen::buildStatistics(QWidget *content, QVBoxLayout *column)
{
    // The download statistics.
    column->addSpacing(8);
    column->addWidget(new VeltoSectionHeader(ctext::statsTitle(), ctext::statsCaption(), content));
    m_analyticsSlot = new QWidget(content);
    auto *slotColumn = new QVBoxLayout(m_analyticsSlot);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    m_analytics = new CreatorAnalyticsSection(m_c, m_analyticsSlot);
    slotColumn->addWidget(m_analytics);
    connect(this, &CreatorDashboardScreen::refreshRequested, m_analytics, &CreatorAnalyticsSection::refresh);
    column->addWidget(m_analyticsSlot);
}

void CreatorDashboardScreen::buildSales(QWidget *content, QVBoxLayout *column)
{
    // The sales.
    column->addSpacing(8);
    column->addWidget(new VeltoSectionHeader(ctext::salesTitle(), ctext::salesCaption(), content));
    m_salesLoading = new QWidget(content);
    m_salesLoading->setAccessibleName(ctext::loading());
    {
        auto *skeletons = new QVBoxLayout(m_salesLoading);
        skeletons->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 2; ++i)
            skeletons->addWidget(
                new SkeletonCard(SkeletonCardShape{2, false, 56, false, QMargins(0, 12, 0, 12)}, m_salesLoading));
    }
    column->addWidget(m_salesLoading);
    m_salesError =
        new VeltoEmptyStateCard(veltoGlyphIcon(VeltoGlyph::Info, 48, veltoColors().textTertiary), std::nullopt,
                                ctext::salesFailed(), std::nullopt, {}, VeltoEmptyVariant::Empty, content);
    column->addWidget(m_salesError);
    m_salesEmpty =
        new VeltoEmptyStateCard(veltoGlyphIcon(VeltoGlyph::Archive, 48, veltoColors().textTertiary), std::nullopt,
                                ctext::salesEmpty(), std::nullopt, {}, VeltoEmptyVariant::Empty, content);
    column->addWidget(m_salesEmpty);
    m_salesModel = new CreatorSalesModel(this);
    m_salesList = new QListView(content);
    m_salesList->setAccessibleName(ctext::salesTitle());
    m_salesList->setModel(m_salesModel);
    m_salesList->setItemDelegate(new SalesRowDelegate(m_salesList));
    m_salesList->setUniformItemSizes(true);
    m_salesList->setFrameShape(QFrame::NoFrame);
    m_salesList->setSelectionMode(QAbstractItemView::NoSelection);
    m_salesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_salesList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_salesList->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    column->addWidget(m_salesList);
    column->addStretch(1);
}

void CreatorDashboardScreen::wireSignals()
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });

    AsyncProvider<CreatorEarnings> &earnings = creatorEarningsProvider(m_c);
    m_earningsWatch = std::make_unique<ProviderWatch<AsyncProvider<CreatorEarnings>>>(m_c, creatorEarningsProviderKey);
    AsyncProvider<QList<PackSales>> &sales = creatorSalesProvider(m_c);
    m_salesWatch = std::make_unique<ProviderWatch<AsyncProvider<QList<PackSales>>>>(m_c, creatorSalesProviderKey);
    connect(&earnings, &ChangeNotifier::changed, this, &CreatorDashboardScreen::renderEarnings);
    connect(&sales, &ChangeNotifier::changed, this, &CreatorDashboardScreen::renderSales);
    renderEarnings();
    renderSales();
}

CreatorDashboardScreen::~CreatorDashboardScreen() = default;

QString CreatorDashboardScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_loaded)
        return QStringLiteral("loaded");
    return QStringLiteral("loading");
}

QString CreatorDashboardScreen::salesFace() const
{
    if (!m_salesLoading->isHidden())
        return QStringLiteral("loading");
    if (!m_salesError->isHidden())
        return QStringLiteral("error");
    if (!m_salesEmpty->isHidden())
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

void CreatorDashboardScreen::renderEarnings()
{
    const AsyncValue<CreatorEarnings> &v = creatorEarningsProvider(m_c).value();
    if (v.hasError()) {
        m_errorCard->messageLabel()->setText(friendlyError(v.error));
        m_faces->setCurrentWidget(m_error);
        return;
    }
    if (!v.hasValue() || !v.value) {
        m_faces->setCurrentWidget(m_loading);
        return;
    }
    const CreatorEarnings &e = *v.value;
    m_available->setText(formatWon(e.availableKrw));
    m_available->setAccessibleName(ctext::available() + QLatin1Char(' ') + m_available->text());
    m_pending->setText(formatWon(e.pendingKrw));
    m_pending->setAccessibleName(ctext::pending() + QLatin1Char(' ') + m_pending->text());
    m_paid->setText(formatWon(e.paidKrw));
    m_paid->setAccessibleName(ctext::paid() + QLatin1Char(' ') + m_paid->text());
    const bool reached = e.availableKrw >= kPayoutThresholdKrw;
    m_payout->setEnabled(reached && !m_busy);
    m_rule->setVisible(!reached);
    m_payout->setAccessibleDescription(reached ? QString() : m_rule->text());
    m_faces->setCurrentWidget(m_loaded);
}

void CreatorDashboardScreen::renderSales()
{
    const AsyncValue<QList<PackSales>> &v = creatorSalesProvider(m_c).value();
    const bool failed = v.hasError();
    const bool loaded = v.hasValue() && v.value;
    const bool empty = loaded && v.value->isEmpty();
    m_salesLoading->setVisible(!failed && !loaded);
    m_salesError->setVisible(failed);
    m_salesEmpty->setVisible(empty);
    m_salesList->setVisible(loaded && !empty);
    if (loaded) {
        m_salesModel->setSales(*v.value);
        m_salesList->setFixedHeight(int(v.value->size()) * kSalesRowHeight);
    }
}

void CreatorDashboardScreen::refreshAll()
{
    creatorEarningsProvider(m_c).invalidate();
    creatorSalesProvider(m_c).invalidate();
    emit refreshRequested();
}

QCoro::Task<> CreatorDashboardScreen::request(QPointer<CreatorDashboardScreen> self,
                                              std::shared_ptr<CreatorApiService> api)
{
    self->m_busy = true;
    self->m_payout->setBusy(true);
    const QPointer<AppContainer> c(&self->m_c);
    std::optional<PayoutRequestResult> result;
    try {
        result = co_await api->requestPayout();
    } catch (...) {
        result.reset();
    }
    // The balance moved on the service: whoever still shows it loads it again.
    if (result && c) {
        if (const auto earnings = c->peek(creatorEarningsProviderKey))
            earnings->invalidate();
    }
    if (!self)
        co_return;
    VeltoToast::show(self, result ? ctext::payoutRequested(formatWon(result->amountKrw)) : ctext::payoutFailed());
    self->m_busy = false;
    self->m_payout->setBusy(false);
    self->renderEarnings();
}

void CreatorDashboardScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), veltoColors().background);
}

} // namespace velto
