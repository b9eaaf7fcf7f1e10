// The websocket client against the fake service's real websocket server on
// 127.0.0.1. Socket events are real; only the timers run on a manual clock.
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "core/ws_session_binder.h"
#include "fake_service.h"
#include "ws_all_hubs.h"
#include "run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runUntil;
using velto::test::spin;
using velto::test::WsAllHubs;

namespace {

// The fixed jitter that every client built by the fixture adds to each back-off delay. Reconnects
// therefore fall at exact times, such as 1000 + 321 = 1321 ms for the first attempt, and the tests
// can compare nextDueInMs with plain sums.
constexpr int kJitter = 321;

// A fake service with a live websocket server, one manual clock shared by every client the fixture
// builds, and the current client. Timers fire only when a test advances the clock. Socket events
// need the event loop to run, which runUntil and spin provide.
class WsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the server fails to start, SetUp aborts, so no test body runs against a server that
        // is not listening.
        ASSERT_TRUE(service.start());
        client = makeClient(service.wsPort());
    }
    // Tests install handlers whose lambdas capture their own locals. Resetting to an empty handler
    // keeps a later failure report from calling into a test that has already ended.
    void TearDown() override { setUncaughtHandler({}); }

    // Every client shares the fixture's clock, so advancing that one clock drives whichever client
    // is current. The jitter source always returns kJitter, which makes every back-off delay
    // predictable.
    std::shared_ptr<WsClient> makeClient(int port)
    {
        return std::make_shared<WsClient>(clock, WsClientOptions{service.origin(), port, [] { return kJitter; }});
    }

    // The areas' hubs over the current client (built again when the test replaces it).
    WsAllHubs &hubs()
    {
        // The hubs keep the client they were built with. Comparing pointers rebuilds them after a
        // test assigns a new client, so sends and streams follow the current one. Connections a
        // test made to the old hubs' signals go away with the old hubs.
        if (!m_hubs || m_hubs->client != client)
            m_hubs = std::make_unique<WsAllHubs>(client);
        return *m_hubs;
    }

    void connectAndWait(const QString &tag = QStringLiteral("life"), const QString &token = QStringLiteral("tok"))
    {
        // Counting first lets the wait below demand a new envelope from this connection, its
        // hello, rather than one left from an earlier connection.
        const auto before = service.wsReceived().size();
        client->connect(tag, token);
        // The wait needs both conditions. Without the second, lastReceived could be read before
        // the hello reached the server.
        ASSERT_TRUE(runUntil(
            [&] { return client->state() == WsConnectionState::connected && service.wsReceived().size() > before; }));
    }

    // The envelopes the server has received, decoded.
    std::vector<Json> received() const
    {
        std::vector<Json> out;
        // Each text the server received is parsed as JSON, in the order the server got them.
        for (const QString &t : service.wsReceived())
            out.push_back(parseJson(t.toUtf8()));
        return out;
    }
    // Needs at least one received envelope, since back() on an empty vector is undefined.
    Json lastReceived() const { return received().back(); }

    // Waits until the client sits in `reconnecting` with its one back-off timer armed.
    bool waitReconnecting()
    {
        // Requiring exactly one pending timer means the back-off timer is the only one armed.
        // nextDueInMs then reads that timer's delay directly.
        return runUntil(
            [&] { return client->state() == WsConnectionState::reconnecting && clock->pendingTimers() == 1; });
    }

    // Runs the websocket server and records the socket URLs opened, the texts received and the
    // sockets still open, which the tests read back.
    test::FakeService service;
    // Starts at a fixed time, which is why envelope timestamps can be compared as exact strings.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<WsClient> client;
    // Built lazily by hubs() and replaced when the client changes.
    std::unique_ptr<WsAllHubs> m_hubs;
};

// A TCP server that accepts and never answers the websocket handshake.
struct SilentServer {
    QTcpServer server;
    // Accepted sockets are kept here and never written to, so a client's handshake stays
    // unanswered until its own readiness deadline fires. QTcpServer creates each one as its child.
    QList<QTcpSocket *> sockets;
    SilentServer()
    {
        // Port 0 lets the system choose a free port; tests read it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can stand for several connections, so the loop takes every
        // pending one each time.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (server.hasPendingConnections())
                sockets << server.nextPendingConnection();
        });
    }
};

} // namespace

