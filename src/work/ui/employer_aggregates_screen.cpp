/*
 * Shows the employer view as a stack of faces: a loading skeleton, a refusal text, an empty text,
 * or a scrolling page of cohort cards followed by an awards section that has faces of its own. Two
 * list models feed two `FullHeightListView`s whose delegates paint each row as a card. Each view
 * is sized to the sum of its rows, so the outer scroll area does all the scrolling. Provider
 * `changed` signals drive `showCohorts` and `showAwards`, which pick the face from the current
 * async value. Both are also called at once, so a value that is already there shows without
 * waiting.
 */
#include "work/ui/employer_aggregates_screen.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "work/ui/honest_caveat.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"
#include "work/work_format.h"
#include "work/work_providers.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velto {

namespace {

// Card heights without the gap; each delegate adds `kCardGap` in its size hint and leaves it
// unpainted below the card.
constexpr int kSuppressedCardHeight = 84;
constexpr int kCohortCardHeight = 204;
constexpr int kAwardCardHeight = 76;
constexpr int kCardGap = 12;

// Either the service's flag or a size under `kCohortFloor` is enough to hide a cohort's figures.
bool cohortHidden(const TeamAggregate &a) { return a.suppressed || a.cohortSize < kCohortFloor; }

// The 0.75 px inset is half the 1.5 px focus pen, so the stroke stays inside the row rect.
void drawCardBox(QPainter *p, const QRect &r, const QColor &fill, bool focused)
{
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(focused ? QPen(wp::teal(), 1.5) : Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

class CohortDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        // The gap is cut from the bottom of the row, so it shows as empty space between cards.
        const QRect card = option.rect.adjusted(0, 0, 0, -kCardGap);
        const QRect r = card.adjusted(16, 16, -16, -16);
        const QString key = index.data(CohortModel::KeyRole).toString();
        const QFont title = VeltoTextStyles::titleSm().font();
        const QFontMetrics tm(title);
        // A hidden cohort shows only its key and the suppressed text; the early return has to
        // restore the painter first, as it does.
        if (index.data(CohortModel::SuppressedRole).toBool()) {
            drawCardBox(p, card, wp::lowSurface(), focused);
            p->setFont(title);
            p->setPen(wp::muted());
            p->drawText(QRect(r.left(), r.top(), r.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        tm.elidedText(key, Qt::ElideRight, r.width()));
            p->setFont(VeltoTextStyles::bodySm().font());
            p->setPen(wp::tertiaryText());
            p->drawText(QRect(r.left(), r.top() + tm.height() + 4, r.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                        wt::kCohortSuppressed);
            p->restore();
            return;
        }
        drawCardBox(p, card, wp::surface(), focused);
        p->setFont(title);
        p->setPen(wp::primaryText());
        p->drawText(QRect(r.left(), r.top(), r.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(key, Qt::ElideRight, r.width()));
        // Below the title come a 16 px size line, an 8 px gap, a rule, 9 px, then one 26 px line
        // per figure, all within the 204 px card.
        int y = r.top() + tm.height() + 2;
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(wp::muted());
        p->drawText(QRect(r.left(), y, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(CohortModel::SizeRole).toString());
        y += 16 + 8;
        p->setPen(QPen(wp::raisedSurface(), 1));
        p->drawLine(r.left(), y, r.right(), y);
        y += 9;
        const QStringList labels = {wt::kMetricOnTrack, wt::kMetricMet, wt::kMetricParticipation, wt::kMetricConfirmed};
        const QStringList values = index.data(CohortModel::MetricsRole).toStringList();
        // Stops at the shorter list, so a hidden cohort, whose metrics read as an empty list,
        // would draw no figure lines.
        for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i) {
            const QRect line(r.left(), y, r.width(), 26);
            p->setFont(VeltoTextStyles::bodySm().font());
            p->setPen(wp::secondaryText());
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
            p->setFont(VeltoTextStyles::labelMd().font());
            p->setPen(wp::primaryText());
            p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, values[i]);
            y += 26;
        }
        p->restore();
    }
    // The width is nominal, since the list view sets the row width; the height chooses the short
    // or the full card and adds the gap.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {200, (index.data(CohortModel::SuppressedRole).toBool() ? kSuppressedCardHeight : kCohortCardHeight) +
                         kCardGap};
    }
};

class AwardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const QRect card = option.rect.adjusted(0, 0, 0, -kCardGap);
        drawCardBox(p, card, wp::surface(), option.state.testFlag(QStyle::State_HasFocus));
        const QRect r = card.adjusted(16, 12, -16, -12);
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2);
        // The bottom half takes the remainder, so an odd height loses no pixel: 51 px of content
        // splits 25/26, and the usual 52 (76 minus 24 padding) splits 26/26.
        const QRect bottom(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2);
        const QString amount = index.data(AwardModel::AmountRole).toString();
        const QFont label = VeltoTextStyles::labelMd().font();
        p->setFont(label);
        // The amount's width is measured so the handle is elided 12 px before the right-aligned
        // amount rather than under it.
        const int amountW = QFontMetrics(label).horizontalAdvance(amount);
        p->setPen(wp::primaryText());
        p->drawText(top, Qt::AlignRight | Qt::AlignVCenter, amount);
        const QFont title = VeltoTextStyles::titleSm().font();
        p->setFont(title);
        p->drawText(QRect(top.left(), top.top(), top.width() - amountW - 12, top.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(index.data(AwardModel::HandleRole).toString(), Qt::ElideRight,
                                                   top.width() - amountW - 12));
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(wp::muted());
        p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, wt::kAwardPseudonym);
        p->setPen(wp::secondaryText());
        p->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, index.data(AwardModel::StatusRole).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, kAwardCardHeight + kCardGap};
    }
};

