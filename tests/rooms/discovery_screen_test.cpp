// Room discovery offscreen against the fake service: the debounced search, chips,
// sort, the high-trust filter on the received list, "no rooms" against "no results",
// failure and retry, pull-to-refresh and its key; and the counts, percentages and
// trust bar it shows.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_discovery_screen.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_pull_refresh.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets a fresh fake service, a container on a manual clock and one signed-up person, and
// then builds its own discovery screen.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // Passing the manual clock lets the tests step the search wait by hand with clock->advance
        // instead of sleeping.
        container = makeTestContainer(service, {.clock = clock});
        RoomPerson::signUp(*container);
    }
    // A room with `gold` and `persona` members out of ten (the rest incognito).
    void addRoom(const QString &title, const QString &category, int gold, int persona, const QString &topic = {})
    {
        FakeRooms &rooms = service.state<FakeRooms>();
        FakeRoom room;
        // newId gives each room its own id, from which the member ids below are built.
        room.roomId = rooms.newId("room");
        room.title = title;
        room.category = category;
        room.topic = topic;
        // The seconds field comes from rooms.nextId, padded to two digits, so a nextId of 3 gives
        // ":03Z".
        room.createdAt = QStringLiteral("2026-12-01T00:00:%1Z").arg(rooms.nextId, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < 10; ++i) {
            FakeRoomMember m;
            // Account and space id are both the room id followed by the member's index, for
            // example the room id with "3" appended.
            m.accountId = m.spaceId = room.roomId + QString::number(i);
            // With gold 5 and persona 2, members 0 to 4 are gold, 5 and 6 are persona, and 7 to 9
            // are incognito.
            m.tier = i < gold             ? QStringLiteral("gold")
                     : i < gold + persona ? QStringLiteral("persona")
                                          : QStringLiteral("incognito");
            room.members.push_back(m);
        }
        rooms.rooms.push_back(room);
    }
    QList<QUrlQuery> listQueries()
    {
        QList<QUrlQuery> out;
        // Collects the query of every list request the service has seen since the last
        // clearRequests, in the order they arrived.
        for (const FakeRequest &r : service.requestsTo("GET", QStringLiteral("/v1/rooms")))
            out << r.query;
        return out;
    }
    QStringList cardTitles(OpenChatDiscoveryScreen &s)
    {
        QStringList out;
        for (QPushButton *card : s.cards())
            out << card->accessibleName().section(QStringLiteral(", "), 0, 0);
        return out;
    }
    // Waits until the service has seen `n` list requests since the last clear.
    bool sent(int n)
    {
        // Asks for exactly n requests, so a surplus request makes the wait fail instead of
        // passing.
        return runUntil([&] { return listQueries().size() == n; });
    }
    bool settled(OpenChatDiscoveryScreen &s)
    {
        // Done as soon as the screen shows anything but "loading", whether that is the list, an
        // empty state or an error.
        return runUntil([&] { return s.showing() != QLatin1String("loading"); });
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppContainer> container;
};

} // namespace