// https becomes wss and http becomes ws. The origin's own port is dropped and the given port is
// used instead. Any other scheme is kept as it is, as the ftp case shows.
TEST(WsClientUrl, SocketBaseAndConnectionUrl)
{
    const struct {
        const char *origin;
        int port;
        const char *base;
    } cases[] = {
        {"https://api.velto.example", 8001, "wss://api.velto.example:8001"},
        {"https://api.velto.example:8443", 8001, "wss://api.velto.example:8001"},
        {"http://127.0.0.1:8000", 8001, "ws://127.0.0.1:8001"},
        {"http://localhost", 4567, "ws://localhost:4567"},
        {"ftp://files.example", 8001, "ftp://files.example:8001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WsClient::socketBaseUrl(QString::fromLatin1(c.origin), c.port), QString::fromLatin1(c.base))
            << c.origin;

    // The client is built without a jitter function and never connects; only URL building and the
    // initial state are checked.
    WsClient client(std::make_shared<ManualClock>(),
                    WsClientOptions{QStringLiteral("https://api.velto.example"), 8001, {}});
    // The token goes first and the space second. Characters such as '+', '/' and '=' appear
    // unescaped in the expected query.
    EXPECT_EQ(client.connectionUrl(QStringLiteral("life"), QStringLiteral("a.b-c_d+e/f=")),
              QStringLiteral("wss://api.velto.example:8001/v1/ws?token=a.b-c_d+e/f=&space=life"));
    // A client that was never connected reports disconnected.
    EXPECT_EQ(client.state(), WsConnectionState::disconnected);
}

// Sequence numbers on one connection start at 1 with the hello and rise by one for each envelope
// the client sends: hello 1, typing 2, then pings 3 and 4.
TEST_F(WsClientTest, HelloPingAndSequenceNumbers)
{
    connectAndWait(QStringLiteral("life"), QStringLiteral("token-1"));
    // Exactly one socket is opened, so the URL read next belongs to this connect.
    ASSERT_EQ(service.socketUrls().size(), 1);
    const QUrl url = service.socketUrls().first();
    EXPECT_EQ(url.path(), QStringLiteral("/v1/ws"));
    EXPECT_EQ(url.query(), QStringLiteral("token=token-1&space=life"));

    // The hello is always first. Its timestamp is the manual clock's starting time.
    // last_received_seq is 0 and the ack map is empty because nothing has arrived yet.
    EXPECT_EQ(
        lastReceived().dump(),
        R"({"type":"hello","envelope_version":"1","seq":1,"timestamp":"2026-01-01T00:00:00.000Z",)"
        R"("payload":{"type":"hello","last_received_seq":0,"last_acked_conversation_seqs":{},"app_version":"1.0.0"}})");

    // The typing envelope carries the conversation id and flag as its payload, sent under the next
    // sequence number.
    hubs().conversation.sendTyping(QStringLiteral("conv-1"), true);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 2; }));
    EXPECT_EQ(lastReceived()["seq"], 2);
    EXPECT_EQ(lastReceived()["payload"].dump(), R"({"type":"typing","conversation_id":"conv-1","is_typing":true})");

    // The ping period is 25 000 ms on the manual clock. At one millisecond short, spin gives a
    // premature ping time to reach the server; none must arrive.
    clock->advance(24'999);
    spin(50);
    EXPECT_EQ(service.wsReceived().size(), 2);
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 3; }));
    EXPECT_EQ(lastReceived()["type"], "ping");
    EXPECT_EQ(lastReceived()["seq"], 3);
    // The ping's timestamp is the starting time plus the 25 000 ms the clock has moved, so
    // envelope times follow the manual clock, not wall time.
    EXPECT_EQ(lastReceived()["timestamp"], "2026-01-01T00:00:25.000Z");
    EXPECT_EQ(lastReceived()["payload"].dump(), R"({"type":"ping"})");
    // The client marks a ping as awaiting an answer until the server's pong arrives. Waiting for
    // that keeps the next ping from being sent while the first is still unanswered.
    ASSERT_TRUE(runUntil([&] { return !client->isAwaitingAnswer(); })); // the server's pong
    // The next ping comes a further 25 000 ms later and takes sequence 4.
    clock->advance(25'000);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 4; }));
    EXPECT_EQ(lastReceived()["seq"], 4);
}

