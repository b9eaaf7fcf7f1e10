/*
 * Builds the member's arc page inside a scroll page: an arc section, a streak section and a review
 * card, each wrapped in a LoaderFace. Two loaders feed it. showArc() runs on each arc change and
 * updates both the arc block and the summary block from the same value; showStreak() updates the
 * streak block. Each loader is watched and connected before the first show call, so the page
 * starts from the loaders' current values. Tests can read back the chip and summary texts through
 * statChips() and summaryLines().
 */
#include "work/ui/personal_arc_screen.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/loader_face.h"
#include "work/ui/personal_arc_chart.h"
#include "work/ui/streak_dot_row.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_scroll_page.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_section_header.h"
#include "work/ui/wp_skeleton_list.h"
#include "work/work_format.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Red small body text, used as the failure face of the arc and streak blocks.
QLabel *arcFailureText(const QString &text, QWidget *parent)
{
    return wpLabel(text, parent, VeltoTextStyles::bodySm(), wp::red());
}

} // namespace

PersonalArcScreen::PersonalArcScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kArcTitle);
    const WpScrollPage page =
        buildWpScrollPage(this, wt::kArcTitle, m_nav, QStringLiteral("arcBody"), QMargins(16, 16, 16, 16), 12);
    auto *scroll = page.scroll;
    auto *body = page.body;
    auto *column = page.column;

    // The arc: the chart or the empty text, three chips, the comparison line.
    column->addWidget(new WpSectionHeader(wt::kArcSection, body));
    m_arcValue = new QWidget(body);
    {
        auto *arc = new QVBoxLayout(m_arcValue);
        arc->setContentsMargins(0, 0, 0, 0);
        arc->setSpacing(12);
        // Starts with no data; fillArc() supplies values and labels once the arc loads.
        m_chart = new PersonalArcChart({}, {}, m_arcValue);
        arc->addWidget(m_chart);
        m_empty = wpLabel(wt::kArcEmpty, m_arcValue, VeltoTextStyles::bodySm(), wp::tertiaryText());
        arc->addWidget(m_empty);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(12);
        // This order must match the figures array in fillArc(), which fills m_chips by index 0 to
        // 2. The XP chip's value is teal; the others use primary text.
        for (const QString &label : {wt::kArcDone, wt::kArcInProgress, wt::kArcTotalXp}) {
            auto *chip = new QVBoxLayout;
            chip->setSpacing(2);
            auto *value = wpLabel(QString(), m_arcValue, VeltoTextStyles::displayMd(),
                                  label == wt::kArcTotalXp ? wp::teal() : wp::primaryText());
            chip->addWidget(value);
            auto *name = wpLabel(label, m_arcValue, VeltoTextStyles::labelSm(), wp::tertiaryText());
            chip->addWidget(name);
            chips->addLayout(chip, 1);
            // Each pair keeps the value label and its name label, so the name can prefix the
            // value's accessible name.
            m_chips << qMakePair(value, name);
        }
        arc->addLayout(chips);
        m_comparison = wpLabel(QString(), m_arcValue, VeltoTextStyles::bodySm(), wp::tertiaryText());
        arc->addWidget(m_comparison);
    }
    // A one-row skeleton and the red failure text wrap the chart, chips and comparison line.
    m_arcBlock = new LoaderFace(new WpSkeletonList(1, 120), arcFailureText(wt::kArcFailed, body), m_arcValue, body);
    column->addWidget(m_arcBlock);

    column->addWidget(new WpSectionHeader(wt::kStreakSection, body));
    m_streak = new StreakDotRow({}, 0, false, body);
    // The streak row gets its own skeleton and failure text, so one loader failing leaves the
    // other section intact.
    m_streakBlock = new LoaderFace(new WpSkeletonList(1, 120), arcFailureText(wt::kStreakFailed, body), m_streak, body);
    column->addWidget(m_streakBlock);

    // The summary stands only under an arc that loaded.
    column->addWidget(new WpSectionHeader(wt::kReviewSection, body));
    auto *card = new QFrame(body);
    {
        card->setObjectName(QStringLiteral("reviewCard"));
        card->setStyleSheet(
            QStringLiteral("#reviewCard{background:%1;border-radius:12px;}").arg(wp::lowSurface().name()));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->setSpacing(6);
        inner->addWidget(wpLabel(wt::kReviewCaption, card, VeltoTextStyles::labelMd(), wp::secondaryText()));
        m_summaryDone = wpLabel(QString(), card, VeltoTextStyles::bodySm(), wp::lightText());
        inner->addWidget(m_summaryDone);
        m_summaryXp = wpLabel(QString(), card, VeltoTextStyles::bodySm(), wp::lightText());
        inner->addWidget(m_summaryXp);
        m_share = new QPushButton(veltoGlyphIcon(VeltoGlyph::Share, 16, wp::lightText()), wt::kReviewShare, card);
        m_share->setAccessibleName(wt::kReviewShare);
        m_share->setCursor(Qt::PointingHandCursor);
        m_share->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                              "border-radius:8px;padding:8px 12px;}"
                                              "QPushButton:focus{border-color:%3;}")
                                   .arg(wp::lightText().name(), wp::muted().name(), wp::teal().name()));
        // Sharing the summary would carry private figures out of this device: the
        // button stays, and does nothing.
        inner->addWidget(m_share, 0, Qt::AlignLeft);
    }
    // Plain empty widgets as the other two faces, so the review card area shows nothing while the
    // arc loads or after it fails.
    m_summaryBlock = new LoaderFace(new QWidget(body), new QWidget(body), card, body);
    column->addWidget(m_summaryBlock);
    column->addStretch(1);
    scroll->setWidget(body);

    AsyncProvider<ArcData> &arc = arcDataProvider(c);
    m_arcWatch = std::make_unique<ProviderWatch<AsyncProvider<ArcData>>>(c, arcDataProviderKey);
    connect(&arc, &ChangeNotifier::changed, this, [this] { showArc(); });
    AsyncProvider<StreakData> &streak = streakDataProvider(c);
    m_streakWatch = std::make_unique<ProviderWatch<AsyncProvider<StreakData>>>(c, streakDataProviderKey);
    connect(&streak, &ChangeNotifier::changed, this, [this] { showStreak(); });
    // Called once directly so the page reflects values the loaders already hold.
    showArc();
    showStreak();
}

