// The conversations client against the fake service over loopback: every operation,
// the service's checks, bad replies, and the providers.
#include "core/core_providers.h"
#include "foundation/codec.h"
#include "messaging/conversations_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QMessageAuthenticationCode>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each account gets the device id "dev-" plus its account id, which the tests name as
// recipient_device_id in their envelopes.
class ConversationsApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        aliceToken = addAccount(QStringLiteral("alice"));
        bobToken = addAccount(QStringLiteral("bob"));
        carolToken = addAccount(QStringLiteral("carol"));
    }

    QString addAccount(const QString &id)
    {
        QString token = addAccountWithToken(service, id);
        service.state<FakeAccounts>().byId(id)->deviceId = QStringLiteral("dev-") + id;
        return token;
    }

    // The token is optional, so tests can build clients with no token or an empty one.
    ConversationsApiService client(const QString &accountId, std::optional<QString> token)
    {
        return ConversationsApiService(AuthSessionFacade(loginWithToken(accountId, token)),
                                       standardRestOptions(service.apiBase()));
    }
    ConversationsApiService alice() { return client(QStringLiteral("alice"), aliceToken); }
    ConversationsApiService bob() { return client(QStringLiteral("bob"), bobToken); }
    ConversationsApiService carol() { return client(QStringLiteral("carol"), carolToken); }

    QString directAliceBob() { return runTask(alice().createDirectConversation(QStringLiteral("bob"))).conversationId; }

    // A running counter gives each send its own client message id: "cm-1", "cm-2" and so on.
    SendMessageResult send(ConversationsApiService api, const QString &conv, const QList<EncryptedEnvelope> &e,
                           std::optional<QString> tag = std::nullopt)
    {
        return runTask(api.sendEncryptedMessage(QStringLiteral("cm-%1").arg(++sent), conv, e, tag));
    }

    // A raw post, for bodies the client never builds.
    int rawPost(const QString &path, const QByteArray &body, const QString &token)
    {
        // Goes around ConversationsApiService; any success counts as 200, and a failure yields the
        // ApiException's status, or 0 when it carries none.
        RestClient raw(standardRestOptions(service.apiBase()));
        try {
            runTask(raw.send("POST", path, body, RestClient::bearer(token)));
            return 200;
        } catch (const ApiException &e) {
            return e.status().value_or(0);
        }
    }

    FakeService service;
    QString aliceToken;
    QString bobToken;
    QString carolToken;
    int sent = 0;
};

// Returns the ApiException's detail, or "no failure" when the call returns; other exceptions pass
// out and fail the test.
QString detailOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ApiException &e) {
        return e.detail();
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST_F(ConversationsApiTest, DirectSelfAndListingFollowTheService)
{
    const QString conv = directAliceBob();
    // Asking again, from either side, returns the same direct conversation, so the pair shares
    // one.
    EXPECT_EQ(runTask(alice().createDirectConversation(QStringLiteral("bob"))).conversationId, conv); // same one
    EXPECT_EQ(runTask(bob().createDirectConversation(QStringLiteral("alice"))).conversationId, conv);
    // The first POST to the list route is alice's: its body names the type and the recipient, and
    // it carries alice's bearer token.
    const FakeRequest create = service.requestsTo("POST", QStringLiteral("/v1/conversations")).first();
    EXPECT_EQ(create.body, QByteArray(R"({"type":"direct","recipient_account_id":"bob"})"));
    EXPECT_EQ(create.bearer(), aliceToken);

    // The self conversation is also get-or-create, and its POST has an empty body.
    const QString self = runTask(alice().getOrCreateSelfConversation()).conversationId;
    EXPECT_EQ(runTask(alice().getOrCreateSelfConversation()).conversationId, self);
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("/v1/conversations/self")).first().body.isEmpty());

    // Alice's list holds the direct and the self conversation, asked for with limit=50.
    const auto list = runTask(alice().listConversations());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(service.requests().last().query.toString(), QStringLiteral("limit=50"));
    EXPECT_EQ(runTask(carol().listConversations()).size(), 0);
    // The list asks once for at most 50, however many there are.
    for (int i = 0; i < 55; ++i)
        service.state<FakeConversations>().addGroup({QStringLiteral("carol"), QStringLiteral("bob")});
    // With 55 groups, carol's single request returns exactly the first 50.
    EXPECT_EQ(runTask(carol().listConversations()).size(), 50);
    // Only members reach a conversation.
    EXPECT_EQ(detailOf([&] { runTask(carol().fetchMessages(conv)); }), QStringLiteral("conversation_not_found"));
    EXPECT_EQ(detailOf([&] { runTask(carol().fetchMemberAccountIds(conv)); }),
              QStringLiteral("conversation_not_found"));
    // The member ids come back as alice, then bob.
    EXPECT_EQ(runTask(bob().fetchMemberAccountIds(conv)), (QList<QString>{"alice", "bob"}));
}

