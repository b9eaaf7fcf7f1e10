#include "admin/ui/audit_log_screen.h"

#include "admin/admin_api_service.h"
#include "admin/admin_texts.h"
#include "admin/admin_time.h"
#include "admin/ui/admin_views.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace at = admin_text;

namespace {

constexpr int kAuditPad = 16;
constexpr int kAuditInset = 16; // the list's side margins
constexpr int kAuditLabelColumn = 72;
constexpr int kAuditLineGap = 4;

QColor auditToneColor(AuditChainLook::Tone tone)
{
    switch (tone) {
    case AuditChainLook::Tone::Success:
        return veltoColors().success;
    case AuditChainLook::Tone::Danger:
        return veltoColors().danger;
    case AuditChainLook::Tone::Muted:
        break;
    }
    return veltoColors().textSecondary;
}

} // namespace

QString auditShort(const QString &text) { return text.size() > 12 ? text.left(12) + QStringLiteral("…") : text; }

QList<QPair<QString, QString>> auditRows(const AdminAuditEntry &entry)
{
    QList<QPair<QString, QString>> rows;
    rows.append({at::kAuditActor, auditShort(entry.actorAccountId)});
    if (entry.roleUsed)
        rows.append({at::kAuditRole, *entry.roleUsed});
    if (entry.targetRef)
        rows.append({at::kAuditTarget, auditShort(*entry.targetRef)});
    if (entry.justification && !entry.justification->isEmpty())
        rows.append({at::kAuditReason, *entry.justification});
    if (entry.breakGlassRef)
        rows.append({at::kAuditBreakGlass, *entry.breakGlassRef});
    return rows;
}

AuditChainLook auditChainLook(const AsyncValue<AuditChainStatus> &state)
{
    using T = AuditChainLook::Tone;
    if (state.isLoading())
        return {at::kChainChecking, T::Muted, false};
    if (state.hasError())
        return {isAdminForbidden(state.error) ? at::kChainForbidden : at::kChainFailed, T::Muted, false};
    const AuditChainStatus &s = *state.value;
    if (s.ok)
        return {at::kChainIntact, T::Success, true};
    const QString seq = s.brokenAtSeq ? QString::number(*s.brokenAtSeq) : QStringLiteral("?");
    return {at::kChainBrokenPrefix + seq + QLatin1Char(')'), T::Danger, true};
}