TEST_F(DiscoveryTest, SearchWaitsForQuietWhileChipsAndSortActAtOnce)
{
    addRoom(QStringLiteral("커피 모임"), QStringLiteral("general"), 2, 2);
    addRoom(QStringLiteral("게임 파티"), QStringLiteral("game"), 1, 1);
    OpenChatDiscoveryScreen screen(*container, nullptr);
    screen.resize(480, 800);
    screen.show();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(cardTitles(screen), (QStringList{QStringLiteral("커피 모임"), QStringLiteral("게임 파티")}));
    // Clears what the first load sent, so the indices below count only requests caused by the
    // test's own actions.
    service.clearRequests();

    screen.search()->setText(QStringLiteral("  커"));
    // The second edit comes 200 ms after the first; 399 ms after it, 599 ms after the first edit,
    // still nothing is sent, so the wait restarts on each edit.
    clock->advance(200);
    screen.search()->setText(QStringLiteral("  커피  "));
    clock->advance(399);
    EXPECT_TRUE(listQueries().isEmpty());
    // A sort chosen meanwhile goes at once, with the text the query held before.
    screen.popularButton()->click();
    ASSERT_TRUE(sent(1));
    EXPECT_FALSE(listQueries()[0].hasQueryItem(QStringLiteral("q")));
    EXPECT_EQ(listQueries()[0].queryItemValue(QStringLiteral("sort")), QStringLiteral("popular"));
    // One more millisecond makes 400 ms of quiet since the last edit, and the search then goes
    // out.
    clock->advance(1);
    ASSERT_TRUE(sent(2));
    // FullyDecoded turns the percent-encoded Hangul back into text; the value is trimmed, with
    // none of the typed spaces.
    EXPECT_EQ(listQueries()[1].queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("커피"));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(cardTitles(screen), QStringList{QStringLiteral("커피 모임")});

    // A category acts at once; white space alone is no search; clearing acts at once.
    screen.chips()[2]->click(); // 게임
    ASSERT_TRUE(sent(3));
    EXPECT_EQ(listQueries().last().queryItemValue(QStringLiteral("category")), QStringLiteral("game"));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.showing(), QStringLiteral("empty")); // the service found none: no rooms, not no results
    // Clearing sends at once with no q, while the game category stays applied, so only the game
    // room is listed.
    screen.clearButton()->click();
    ASSERT_TRUE(sent(4));
    EXPECT_FALSE(listQueries().last().hasQueryItem(QStringLiteral("q")));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(cardTitles(screen), QStringList{QStringLiteral("게임 파티")});
    // Advancing far past the wait after clearing sends nothing more: clearing left no search
    // pending.
    clock->advance(1000);
    runUntil([] { return false; }, 200);
    EXPECT_EQ(listQueries().size(), 4);
}

TEST_F(DiscoveryTest, HighTrustFiltersTheReceivedListAndErrorsOfferARetry)
{
    addRoom(QStringLiteral("딱 70"), QStringLiteral("tech"), 5, 2);
    // This room has one gold member fewer than the first, and that is enough to keep it out of the
    // high-trust filter.
    addRoom(QStringLiteral("69"), QStringLiteral("tech"), 4, 2, QStringLiteral("주제"));
    OpenChatDiscoveryScreen screen(*container, nullptr);
    screen.show();
    ASSERT_TRUE(settled(screen));
    service.clearRequests();
    screen.filterButton()->click();
    EXPECT_TRUE(screen.highTrustRow()->isVisible());
    EXPECT_EQ(cardTitles(screen), QStringList{QStringLiteral("딱 70")});
    // The filter works on the list already received, so turning it on sends no request.
    EXPECT_TRUE(listQueries().isEmpty()); // decided on the device
    // With the first room's members gone, no room passes the filter. The service still returns
    // rooms, so the screen shows "no-results" and not "empty".
    service.state<FakeRooms>().rooms.front().members.clear();
    screen.rooms().refresh();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.showing(), QStringLiteral("no-results"));
    screen.filterButton()->click();
    // Turning the filter off brings both rooms back from the same list, with no reload.
    EXPECT_EQ(cardTitles(screen).size(), 2);

    // Only the next list request fails; the retry that follows succeeds.
    service.failNext("GET", QStringLiteral("/v1/rooms"), 500, R"({"detail":"down"})");
    screen.rooms().refresh();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.showing(), QStringLiteral("error"));
    screen.retryButton()->click();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.showing(), QStringLiteral("list"));
}

