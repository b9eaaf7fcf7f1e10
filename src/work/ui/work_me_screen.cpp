/*
 * Builds the member's work page as a stack of four faces (skeleton, error, dashboard, invite) and
 * picks one from the consent loader's value. The constructor builds every face up front, then
 * calls showConsent, which runs again on each change of the consent loader. Only when consent has
 * the performance module on does watchRecords hook the five record loaders, once, and showRecords
 * copy their values into the dashboard tiles. Pull-to-refresh reloads those five record loaders,
 * and the error face's retry invalidates the consent loader. Every route goes through push, which
 * does nothing once the navigator is gone.
 */
#include "work/ui/work_me_screen.h"

#include "foundation/foundation_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/ui_providers.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_bento_tile.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/work_texts.h"
#include "work/work_format.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

// A full-width row on the low surface: a text and, at the right, a link word.
QPushButton *rowButton(const QString &text, const QString &link, const QString &spoken, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(spoken);
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;}"
                                    "QPushButton:focus{border:1px solid %2;}")
                         .arg(wp::lowSurface().name(), wp::teal().name()));
    // The layout sits on the button itself, so both labels are drawn over its face; the left
    // label's stretch of 1 pushes the link word to the right edge.
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(16, 12, 16, 12);
    // Inside a button with a style sheet a label's palette gives way to the sheet's
    // default text colour: each label names its colour in a sheet of its own.
    auto *left = wpLabel(text, b, VeltoTextStyles::bodyXs(), wp::lightText());
    left->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(wp::lightText().name()));
    // Without this the label would take the press, and a click on the text would not reach the
    // button's clicked signal.
    left->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(left, 1);
    auto *right = wpLabel(link, b, VeltoTextStyles::labelSm(), wp::teal());
    right->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(wp::teal().name()));
    right->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(right);
    return b;
}

// One dashboard tile's icon, label and hero flag. kTiles is in the order of WorkMeScreen::Tile
// (Goals, Milestones, Outcomes, Rewards, Progress), because tile() and showRecords index m_tiles
// by that enum and tileGrid appends in this order.
struct TileSpec {
    VeltoGlyph icon;
    QString label;
    bool hero;
};

const TileSpec kTiles[] = {
    {VeltoGlyph::Flag, wt::kTileGoals, true},
    {VeltoGlyph::Bookmark, wt::kTileMilestones, false},
    {VeltoGlyph::Check, wt::kTileOutcomes, false},
    {VeltoGlyph::Archive, wt::kTileRewards, false},
    {VeltoGlyph::ArrowUpRight, wt::kTileProgress, false},
};

// The five tiles in the dashboard's layout: the hero, then two rows of two.
QWidget *tileGrid(QWidget *parent, QList<WorkBentoTile *> &out, const std::shared_ptr<MotionSettings> &motion)
{
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Placement trace: i=0 spans row 0 over both columns; i=1 goes to row 1 column 0, i=2 to row 1
    // column 1, i=3 to row 2 column 0, and i=4 to row 2 column 1.
    for (int i = 0; i < 5; ++i) {
        WorkBentoTileData data;
        data.icon = kTiles[i].icon;
        data.label = kTiles[i].label;
        data.hero = kTiles[i].hero;
        // Every tile starts with its loading bar; showRecords clears the flag per loader once it
        // stops loading.
        data.loading = true;
        auto *tile = new WorkBentoTile(data, nullptr, motion, grid);
        // Appends in kTiles order, so out[i] matches Tile value i only if `out` was empty on
        // entry.
        out << tile;
        if (i == 0)
            layout->addWidget(tile, 0, 0, 1, 2);
        else
            layout->addWidget(tile, 1 + (i - 1) / 2, (i - 1) % 2);
    }
    // Equal stretch keeps the two columns the same width, so the hero spans exactly two equal
    // tiles.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

} // namespace