void AuditEntryModel::setEntries(QList<AdminAuditEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int AuditEntryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant AuditEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AdminAuditEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.action;
    case Qt::AccessibleTextRole: {
        QStringList parts{e.action};
        if (e.createdAt)
            parts << formatAuditTime(*e.createdAt);
        for (const auto &[label, value] : auditRows(e))
            parts << label + QStringLiteral(": ") + value;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

void AuditCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const AuditEntryModel *>(index.model());
    if (!model)
        return;
    const AdminAuditEntry &e = model->entries().at(index.row());
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect outer = option.rect.adjusted(kAuditInset, 0, -kAuditInset, -kGap);
    const QRectF card = QRectF(outer).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.accent : colors.border, 1));
    p->setBrush(colors.surface);
    p->drawRoundedRect(card, 12, 12);

    const int left = outer.left() + kAuditPad;
    const int width = outer.width() - 2 * kAuditPad;
    int y = option.rect.top() + kAuditPad;
    p->setFont(VeltoTextStyles::labelLg().font());
    const QFontMetrics head(p->font());
    QString time;
    if (e.createdAt)
        time = formatAuditTime(*e.createdAt);
    const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(VeltoTextStyles::bodySm().font()).horizontalAdvance(time);
    p->setPen(colors.textPrimary);
    p->drawText(QRect(left, y, width - timeWidth - 8, head.height()), Qt::AlignLeft | Qt::AlignVCenter,
                head.elidedText(e.action, Qt::ElideRight, width - timeWidth - 8));
    if (!time.isEmpty()) {
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(colors.textTertiary);
        p->drawText(QRect(left + width - timeWidth, y, timeWidth, head.height()), Qt::AlignRight | Qt::AlignVCenter,
                    time);
    }
    y += head.height() + 8;
    p->setFont(VeltoTextStyles::bodySm().font());
    const QFontMetrics body(p->font());
    for (const auto &[label, value] : auditRows(e)) {
        p->setPen(colors.textTertiary);
        p->drawText(QRect(left, y, kAuditLabelColumn, body.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p->setPen(colors.textPrimary);
        const int valueWidth = width - kAuditLabelColumn;
        p->drawText(QRect(left + kAuditLabelColumn, y, valueWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    body.elidedText(value, Qt::ElideRight, valueWidth));
        y += body.height() + kAuditLineGap;
    }
    p->restore();
}

QSize AuditCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const AuditEntryModel *>(index.model());
    const int rows = model ? int(auditRows(model->entries().at(index.row())).size()) : 0;
    const int head = QFontMetrics(VeltoTextStyles::labelLg().font()).height();
    const int line = QFontMetrics(VeltoTextStyles::bodySm().font()).height() + kAuditLineGap;
    return {option.rect.width(), 2 * kAuditPad + head + 8 + rows * line - kAuditLineGap + kGap};
}

AuditChainBadge::AuditChainBadge(AsyncProvider<AuditChainStatus> &chain, QWidget *parent)
    : QWidget(parent), m_chain(chain), m_icon(new QLabel(this)), m_label(new QLabel(this)),
      m_refresh(new QToolButton(this)), m_retry(new QPushButton(at::kChainRetry, this))
{
    setObjectName(QStringLiteral("auditChainBadge"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(8);
    row->addWidget(m_icon);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    m_refresh->setAccessibleName(at::kChainRefresh);
    m_refresh->setToolTip(at::kChainRefresh);
    m_refresh->setAutoRaise(true);
    row->addWidget(m_refresh);
    setButtonVariant(m_retry, "text");
    m_retry->setAccessibleName(at::kChainRetry);
    row->addWidget(m_retry);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_chain.invalidate(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_chain.invalidate(); });
    connect(&m_chain, &ChangeNotifier::changed, this, &AuditChainBadge::render);
    onThemeChanged(this, [this] { render(); });
}

QString AuditChainBadge::text() const { return m_label->text(); }

void AuditChainBadge::render()
{
    const AsyncValue<AuditChainStatus> &state = m_chain.value();
    m_look = auditChainLook(state);
    const QColor colour = auditToneColor(m_look.tone);
    m_label->setText(m_look.text);
    styleLabel(m_label, VeltoTextStyles::labelMd(), colour);
    VeltoGlyph glyph = VeltoGlyph::Link;
    if (state.hasValue())
        glyph = state.value->ok ? VeltoGlyph::Check : VeltoGlyph::BrokenImage;
    else if (state.hasError())
        glyph = VeltoGlyph::WifiOff;
    m_icon->setPixmap(veltoGlyph(glyph, 18, colour, devicePixelRatioF()));
    m_refresh->setIcon(veltoGlyphIcon(VeltoGlyph::ArrowUp, 18, colour, devicePixelRatioF()));
    m_refresh->setVisible(state.hasValue());
    m_retry->setVisible(state.hasError());
    setAccessibleName(m_look.text);
    update();
}

void AuditChainBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor tint = auditToneColor(m_look.tone);
    tint.setAlphaF(0.10);
    p.fillRect(rect(), tint);
}

AuditLogScreen::AuditLogScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_api(adminApiServiceProvider(c))
{
    setObjectName(QStringLiteral("AuditLogScreen"));
    m_log = &adminAuditLogProvider(c);
    AsyncProvider<AuditChainStatus> &chain = adminAuditChainProvider(c);
    m_logWatch = std::make_unique<ProviderWatch<AsyncProvider<QList<AdminAuditEntry>>>>(c, adminAuditLogProviderKey);
    m_chainWatch = std::make_unique<ProviderWatch<AsyncProvider<AuditChainStatus>>>(c, adminAuditChainProviderKey);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(at::kAuditTitle, this);
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    outer->addWidget(bar);
    m_badge = new AuditChainBadge(chain, this);
    outer->addWidget(m_badge);

    auto *filterRow = new QWidget(this);
    auto *row = new QHBoxLayout(filterRow);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(8);
    m_filter = new QLineEdit(filterRow);
    m_filter->setPlaceholderText(at::kAuditFilterHint);
    m_filter->setAccessibleName(at::kAuditFilterHint);
    row->addWidget(m_filter, 1);
    m_clear = new QToolButton(filterRow);
    m_clear->setAccessibleName(at::kAuditClear);
    m_clear->setToolTip(at::kAuditClear);
    m_clear->setAutoRaise(true);
    onThemeChanged(m_clear, [this] {
        m_clear->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 16, veltoColors().textSecondary, devicePixelRatioF()));
    });
    row->addWidget(m_clear);
    m_apply = new QPushButton(at::kAuditApply, filterRow);
    setButtonVariant(m_apply, "filled");
    m_apply->setAccessibleName(at::kAuditApply);
    row->addWidget(m_apply);
    outer->addWidget(filterRow);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { m_clear->setVisible(!currentFilter().isEmpty()); });
    connect(m_filter, &QLineEdit::returnPressed, this, &AuditLogScreen::applyFilter);
    connect(m_apply, &QPushButton::clicked, this, &AuditLogScreen::applyFilter);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_filter->clear();
        applyFilter();
    });
    m_clear->setVisible(false);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);
    m_skeleton = new AdminSkeletonList(5, m_stack);
    m_stack->addWidget(m_skeleton);
    m_model = new AuditEntryModel(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("auditList"));
    m_list->setAccessibleName(at::kAuditTitle);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AuditCardDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSpacing(0);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer<AuditLogScreen>(this)]() -> QCoro::Task<> {
            // Only the unfiltered list refreshes by pulling; the indicator just flashes.
            if (self && self->m_filtered.isEmpty())
                self->m_log->invalidate();
            co_return;
        },
        false);

    onThemeChanged(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, veltoColors().background);
        setPalette(pal);
        setAutoFillBackground(true);
    });
    connect(m_log, &ChangeNotifier::changed, this, [this] {
        if (m_filtered.isEmpty())
            renderProvider();
    });
    rebuild();
    (void)chain.value(); // the chain check runs as the screen opens
    setFocusProxy(m_filter);
}