// Every frame type the real server sends reaches its own stream, in send order. Frames the
// connection handles itself (session_ready, pong, error) and the unknown presence frame reach no
// stream.
TEST_F(WsClientTest, FramesReachTheirStreamsOverTheSocket)
{
    QStringList seen;
    QObject ctx;
    QObject::connect(&hubs().rooms, &RoomEvents::roomFanoutStream, &ctx,
                     [&](const RoomFanoutEvent &e) { seen << "room:" + e.content; });
    QObject::connect(&hubs().calls, &CallEvents::callSignalStream, &ctx,
                     [&](const CallSignalEvent &e) { seen << "signal:" + e.signalType; });
    QObject::connect(&hubs().calls, &CallEvents::callVerifiedStream, &ctx,
                     [&](const CallVerifiedEvent &e) { seen << "verified:" + e.sealStatus; });
    QObject::connect(&hubs().calls, &CallEvents::callVerifyStream, &ctx,
                     [&](const CallVerifyEvent &e) { seen << "verify:" + e.kind; });
    QObject::connect(&hubs().conversation, &ConversationEvents::typingStream, &ctx,
                     [&](const TypingEvent &e) { seen << "typing:" + e.conversationId; });
    QObject::connect(&hubs().conversation, &ConversationEvents::messageDeliveredStream, &ctx,
                     [&](const MessageDeliveredEvent &e) { seen << QStringLiteral("delivered:%1").arg(e.seq); });
    QObject::connect(&hubs().todos, &TodoEvents::todoSyncStream, &ctx, [&](const TodoSyncEvent &) { seen << "todo"; });
    // Match events are passed on as raw JSON. The client sets their type key to the frame type,
    // even when the payload had its own, as the match_found payload's "other" shows.
    QObject::connect(&hubs().calls, &CallEvents::matchEventStream, &ctx,
                     [&](const Json &e) { seen << "match:" + qs(e["type"].get<std::string>()); });
    QObject::connect(&hubs().letters, &LetterEvents::letterReplyArrivedStream, &ctx,
                     [&](const LetterReplyArrivedEvent &e) { seen << "reply:" + e.peerHandle; });
    QObject::connect(&hubs().letters, &LetterEvents::letterExpiredStream, &ctx,
                     [&](const LetterExpiredEvent &e) { seen << "letterExpired:" + e.letterId; });
    QObject::connect(&hubs().letters, &LetterEvents::voiceLetterDeliveredStream, &ctx,
                     [&](const VoiceLetterDeliveredEvent &) { seen << "voiceDelivered"; });
    QObject::connect(&hubs().letters, &LetterEvents::voiceLetterExpiredStream, &ctx,
                     [&](const VoiceLetterExpiredEvent &e) { seen << "voiceExpired:" + e.letterId; });
    QObject::connect(&hubs().agents, &AgentEvents::agentJobProgressStream, &ctx,
                     [&](const AgentJobProgressEvent &e) { seen << "job:" + e.state; });
    QObject::connect(&hubs().agents, &AgentEvents::agentBotMessageStream, &ctx,
                     [&](const AgentBotMessageEvent &e) { seen << "bot:" + e.render; });
    QObject::connect(&hubs().agents, &AgentEvents::agentApprovalRequestStream, &ctx,
                     [&](const AgentApprovalRequestEvent &e) { seen << "approval:" + e.approvalId; });
    QObject::connect(&hubs().agents, &AgentEvents::agentApprovalResolvedStream, &ctx,
                     [&](const AgentApprovalResolvedEvent &e) { seen << "resolved:" + e.decision; });
    QObject::connect(&hubs().commerce, &CommerceEvents::tradeStatusStream, &ctx,
                     [&](const TradeStatusUpdateEvent &) { seen << "trade"; });
    QObject::connect(&hubs().commerce, &CommerceEvents::giftReceivedStream, &ctx,
                     [&](const GiftReceivedEvent &) { seen << "gift"; });
    QObject::connect(&hubs().commerce, &CommerceEvents::listingExpiredStream, &ctx,
                     [&](const ListingExpiredEvent &) { seen << "listing"; });
    // Counts failure reports; a frame stream that is all well formed must produce none.
    int uncaught = 0;
    setUncaughtHandler([&](std::exception_ptr, const QString &) { ++uncaught; });

    connectAndWait();
    // Most payloads are empty, so the expected entries show each event's defaults, such as red for
    // call_verified and queued for agent_job_progress.
    const char *frames[] = {
        R"({"type":"room_fanout","payload":{"content":"7JWI64WV","seq":3}})",
        R"({"type":"call_signal","payload":{"signal_type":"offer"}})",
        R"({"type":"call_verified","payload":{}})",
        R"({"type":"call_verify_challenge","payload":{}})",
        R"({"type":"call_verify_proof","payload":{}})",
        R"({"type":"typing","payload":{"conversation_id":"k"}})",
        R"({"type":"message_delivered","payload":{"seq":40}})",
        R"({"type":"todo_update","payload":{}})",
        R"({"type":"todo_assigned","payload":{}})",
        R"({"type":"todo_reviewed","payload":{}})",
        R"({"type":"match_found","payload":{"peer":"x","type":"other"}})",
        R"({"type":"match_skipped","payload":{}})",
        R"({"type":"match_signal","payload":{}})",
        R"({"type":"letter_reply_arrived","payload":{}})",
        R"({"type":"letter_expired","payload":{"letter_id":"l"}})",
        R"({"type":"voice_letter_delivered","payload":{}})",
        R"({"type":"voice_letter_expired","payload":{"letter_id":"v"}})",
        R"({"type":"agent_job_progress","payload":{}})",
        R"({"type":"agent_bot_message","payload":{}})",
        R"({"type":"agent_approval_request","payload":{"approval_id":"a"}})",
        R"({"type":"agent_approval_resolved","payload":{}})",
        R"({"type":"trade_status_update","payload":{}})",
        R"({"type":"gift_received","payload":{}})",
        R"({"type":"listing_expired","payload":{}})",
        R"({"type":"session_ready","payload":{"server_seq":9}})",
        R"({"type":"pong","payload":{}})",
        R"({"type":"error","payload":{"error":"bad","message":"worse"}})",
        R"({"type":"presence","payload":{}})",
        R"({"type":"message_delivered","payload":{"seq":42}})",
        R"({"type":"message_delivered","payload":{"seq":7}})",
    };
    // All frames are sent back to back on one socket, which delivers them in order, so seen can be
    // compared in order.
    for (const char *f : frames)
        service.wsSendText(QString::fromUtf8(f));
    const QStringList expected = {
        "room:안녕",
        "signal:offer",
        "verified:red",
        "verify:challenge",
        "verify:proof",
        "typing:k",
        "delivered:40",
        "todo",
        "todo",
        "todo",
        "match:match_found",
        "match:match_skipped",
        "match:match_signal",
        "reply:별빛-00",
        "letterExpired:l",
        "voiceDelivered",
        "voiceExpired:v",
        "job:queued",
        "bot:info",
        "approval:a",
        "resolved:expired",
        "trade",
        "gift",
        "listing",
        "delivered:42",
        "delivered:7",
    };
    // Waiting for at least the expected count and then spinning gives surplus deliveries time to
    // arrive. The equality check below would catch frames that should reach no stream.
    ASSERT_TRUE(runUntil([&] { return seen.size() >= expected.size(); })) << seen.join(", ").toStdString();
    spin(50);
    EXPECT_EQ(seen, expected);
    // The answer is 42 even though the last frame carried 7. The client keeps the highest sequence
    // seen, and the later hello reports that value.
    EXPECT_EQ(client->lastReceivedSeq(), 42);
    EXPECT_EQ(uncaught, 0);
    EXPECT_EQ(client->state(), WsConnectionState::connected);

    // A new connection of the same client greets with sequence 1 and the highest sequence seen.
    service.wsCloseAll(1001);
    ASSERT_TRUE(waitReconnecting());
    // Advancing by exactly the pending delay fires the back-off timer.
    clock->advance(clock->nextDueInMs());
    // Two received texts means the old hello plus the new connection's hello, since this test
    // sends nothing else.
    ASSERT_TRUE(
        runUntil([&] { return client->state() == WsConnectionState::connected && service.wsReceived().size() == 2; }));
    EXPECT_EQ(lastReceived()["seq"], 1);
    EXPECT_EQ(lastReceived()["payload"]["last_received_seq"], 42);

    // The streams keep delivering across reconnects.
    service.wsSendText(QStringLiteral(R"({"type":"todo_update","payload":{}})"));
    ASSERT_TRUE(runUntil([&] { return seen.size() == expected.size() + 1; }));
}