TEST_F(ConversationsApiTest, EachDeviceGetsItsOwnCiphertextAndPagesFollowTheCursor)
{
    const QString conv = directAliceBob();
    // The 120 messages carry envelopes for bob's device and alice's own; only message 1 sets the
    // third field, which later reads back as ciphertext type 3 instead of 1.
    for (int i = 1; i <= 120; ++i)
        send(alice(), conv,
             {{"dev-bob", QByteArray("for bob ") + QByteArray::number(i), i == 1},
              {"dev-alice", QByteArray("copy ") + QByteArray::number(i), false}});

    // With no cursor the fetch asks for the 50 newest before and returns them newest first: seq
    // 120 down to 71.
    const auto newest = runTask(bob().fetchMessages(conv));
    const FakeRequest req = service.requests().last();
    EXPECT_EQ(req.query.toString(), QStringLiteral("limit=50&direction=before"));
    ASSERT_EQ(newest.size(), 50);
    EXPECT_EQ(newest.first().seq, 120);
    EXPECT_EQ(newest.last().seq, 71);
    // Bob reads the envelope addressed to his device, and its ciphertext is base64url that decodes
    // to "for bob 120".
    EXPECT_EQ(base64UrlDecode(*newest.first().ciphertext), QByteArray("for bob 120"));
    EXPECT_EQ(newest.first().ciphertextType, 1);

    // A cursor of 71 returns what lies before it, starting at seq 70.
    const auto older = runTask(bob().fetchMessages(conv, 71));
    EXPECT_EQ(service.requests().last().query.toString(), QStringLiteral("limit=50&direction=before&cursor=71"));
    EXPECT_EQ(older.first().seq, 70);
    // A cursor of 21 leaves only seqs 20 down to 1, which is 20 messages; the last of them is
    // message 1, the type-3 one.
    const auto oldest = runTask(bob().fetchMessages(conv, 21));
    ASSERT_EQ(oldest.size(), 20);
    EXPECT_EQ(oldest.last().ciphertextType, 3); // the first message opened the session
    // After 100 with limit 50, only 101 to 120 exist, which is 20 messages, still listed newest
    // first; alice reads her own "copy" envelope.
    const auto after = runTask(alice().fetchMessages(conv, 100, QStringLiteral("after")));
    ASSERT_EQ(after.size(), 20);
    EXPECT_EQ(after.first().seq, 120);
    EXPECT_EQ(after.last().seq, 101);
    EXPECT_EQ(base64UrlDecode(*after.first().ciphertext), QByteArray("copy 120"));
    // Carol joins a group later and sees no ciphertext addressed to anyone else.
    FakeConversation &group = service.state<FakeConversations>().addGroup({"alice", "bob", "carol"});
    // The only envelope is for bob's device, so carol sees the message but with no ciphertext.
    send(alice(), group.conversationId, {{"dev-bob", "b", false}});
    const auto seenByCarol = runTask(carol().fetchMessages(group.conversationId));
    ASSERT_EQ(seenByCarol.size(), 1);
    EXPECT_EQ(seenByCarol.first().ciphertext, std::nullopt);
}

