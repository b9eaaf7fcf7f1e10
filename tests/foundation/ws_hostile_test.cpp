// The websocket transport against servers that misbehave: a half-open connection,
// drains without pause, messages beyond the limits and floods of bad frames. The
// sockets are real; the timers run on a manual clock.
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "fake_service.h"
#include "raw_ws_server.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

constexpr int kJitter = 321;

struct WsHostile : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(raw.listen());
        setUncaughtHandler([this](std::exception_ptr e, const QString &) { reported << errorTypeName(e); });
    }
    void TearDown() override { setUncaughtHandler({}); }

    std::shared_ptr<WsClient> clientOn(quint16 port, WsClientOptions options = {})
    {
        options.restOrigin = QStringLiteral("http://127.0.0.1");
        options.wsPort = port;
        options.backoffJitterMs = [] { return kJitter; };
        return std::make_shared<WsClient>(clock, std::move(options));
    }
    // Connects to the raw server and waits for the hello.
    void connectRaw(WsClient &client)
    {
        const auto hellos = raw.received().size();
        client.connect(QStringLiteral("life"), QStringLiteral("tok"));
        ASSERT_TRUE(
            runUntil([&] { return client.state() == WsConnectionState::connected && raw.received().size() > hellos; }));
    }

    RawWsServer raw;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QStringList reported;
};

} // namespace

TEST_F(WsHostile, AnUnansweredPingMeansTheConnectionIsLost)
{
    const auto client = clientOn(raw.port());
    connectRaw(*client);

    // The server takes the ping and says nothing: a half-open connection.
    clock->advance(WsClient::kPingIntervalMs);
    ASSERT_TRUE(runUntil([&] { return raw.received().size() == 2 && raw.pingsReceived() == 1; }));
    EXPECT_TRUE(raw.received().last().contains(QLatin1String("\"type\":\"ping\"")));
    EXPECT_TRUE(client->isAwaitingAnswer());
    clock->advance(9'999);
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    clock->advance(1);
    EXPECT_EQ(client->state(), WsConnectionState::reconnecting);
    EXPECT_EQ(clock->nextDueInMs(), WsClient::kFirstBackoffMs + kJitter); // the back-off, not at once
    EXPECT_TRUE(reported.isEmpty());                                      // a lost connection is not a diagnostic

    // Reconnected to a server that answers: the connection stays.
    raw.setAnswerPings(true);
    clock->advance(clock->nextDueInMs());
    ASSERT_TRUE(runUntil([&] { return raw.connections() == 2 && client->state() == WsConnectionState::connected; }));
    for (int i = 0; i < 3; ++i) {
        clock->advance(clock->nextDueInMs()); // the next ping
        ASSERT_TRUE(runUntil([&] { return !client->isAwaitingAnswer(); }));
        clock->advance(10'000);
        EXPECT_EQ(client->state(), WsConnectionState::connected);
    }
    EXPECT_EQ(raw.connections(), 2);
}

TEST_F(WsHostile, ADrainNeverReconnectsSoonerThanTheFirstBackoffStep)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    const auto client = clientOn(service.wsPort());
    client->connect(QStringLiteral("life"), QStringLiteral("tok"));
    ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::connected; }));
    for (const char *after : {"0", "-5", "999", "1000", "2500"}) {
        SCOPED_TRACE(after);
        const int before = int(service.socketUrls().size());
        service.wsSendText(
            QStringLiteral(R"({"type":"server_drain","payload":{"reconnect_after_ms":%1}})").arg(QLatin1String(after)));
        ASSERT_TRUE(runUntil([&] { return clock->pendingTimers() == 2; })); // ping and drain
        const qint64 expected = std::max<qint64>(QByteArray(after).toLongLong(), 1000);
        EXPECT_EQ(clock->nextDueInMs(), expected);
        clock->advance(expected - 1);
        EXPECT_EQ(int(service.socketUrls().size()), before);
        clock->advance(1);
        ASSERT_TRUE(runUntil([&] {
            return int(service.socketUrls().size()) == before + 1 && client->state() == WsConnectionState::connected;
        }));
    }
}