// Binary frames, and texts without a string type and an object payload, are dropped silently.
// Frames with the right shape but wrong JSON types are dropped and reported as FormatError under
// the "zone.uncaught" tag. The connection stays up in every case.
TEST_F(WsClientTest, BadFramesAreDroppedAndTheConnectionStaysUp)
{
    QStringList typing;
    QObject ctx;
    QObject::connect(&hubs().conversation, &ConversationEvents::typingStream, &ctx,
                     [&](const TypingEvent &e) { typing << e.conversationId; });
    QStringList reports;
    setUncaughtHandler([&](std::exception_ptr e, const QString &tag) { reports << tag + ": " + errorTypeName(e); });
    connectAndWait();

    // Dropped without a report.
    service.wsSendBinary(QByteArray(R"({"type":"typing","payload":{"conversation_id":"bytes"}})"));
    // A frame with no type, or with no payload at all, is silent. The reported cases below show
    // that a type of the wrong kind, or a payload that is not an object, is a format failure
    // instead.
    for (const char *f : {"not json", "[1]", R"({"payload":{"conversation_id":"x"}})", R"({"type":"typing"})"})
        service.wsSendText(QString::fromUtf8(f));
    // Dropped and reported.
    for (const char *f : {R"({"type":"typing","payload":{"is_typing":"yes"}})", R"({"type":1,"payload":{}})",
                          R"({"type":"typing","payload":[]})"})
        service.wsSendText(QString::fromUtf8(f));
    // A well-formed frame after the bad ones proves the reader still works. The assertion below
    // shows it is the only frame that reached typing.
    service.wsSendText(QStringLiteral(R"({"type":"typing","payload":{"conversation_id":"after"}})"));

    ASSERT_TRUE(runUntil([&] { return !typing.isEmpty(); }));
    EXPECT_EQ(typing, QStringList{"after"});
    // One report for each of the three wrong-typed frames. The binary frame and the four shapeless
    // texts add none.
    EXPECT_EQ(reports,
              QStringList({"zone.uncaught: FormatError", "zone.uncaught: FormatError", "zone.uncaught: FormatError"}));
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    // Sending still works afterwards; the server then holds the hello and this typing envelope.
    hubs().conversation.sendTyping(QStringLiteral("still-up"), false);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 2; }));
}