PersonalArcScreen::~PersonalArcScreen() = default;

void PersonalArcScreen::showArc()
{
    const AsyncValue<ArcData> &v = arcDataProvider(m_c).value();
    // Both blocks follow the same arc value, so the summary lines fill with the arc's completed
    // count and total XP.
    m_arcBlock->follow<ArcData>(v, [this](const ArcData &arc) { fillArc(arc); });
    m_summaryBlock->follow<ArcData>(v, [this](const ArcData &arc) {
        m_summaryDone->setText(wt::kReviewDone + QString::number(arc.completedCount) + wt::kCountSuffix);
        m_summaryXp->setText(wt::kReviewXp + QString::number(arc.totalXp));
    });
}

void PersonalArcScreen::fillArc(const ArcData &arc)
{
    QList<qint64> values;
    QStringList labels;
    // One chart point per quarter, in the order the quarters arrive, with the quarter name as its
    // label.
    for (const QuarterStat &q : arc.quarters) {
        values << q.completedCount;
        labels << q.quarter;
    }
    m_chart->setData(values, labels);
    // With no quarters, the chart hides and the empty text shows in its place.
    m_chart->setVisible(!arc.quarters.isEmpty());
    m_empty->setVisible(arc.quarters.isEmpty());
    const QString figures[] = {QString::number(arc.completedCount) + wt::kCountSuffix,
                               QString::number(arc.inProgressCount) + wt::kCountSuffix, QString::number(arc.totalXp)};
    // Relies on the three chips built in the constructor.
    for (int i = 0; i < 3; ++i) {
        m_chips[i].first->setText(figures[i]);
        // Screen readers hear the chip's name, then its figure with the count suffix where one
        // applies.
        m_chips[i].first->setAccessibleName(m_chips[i].second->text() + QLatin1Char(' ') + figures[i]);
    }
    m_comparison->setText(arcComparisonLine(arc.prevQuarterComparison));
    // The comparison line shows only when a previous-quarter comparison exists.
    m_comparison->setVisible(arc.prevQuarterComparison.has_value());
}

void PersonalArcScreen::showStreak()
{
    const AsyncValue<StreakData> &v = streakDataProvider(m_c).value();
    m_streakBlock->follow<StreakData>(
        v, [this](const StreakData &s) { m_streak->setData(s.weekDots, s.streakWeeks, s.freezeUsed); });
}

QStringList PersonalArcScreen::statChips() const
{
    QStringList out;
    // Each entry reads the value, a space, then its name.
    for (const auto &[value, label] : m_chips)
        out << value->text() + QLatin1Char(' ') + label->text();
    return out;
}

QStringList PersonalArcScreen::summaryLines() const { return {m_summaryDone->text(), m_summaryXp->text()}; }

void PersonalArcScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape pops only when the navigator exists and can pop; otherwise the key goes to QWidget.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PersonalArcScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paints the page colour behind every section.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