TEST_F(WsHostile, MessagesBeyondTheLimitsAreRefusedOnTheirHeader)
{
    WsClientOptions options;
    options.maxIncomingMessageBytes = 64 * 1024;
    options.maxIncomingFrameBytes = 32 * 1024;
    const auto client = clientOn(raw.port(), options);
    const std::function<void()> oversized[] = {
        // One frame that declares 256 MB and sends a little of it.
        [&] { raw.sendFrame(RawWsServer::Text, QByteArray(1024, 'a'), true, quint64(256) << 20); },
        // Fragments each within the frame limit that add up beyond the message limit.
        [&] {
            raw.sendFrame(RawWsServer::Text, QByteArray(30 * 1024, 'a'), false);
            raw.sendFrame(RawWsServer::Continuation, QByteArray(30 * 1024, 'a'), false);
            raw.sendFrame(RawWsServer::Continuation, QByteArray(30 * 1024, 'a'), true);
        },
    };
    int connections = 0;
    for (const auto &send : oversized) {
        connectRaw(*client);
        ++connections;
        ASSERT_EQ(raw.connections(), connections);
        send();
        ASSERT_TRUE(runUntil([&] { return client->state() == WsConnectionState::reconnecting; }));
        ASSERT_TRUE(runUntil([&] { return !raw.isOpen(connections - 1); }));
        EXPECT_EQ(reported.last(), QStringLiteral("WsMessageTooLargeError"));
        EXPECT_EQ(clock->nextDueInMs(), WsClient::kFirstBackoffMs + kJitter); // no reconnect in between
        client->disconnect();
    }
    EXPECT_EQ(reported.size(), 2) << reported.join(QLatin1Char(' ')).toStdString();

    // Within the size limits but beyond the JSON limits of a frame: dropped and
    // reported, the connection carries on.
    connectRaw(*client);
    raw.sendText(QStringLiteral(R"({"type":"error","payload":{"message":)") + QString(10'000, QLatin1Char('[')) +
                 QString(10'000, QLatin1Char(']')) + QStringLiteral("}}"));
    ASSERT_TRUE(runUntil([&] { return reported.size() == 3; }));
    EXPECT_EQ(reported.last(), QStringLiteral("JsonLimitError"));
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    EXPECT_EQ(WsClientOptions{}.maxIncomingMessageBytes, 1024 * 1024);
}

TEST_F(WsHostile, AFloodOfBadFramesIsReportedOnlyInABurst)
{
    const auto client = clientOn(raw.port());
    // A deep frame once overflowed the stack when its payload was copied or logged.
    const QString deep = QStringLiteral(R"({"type":"session_ready","payload":{"server_seq":)") +
                         QString(100'000, QLatin1Char('[')) + QString(100'000, QLatin1Char(']')) + QStringLiteral("}}");
    client->handleTextFrame(deep);
    for (int i = 0; i < 9'999; ++i)
        client->handleTextFrame(QStringLiteral(R"({"type":"x","payload":[%1]})").arg(i));
    EXPECT_EQ(reported.size(), WsClient::kFrameReportBurst);
    EXPECT_EQ(reported.first(), QStringLiteral("JsonLimitError"));
    EXPECT_EQ(client->unreportedFrames(), 10'000 - WsClient::kFrameReportBurst);

    // A minute later the next bad frame is reported again.
    clock->advance(WsClient::kFrameReportWindowMs);
    client->handleTextFrame(QStringLiteral(R"({"type":1,"payload":{}})"));
    EXPECT_EQ(reported.size(), WsClient::kFrameReportBurst + 1);
    EXPECT_EQ(reported.last(), QStringLiteral("FormatError"));
}