// The back-off doubles from 1 s with each failed attempt and is capped at 30 s, plus jitter.
// Neither a successful connection nor a new connect call sets the attempt counter back.
TEST_F(WsClientTest, BackoffGrowsToThirtySecondsAndNeverResets)
{
    service.setWsRefuse(true); // every open is accepted and closed at once (code 1008)
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    // Seven refused opens: 1000 doubled each time, with 16 000 × 2 = 32 000 cut to the 30 000 cap,
    // which then repeats.
    const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    // The number of socket URLs the server should have seen; the first open comes from connect
    // itself.
    int opens = 1;
    for (qint64 delay : expected) {
        ASSERT_TRUE(runUntil([&] { return service.socketUrls().size() == opens; }));
        ASSERT_TRUE(waitReconnecting());
        EXPECT_EQ(clock->nextDueInMs(), delay + kJitter);
        // One millisecond early the client is still waiting. The last millisecond fires the timer
        // inside advance, so the state reads connecting with no spin in between.
        clock->advance(delay + kJitter - 1);
        EXPECT_EQ(client->state(), WsConnectionState::reconnecting);
        clock->advance(1);
        EXPECT_EQ(client->state(), WsConnectionState::connecting);
        ++opens;
    }
    // One attempt is counted for each of the seven failed opens.
    EXPECT_EQ(client->reconnectAttempts(), 7);

    // A successful connection in between does not set the counter back, nor does connect.
    service.setWsRefuse(false);
    ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::connected; }));
    service.wsCloseAll(1001);
    ASSERT_TRUE(waitReconnecting());
    // The open just before succeeded, yet the next delay is still at the 30 000 cap.
    EXPECT_EQ(clock->nextDueInMs(), 30000 + kJitter);
    // connect during reconnecting opens a connection without waiting for the back-off timer, and
    // it still leaves the counter where it was.
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::connected; }));
    service.wsCloseAll(1001);
    ASSERT_TRUE(waitReconnecting());
    EXPECT_EQ(clock->nextDueInMs(), 30000 + kJitter);

    // A new client starts at one second.
    auto fresh = makeClient(service.wsPort());
    service.setWsRefuse(true);
    client.reset();
    client = std::move(fresh);
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    ASSERT_TRUE(waitReconnecting());
    EXPECT_EQ(clock->nextDueInMs(), 1000 + kJitter);
}

