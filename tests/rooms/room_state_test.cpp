// One room's state against the fake service: pages and the cursor, the poll on the
// container's clock and its gaps, the bounded window and late messages in bulk, pages
// far longer than asked for, a change of topic, both send paths and slow mode, the
// lists that update themselves, and answers that arrive after the room closed.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/ws_client.h"
#include "model_check.h"
#include "rooms/room_state.h"
#include "rooms/ui/room_timeline.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class RoomStateTest : public RoomPairTest {
protected:
    void join(RoomPerson &m) { m.signUp(service); }

    void addMessages(int count, int sender = 0, std::optional<QString> topic = std::nullopt)
    {
        for (int i = 0; i < count; ++i)
            service.state<FakeRooms>().addMessage(room(), room().members[std::size_t(sender)],
                                                  roomWire(QStringLiteral("글 %1").arg(room().nextSeq)), topic);
    }
    int messageGets() { return service.countTo("GET", QStringLiteral("/v1/rooms/%1/messages").arg(roomId)); }
    // The next message page as a server that ignores "limit" answers it: every stored
    // message below `cursor` (all without one), newest first.
    void nextPageIgnoresLimit(std::optional<qint64> cursor = std::nullopt)
    {
        Json page = Json::array();
        for (auto it = room().messages.rbegin(); it != room().messages.rend(); ++it)
            if (!cursor || it->seq < *cursor)
                page.push_back({{"message_id", ss(it->messageId)}, {"seq", it->seq}, {"content", ss(it->content)}});
        service.failNext("GET", QStringLiteral("/v1/rooms/:id/messages"), 200, QByteArray::fromStdString(page.dump()));
    }
    static QList<qint64> seqs(const RoomMessagesNotifier &n)
    {
        QList<qint64> out;
        for (const RoomMessage &m : n.messages())
            out << m.seq;
        return out;
    }
    static QList<qint64> range(qint64 from, qint64 to)
    {
        QList<qint64> out;
        for (qint64 s = from; s <= to; ++s)
            out << s;
        return out;
    }
    // A message of the room as the service answers it, by its seq alone.
    static RoomMessage bySeq(qint64 seq)
    {
        RoomMessage m;
        m.messageId = QStringLiteral("msg-%1").arg(seq);
        m.seq = seq;
        m.senderSpaceId = QStringLiteral("space-someone");
        m.senderRole = QStringLiteral("member");
        m.content = QStringLiteral("글 %1").arg(seq);
        return m;
    }
    // The seqs as one page: newest first.
    static QList<RoomMessage> pageOf(QList<qint64> seqs)
    {
        std::sort(seqs.begin(), seqs.end(), std::greater<>());
        QList<RoomMessage> page;
        for (qint64 s : seqs)
            page.append(bySeq(s));
        return page;
    }
    static void expectHeldInOrder(const RoomMessagesNotifier &n, const RoomTimelineModel &model)
    {
        EXPECT_EQ(model.rowCount(), n.messages().size());
        for (int row = 0; row < n.messages().size(); ++row) {
            if (row > 0)
                ASSERT_LT(n.messages()[row - 1].seq, n.messages()[row].seq) << row;
            ASSERT_EQ(n.rowOf(n.messages()[row].messageId), row);
            ASSERT_EQ(model.messageAt(row).messageId, n.messages()[row].messageId);
        }
    }
    void open(RoomState &state)
    {
        state.messages().start();
        ASSERT_TRUE(runUntil([&] { return !state.messages().isLoading(); }));
    }
};

} // namespace