TEST_F(ConversationsApiTest, TheServiceRefusesBadPosts)
{
    const QString conv = directAliceBob();
    const QString path = QStringLiteral("/conversations/%1/messages").arg(conv);
    // Wraps the given envelopes, plus any extra fields, into a body with a client message id and a
    // text type, posted as alice.
    auto post = [&](const char *envelopes, const char *extra = "") {
        return rawPost(
            path, QByteArray(R"({"client_message_id":"c","msg_type":"text","envelopes":)") + envelopes + extra + "}",
            aliceToken);
    };
    // The accepted form is unpadded base64url ciphertext of type 1, addressed to a member's
    // device.
    const char *good = R"([{"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":1}])";
    EXPECT_EQ(post(good), 200);
    struct Case {
        const char *envelopes;
        const char *extra;
    };
    // Besides the cases marked inline, the service also refuses type 2, a type given as a string,
    // an unknown envelope key, an empty list, a null frank_tag and an unknown top-level field,
    // each with 422.
    for (const Case &c : std::initializer_list<Case>{
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQI=","ciphertext_type":1}])", ""}, // padded
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQ+/","ciphertext_type":1}])", ""}, // base64, not url
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"A","ciphertext_type":1}])", ""},    // cannot decode
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":2}])", ""},
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":"1"}])", ""},
             {R"([{"recipient_device_id":"dev-carol","ciphertext":"AQID","ciphertext_type":1}])", ""}, // no member's
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":1},
                  {"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":3}])",
              ""}, // named twice
             {R"([{"recipient_device_id":"dev-bob","ciphertext":"AQID","ciphertext_type":1,"x":1}])", ""},
             {"[]", ""},
             {good, R"(,"frank_tag":null)"},
             {good, R"(,"surprise":true)"}}) {
        SCOPED_TRACE(std::string(c.envelopes) + c.extra);
        EXPECT_EQ(post(c.envelopes, c.extra), 422);
    }
    // Only the first good post was stored; every refused body left no message behind.
    EXPECT_EQ(service.state<FakeConversations>().byId(conv)->messages.size(), 1u);
}

TEST_F(ConversationsApiTest, EditsDeletesReactionsReadStatePinsAndTimers)
{
    const QString conv = directAliceBob();
    const SendMessageResult first = send(alice(), conv, {{"dev-bob", "one", true}});
    const SendMessageResult second = send(bob(), conv, {{"dev-alice", "two", false}});
    // Seqs within a conversation follow on from each other whoever sends, here first.seq and
    // first.seq + 1.
    EXPECT_EQ(second.seq, first.seq + 1);

    // Edits belong to the sender.
    EXPECT_EQ(detailOf([&] {
                  runTask(bob().editMessage(conv, {{"dev-bob", "x", false}}, first.seq));
              }),
              QStringLiteral("not_sender"));
    // The edit body holds only the envelopes; the ciphertext is unpadded base64url, and type 1
    // follows from the false flag.
    runTask(alice().editMessage(conv, {{"dev-bob", "one, edited", false}}, first.seq));
    EXPECT_EQ(
        service.requests().last().body,
        QByteArray(
            R"({"envelopes":[{"recipient_device_id":"dev-bob","ciphertext":"b25lLCBlZGl0ZWQ","ciphertext_type":1}]})"));
    // Fetches list newest first, so last() is the first message, now flagged as edited and
    // carrying its new ciphertext.
    const auto afterEdit = runTask(bob().fetchMessages(conv));
    EXPECT_TRUE(afterEdit.last().isEdited);
    EXPECT_EQ(base64UrlDecode(*afterEdit.last().ciphertext), QByteArray("one, edited"));

    // One reaction per account: another emoji replaces it, the delete removes it.
    runTask(alice().addReaction(conv, QStringLiteral("👍"), second.seq));
    runTask(bob().addReaction(conv, QStringLiteral("👍"), second.seq));
    runTask(alice().addReaction(conv, QStringLiteral("❤️"), second.seq));
    // first() is the newest, the second message: alice's ❤️ replaced her 👍 and is marked as hers,
    // leaving bob's 👍 with count 1.
    auto reactions = runTask(alice().fetchMessages(conv)).first().reactions;
    EXPECT_EQ(reactions, (QList<ReactionSummary>{{"❤️", 1, true}, {"👍", 1, false}}));
    // The remove names no emoji; it drops alice's one reaction.
    runTask(alice().removeReaction(conv, second.seq));
    reactions = runTask(alice().fetchMessages(conv)).first().reactions;
    EXPECT_EQ(reactions, (QList<ReactionSummary>{{"👍", 1, false}}));

    // Read state only grows; the reply's value wins, the sent one stands in for a missing one.
    EXPECT_EQ(runTask(bob().markRead(conv, second.seq)), second.seq);
    // Marking an older seq returns the higher value already stored.
    EXPECT_EQ(runTask(bob().markRead(conv, first.seq)), second.seq);
    // Both members have an entry: the one that never marked anything reads 0, and bob reads
    // second.seq.
    const auto state = runTask(alice().fetchReadState(conv));
    ASSERT_EQ(state.size(), 2);
    EXPECT_EQ(state[0].lastReadSeq, 0);
    EXPECT_EQ(state[1].lastReadSeq, second.seq);
    // An empty reply and one without last_read_seq both return the seq that was sent, 77 and 78.
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/read"), 200, "");
    EXPECT_EQ(runTask(bob().markRead(conv, 77)), 77);
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/read"), 200, R"({"ok":true})");
    EXPECT_EQ(runTask(bob().markRead(conv, 78)), 78);

    // A pin must name a message; null unpins.
    EXPECT_EQ(runTask(alice().setPin(conv, first.seq)), first.seq);
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"seq":1})"));
    // A pin must name an existing seq; 999 is not one.
    EXPECT_EQ(detailOf([&] { runTask(alice().setPin(conv, 999)); }), QStringLiteral("message_not_found"));
    EXPECT_EQ(runTask(alice().setPin(conv, std::nullopt)), std::nullopt);
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"seq":null})"));
    service.failNext("PUT", QStringLiteral("/v1/conversations/:id/pin"), 200, "");
    // Unlike markRead, an empty pin reply yields no pin instead of echoing the sent seq.
    EXPECT_EQ(runTask(alice().setPin(conv, first.seq)), std::nullopt);
    // The timer comes back as the seconds sent, and no value clears it, sent as null.
    EXPECT_EQ(runTask(alice().setDisappearing(conv, 3600)), 3600);
    EXPECT_EQ(runTask(alice().setDisappearing(conv, std::nullopt)), std::nullopt);
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"ttl_seconds":null})"));

    // Any member may delete, unless the service refuses others' messages.
    service.state<FakeConversations>().refuseDeletingOthers = true;
    EXPECT_EQ(detailOf([&] { runTask(alice().deleteMessage(conv, second.seq)); }), QStringLiteral("not_sender"));
    service.state<FakeConversations>().refuseDeletingOthers = false;
    runTask(alice().deleteMessage(conv, second.seq));
    const auto afterDelete = runTask(bob().fetchMessages(conv));
    // The deleted message stays in the list, flagged as deleted and with no ciphertext.
    EXPECT_TRUE(afterDelete.first().isDeleted);
    EXPECT_EQ(afterDelete.first().ciphertext, std::nullopt);
}