TEST_F(WsClientTest, ConnectErrorAndReadinessTimeoutScheduleReconnects)
{
    // Nothing listens on the port: the open fails at once.
    quint16 deadPort;
    {
        // Listening on port 0 picks a free port. The probe is destroyed at the end of this block,
        // so the client then connects to a port with no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        deadPort = probe.serverPort();
    }
    client = makeClient(deadPort);
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    // connect switches to connecting at once; the refused connection is reported later through the
    // event loop.
    EXPECT_EQ(client->state(), WsConnectionState::connecting);
    ASSERT_TRUE(waitReconnecting());
    // The client is new, so this is its first attempt and gets the smallest delay.
    EXPECT_EQ(clock->nextDueInMs(), 1000 + kJitter);

    // The server accepts TCP but never completes the handshake: 10 s of waiting.
    SilentServer silent;
    client = makeClient(silent.server.serverPort());
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    // Once the TCP connection is accepted, the handshake is under way and the readiness deadline
    // is counting on the manual clock.
    ASSERT_TRUE(runUntil([&] { return silent.sockets.size() == 1; }));
    // The readiness deadline is 10 000 ms. One millisecond short, spin shows that no socket event
    // ends the wait early.
    clock->advance(9'999);
    spin(50);
    EXPECT_EQ(client->state(), WsConnectionState::connecting);
    clock->advance(1);
    // The deadline fires inside advance and moves the client straight to reconnecting. The delay
    // is the first one because this client has no earlier attempts.
    EXPECT_EQ(client->state(), WsConnectionState::reconnecting);
    EXPECT_EQ(clock->nextDueInMs(), 1000 + kJitter);
}

// Close codes 4001 and 4008 stop the client for good. It ends disconnected and opens no socket and
// sends nothing, even after 120 s of clock time.
TEST_F(WsClientTest, FatalCloseCodesStopForGood)
{
    // connectAndWait works again on the next pass, so a fatal close does not stop later explicit
    // connects.
    for (int code : {4001, 4008}) {
        SCOPED_TRACE(code);
        connectAndWait();
        // Counts taken before the close, so any later open or send would show up as growth.
        const auto urls = service.socketUrls().size();
        const auto sent = service.wsReceived().size();
        service.wsCloseAll(code);
        ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::disconnected; }));
        spin(50);
        // Only the ping timer is left, and it sends nothing while not connected.
        EXPECT_EQ(clock->pendingTimers(), 1);
        clock->advance(120'000);
        spin(50);
        EXPECT_EQ(client->state(), WsConnectionState::disconnected);
        EXPECT_EQ(service.socketUrls().size(), urls);
        EXPECT_EQ(service.wsReceived().size(), sent);
    }
}

// 4000 is not a fatal code, and neither is an abort without a close frame; both lead to a
// reconnect.
TEST_F(WsClientTest, OtherClosesAndDropsReconnect)
{
    connectAndWait();
    service.wsCloseAll(4000);
    ASSERT_TRUE(waitReconnecting());
    clock->advance(clock->nextDueInMs());
    ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::connected; }));

    // The server vanishes without a close frame (abnormal closure, 1006).
    for (QWebSocket *s : service.sockets())
        s->abort();
    ASSERT_TRUE(waitReconnecting());
    // The second failure gets 2000 + jitter. The successful reconnect between the two failures
    // left the counter at one.
    EXPECT_EQ(clock->nextDueInMs(), 2000 + kJitter);
}

// A server_drain notice keeps the client connected and arms a reconnect after 5 000 ms by default.
// The old socket carries sends until the new connection replaces it.
TEST_F(WsClientTest, DrainNoticeReconnectsLaterWhileTheOldSocketKeepsWorking)
{
    connectAndWait();
    service.wsSendText(QStringLiteral(R"({"type":"server_drain","payload":{}})"));
    // Two timers are pending: the ping at 25 000 ms and the drain. nextDueInMs reads the earlier
    // one, the drain, whose delay has no jitter.
    ASSERT_TRUE(runUntil([&] { return clock->pendingTimers() == 2; })); // ping and drain
    EXPECT_EQ(clock->nextDueInMs(), 5000);
    EXPECT_EQ(client->state(), WsConnectionState::connected);

    // At one millisecond before the drain, a typing envelope still goes out on the only socket.
    clock->advance(4'999);
    hubs().conversation.sendTyping(QStringLiteral("k"), true);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 2; }));
    EXPECT_EQ(lastReceived()["type"], "typing");
    EXPECT_EQ(service.socketUrls().size(), 1);

    // The drain fires and opens a second socket, which greets with sequence 1. The drain reconnect
    // counts as one attempt.
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return service.socketUrls().size() == 2 && service.wsReceived().size() == 3; }));
    EXPECT_EQ(lastReceived()["type"], "hello");
    EXPECT_EQ(lastReceived()["seq"], 1);
    EXPECT_EQ(client->reconnectAttempts(), 1);
    // Only the new socket stays open on the server; the old one is closed after the switch.
    ASSERT_TRUE(runUntil([&] { return service.sockets().size() == 1; })); // the old socket is closed

    // An explicit delay is honoured, its fraction cut off.
    service.wsSendText(QStringLiteral(R"({"type":"server_drain","payload":{"reconnect_after_ms":1500.9}})"));
    ASSERT_TRUE(runUntil([&] { return clock->pendingTimers() == 2; }));
    EXPECT_EQ(clock->nextDueInMs(), 1500);
}

// disconnect during reconnecting cancels every timer, the back-off included, so no later advance
// opens another socket.
TEST_F(WsClientTest, DisconnectCancelsAPendingReconnect)
{
    connectAndWait();
    service.wsCloseAll(1001);
    ASSERT_TRUE(waitReconnecting());
    client->disconnect();
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(120'000);
    spin(50);
    // Only the first socket was ever opened.
    EXPECT_EQ(service.socketUrls().size(), 1);
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);
}