AuditLogScreen::~AuditLogScreen() = default;

QString AuditLogScreen::currentFilter() const { return m_filter->text().trimmed(); }

QWidget *AuditLogScreen::stateView() const { return m_state; }

void AuditLogScreen::applyFilter()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_log->invalidate();
    rebuild();
}

void AuditLogScreen::rebuild()
{
    m_filtered = currentFilter();
    ++m_generation;
    if (m_filtered.isEmpty()) {
        renderProvider();
        return;
    }
    renderOutcome(AsyncValue<QList<AdminAuditEntry>>::loading(), false);
    detach(loadFiltered(QPointer<AuditLogScreen>(this), m_api, m_filtered, m_generation),
           QStringLiteral("admin.audit.filter"));
}

QCoro::Task<> AuditLogScreen::loadFiltered(QPointer<AuditLogScreen> self, std::shared_ptr<AdminApiService> api,
                                           QString action, quint64 generation)
{
    AsyncValue<QList<AdminAuditEntry>> outcome;
    try {
        outcome = AsyncValue<QList<AdminAuditEntry>>::data(co_await api->auditLog(action));
    } catch (...) {
        outcome = AsyncValue<QList<AdminAuditEntry>>::failure(std::current_exception());
    }
    // A later apply, or the screen's closing, makes this answer stale.
    if (!self || self->m_generation != generation)
        co_return;
    self->renderOutcome(outcome, false);
}

void AuditLogScreen::renderProvider() { renderOutcome(m_log->value(), true); }

void AuditLogScreen::renderOutcome(const AsyncValue<QList<AdminAuditEntry>> &outcome, bool fromProvider)
{
    if (outcome.isLoading()) {
        setStateView(nullptr, View::Loading);
        return;
    }
    if (outcome.hasError()) {
        if (isAdminForbidden(outcome.error)) {
            setStateView(new AdminBlockedView(at::kPermAuditRead, m_stack), View::Blocked);
            return;
        }
        auto retry = fromProvider ? std::function<void()>([this] { m_log->invalidate(); })
                                  : std::function<void()>([this] { rebuild(); });
        setStateView(new AdminErrorView(std::move(retry), at::kAuditLoadFailed, m_stack), View::Failed);
        return;
    }
    if (outcome.value->isEmpty()) {
        auto *empty = new QWidget(m_stack);
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 0, 0, 0);
        const ScrollColumn column = makeScrollColumn(empty, QMargins(24, 48, 24, 24), 12);
        v->addWidget(column.scroll);
        auto *icon = new QLabel(column.content);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(veltoGlyph(VeltoGlyph::Timer, 44, veltoColors().textTertiary, devicePixelRatioF()));
        column.column->addWidget(icon);
        column.column->addWidget(themedLabel(at::kAuditEmpty, column.content, VeltoTextStyles::bodyMd(),
                                             &VeltoColors::textSecondary, Qt::AlignCenter));
        column.column->addStretch(1);
        empty->setAccessibleName(at::kAuditEmpty);
        setStateView(empty, View::Empty);
        return;
    }
    m_model->setEntries(*outcome.value);
    setStateView(nullptr, View::List);
}

void AuditLogScreen::setStateView(QWidget *view, View kind)
{
    if (m_state) {
        m_stack->removeWidget(m_state);
        m_state->deleteLater();
        m_state = nullptr;
    }
    m_view = kind;
    if (view) {
        m_state = view;
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
    } else {
        m_stack->setCurrentWidget(kind == View::List ? static_cast<QWidget *>(m_list) : m_skeleton);
    }
    if (kind != View::List)
        m_model->setEntries({});
}

void AuditLogScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