// Equal stretches above and below centre the label vertically in whatever height the stack gives
// it.
QWidget *centredText(const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(wpLabel(text, box, VeltoTextStyles::bodySm(), wp::tertiaryText(), Qt::AlignHCenter));
    column->addStretch(1);
    return box;
}

} // namespace

void CohortModel::setCohorts(QList<TeamAggregate> cohorts)
{
    // A full reset makes attached views query every row again; the caller runs `fitRows`
    // afterwards, because row heights change.
    beginResetModel();
    m_cohorts = std::move(cohorts);
    endResetModel();
}

// A flat list: any valid parent has no children.
int CohortModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cohorts.size()); }

QStringList CohortModel::metricRows(const TeamAggregate &a)
{
    // Four strings in the same order as the label lists used in painting and in the spoken text;
    // the last is the confirmed count with a counting suffix.
    return {ratePercent(a.pctOnTrack), ratePercent(a.pctMet), ratePercent(a.participationRate),
            QString::number(a.confirmedOutcomeCount) + QStringLiteral("건")};
}

QVariant CohortModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and indexes under a parent, so `m_cohorts[index.row()]` is always in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TeamAggregate &a = m_cohorts[index.row()];
    // A cohort under the floor gives nothing but its key, whatever it carries.
    const bool hidden = cohortHidden(a);
    switch (role) {
    case KeyRole:
        return a.cohortKey;
    case SuppressedRole:
        return hidden;
    case SizeRole:
        // A hidden cohort returns an invalid variant, which reads as an empty string or empty list
        // in the delegate.
        return hidden ? QVariant() : QVariant(QStringLiteral("n=") + QString::number(a.cohortSize));
    case MetricsRole:
        return hidden ? QVariant() : QVariant(metricRows(a));
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        if (hidden)
            return a.cohortKey + QStringLiteral(", ") + wt::kCohortSuppressed;
        const QStringList values = metricRows(a);
        const QStringList labels = {wt::kMetricOnTrack, wt::kMetricMet, wt::kMetricParticipation, wt::kMetricConfirmed};
        QStringList parts = {a.cohortKey, QStringLiteral("n=") + QString::number(a.cohortSize)};
        // Pairs each label with its figure; both lists hold four entries.
        for (qsizetype i = 0; i < labels.size(); ++i)
            parts << labels[i] + QLatin1Char(' ') + values[i];
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

void AwardModel::setAwards(QList<IncentiveAward> awards)
{
    beginResetModel();
    m_awards = std::move(awards);
    endResetModel();
}

int AwardModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_awards.size()); }