WorkMeScreen::WorkMeScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent) : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kHubTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kHubTitle, this);
    // The info action opens the same consent route as the honesty row and the invitation's main
    // button.
    bar->addAction(veltoGlyphIcon(VeltoGlyph::Info, 20, wp::lightText()), wt::kHubPrivacyTip,
                   [this] { push(QStringLiteral("/work/consent")); });
    outer->addWidget(bar);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces, 1);
    const auto motion = motionSettingsProvider(c);
    // The quarter header for both the skeleton and the dashboard is worked out from this date only
    // here; nothing in this class updates it later.
    const QDate today = clockProvider(c)->nowUtc().toLocalTime().date();

    // Skeleton: the strip and five loading tiles, nothing to press.
    m_skeleton = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_skeleton);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        column->addWidget(wpLabel(quarterHeader(today), m_skeleton, VeltoTextStyles::labelMd(), wp::secondaryText()));
        // The skeleton's tiles go into this local list and are dropped, so they never get data or
        // a tap action and stay loading.
        QList<WorkBentoTile *> placeholders;
        column->addWidget(tileGrid(m_skeleton, placeholders, motion));
        column->addStretch(1);
        m_skeleton->setAccessibleName(wt::kLoading);
    }
    m_faces->addWidget(m_skeleton);

    m_error = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_error);
        column->addStretch(1);
        column->addWidget(
            wpLabel(wt::kHubFailed, m_error, VeltoTextStyles::bodyMd(), wp::lightText(), Qt::AlignHCenter));
        m_retry = wpButton(VeltoButtonKind::Text, wt::kRetry, wp::teal(), m_error);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // Retry only invalidates the consent loader. showConsent then keeps the error face while
        // the loader is loading, because its loading branch never leaves the error face, and moves
        // on only when a value or a new error arrives.
        connect(m_retry, &QPushButton::clicked, this, [this] { invalidateWorkLoader(m_c, consentStateProviderKey); });
    }
    m_faces->addWidget(m_error);

    m_dashboard = new QScrollArea(m_faces);
    m_dashboard->setWidgetResizable(true);
    m_dashboard->setFrameShape(QFrame::NoFrame);
    {
        auto *body = new QWidget(m_dashboard);
        body->setObjectName(QStringLiteral("hubBody"));
        body->setStyleSheet(QStringLiteral("#hubBody{background:%1;}").arg(wp::page().name()));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        m_header = wpLabel(quarterHeader(today), body, VeltoTextStyles::labelMd(), wp::secondaryText());
        column->addWidget(m_header);
        column->addWidget(tileGrid(body, m_tiles, motion));
        // Route order follows kTiles, and m_tiles[i] relies on tileGrid having just appended
        // exactly five tiles to the empty m_tiles.
        const char *targets[] = {"/work/me/goals", "/work/me/milestones", "/work/me/outcomes", "/work/me/points",
                                 "/work/me/arc"};
        for (int i = 0; i < 5; ++i)
            m_tiles[i]->setTapAction([this, to = QString::fromLatin1(targets[i])] { push(to); });
        m_honesty = rowButton(wt::kHonesty, wt::kHonestyMore, wt::kHonestySpoken, body);
        connect(m_honesty, &QPushButton::clicked, this, [this] { push(QStringLiteral("/work/consent")); });
        column->addWidget(m_honesty);
        m_pendingRow = rowButton(wt::kHubPendingCoSign, QStringLiteral("›"), wt::kHubPendingCoSign, body);
        connect(m_pendingRow, &QPushButton::clicked, this, [this] { push(QStringLiteral("/work/pending-cosign")); });
        column->addWidget(m_pendingRow);
        m_employerRow = rowButton(wt::kHubEmployer, QStringLiteral("›"), wt::kHubEmployer, body);
        connect(m_employerRow, &QPushButton::clicked, this,
                [this] { push(QStringLiteral("/work/employer/aggregates")); });
        column->addWidget(m_employerRow);
        column->addStretch(1);
        m_dashboard->setWidget(body);
    }
    m_faces->addWidget(m_dashboard);
    // The coroutine holds a QPointer rather than `this`, so a refresh that runs after the screen
    // is destroyed reloads nothing.
    m_pull = new VeltoPullToRefresh(
        m_dashboard,
        [self = QPointer<WorkMeScreen>(this)]() -> QCoro::Task<> {
            // Ends at once: the tiles show their bars until each answer arrives.
            if (self) {
                // Reloads the five record loaders but not consent; their changed signals,
                // connected in watchRecords, bring the new values to the tiles through
                // showRecords.
                reloadWorkLoader(self->m_c, arcDataProviderKey);
                reloadWorkLoader(self->m_c, milestonesProviderKey);
                reloadWorkLoader(self->m_c, outcomesProviderKey);
                reloadWorkLoader(self->m_c, xpDataProviderKey);
                reloadWorkLoader(self->m_c, pointsBalanceProviderKey);
            }
            // Returns at once, so the pull indicator ends without waiting for any loader.
            co_return;
        },
        false);

    // Shown when consent has loaded with the performance module off.
    m_invite = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(m_invite);
        column->setContentsMargins(16, 16, 16, 16);
        auto *card = new QFrame(m_invite);
        card->setObjectName(QStringLiteral("inviteCard"));
        card->setStyleSheet(QStringLiteral("#inviteCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 20, 20, 20);
        inner->setSpacing(12);
        auto *flag = new QLabel(card);
        flag->setPixmap(veltoGlyph(VeltoGlyph::Flag, 28, wp::teal(), devicePixelRatioF()));
        inner->addWidget(flag);
        inner->addWidget(wpLabel(wt::kHubTitle, card, VeltoTextStyles::titleMd(), wp::primaryText()));
        inner->addWidget(wpLabel(wt::kInviteText, card, VeltoTextStyles::bodyMd(), wp::lightText()));
        m_inviteOn = new QPushButton(wt::kInviteOn, card);
        m_inviteOn->setAccessibleName(wt::kInviteOnSpoken);
        m_inviteOn->setMinimumHeight(48);
        m_inviteOn->setFont(VeltoTextStyles::labelLg().font());
        m_inviteOn->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;}"
                           "QPushButton:focus{border:1px solid white;}")
                .arg(wp::teal().name()));
        inner->addWidget(m_inviteOn);
        m_inviteNotNow = wpButton(VeltoButtonKind::Text, wt::kInviteNotNow, wp::secondaryText(), card);
        inner->addWidget(m_inviteNotNow);
        column->addWidget(card);
        // Co-signing a member's goal and the employer view are a manager's and an
        // administrator's duties, not part of the viewer's own module: they stay
        // reachable without the viewer's consent (the service decides who may see them).
        column->addSpacing(12);
        // Copies of the dashboard's co-sign and employer rows, so a viewer without consent still
        // reaches both routes.
        m_invitePendingRow = rowButton(wt::kHubPendingCoSign, QStringLiteral("›"), wt::kHubPendingCoSign, m_invite);
        connect(m_invitePendingRow, &QPushButton::clicked, this,
                [this] { push(QStringLiteral("/work/pending-cosign")); });
        column->addWidget(m_invitePendingRow);
        m_inviteEmployerRow = rowButton(wt::kHubEmployer, QStringLiteral("›"), wt::kHubEmployer, m_invite);
        connect(m_inviteEmployerRow, &QPushButton::clicked, this,
                [this] { push(QStringLiteral("/work/employer/aggregates")); });
        column->addWidget(m_inviteEmployerRow);
        column->addStretch(1);
        connect(m_inviteOn, &QPushButton::clicked, this, [this] { push(QStringLiteral("/work/consent")); });
        // Pops only while the navigator still exists and has something to pop; otherwise the
        // button does nothing.
        connect(m_inviteNotNow, &QPushButton::clicked, this, [this] {
            if (m_nav && m_nav->canPop())
                m_nav->pop();
        });
    }
    m_faces->addWidget(m_invite);

    AsyncProvider<ConsentState> &consent = consentStateProvider(c);
    // The watch is owned by the screen and lives as long as it does.
    m_consentWatch = std::make_unique<ProviderWatch<AsyncProvider<ConsentState>>>(c, consentStateProviderKey);
    connect(&consent, &ChangeNotifier::changed, this, [this] { showConsent(); });
    // Called once now so a consent value that is already loaded picks its face without waiting for
    // a change.
    showConsent();
}