TEST_F(RoomStateTest, PagesGoInAboveOnceEachUntilTheFirstMessage)
{
    addMessages(250);
    RoomState state(*bob.container, roomId);
    QList<std::pair<int, int>> inserted;
    QObject::connect(&state.messages(), &RoomMessagesNotifier::rowsInserted, [&](int first, int count) {
        inserted.append({first, count});
    });
    open(state);
    EXPECT_EQ(seqs(state.messages()), range(151, 250)); // oldest at the top
    EXPECT_EQ(state.messages().cursor(), 151);

    // Scrolling calls it again and again: one request at a time.
    service.clearRequests();
    state.messages().loadOlder();
    state.messages().loadOlder();
    ASSERT_TRUE(runUntil([&] { return !state.messages().isLoadingOlder(); }));
    EXPECT_EQ(messageGets(), 1);
    EXPECT_EQ(seqs(state.messages()), range(51, 250));
    state.messages().loadOlder();
    ASSERT_TRUE(runUntil([&] { return !state.messages().isLoadingOlder(); }));
    EXPECT_EQ(seqs(state.messages()), range(1, 250));
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{0, 100}, {0, 50}}));
    state.messages().loadOlder();
    EXPECT_FALSE(state.messages().isLoadingOlder());
    EXPECT_EQ(messageGets(), 2);
}

TEST_F(RoomStateTest, PollsMergeNewMessagesCloseGapsAndNeverOverlap)
{
    addMessages(5);
    RoomState state(*bob.container, roomId);
    QList<std::pair<int, int>> inserted;
    int changed = 0, resets = 0;
    QObject::connect(&state.messages(), &RoomMessagesNotifier::rowsInserted, [&](int first, int count) {
        inserted.append({first, count});
    });
    QObject::connect(&state.messages(), &RoomMessagesNotifier::rowChanged, [&](int) { ++changed; });
    QObject::connect(&state.messages(), &RoomMessagesNotifier::reset, [&] { ++resets; });
    open(state);
    resets = 0;

    // Nothing new: nothing changes.
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return messageGets() == 2; }));
    runUntil([] { return false; }, 100);
    EXPECT_TRUE(inserted.isEmpty());

    addMessages(3, 1);
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return state.messages().messages().size() == 8; }));
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{5, 3}}));
    EXPECT_EQ(state.messages().cursor(), 1); // polls leave the cursor alone

    // A slow poll: the next ticks wait for it rather than asking again.
    const int before = messageGets();
    service.delayNext("GET", QStringLiteral("/v1/rooms/:id/messages"), 800);
    bob.clock->advance(3000);
    bob.clock->advance(3000);
    bob.clock->advance(3000);
    runUntil([] { return false; }, 1200);
    EXPECT_EQ(messageGets(), before + 1);

    // 250 new messages at once: the poll pages back until it meets a held one.
    addMessages(250);
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return state.messages().messages().size() == 258; }));
    EXPECT_EQ(seqs(state.messages()), range(1, 258));

    // A takedown another host made shows on the next poll.
    room().messages.back().moderated = true;
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return state.messages().messages().last().isModerated; }));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(resets, 0);
}

TEST_F(RoomStateTest, ATopicShowsOnlyItsMessagesAndDropsPagesOfTheOldList)
{
    addMessages(150);
    room().subchannels.append({QStringLiteral("t1"), QStringLiteral("공지")});
    addMessages(3, 0, QStringLiteral("t1"));
    RoomState state(*bob.container, roomId);
    open(state);
    // An older page still on its way when the topic changes belongs to the old list.
    service.delayNext("GET", QStringLiteral("/v1/rooms/:id/messages"), 500);
    state.messages().loadOlder();
    state.messages().setSubchannelFilter(QStringLiteral("t1"));
    EXPECT_TRUE(state.messages().messages().isEmpty());
    EXPECT_TRUE(state.messages().isLoading());
    ASSERT_TRUE(runUntil([&] { return !state.messages().isLoading(); }));
    runUntil([] { return false; }, 700);
    EXPECT_EQ(seqs(state.messages()), (QList<qint64>{151, 152, 153}));
    EXPECT_EQ(service.requests().last().query.queryItemValue(QStringLiteral("subchannel")), QStringLiteral("t1"));

    state.messages().setSubchannelFilter(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !state.messages().isLoading(); }));
    EXPECT_EQ(state.messages().messages().size(), 100);
}

