// The fake service's call relay: only members' bound sockets send, only other
// members receive, everything else is dropped with its reason.
#include "call_test_support.h"
#include "fake_conversations.h"
#include "foundation/ws_envelope.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Builds a call_signal envelope for call c1 of the given signal type. A null conversation leaves
// conversation_id out entirely, which gives the "no conversation" drop. An empty but non-null
// string would still be sent.
QString signalFrame(const QString &conversation, const QString &type = QStringLiteral("offer"))
{
    Json payload{{"type", "call_signal"}, {"call_id", "c1"}, {"signal_type", ss(type)}};
    if (!conversation.isNull())
        payload["conversation_id"] = ss(conversation);
    return QString::fromUtf8(dumpJson(buildEnvelope("call_signal", 1, 0, payload)));
}

// alice and bob share conversation k1, so carol is an outsider to it. The stranger's token matches
// no account.
class FakeCallRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        for (const char *name : {"alice", "bob", "carol"}) {
            const QString n = QString::fromLatin1(name);
            tokens.insert(n, addAccountWithToken(service, n));
            service.state<FakeAccounts>().byId(n)->deviceId = n + QStringLiteral("-dev");
            sockets.insert(n, connectAs(tokens.value(n)));
        }
        stranger = connectAs(QStringLiteral("not-a-token"));
        addCallConversation(service, QStringLiteral("k1"), {QStringLiteral("alice"), QStringLiteral("bob")});
        // Keeps every text frame each socket receives. The socket is the connection's context, so
        // the handler goes away with the socket.
        for (auto *s : {sockets.value("alice"), sockets.value("bob"), sockets.value("carol"), stranger})
            QObject::connect(s, &QWebSocket::textMessageReceived, s, [this, s](const QString &t) { received[s] << t; });
    }
    void TearDown() override
    {
        // The fixture owns the raw sockets it opened, including the stranger's.
        for (auto *s : sockets)
            delete s;
        delete stranger;
    }
    QWebSocket *connectAs(const QString &token)
    {
        // Comparing the count of socketUrls before and after waits until the service has taken
        // this connection. Without it, a frame could arrive before the socket is bound.
        const qsizetype before = service.socketUrls().size();
        auto *s = new QWebSocket;
        s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws?token=%2&space=life").arg(service.wsPort()).arg(token)));
        EXPECT_TRUE(runUntil([s] { return s->state() == QAbstractSocket::ConnectedState; }));
        // The service binds it when it takes the connection.
        EXPECT_TRUE(runUntil([&] { return service.socketUrls().size() > before; }));
        return s;
    }

    FakeService service;
    QHash<QString, QString> tokens;
    QHash<QString, QWebSocket *> sockets;
    QWebSocket *stranger = nullptr;
    QHash<QWebSocket *, QStringList> received;
};

} // namespace

TEST_F(FakeCallRelayTest, RelaysToTheOtherMembersOnlyWithTheSendingDevice)
{
    EXPECT_EQ(service.accountOfSocket(service.sockets().front()).isEmpty(), false);
    sockets.value("alice")->sendTextMessage(signalFrame(QStringLiteral("k1")));
    ASSERT_TRUE(runUntil([&] { return received[sockets.value("bob")].size() == 1; }));
    // The short spin lets any stray frame reach alice or carol before the check that they got
    // nothing. The sender gets no echo of its own signal.
    spin(50);
    EXPECT_TRUE(received[sockets.value("alice")].isEmpty());
    EXPECT_TRUE(received[sockets.value("carol")].isEmpty());
    const Json frame = parseJson(received[sockets.value("bob")].front().toUtf8());
    EXPECT_EQ(frame["type"], "call_signal");
    // The relay stamps caller_device_id from the sending account's device, which was set to
    // "alice-dev" in SetUp.
    EXPECT_EQ(frame["payload"]["caller_device_id"], "alice-dev");
    EXPECT_EQ(frame["payload"]["call_id"], "c1");

    // A conversation the service holds itself relays between its own members.
    const QString group =
        service.state<FakeConversations>().addGroup({QStringLiteral("bob"), QStringLiteral("carol")}).conversationId;
    sockets.value("carol")->sendTextMessage(signalFrame(group));
    ASSERT_TRUE(runUntil([&] { return received[sockets.value("bob")].size() == 2; }));
    EXPECT_EQ(parseJson(received[sockets.value("bob")].back().toUtf8())["payload"]["caller_device_id"], "carol-dev");
    EXPECT_TRUE(received[sockets.value("alice")].isEmpty());
}

TEST_F(FakeCallRelayTest, DropsWhatComesFromStrangersOrOutsiders)
{
    // Each of the four frames fails differently. The stranger's socket has no account, carol is
    // not in k1, the next frame has no conversation, and the last names a conversation the sender
    // is not a member of.
    stranger->sendTextMessage(signalFrame(QStringLiteral("k1")));
    sockets.value("carol")->sendTextMessage(signalFrame(QStringLiteral("k1")));
    sockets.value("alice")->sendTextMessage(signalFrame(QString()));
    sockets.value("alice")->sendTextMessage(signalFrame(QStringLiteral("unknown")));
    ASSERT_TRUE(runUntil([&] { return service.state<FakeCalls>().dropped.size() == 4; }));
    // Sorting makes the comparison independent of the order in which the racing sockets arrive.
    QStringList reasons = service.state<FakeCalls>().droppedReasons(); // sockets race each other
    reasons.sort();
    EXPECT_EQ(reasons,
              QStringList({"no conversation", "the sender is not a member of the conversation",
                           "the sender is not a member of the conversation", "the socket belongs to no account"}));
    // After a spin, no socket has received anything and nothing was recorded as relayed.
    spin(50);
    for (auto *s : sockets)
        EXPECT_TRUE(received[s].isEmpty());
    EXPECT_TRUE(service.state<FakeCalls>().relayed.isEmpty());
}
