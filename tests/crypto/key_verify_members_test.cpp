// Conversation members over the fake service.
#include "core/rest_service.h"
#include "crypto/mls_api_service.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The fixture starts one fake service per test and registers account "acc-1" with a token;
// serviceFor builds an MlsApiService logged in with whatever token a test chooses, so the bearer
// can be varied per call.
class MembersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // started is set by its member initializer before SetUp runs; stopping here keeps a fake
        // service that failed to start from showing up later as confusing request failures.
        ASSERT_TRUE(started);
        token = addAccountWithToken(service, QStringLiteral("acc-1"));
    }
    MlsApiService serviceFor(std::optional<QString> accessToken)
    {
        // The session is built from the given token even when it is absent or empty, which is how
        // the missing-token test gets a client without credentials.
        const std::optional<AuthSession> session = loginWithToken(QStringLiteral("acc-1"), accessToken);
        return MlsApiService(AuthSessionFacade(session), standardRestOptions(service.apiBase()));
    }
    // This is a direct handle on the fake's member lists keyed by conversation id; tests insert
    // the JSON body the fake should answer with.
    QHash<QString, Json> &conversations() { return service.state<FakeConversationMembers>().byConversation; }

    FakeService service;
    bool started = service.start();
    QString token;
};

// Builds a complete member object, including the optional last_read_seq and muted fields, so
// parsing tests can drop or retype one key at a time.
Json member(const char *spaceId, const char *role)
{
    return Json{{"space_id", spaceId},
                {"role", role},
                {"joined_at", "2024-01-01T00:00:00Z"},
                {"last_read_seq", 4},
                {"muted", false}};
}

} // namespace

// Ids are inserted in reverse alphabetical order, so the expected list shows that the client keeps
// the server's order and does not sort.
TEST_F(MembersTest, ListsMembersInResponseOrderWithTheBearer)
{
    conversations().insert(QStringLiteral("c/1 x"), Json::array({member("sp-b", "admin"), member("sp-a", "member")}));
    const auto members = runTask(serviceFor(token).listMembers(QStringLiteral("c/1 x")));
    // Only space_id and role are kept in ConversationMember; the other fields are checked while
    // parsing but dropped.
    EXPECT_EQ(members, (QList<ConversationMember>{{"sp-b", "admin"}, {"sp-a", "member"}}));

    const FakeRequest &req = service.requests().last();
    // "c/1 x" has to be percent-encoded ("/" as %2F, space as %20), or the slash would split the
    // path.
    EXPECT_EQ(req.rawPath, QStringLiteral("/v1/conversations/c%2F1%20x/members")); // the id stays one segment
    EXPECT_EQ(req.bearer(), token);

    // A null body for a conversation parses as an empty list, the same as parseMembers("null")
    // below.
    conversations().insert(QStringLiteral("empty"), nullptr);
    EXPECT_TRUE(runTask(serviceFor(token).listMembers(QStringLiteral("empty"))).isEmpty());
}

TEST_F(MembersTest, MissingTokenFailsBeforeAnyRequestAndTransportFailuresPass)
{
    conversations().insert(QStringLiteral("c1"), Json::array());
    // There are two forms of a missing token: no value at all and an empty string. Both must be
    // rejected the same way.
    for (const std::optional<QString> &missing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        try {
            runTask(serviceFor(missing).listMembers(QStringLiteral("c1")));
            ADD_FAILURE() << "no StateError";
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("No access token — not authenticated"));
        }
    }
    // No request reached the fake, so the check happens client-side before any HTTP call.
    EXPECT_TRUE(service.requests().isEmpty());

    // A token the fake does not know and an unknown conversation both reach the service and
    // surface as ApiException, not StateError.
    EXPECT_THROW(runTask(serviceFor(QStringLiteral("stale")).listMembers(QStringLiteral("c1"))), ApiException);
    EXPECT_THROW(runTask(serviceFor(token).listMembers(QStringLiteral("nope"))), ApiException);
}

TEST(ConversationMembers, ParsingIsStrictAboutEveryKeyItReads)
{
    // A null body, an empty body and an empty array all mean "no members".
    EXPECT_TRUE(MlsApiService::parseMembers("null").isEmpty());
    EXPECT_TRUE(MlsApiService::parseMembers("").isEmpty());
    EXPECT_TRUE(MlsApiService::parseMembers("[]").isEmpty());

    const Json good = member("sp", "member");
    EXPECT_EQ(ConversationMember::fromJson(good), (ConversationMember{"sp", "member"}));
    // These variations are tolerated: optional fields may be null, last_read_seq may be a
    // non-integer number, and muted may be either boolean.
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, Json>>{
             {"last_read_seq", nullptr}, {"last_read_seq", 2.5}, {"muted", nullptr}, {"muted", true}}) {
        Json ok = good;
        ok[key] = value;
        EXPECT_NO_THROW(ConversationMember::fromJson(ok)) << key << " " << value.dump();
    }
    Json withoutOptional = good;
    withoutOptional.erase("last_read_seq");
    withoutOptional.erase("muted");
    EXPECT_NO_THROW(ConversationMember::fromJson(withoutOptional));

    struct Bad {
        const char *key;
        Json value; // null with `erase` = missing
        bool erase;
    };
    // Required fields (space_id, role, joined_at) fail when missing or not a string. Optional
    // fields fail only when present with the wrong type, such as "4" or "false" as strings, or 0
    // for muted.
    for (const Bad &b : {Bad{"space_id", nullptr, true}, Bad{"space_id", 3, false}, Bad{"role", nullptr, true},
                         Bad{"role", nullptr, false}, Bad{"joined_at", nullptr, true}, Bad{"joined_at", 0, false},
                         Bad{"last_read_seq", "4", false}, Bad{"muted", "false", false}, Bad{"muted", 0, false}}) {
        SCOPED_TRACE(testing::Message() << b.key << " " << b.value.dump() << (b.erase ? " missing" : ""));
        Json bad = good;
        if (b.erase)
            bad.erase(b.key);
        else
            bad[b.key] = b.value;
        EXPECT_THROW(ConversationMember::fromJson(bad), FormatError);
        // One bad element fails the whole list.
        EXPECT_THROW(MlsApiService::parseMembers(dumpJson(Json::array({good, bad}))), FormatError);
    }
    // The top level must be an array of member objects: a wrapping object, an array of strings, a
    // null or number element, and text that is not JSON all fail.
    for (const char *body : {R"({"members":[]})", R"(["sp"])", "[null]", "[1]", "not json"})
        EXPECT_THROW(MlsApiService::parseMembers(body), FormatError) << body;
}