TEST_F(RoomStateTest, SendsGoOverTheWebsocketUnlessSlowModeOrATopicAsksForRest)
{
    RoomState state(*bob.container, roomId);
    const std::shared_ptr<WsClient> ws = wsClientProvider(*bob.container);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }, 5000));
    open(state);
    const QString sendPath = QStringLiteral("/v1/rooms/%1/messages").arg(roomId);

    runTask(state.messages().sendMessage(QStringLiteral("웹소켓으로")));
    ASSERT_TRUE(runUntil([&] { return state.messages().messages().size() == 1; }));
    EXPECT_EQ(service.countTo("POST", sendPath), 0);
    EXPECT_EQ(state.messages().messages()[0].content, QStringLiteral("웹소켓으로"));
    EXPECT_TRUE(state.isMine(state.messages().messages()[0]));

    // With slow mode on, the send goes over REST, whose 429 tells how long to wait.
    runTask(roomsApiServiceProvider(*alice.container)->setSlowMode(roomId, 10));
    room().lastSentMs.clear();
    state.detail().reload();
    ASSERT_TRUE(runUntil([&] { return state.detail().value().hasValue(); }));
    runTask(state.messages().sendMessage(QStringLiteral("첫째")));
    EXPECT_EQ(service.countTo("POST", sendPath), 1);
    // The follow-up poll brought it; the fan-out of the same message adds nothing.
    runUntil([] { return false; }, 200);
    EXPECT_EQ(state.messages().messages().size(), 2);
    try {
        runTask(state.messages().sendMessage(QStringLiteral("둘째")));
        ADD_FAILURE() << "slow mode let it through";
    } catch (const SlowModeException &e) {
        EXPECT_EQ(e.retryAfter(), 10);
    }
    EXPECT_EQ(state.messages().messages().size(), 2);
}

TEST_F(RoomStateTest, PollsTopicsAndTakedownsUpdateTheHeldLists)
{
    RoomState hostState(*alice.container, roomId);
    RoomState memberState(*bob.container, roomId);
    ASSERT_TRUE(runTask(hostState.members().future()).size() == 2);
    ASSERT_TRUE(runTask(memberState.members().future()).size() == 2);
    EXPECT_EQ(hostState.myRole(), QStringLiteral("owner"));
    EXPECT_EQ(memberState.myRole(), QStringLiteral("member"));

    // Creating while the list still loads adds nothing locally; the load brings it.
    runTask(memberState.createPoll(false, {QStringLiteral("예"), QStringLiteral("아니오")}, QStringLiteral("할까요?")));
    const QList<PollOut> polls = runTask(memberState.polls().future());
    ASSERT_EQ(polls.size(), 1);
    runTask(memberState.createPoll(true, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("둘째")));
    // Each change is also announced to the room, and the lists ask again: what they
    // show settles on the service's view.
    const auto held = [](RoomState &state) -> const QList<PollOut> * {
        const AsyncValue<QList<PollOut>> &value = state.polls().value();
        return value.hasValue() ? &*value.value : nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return held(memberState) && held(memberState)->size() == 2; }));
    EXPECT_EQ(held(memberState)->first().question, QStringLiteral("둘째"));

    const PollOut &first = polls[0];
    runTask(memberState.vote(first.pollId, {first.options[0].optionId}));
    EXPECT_TRUE(runUntil([&] {
        return held(memberState) && held(memberState)->last().myVotes == QStringList{first.options[0].optionId};
    }));
    EXPECT_TRUE(memberState.canClose(first));
    EXPECT_TRUE(runUntil([&] { return held(hostState) && held(hostState)->size() == 2; }));
    EXPECT_TRUE(hostState.canClose(first));
    const std::shared_ptr<WsClient> memberWs = wsClientProvider(*bob.container);
    ASSERT_TRUE(runUntil([&] { return memberWs->isConnected(); }, 5000));
    runTask(hostState.closePoll(first.pollId));
    EXPECT_TRUE(runUntil([&] { return held(hostState) && held(hostState)->last().isClosed; }));
    // The member's list hears of the closing from the service; a refused vote then changes nothing.
    ASSERT_TRUE(runUntil([&] { return held(memberState) && held(memberState)->last().isClosed; }));
    EXPECT_THROW(runTask(memberState.vote(first.pollId, {first.options[1].optionId})), ApiException);
    EXPECT_TRUE(memberState.polls().value().value->last().isClosed);
    EXPECT_EQ(memberState.polls().value().value->last().myVotes, QStringList{first.options[0].optionId});

    runTask(hostState.subchannels().future());
    runTask(hostState.createSubchannel(QStringLiteral("잡담")));
    ASSERT_EQ(hostState.subchannels().value().value->size(), 1);
    runTask(hostState.deleteSubchannel(hostState.subchannels().value().value->first().subchannelId));
    EXPECT_TRUE(hostState.subchannels().value().value->isEmpty());

    // A takedown and a removed flagged message show at once, before any poll.
    addMessages(2, 1);
    open(hostState);
    const QString firstId = hostState.messages().messages()[0].messageId;
    const QString secondId = hostState.messages().messages()[1].messageId;
    runTask(hostState.takedown(firstId));
    EXPECT_TRUE(hostState.messages().messages()[0].isModerated);
    service.state<FakeRooms>().flag(roomId, secondId);
    const QList<FlaggedMessage> flagged = runTask(hostState.flagged().future());
    ASSERT_EQ(flagged.size(), 1);
    runTask(hostState.resolveFlagged(flagged[0], QStringLiteral("removed")));
    EXPECT_TRUE(hostState.messages().messages()[1].isModerated);
}