TEST_F(ConversationsApiTest, ReportsCheckTheirFrankingAgainstTheStoredTag)
{
    const QString conv = directAliceBob();
    // The tag is HMAC-SHA-256 under the opening key, as the native library computes it.
    const QByteArray key(32, '\x07');
    const QByteArray plaintext = R"({"t":"text","body":"rude"})";
    // The tag is computed here from the 32-byte key and the plaintext, then sent as unpadded
    // base64url with the message.
    const QByteArray tag = QMessageAuthenticationCode::hash(plaintext, key, QCryptographicHash::Sha256);
    const SendMessageResult m = send(alice(), conv, {{"dev-bob", "x", false}}, base64UrlNoPad(tag));
    // The tag travels as the body's last field, frank_tag.
    EXPECT_TRUE(service.requests().last().body.endsWith(QByteArray(R"(,"frank_tag":")") + base64UrlNoPad(tag).toUtf8() +
                                                        "\"}"));

    // The report carries the key and plaintext as proof, so the service can recompute the tag and
    // compare it with the stored one; this one matches and is stored.
    runTask(bob().reportMessage(conv, m.messageId, QStringLiteral("harassment"), QStringLiteral("alice"),
                                base64UrlNoPad("rude"), FrankingProof::fromBytes(key, plaintext)));
    ASSERT_EQ(service.state<FakeConversations>().reports.size(), 1);
    EXPECT_EQ(service.requests().last().rawPath,
              QStringLiteral("/v1/conversations/%1/messages/%2/report").arg(conv, m.messageId));
    // A changed plaintext, a different key and values made from neither key nor plaintext all fail
    // the check with franking_invalid.
    for (const FrankingProof &forged :
         {FrankingProof::fromBytes(key, plaintext + " "), FrankingProof::fromBytes(QByteArray(32, '\x08'), plaintext),
          FrankingProof{QStringLiteral("AQ=="), QStringLiteral("eA")}})
        EXPECT_EQ(detailOf([&] {
                      runTask(bob().reportMessage(conv, m.messageId, QStringLiteral("spam"), std::nullopt, std::nullopt,
                                                  forged));
                  }),
                  QStringLiteral("franking_invalid"));
    // Without evidence objects the report is only the reason.
    runTask(bob().reportMessage(conv, m.messageId, QStringLiteral("spam")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"reason":"spam"})"));
    // Only the two reports with a valid proof or no proof were stored; the forged ones added
    // nothing.
    EXPECT_EQ(service.state<FakeConversations>().reports.size(), 2);
}

