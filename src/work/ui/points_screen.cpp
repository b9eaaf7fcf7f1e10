/*
 * Shows the points balance and its ledger, switching a stacked widget between loading,
 * error-with-retry and points faces. The constructor builds all three faces, watches the balance
 * loader, and calls present() on each change and once at start. present() writes the balance,
 * hands the ledger to PointsLedgerModel and picks the face; LedgerDelegate paints each ledger row
 * from the model's roles. Retry invalidates the balance loader, and the redeem button only shows a
 * toast.
 */
#include "work/ui/points_screen.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/honest_caveat.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/work_format.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velto {

namespace {

// Fixed row height returned by sizeHint. The date line at offset 8 and the label line at offset 28
// both fit inside it.
constexpr int kLedgerRowHeight = 56;

class LedgerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // Text is inset by 16 on each side, while the focus fill covers the whole row.
        const QRect r = option.rect.adjusted(16, 0, -16, 0);
        if (option.state.testFlag(QStyle::State_HasFocus))
            p->fillRect(option.rect, wp::lowSurface());
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(wp::muted());
        p->drawText(QRect(r.left(), r.top() + 8, r.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(PointsLedgerModel::DateRole).toString());
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(wp::lightText());
        // The event label is narrowed by 96 so it does not run into the points, which are drawn
        // right-aligned across the full width.
        p->drawText(QRect(r.left(), r.top() + 28, r.width() - 96, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(PointsLedgerModel::LabelRole).toString());
        p->setFont(VeltoTextStyles::labelMd().font());
        // Only positive changes are gold; zero and negative changes are muted.
        p->setPen(index.data(PointsLedgerModel::CreditRole).toBool() ? wp::gold() : wp::muted());
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, index.data(PointsLedgerModel::PointsRole).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, kLedgerRowHeight}; }
};

} // namespace