TEST_F(WsClientTest, SupersededOpensChangeNothing)
{
    // A disconnect during the readiness wait: neither the late failure of the old
    // socket nor its readiness deadline touches the client.
    SilentServer silent;
    client = makeClient(silent.server.serverPort());
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    ASSERT_TRUE(runUntil([&] { return silent.sockets.size() == 1; }));
    // Disconnecting while the handshake is pending supersedes that open. Aborting the old socket
    // then triggers its late failure, and 60 s passes its 10 s deadline. Neither changes the state
    // or arms a timer.
    client->disconnect();
    for (QTcpSocket *s : silent.sockets)
        s->abort();
    spin(100);
    clock->advance(60'000);
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);
    EXPECT_EQ(clock->pendingTimers(), 0);

    // A newer open replaces an open still in flight: one hello, one live connection.
    client = makeClient(service.wsPort());
    client->connect(QStringLiteral("life"), QStringLiteral("old"));
    // A second connect before the first completes replaces it. Only the newer token and space make
    // the surviving connection.
    client->connect(QStringLiteral("work"), QStringLiteral("new"));
    ASSERT_TRUE(
        runUntil([&] { return client->state() == WsConnectionState::connected && !service.wsReceived().isEmpty(); }));
    // spin gives a late hello from the first open time to arrive; exactly one must remain.
    spin(200);
    EXPECT_EQ(service.wsReceived().size(), 1);
    EXPECT_EQ(service.sockets().size(), 1);
    EXPECT_EQ(service.socketUrls().last().query(), QStringLiteral("token=new&space=work"));
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    // Only the ping timer is left; no back-off or readiness timer stays from the superseded open.
    EXPECT_EQ(clock->pendingTimers(), 1); // the ping timer only
}