TEST_F(ConversationsApiTest, EveryPostHintsTheOtherMembersSockets)
{
    const QString conv = directAliceBob();
    QList<QString> bobFrames;
    QList<QString> aliceFrames;
    QWebSocket bobSocket;
    QWebSocket aliceSocket;
    QObject::connect(&bobSocket, &QWebSocket::textMessageReceived, [&](const QString &t) { bobFrames << t; });
    QObject::connect(&aliceSocket, &QWebSocket::textMessageReceived, [&](const QString &t) { aliceFrames << t; });
    // Raw sockets connect with the account's token and the life space in the query, separately
    // from any client.
    bobSocket.open(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws?token=%2&space=life").arg(service.wsPort()).arg(bobToken)));
    aliceSocket.open(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws?token=%2&space=life").arg(service.wsPort()).arg(aliceToken)));
    // Waits until the service has registered one socket for each account before posting.
    ASSERT_TRUE(runUntil([&] {
        return service.socketsOfAccount(QStringLiteral("bob")).size() == 1 &&
               service.socketsOfAccount(QStringLiteral("alice")).size() == 1;
    }));
    EXPECT_EQ(service.accountOfSocket(service.socketsOfAccount(QStringLiteral("bob")).first()), QStringLiteral("bob"));

    const SendMessageResult m = send(alice(), conv, {{"dev-bob", "hi", true}});
    // Bob's socket receives a message_delivered frame naming the conversation and the new seq.
    ASSERT_TRUE(runUntil([&] { return !bobFrames.isEmpty(); }));
    const Json frame = parseJson(bobFrames.first().toUtf8());
    EXPECT_EQ(frame["type"], "message_delivered");
    EXPECT_EQ(frame["payload"]["conversation_id"], ss(conv));
    EXPECT_EQ(frame["payload"]["seq"], m.seq);
    // Spinning 50 ms gives any frame sent to alice time to arrive before the check that there is
    // none.
    spin(50);
    EXPECT_TRUE(aliceFrames.isEmpty()); // never to the sender
}

TEST_F(ConversationsApiTest, IdsStayOneSegmentTokensAreCheckedFirstAndBadRepliesFail)
{
    // The id holds a slash, a space and a question mark, each of which would break a path or query
    // if sent raw.
    service.state<FakeConversations>().addGroup({QStringLiteral("alice")}).conversationId = QStringLiteral("c/1 x?");
    // An odd direction is the service's to refuse; it still travels as one value.
    EXPECT_THROW(runTask(alice().fetchMessages(QStringLiteral("c/1 x?"), std::nullopt, QStringLiteral("after&x=1"))),
                 ApiException);
    // The id is percent-encoded into a single path segment, and the direction decodes back whole
    // instead of adding a query item x.
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/conversations/c%2F1%20x%3F/messages"));
    EXPECT_EQ(service.requests().last().query.queryItemValue(QStringLiteral("direction"), QUrl::FullyDecoded),
              QStringLiteral("after&x=1"));

    service.clearRequests();
    // Both a missing token and an empty one fail each call with StateError, and no request reaches
    // the service.
    for (const std::optional<QString> &missing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto anonymous = client(QStringLiteral("alice"), missing);
        try {
            runTask(anonymous.listConversations());
            ADD_FAILURE() << "no StateError";
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("No access token — not authenticated"));
        }
        EXPECT_THROW(runTask(anonymous.sendEncryptedMessage("c", "conv", {})), StateError);
        EXPECT_THROW(runTask(anonymous.deleteMessage("conv", 1)), StateError);
    }
    EXPECT_TRUE(service.requests().isEmpty());

    // Replies that break the reading rules fail the call with a FormatError.
    const QString conv = directAliceBob();
    // Each case names the method and route pattern to fail, the 200 body to answer with, and the
    // client call that must reject it.
    struct Bad {
        QByteArray method;
        QString pattern;
        QByteArray body;
        std::function<void()> call;
    };
    // The cases cover the wrong top-level shape, entries missing required fields, empty or null
    // bodies, a seq sent as a string, and a pin reply that is an array.
    const std::vector<Bad> bad{
        {"GET", "/v1/conversations", R"({"conversations":[]})", [&] { runTask(alice().listConversations()); }},
        {"GET", "/v1/conversations", R"([{"conversation_id":"c","type":"direct"}])",
         [&] { runTask(alice().listConversations()); }},
        {"POST", "/v1/conversations", "", [&] { runTask(alice().createDirectConversation("bob")); }},
        {"POST", "/v1/conversations", "null", [&] { runTask(alice().createDirectConversation("bob")); }},
        {"GET", "/v1/conversations/:id/messages", R"([{"message_id":"m","seq":1}])",
         [&] { runTask(alice().fetchMessages(conv)); }},
        {"POST", "/v1/conversations/:id/messages", R"({"message_id":"m","created_at":"t"})",
         [&] { runTask(alice().sendEncryptedMessage("c", conv, {})); }},
        {"POST", "/v1/conversations/:id/read", R"({"last_read_seq":"5"})", [&] { runTask(alice().markRead(conv, 1)); }},
        {"PUT", "/v1/conversations/:id/pin", "[1]", [&] { runTask(alice().setPin(conv, 1)); }},
        {"GET", "/v1/conversations/:id/read-state", R"([{"space_id":"s"}])",
         [&] { runTask(alice().fetchReadState(conv)); }},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.body.toStdString());
        service.failNext(b.method, b.pattern, 200, b.body);
        EXPECT_THROW(b.call(), FormatError);
    }
    // Transport failures pass with their status and body; nothing is retried.
    const int before = service.countTo("GET", QStringLiteral("/v1/conversations"));
    service.failNext("GET", QStringLiteral("/v1/conversations"), 503, R"({"detail":"maintenance"})");
    try {
        runTask(alice().listConversations());
        ADD_FAILURE();
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_EQ(e.detail(), QStringLiteral("maintenance"));
    }
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/conversations")), before + 1);
}