TEST_F(RoomStateTest, AnswersAfterTheRoomClosedChangeNothing)
{
    addMessages(3);
    auto state = std::make_unique<RoomState>(*bob.container, roomId);
    service.delayNext("GET", QStringLiteral("/v1/rooms/:id/messages"), 300);
    state->messages().start();
    service.delayNext("POST", QStringLiteral("/v1/rooms/:id/polls"), 300);
    QCoro::Task<> creating = state->createPoll(false, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("q"));
    state.reset();
    runTask(std::move(creating));
    runUntil([] { return false; }, 500);
    // The poll timer went with the state: moving the clock asks for nothing.
    const int before = messageGets();
    bob.clock->advance(30000);
    runUntil([] { return false; }, 200);
    EXPECT_EQ(messageGets(), before);
}

TEST_F(RoomStateTest, LateMessagesInBulkMergeInOnePassAndTheViewFollows)
{
    // 2,000 held (every other seq, from older pages), then one answer with the 1,999
    // missing between them and 5 new ones.
    RoomMessagesNotifier n(*bob.container, roomId);
    for (qint64 to = 4000; to > 0; to -= 200) {
        QList<qint64> seqs;
        for (qint64 s = to; s > to - 200; s -= 2)
            seqs << s;
        n.takeOlderPage(pageOf(seqs));
    }
    ASSERT_EQ(n.messages().size(), 2000);
    RoomTimelineModel model(&n, [](const RoomMessage &) { return false; });
    checkModel(&model);
    int insertions = 0, resets = 0;
    QObject::connect(&n, &RoomMessagesNotifier::rowsInserted, [&](int, int) { ++insertions; });
    QObject::connect(&n, &RoomMessagesNotifier::reset, [&] { ++resets; });

    QList<qint64> answer;
    for (qint64 s = 3; s < 4000; s += 2)
        answer << s;
    answer << range(4001, 4005) << 4000 << 3998; // two held ones among them
    QList<RoomMessage> page = pageOf(answer);
    const RoomMessage twice = page.first();
    page.append(twice); // and one twice
    EXPECT_TRUE(n.merge(page));
    // One pass and one reset, not one insertion (and one copy of the whole list) per
    // message.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(insertions, 0);
    EXPECT_EQ(seqs(n), range(2, 4005));
    expectHeldInOrder(n, model);

    // A few late ones still go in where they belong, each run as one insertion.
    QList<std::pair<int, int>> inserted;
    QObject::connect(&n, &RoomMessagesNotifier::rowsInserted, [&](int first, int count) {
        inserted.append({first, count});
    });
    n.merge(pageOf({4010, 4008, 4007, 4006}));
    n.merge(pageOf({4009}));
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{4004, 4}, {4007, 1}}));
    EXPECT_EQ(resets, 1);
    expectHeldInOrder(n, model);
}