QVariant AwardModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const IncentiveAward &a = m_awards[index.row()];
    // A missing handle and an empty handle both fall back to the no-handle text.
    const QString handle = a.orgHandle && !a.orgHandle->isEmpty() ? *a.orgHandle : wt::kAwardNoHandle;
    // The amount is grouped by thousands and followed by the currency code, as one string that is
    // used for both painting and speech.
    const QString amount = thousands(a.amountKrw) + QLatin1Char(' ') + a.currency;
    switch (role) {
    case HandleRole:
        return handle;
    case AmountRole:
        return amount;
    case StatusRole:
        return awardStatusLabel(a.status);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return handle + QStringLiteral(", ") + amount + QStringLiteral(", ") + awardStatusLabel(a.status);
    default:
        return {};
    }
}

// No scroll bars and a fixed vertical policy: the height comes only from `fitRows`, and the page
// scrolls instead.
FullHeightListView::FullHeightListView(QWidget *parent) : QListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FullHeightListView::fitRows()
{
    int h = 0;
    // A default option is enough, because both delegates here ignore it in `sizeHint`.
    const QStyleOptionViewItem option;
    const int rows = model() ? model()->rowCount() : 0;
    // Adds each row's hint: two cohorts, one of them suppressed, give (84+12)+(204+12) = 312 px.
    for (int row = 0; row < rows; ++row)
        h += itemDelegate()->sizeHint(option, model()->index(row, 0)).height();
    m_height = h;
    // A fixed height makes the body layout give the list room for every row, so the list itself
    // never scrolls.
    setFixedHeight(h);
    updateGeometry();
}

QSize FullHeightListView::sizeHint() const { return {200, m_height}; }

EmployerAggregatesScreen::EmployerAggregatesScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kEmployerTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kEmployerTitle, this);
    // The back button pops only when the navigator still exists and has a screen to return to.
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces, 1);

    m_loading = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_loading);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new WpSkeletonList(3, 72, m_loading));
        column->addStretch(1);
    }
    m_faces->addWidget(m_loading);
    m_refused = centredText(wt::kEmployerRefused, m_faces);
    m_faces->addWidget(m_refused);
    m_empty = centredText(wt::kEmployerEmpty, m_faces);
    m_faces->addWidget(m_empty);

    m_scroll = new QScrollArea(m_faces);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("employerBody"));
    // The object-name selector limits the page colour to the body, so child widgets do not inherit
    // the style.
    body->setStyleSheet(QStringLiteral("#employerBody{background:%1;}").arg(wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new HonestCaveat(wt::kEmployerCaveat, body));
    m_cohorts = new CohortModel(this);
    m_cohortView = new FullHeightListView(body);
    m_cohortView->setAccessibleName(wt::kEmployerTitle);
    m_cohortView->setModel(m_cohorts);
    m_cohortView->setItemDelegate(new CohortDelegate(m_cohortView));
    column->addWidget(m_cohortView);

    column->addWidget(wpLabel(wt::kIncentivesTitle, body, VeltoTextStyles::titleSm(), wp::primaryText()));
    column->addWidget(new HonestCaveat(wt::kIncentivesCaveat, body));
    m_awardFaces = new QStackedWidget(body);
    m_awardLoading = new WpSkeletonList(2, 72, m_awardFaces);
    m_awardFaces->addWidget(m_awardLoading);
    m_awardError = wpLabel(wt::kIncentivesFailed, m_awardFaces, VeltoTextStyles::bodySm(), wp::tertiaryText());
    m_awardFaces->addWidget(m_awardError);
    m_awardEmpty = wpLabel(wt::kIncentivesEmpty, m_awardFaces, VeltoTextStyles::bodySm(), wp::tertiaryText());
    m_awardFaces->addWidget(m_awardEmpty);
    m_awards = new AwardModel(this);
    m_awardView = new FullHeightListView(m_awardFaces);
    m_awardView->setAccessibleName(wt::kIncentivesTitle);
    m_awardView->setModel(m_awards);
    m_awardView->setItemDelegate(new AwardDelegate(m_awardView));
    // All award cards are one height, so the view can skip measuring each row.
    m_awardView->setUniformItemSizes(true);
    m_awardFaces->addWidget(m_awardView);
    // The section is as tall as what it shows.
    connect(m_awardFaces, &QStackedWidget::currentChanged, this,
            [this] { m_awardFaces->setFixedHeight(m_awardFaces->currentWidget()->sizeHint().height()); });
    // The first widget added became current before the handler above was connected, so the
    // starting height is set here by hand.
    m_awardFaces->setFixedHeight(m_awardLoading->sizeHint().height());
    column->addWidget(m_awardFaces);
    column->addStretch(1);
    m_scroll->setWidget(body);
    m_faces->addWidget(m_scroll);
    // The lists do not scroll themselves: the page follows the row the keyboard reaches.
    for (FullHeightListView *view : {m_cohortView, m_awardView})
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, view](const QModelIndex &i) {
            const QRect row = view->visualRect(i);
            // The row's centre is mapped from the list's viewport into the body's coordinates,
            // which the scroll area scrolls; the margin of half a row plus 12 px brings the whole
            // card and a little space into view.
            const QPoint centre = view->viewport()->mapTo(m_scroll->widget(), row.center());
            m_scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 12);
        });
    // The loading face shows until the cohort provider has a value or an error.
    m_faces->setCurrentWidget(m_loading);

    // Both requests start together.
    AsyncProvider<QList<TeamAggregate>> &cohorts = employerAggregatesProvider(c);
    // The watches are owned for the screen's whole life, together with the `changed` connections
    // below.
    m_cohortWatch =
        std::make_unique<ProviderWatch<AsyncProvider<QList<TeamAggregate>>>>(c, employerAggregatesProviderKey);
    AsyncProvider<QList<IncentiveAward>> &awards = employerIncentivesProvider(c);
    m_awardWatch =
        std::make_unique<ProviderWatch<AsyncProvider<QList<IncentiveAward>>>>(c, employerIncentivesProviderKey);
    connect(&cohorts, &ChangeNotifier::changed, this, [this] { showCohorts(); });
    connect(&awards, &ChangeNotifier::changed, this, [this] { showAwards(); });
    // Shows any value that is already available straight away; while still loading, neither
    // function changes the face.
    showCohorts();
    showAwards();
}