WorkMeScreen::~WorkMeScreen() = default;

// Any widget other than the first three reports "invite", including the invite face itself.
QString WorkMeScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_skeleton)
        return QStringLiteral("skeleton");
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_dashboard)
        return QStringLiteral("dashboard");
    return QStringLiteral("invite");
}

// QList::value gives a null pointer for an index outside the five tiles.
WorkBentoTile *WorkMeScreen::tile(Tile which) const { return m_tiles.value(int(which)); }

void WorkMeScreen::push(const QString &location)
{
    // m_nav is a QPointer, so after the navigator is destroyed this is a silent no-op.
    if (m_nav)
        m_nav->push(location);
}

void WorkMeScreen::showConsent()
{
    const AsyncValue<ConsentState> &v = consentStateProvider(m_c).value();
    // Needs both a settled value and a non-empty one; a value that is present but empty falls
    // through to the error and loading checks.
    if (v.hasValue() && v.value) {
        if (v.value->performanceModule) {
            // watchRecords must run before showRecords, which returns early until m_arcWatch
            // exists.
            watchRecords();
            m_faces->setCurrentWidget(m_dashboard);
            showRecords();
        } else {
            m_faces->setCurrentWidget(m_invite);
        }
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_error);
    } else if (m_faces->currentWidget() != m_error && m_faces->currentWidget() != m_dashboard &&
               m_faces->currentWidget() != m_invite) {
        m_faces->setCurrentWidget(m_skeleton);
    }
}