TEST_F(DiscoveryTest, PullingTheListOrF5LoadsItAgainWithTheSameQuery)
{
    addRoom(QStringLiteral("커피 모임"), QStringLiteral("general"), 2, 2);
    OpenChatDiscoveryScreen screen(*container, nullptr);
    screen.resize(480, 800);
    screen.show();
    ASSERT_TRUE(settled(screen));
    screen.chips()[8]->click(); // 일반
    ASSERT_TRUE(settled(screen));
    service.clearRequests();
    // Added after the last load, so its card shows up only if the pull really loads the list
    // again.
    addRoom(QStringLiteral("새 방"), QStringLiteral("general"), 1, 1);

    // A pull on the list (the wheel past its top) loads it again, the indicator
    // turning until the answer is in.
    auto *list = qobject_cast<QAbstractScrollArea *>(screen.body()->currentWidget());
    // The scroll area is the list page that the body's stack shows once rooms are loaded.
    ASSERT_TRUE(list);
    ASSERT_TRUE(screen.pull());
    // Holds the answer back for 300 ms, so the indicator can be seen while the refresh runs.
    service.delayNext("GET", QStringLiteral("/v1/rooms"), 300);
    QWidget *viewport = list->viewport();
    // An upward wheel delta of exactly kWheelThreshold over a list already at its top counts as a
    // pull.
    QWheelEvent wheel(QPointF(50, 50), QPointF(viewport->mapToGlobal(QPoint(50, 50))), QPoint(),
                      QPoint(0, VeltoPullToRefresh::kWheelThreshold), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(viewport, &wheel);
    ASSERT_TRUE(sent(1));
    // The reload keeps the general category chosen before it.
    EXPECT_EQ(listQueries()[0].queryItemValue(QStringLiteral("category")), QStringLiteral("general"));
    EXPECT_TRUE(screen.pull()->isRefreshing());
    EXPECT_TRUE(screen.pull()->indicator()->isVisibleTo(viewport));
    ASSERT_TRUE(runUntil([&] { return !screen.pull()->isRefreshing(); }));
    EXPECT_FALSE(screen.pull()->indicator()->isVisibleTo(viewport));
    EXPECT_EQ(cardTitles(screen), (QStringList{QStringLiteral("커피 모임"), QStringLiteral("새 방")}));

    // F5 does the same from anywhere on the screen, the search field too.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // Sent to the search field, which has focus-taking text input, to show that F5 is handled at
    // screen level and not only by the list.
    QCoreApplication::sendEvent(screen.search(), &f5);
    ASSERT_TRUE(sent(2));
    ASSERT_TRUE(runUntil([&] { return !screen.pull()->isRefreshing(); }));
    screen.cards()[0]->setFocus();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // A second F5 from a focused card must send one more request.
    QCoreApplication::sendEvent(screen.cards()[0], &again);
    ASSERT_TRUE(sent(3));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.showing(), QStringLiteral("list"));
}

// The first table checks counts: below 10000 the number is shown as it is, and from 10000 up it is
// divided by 10000 with one decimal and 만. So 12345 gives 1.2, 12500 gives 1.3 with the half
// rounded up, and 99999 gives 10.0.
TEST(RoomFigures, CountsPercentagesAndTheTrustBar)
{
    const struct {
        qint64 n;
        QString shown;
    } counts[] = {{0, QStringLiteral("0")},          {9999, QStringLiteral("9999")},
                  {10000, QStringLiteral("1.0만")},  {12345, QStringLiteral("1.2만")},
                  {12500, QStringLiteral("1.3만")},  {15000, QStringLiteral("1.5만")},
                  {99999, QStringLiteral("10.0만")}, {1500000, QStringLiteral("150.0만")}};
    for (const auto &c : counts)
        EXPECT_EQ(formatCount(c.n), c.shown) << c.n;

    // Shares come from percentages divided by 100: 28.5 % is 29, not 28.
    const struct {
        double pct;
        int whole;
    } percents[] = {{0, 0}, {0.4, 0}, {0.5, 1}, {28.5, 29}, {57.5, 58}, {14.45, 14}, {100, 100}, {33.3, 33}};
    for (const auto &c : percents)
        EXPECT_EQ(wholePercent(c.pct / 100.0), c.whole) << c.pct;

    // A room with no shares still gets a full spoken label, with every share at zero.
    EXPECT_EQ(trustSpokenLabel(0, 0, 0), QStringLiteral("신뢰도: 검증 0퍼센트, 별명 0퍼센트, 익명 0퍼센트"));
    // An all-zero bar shows no labels at all. With 0.004 the gold label still shows, as 0%, and
    // 0.496 rounds up to 50%.
    EXPECT_TRUE(TrustGradientBar(0, 0, 0).labels().isEmpty());
    EXPECT_EQ(TrustGradientBar(0.004, 0.5, 0.496).labels(),
              (QStringList{QStringLiteral("검증 0%"), QStringLiteral("별명 50%"), QStringLiteral("익명 50%")}));
    // A known key gets its display name, and an unknown one such as "travel" is shown unchanged.
    EXPECT_EQ(categoryDisplay(QStringLiteral("kpop")), QStringLiteral("K-POP"));
    EXPECT_EQ(categoryDisplay(QStringLiteral("travel")), QStringLiteral("travel"));
}