EmployerAggregatesScreen::~EmployerAggregatesScreen() = default;

// The face is found by comparing pointers, and anything unmatched counts as loading.
QString EmployerAggregatesScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_refused)
        return QStringLiteral("refused");
    if (w == m_empty)
        return QStringLiteral("empty");
    if (w == m_scroll)
        return QStringLiteral("cohorts");
    return QStringLiteral("loading");
}

QString EmployerAggregatesScreen::incentivesFace() const
{
    QWidget *w = m_awardFaces->currentWidget();
    if (w == m_awardError)
        return QStringLiteral("error");
    if (w == m_awardEmpty)
        return QStringLiteral("empty");
    if (w == m_awardView)
        return QStringLiteral("awards");
    return QStringLiteral("loading");
}

void EmployerAggregatesScreen::showCohorts()
{
    const AsyncValue<QList<TeamAggregate>> &v = employerAggregatesProvider(m_c).value();
    // A present, non-null list wins; an error after an earlier success also switches to the
    // refusal face.
    if (v.hasValue() && v.value) {
        m_cohorts->setCohorts(*v.value);
        // Heights are fitted after the reset, because they depend on the new rows.
        m_cohortView->fitRows();
        // The cast gives both branches of the conditional the same pointer type.
        m_faces->setCurrentWidget(v.value->isEmpty() ? m_empty : static_cast<QWidget *>(m_scroll));
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_refused);
    }
}

void EmployerAggregatesScreen::showAwards()
{
    const AsyncValue<QList<IncentiveAward>> &v = employerIncentivesProvider(m_c).value();
    if (v.hasValue() && v.value) {
        m_awards->setAwards(*v.value);
        m_awardView->fitRows();
        m_awardFaces->setCurrentWidget(v.value->isEmpty() ? m_awardEmpty : static_cast<QWidget *>(m_awardView));
        // The height is set here as well, because when the awards face is already current
        // `currentChanged` does not fire, yet a new row count changes the list's height.
        m_awardFaces->setFixedHeight(m_awardFaces->currentWidget()->sizeHint().height());
    } else if (v.hasError()) {
        // Switching to the error face fires `currentChanged`, and that handler resizes the
        // section.
        m_awardFaces->setCurrentWidget(m_awardError);
    }
}

void EmployerAggregatesScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape goes back only when there is somewhere to go; otherwise the key goes on to the base
    // class.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void EmployerAggregatesScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