// While not connected, room messages and call signals throw StateError naming the state. Typing
// and match signals are dropped without an error, and nothing reaches the server.
TEST_F(WsClientTest, SendsWhileNotConnected)
{
    // Returns the StateError's message, or "no error" when the send does not throw, so a send that
    // wrongly succeeds shows up in the comparison.
    auto stateError = [&](const std::function<void()> &send) -> QString {
        try {
            send();
        } catch (const StateError &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    const auto room = [&] {
        hubs().rooms.sendRoomMessage(QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("hi"));
    };
    const auto call = [&] {
        hubs().calls.sendCallSignal(QStringLiteral("call"), QStringLiteral("conv"), QStringLiteral("offer"));
    };
    EXPECT_EQ(stateError(room), QStringLiteral("WS not connected (state=WsConnectionState.disconnected)"));
    EXPECT_EQ(stateError(call), QStringLiteral("WS not connected (state=WsConnectionState.disconnected)"));
    hubs().conversation.sendTyping(QStringLiteral("conv"), true);
    hubs().calls.sendMatchSignal(Json{{"type", "match_signal"}});

    service.setWsRefuse(true);
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    // Right after connect the state is connecting, before the refusal has been processed.
    EXPECT_EQ(stateError(room), QStringLiteral("WS not connected (state=WsConnectionState.connecting)"));
    ASSERT_TRUE(waitReconnecting());
    EXPECT_EQ(stateError(call), QStringLiteral("WS not connected (state=WsConnectionState.reconnecting)"));
    hubs().conversation.sendTyping(QStringLiteral("conv"), true);
    spin(50);
    // Neither the dropped sends nor the refused opens put anything on the server.
    EXPECT_TRUE(service.wsReceived().isEmpty());
}

TEST_F(WsClientTest, SendPayloads)
{
    connectAndWait();
    // Optional call-signal fields that are not given are left out of the payload. The given ones
    // follow call_id, signal_type and conversation_id.
    hubs().calls.sendCallSignal(QStringLiteral("call-1"), QStringLiteral("conv-1"), QStringLiteral("hangup"));
    hubs().calls.sendCallSignal(QStringLiteral("call-1"), QStringLiteral("conv-1"), QStringLiteral("offer"),
                                QStringLiteral("v=0"), QStringLiteral("cand"), QStringLiteral("video"));
    // A nullopt sdp is omitted while the ice_candidate after it is kept.
    hubs().calls.sendCallSignal(QStringLiteral("call-1"), QStringLiteral("conv-1"), QStringLiteral("ice"), std::nullopt,
                                QStringLiteral("cand"));
    // The room message content is sent as base64 of the text's UTF-8 bytes, with msg_type set to
    // text.
    hubs().rooms.sendRoomMessage(QStringLiteral("cm-1"), QStringLiteral("room-1"), QStringLiteral("안녕 room"));
    const Json match = Json::parse(R"({"type":"match_signal","match_id":"m1","signal_type":"answer","sdp":"s"})");
    hubs().calls.sendMatchSignal(match);
    // A match signal that is not an object throws ArgumentError before anything is sent. It takes
    // no sequence number, so the six envelopes are numbered 1 to 6 without gaps.
    EXPECT_THROW(hubs().calls.sendMatchSignal(Json::array()), ArgumentError);
    ASSERT_TRUE(runUntil([&] { return service.wsReceived().size() == 6; }));

    // env[0] is the hello, so the sends start at index 1.
    const auto env = received();
    EXPECT_EQ(env[1]["type"], "call_signal");
    EXPECT_EQ(env[1]["payload"].dump(),
              R"({"type":"call_signal","call_id":"call-1","signal_type":"hangup","conversation_id":"conv-1"})");
    EXPECT_EQ(
        env[2]["payload"].dump(),
        R"({"type":"call_signal","call_id":"call-1","signal_type":"offer","conversation_id":"conv-1","sdp":"v=0","ice_candidate":"cand","call_type":"video"})");
    EXPECT_EQ(
        env[3]["payload"].dump(),
        R"({"type":"call_signal","call_id":"call-1","signal_type":"ice","conversation_id":"conv-1","ice_candidate":"cand"})");
    EXPECT_EQ(env[4]["type"], "room_message");
    EXPECT_EQ(
        env[4]["payload"].dump(),
        R"({"type":"room_message","room_id":"room-1","client_message_id":"cm-1","msg_type":"text","content":"7JWI64WVIHJvb20="})");
    EXPECT_EQ(env[5]["type"], "match_signal");
    // The match payload is sent exactly as given.
    EXPECT_EQ(env[5]["payload"], match);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(env[i]["seq"], i + 1);
}

// dispose ends the streams once, even when called twice, and stops all timers. After it, frames
// reach no stream, connect throws StateError and the server's socket is closed.
TEST_F(WsClientTest, DisposeEndsTheStreams)
{
    connectAndWait();
    int closed = 0;
    int typing = 0;
    QObject::connect(client.get(), &WsClient::streamsClosed, [&] { ++closed; });
    QObject::connect(&hubs().conversation, &ConversationEvents::typingStream, [&](const TypingEvent &) { ++typing; });
    client->dispose();
    client->dispose();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);
    EXPECT_EQ(clock->pendingTimers(), 0);
    // A frame handed straight to the reader after dispose reaches no listener.
    client->handleTextFrame(QStringLiteral(R"({"type":"typing","payload":{}})"));
    EXPECT_EQ(typing, 0);
    EXPECT_THROW(client->connect(QStringLiteral("life"), QStringLiteral("tok")), StateError);
    ASSERT_TRUE(runUntil([&] { return service.sockets().isEmpty(); }));
}

// The binder follows the active session. Loading leaves the client alone, an identity connects
// with that identity's token and space, and a new identity reconnects. A failure keeps the current
// connection, and an empty value disconnects.
TEST_F(WsClientTest, SessionBinderFollowsTheActiveSession)
{
    WsSessionBinder binder(*client);
    using Value = AsyncValue<std::optional<WsSessionIdentity>>;
    binder.apply(Value::loading());
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);

    binder.apply(Value::data(WsSessionIdentity{QStringLiteral("life-token"), QStringLiteral("life")}));
    ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::connected; }));
    EXPECT_EQ(service.socketUrls().last().query(), QStringLiteral("token=life-token&space=life"));

    // A second identity opens a new socket with its own token and space; the server is then left
    // with only that socket.
    binder.apply(WsSessionIdentity{QStringLiteral("work-token"), QStringLiteral("work")});
    ASSERT_TRUE(
        runUntil([&] { return client->state() == WsConnectionState::connected && service.socketUrls().size() == 2; }));
    EXPECT_EQ(service.socketUrls().last().query(), QStringLiteral("token=work-token&space=work"));
    ASSERT_TRUE(runUntil([&] { return service.sockets().size() == 1; }));

    // A failure value does not touch a live connection.
    binder.apply(Value::failure(std::make_exception_ptr(StateError(QStringLiteral("x")))));
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    binder.apply(Value::data(std::nullopt));
    EXPECT_EQ(client->state(), WsConnectionState::disconnected);
    ASSERT_TRUE(runUntil([&] { return service.sockets().isEmpty(); }));
}