void WorkMeScreen::watchRecords()
{
    // showConsent calls this on every consent change with the module on; m_arcWatch being set
    // means the connections exist, and repeating them would run showRecords several times per
    // change.
    if (m_arcWatch)
        return;
    // Generic over the five loader types: it connects the loader's changed signal to showRecords
    // and creates the matching watch for `key`.
    const auto watch = [this](auto &loader, auto &holder, const auto &key) {
        connect(&loader, &ChangeNotifier::changed, this, [this] { showRecords(); });
        // Dereferencing the unique_ptr yields a reference type; removing the reference gives the
        // ProviderWatch type to construct.
        holder = std::make_unique<std::remove_reference_t<decltype(*holder)>>(m_c, key);
    };
    watch(arcDataProvider(m_c), m_arcWatch, arcDataProviderKey);
    watch(milestonesProvider(m_c), m_milestonesWatch, milestonesProviderKey);
    watch(outcomesProvider(m_c), m_outcomesWatch, outcomesProviderKey);
    watch(xpDataProvider(m_c), m_xpWatch, xpDataProviderKey);
    watch(pointsBalanceProvider(m_c), m_pointsWatch, pointsBalanceProviderKey);
}

void WorkMeScreen::showRecords()
{
    // Before watchRecords has run, the tiles keep their loading look and get no data.
    if (!m_arcWatch)
        return;
    const AsyncValue<ArcData> &arc = arcDataProvider(m_c).value();
    const AsyncValue<QList<Milestone>> &milestones = milestonesProvider(m_c).value();
    const AsyncValue<QList<OutcomeResult>> &outcomes = outcomesProvider(m_c).value();
    const AsyncValue<PointsBalance> &points = pointsBalanceProvider(m_c).value();
    xpDataProvider(m_c).value();
    // While an invalidation reloads, a loader reports loading and the tile its bar.
    const auto ready = [](const auto &v) { return v.hasValue() && v.value; };

    // Starts from the tile's current data, so its icon, label and hero flag carry over and only
    // the fields set here change.
    WorkBentoTileData goals = m_tiles[Goals]->data();
    goals.loading = arc.isLoading();
    // Example: with inProgressCount 3 and completedCount 7, the value reads "진행 3", the caption
    // "완료 7 · 이번 분기", and the spoken label names both counts.
    goals.value = ready(arc) ? std::optional(QStringLiteral("진행 %1").arg(arc.value->inProgressCount)) : std::nullopt;
    goals.caption =
        ready(arc) ? std::optional(QStringLiteral("완료 %1 · 이번 분기").arg(arc.value->completedCount)) : std::nullopt;
    goals.spokenLabel = ready(arc) ? QStringLiteral("목표, 진행 %1건, 완료 %2건")
                                         .arg(arc.value->inProgressCount)
                                         .arg(arc.value->completedCount)
                                   : wt::kTileGoals;
    m_tiles[Goals]->setData(goals);

    WorkBentoTileData seals = m_tiles[Milestones]->data();
    seals.loading = milestones.isLoading();
    seals.value = ready(milestones) ? std::optional(QString::number(milestones.value->size())) : std::nullopt;
    seals.caption = QStringLiteral("비공개 기록");
    // The gold seal appears only when at least one milestone exists; an empty list shows the value
    // "0" with no seal.
    seals.seal = ready(milestones) && !milestones.value->isEmpty() ? std::optional(wp::deepGold()) : std::nullopt;
    seals.spokenLabel = ready(milestones) ? QStringLiteral("마일스톤 %1개, 비공개 기록").arg(milestones.value->size())
                                          : wt::kTileMilestones;
    m_tiles[Milestones]->setData(seals);

    WorkBentoTileData settled = m_tiles[Outcomes]->data();
    settled.loading = outcomes.isLoading();
    settled.value = ready(outcomes) ? std::optional(QStringLiteral("%1건").arg(outcomes.value->size())) : std::nullopt;
    settled.caption = QStringLiteral("본인만");
    m_tiles[Outcomes]->setData(settled);

    // The points the points screen shows, not the experience balance.
    WorkBentoTileData rewards = m_tiles[Rewards]->data();
    rewards.loading = points.isLoading();
    rewards.value =
        ready(points) ? std::optional(QStringLiteral("%1 P").arg(points.value->balancePoints)) : std::nullopt;
    rewards.caption = QStringLiteral("포인트");
    m_tiles[Rewards]->setData(rewards);

    WorkBentoTileData progress = m_tiles[Progress]->data();
    // The progress tile reads the same arc loader as the goals tile, so the two show their loading
    // bars together.
    progress.loading = arc.isLoading();
    progress.value = ready(arc) ? std::optional(QString::number(arc.value->completedCount)) : std::nullopt;
    progress.caption = QStringLiteral("완료 누적");
    m_tiles[Progress]->setData(progress);
}

void WorkMeScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole widget with the fixed page colour so faces with no background of their own
    // sit on it.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