void PointsLedgerModel::setEntries(QList<PointsLedgerEntry> entries)
{
    // The whole ledger is replaced on each load, so the model is reset rather than patched.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int PointsLedgerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant PointsLedgerModel::data(const QModelIndex &index, int role) const
{
    // Invalid and child indexes return nothing, keeping the row lookup inside m_entries.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PointsLedgerEntry &e = m_entries[index.row()];
    switch (role) {
    case DateRole:
        return datePart(e.occurredAt);
    case LabelRole:
        return ledgerEventLabel(e.eventType);
    case PointsRole:
        return ledgerPoints(e.deltaPoints);
    case CreditRole:
        return e.deltaPoints > 0;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The spoken text joins the date, event label and points with commas: the same three
        // pieces painted in the row.
        return datePart(e.occurredAt) + QStringLiteral(", ") + ledgerEventLabel(e.eventType) + QStringLiteral(", ") +
               ledgerPoints(e.deltaPoints);
    default:
        return {};
    }
}

PointsScreen::PointsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent) : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kPointsTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kPointsTitle, this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces, 1);

    // Three skeleton rows with a 16 inset stand in for the page while the balance loads.
    m_loading = new SkeletonList(3, false, QMargins(16, 16, 16, 16), m_faces);
    m_loading->setAccessibleName(wt::kLoading);
    m_faces->addWidget(m_loading);

    m_error = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_error);
        column->addStretch(1);
        column->addWidget(wpLabel(wt::kPointsFailed, m_error, VeltoTextStyles::bodyMd(), wp::red(), Qt::AlignHCenter));
        m_retry = new QPushButton(wt::kRetry, m_error);
        m_retry->setAccessibleName(wt::kRetry);
        m_retry->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:10px;}"
                                              "QPushButton:focus{border:1px solid %1;border-radius:8px;}")
                                   .arg(wp::teal().name()));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // Retry only invalidates the balance loader; the face changes when the loader reports its
        // next result through present().
        connect(m_retry, &QPushButton::clicked, this, [this] { invalidateWorkLoader(m_c, pointsBalanceProviderKey); });
    }
    m_faces->addWidget(m_error);

    m_points = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_points);
        column->setContentsMargins(16, 16, 16, 0);
        column->setSpacing(12);
        auto *card = new QFrame(m_points);
        card->setObjectName(QStringLiteral("balanceCard"));
        card->setStyleSheet(
            QStringLiteral("#balanceCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 20, 20, 20);
        inner->setSpacing(16);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *badge = new QLabel(card);
        badge->setPixmap(veltoGlyph(VeltoGlyph::Check, 32, wp::gold(), devicePixelRatioF()));
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto *figures = new QVBoxLayout;
        figures->addWidget(wpLabel(wt::kPointsBalance, card, VeltoTextStyles::labelMd(), wp::secondaryText()));
        m_balance = wpLabel(QString(), card, VeltoTextStyles::displayMd(), wp::gold());
        figures->addWidget(m_balance);
        row->addLayout(figures, 1);
        inner->addLayout(row);
        m_redeem = new WpPrimaryButton(wt::kPointsRedeem, card);
        m_redeem->setAccessibleName(wt::kPointsRedeem);
        inner->addWidget(m_redeem);
        inner->addWidget(new HonestCaveat(wt::kPointsCaveat, card));
        column->addWidget(card);
        column->addWidget(wpLabel(wt::kPointsHistory, m_points, VeltoTextStyles::labelMd(), wp::secondaryText()));
        auto *divider = new QFrame(m_points);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(wp::surface().name()));
        column->addWidget(divider);
        m_empty = wpLabel(wt::kPointsEmpty, m_points, VeltoTextStyles::bodySm(), wp::muted());
        column->addWidget(m_empty);
        m_model = new PointsLedgerModel(this);
        m_ledger = new QListView(m_points);
        m_ledger->setAccessibleName(wt::kPointsHistory);
        m_ledger->setModel(m_model);
        m_ledger->setItemDelegate(new LedgerDelegate(m_ledger));
        // Every row has the same height, so the view can skip measuring each one.
        m_ledger->setUniformItemSizes(true);
        m_ledger->setFrameShape(QFrame::NoFrame);
        m_ledger->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_ledger->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
        column->addWidget(m_ledger, 1);
        // Redeem leads only to onRedeem().
        connect(m_redeem, &QPushButton::clicked, this, [this] { onRedeem(); });
    }
    m_faces->addWidget(m_points);

    AsyncProvider<PointsBalance> &loader = pointsBalanceProvider(c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<PointsBalance>>>(c, pointsBalanceProviderKey);
    // Connected before the first present(), which then shows whatever the loader already holds.
    connect(&loader, &ChangeNotifier::changed, this, [this] { present(); });
    present();
}

PointsScreen::~PointsScreen() = default;

QString PointsScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_error)
        return QStringLiteral("error");
    // Any other current face, which can only be m_points here, reads as "points".
    return QStringLiteral("points");
}

void PointsScreen::present()
{
    const AsyncValue<PointsBalance> &v = pointsBalanceProvider(m_c).value();
    if (v.hasValue() && v.value) {
        // Example: a balance of 1200 reads "1200 P", and the accessible name puts the balance
        // caption in front of it.
        m_balance->setText(QString::number(v.value->balancePoints) + QStringLiteral(" P"));
        m_balance->setAccessibleName(wt::kPointsBalance + QLatin1Char(' ') + m_balance->text());
        m_model->setEntries(v.value->ledger);
        // An empty ledger shows the empty text in place of the list; the balance card stays.
        m_empty->setVisible(v.value->ledger.isEmpty());
        m_ledger->setVisible(!v.value->ledger.isEmpty());
        m_faces->setCurrentWidget(m_points);
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_error);
    } else if (m_faces->currentWidget() == m_loading || !m_faces->currentWidget()) {
        m_faces->setCurrentWidget(m_loading);
    }
}

void PointsScreen::onRedeem()
{
    // The company mall is not linked yet: a notice, and nothing else.
    VeltoToast::show(this, wt::kPointsRedeemNotice, std::chrono::milliseconds(4000));
}

void PointsScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape pops only when the navigator exists and can pop; otherwise the key goes to QWidget.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PointsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paints the page colour behind all three faces.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