// A poll's answer is merged on a worker thread against a copy of the held list; what
// changed the list meanwhile (a live message, an older page) must survive the merge.
TEST_F(RoomStateTest, AMergeWorkedOutBeforeTheListChangedLosesNothing)
{
    struct Case {
        const char *name;
        QList<qint64> answer; // with a taken-down copy of the held 60
    };
    QList<qint64> scattered;
    for (qint64 s = 41; s < 100; s += 2)
        scattered << s;
    const Case cases[] = {{"a few new at the end", {60, 101, 102}}, {"scattered among the held", scattered << 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoomMessagesNotifier n(*bob.container, roomId);
        QList<qint64> held;
        for (qint64 s = 100; s >= 40; s -= 2)
            held << s;
        n.takeOlderPage(pageOf(held));
        RoomTimelineModel model(&n, [](const RoomMessage &) { return false; });
        QList<RoomMessage> answer = pageOf(c.answer);
        for (RoomMessage &m : answer)
            m.isModerated = m.seq == 60;
        RoomMessagesNotifier::MergePlan plan = n.planMerge(answer);
        // Meanwhile an older page and a live message arrive.
        n.takeOlderPage(pageOf({38, 36}));
        n.merge(pageOf({103}));
        EXPECT_TRUE(n.applyMerge(std::move(plan)));
        QList<qint64> expected = held + c.answer + QList<qint64>{38, 36, 103};
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(seqs(n), expected);
        const int taken = n.rowOf(bySeq(60).messageId);
        ASSERT_GE(taken, 0);
        for (int row = 0; row < n.messages().size(); ++row)
            EXPECT_EQ(n.messages()[row].isModerated, row == taken) << row;
        expectHeldInOrder(n, model);
    }
}

TEST_F(RoomStateTest, NewMessagesKeepABoundedWindowAndOlderPagesBringTheRestBack)
{
    constexpr int kMax = RoomMessagesNotifier::kMaxHeld;
    addMessages(100);
    RoomState state(*bob.container, roomId);
    open(state);
    RoomMessagesNotifier &n = state.messages();
    RoomTimelineModel model(&n, [](const RoomMessage &) { return false; });
    checkModel(&model);

    // Polls of a busy room: a thousand new each, well past the window.
    qint64 newest = 100;
    for (int round = 0; round < 6; ++round) {
        addMessages(1000);
        newest += 1000;
        bob.clock->advance(3000);
        ASSERT_TRUE(runUntil([&] { return !n.messages().isEmpty() && n.messages().last().seq == newest; }, 10000));
    }
    EXPECT_EQ(n.messages().size(), kMax);
    EXPECT_EQ(n.messages().first().seq, newest - kMax + 1);
    EXPECT_EQ(n.cursor(), newest - kMax + 1);
    expectHeldInOrder(n, model);

    // What went comes back a page at a time, and the reader's older pages may take
    // the window past its bound: new messages then push out as many as they bring.
    n.loadOlder();
    ASSERT_TRUE(runUntil([&] { return !n.isLoadingOlder(); }));
    EXPECT_EQ(n.messages().size(), kMax + 100);
    EXPECT_EQ(n.messages().first().seq, newest - kMax - 99);
    addMessages(2);
    newest += 2;
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return n.messages().last().seq == newest; }));
    EXPECT_EQ(n.messages().size(), kMax + 100);
    EXPECT_EQ(n.cursor(), newest - kMax - 99);
    expectHeldInOrder(n, model);

    // A late message from below the window is left for the older pages.
    n.merge(pageOf({n.messages().first().seq - 5}));
    EXPECT_EQ(n.messages().first().seq, newest - kMax - 99);
}