TEST_F(ConversationsApiTest, TheListProviderRefreshesAndCreatesThroughTheCurrentClient)
{
    // A held clock keeps the reload a websocket connection asks for from racing the refreshes below.
    auto container = makeTestContainer(service, {.clock = std::make_shared<ManualClock>()});
    AppContainer &c = *container;
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    // The provider returns the same client while the login stays the same.
    const auto api = conversationsApiServiceProvider(c);
    EXPECT_EQ(conversationsApiServiceProvider(c), api);

    ConversationsListNotifier &list = conversationsListProvider(c);
    EXPECT_TRUE(runTask(list.future()).isEmpty());
    // createDirect refreshes the list, which then holds only the new conversation, stored with the
    // creator first and bob second.
    const ConversationCreated created = runTask(list.createDirect(QStringLiteral("bob")));
    ASSERT_TRUE(list.value().hasValue());
    ASSERT_EQ(list.value().value->size(), 1);
    EXPECT_EQ(list.value().value->first().conversationId, created.conversationId);
    EXPECT_EQ(service.state<FakeConversations>().byId(created.conversationId)->members,
              (QStringList{life.accountId, "bob"}));

    // A failed creation reaches the caller and refreshes nothing; a failed refresh is the state.
    const int listed = service.countTo("GET", QStringLiteral("/v1/conversations"));
    // "nobody" is not an account, so creation fails with an ApiException and no list GET follows.
    EXPECT_THROW(runTask(list.createDirect(QStringLiteral("nobody"))), ApiException);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/conversations")), listed);
    // A 500 on refresh leaves the list holding the error instead of throwing from refresh.
    service.failNext("GET", QStringLiteral("/v1/conversations"), 500);
    runTask(list.refresh());
    EXPECT_TRUE(list.value().hasError());

    // The work space gets its own client; the list reads it at the next refresh.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    // Switching the space gives a new client, and the next refresh lists the work login's empty
    // set using a different token.
    EXPECT_NE(conversationsApiServiceProvider(c), api);
    runTask(list.refresh());
    ASSERT_TRUE(list.value().hasValue());
    EXPECT_TRUE(list.value().value->isEmpty());
    EXPECT_NE(service.requests().last().bearer(), life.accessToken);

    // After disposal the container no longer holds the list provider.
    disposeConversationsListProvider(c);
    EXPECT_EQ(c.peek(conversationsListProviderKey), nullptr);
}