// A server that sends far more than the 100 asked for: an older page goes in cut to
// the 100 next to the held ones, and the pages after it continue from there.
TEST_F(RoomStateTest, AnOlderPageLongerThanAskedIsCutToTheHundredNextToTheHeld)
{
    addMessages(6100);
    RoomState state(*bob.container, roomId);
    open(state);
    RoomMessagesNotifier &n = state.messages();
    ASSERT_EQ(seqs(n), range(6001, 6100));
    QList<std::pair<int, int>> inserted;
    QObject::connect(&n, &RoomMessagesNotifier::rowsInserted, [&](int first, int count) {
        inserted.append({first, count});
    });

    nextPageIgnoresLimit(6001); // all 6,000 older ones
    n.loadOlder();
    ASSERT_TRUE(runUntil([&] { return !n.isLoadingOlder(); }, 10000));
    EXPECT_EQ(seqs(n), range(5901, 6100));
    EXPECT_EQ(n.cursor(), 5901);
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{0, 100}}));
    EXPECT_LE(n.messages().size(), RoomMessagesNotifier::kMaxHeld);

    // Nothing was skipped: the next page, as asked, joins right above.
    n.loadOlder();
    ASSERT_TRUE(runUntil([&] { return !n.isLoadingOlder(); }));
    EXPECT_EQ(seqs(n), range(5801, 6100));
}

// Newest pages of any length keep to the window (the newest kMaxHeld) and go in as one
// reset of a list made on a worker, never as thousands of row insertions and removals
// on the UI thread.
TEST_F(RoomStateTest, NewestPagesLongerThanAskedKeepTheWindowAndGoInAtOnce)
{
    constexpr int kMax = RoomMessagesNotifier::kMaxHeld;
    struct Case {
        const char *name;
        int before; // messages the room has when it is opened
        int after;  // and when the long page comes
    };
    for (const Case &c : {Case{"the page the room opens with", 6000, 6000}, Case{"a poll's page", 100, 6100}}) {
        SCOPED_TRACE(c.name);
        room().messages.clear();
        room().nextSeq = 1;
        addMessages(c.before);
        RoomState state(*bob.container, roomId);
        RoomMessagesNotifier &n = state.messages();
        if (c.before == c.after)
            nextPageIgnoresLimit();
        open(state);
        int insertions = 0, removals = 0, resets = 0;
        QObject::connect(&n, &RoomMessagesNotifier::rowsInserted, [&](int, int) { ++insertions; });
        QObject::connect(&n, &RoomMessagesNotifier::rowsRemoved, [&](int, int) { ++removals; });
        QObject::connect(&n, &RoomMessagesNotifier::reset, [&] { ++resets; });
        RoomTimelineModel model(&n, [](const RoomMessage &) { return false; });
        if (c.before != c.after) {
            addMessages(c.after - c.before);
            nextPageIgnoresLimit();
            bob.clock->advance(3000);
            ASSERT_TRUE(runUntil([&] { return resets + insertions > 0; }, 10000));
            EXPECT_EQ(resets, 1);
            EXPECT_EQ(insertions + removals, 0);
        }
        EXPECT_EQ(seqs(n), range(c.after - kMax + 1, c.after));
        EXPECT_EQ(n.cursor(), c.after - kMax + 1);
        expectHeldInOrder(n, model);
        // The rest comes back a page at a time, as asked.
        n.loadOlder();
        ASSERT_TRUE(runUntil([&] { return !n.isLoadingOlder(); }));
        EXPECT_EQ(n.messages().first().seq, c.after - kMax - 99);
    }
}

// An older page on its way while new messages push the oldest rows out lies below
// rows that are gone: put in above the rest it would leave a hole that no later page
// fills. It is left out, and the next one is asked for from where the window starts.
TEST_F(RoomStateTest, AnOlderPageCrossedByAMovingWindowIsLeftOut)
{
    constexpr int kMax = RoomMessagesNotifier::kMaxHeld;
    addMessages(200);
    RoomState state(*bob.container, roomId);
    open(state);
    RoomMessagesNotifier &n = state.messages();
    n.loadOlder(); // for 1 to 100
    ASSERT_TRUE(n.isLoadingOlder());
    n.merge(pageOf(range(1001, 1000 + kMax)));
    ASSERT_EQ(n.messages().first().seq, 1001);
    ASSERT_TRUE(runUntil([&] { return !n.isLoadingOlder(); }));
    EXPECT_EQ(n.messages().first().seq, 1001);
    EXPECT_EQ(n.messages().size(), kMax);
    EXPECT_EQ(n.cursor(), 1001);
}
