/*
 * Tests the account records and the API client. The record tests parse JSON into AccountProfile
 * and the response types, checking defaults, null handling, required keys, type strictness and the
 * key order of request bodies. The client tests start a FakeService, register accounts through
 * ClientStack, and read back the requests the service recorded for headers, bodies and key order.
 * They also cover how service errors and bad bodies reach the caller. The last test checks how
 * RestService looks up its bearer and what its standard options are.
 */
#include "foundation/app_container.h"
#include "account_test_support.h"
#include "foundation/app_container.h"
#include "foundation/api_exception.h"
#include "foundation/app_container.h"
#include "foundation/codec.h"
#include "foundation/app_container.h"
#include "foundation/errors.h"
#include "foundation/app_container.h"
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "core/velto_api_client.h"

#include "foundation/app_container.h"
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Parses a literal into Json. Every record test builds its input through it.
Json obj(const char *text) { return parseJson(QByteArray(text)); }

// Returns the keys in iteration order. The key-order expectations below rely on Json keeping
// insertion order.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Returns the message of a thrown StateError, or a fixed marker if nothing is thrown. Any other
// exception propagates to the test.
template <class F>
QString stateErrorText(F &&f)
{
    try {
        f();
    } catch (const StateError &e) {
        return e.message();
    }
    return QStringLiteral("<no StateError>");
}

} // namespace

// --- records

TEST(AccountProfileRecord, AbsentKeysTakeTheirDefaults)
{
    // Only account_id and space_id are present; every other field must come from its default or
    // stay empty.
    const AccountProfile p = AccountProfile::fromJson(obj(R"({"account_id":"a1","space_id":"s1"})"));
    EXPECT_EQ(p.accountId, QStringLiteral("a1"));
    EXPECT_EQ(p.verifiedTier, QStringLiteral("none"));
    EXPECT_FALSE(p.isAdmin);
    EXPECT_FALSE(p.discoveryEnabled);
    EXPECT_FALSE(p.ageVerified18);
    EXPECT_FALSE(p.gender || p.accountStatus || p.birthYear || p.displayName || p.username);

    // null counts as absent, for defaults and optionals alike
    const AccountProfile n = AccountProfile::fromJson(
        obj(R"({"account_id":"a1","space_id":"s1","verified_tier":null,"is_admin":null,"gender":null})"));
    EXPECT_EQ(n.verifiedTier, QStringLiteral("none"));
    EXPECT_FALSE(n.isAdmin);
    EXPECT_FALSE(n.gender);

    // With every key present, each value passes through, birth_year as a number included.
    const AccountProfile full = AccountProfile::fromJson(obj(
        R"({"account_id":"a1","space_id":"s1","space_type":"work","username":"mj","discovery_enabled":true,
            "account_status":"suspended","is_admin":true,"verified_tier":"gold","age_verified_18":true,
            "birth_year":1990,"gender":"f"})"));
    EXPECT_EQ(full.spaceType, QStringLiteral("work"));
    EXPECT_EQ(full.accountStatus, QStringLiteral("suspended"));
    EXPECT_TRUE(full.isAdmin && full.discoveryEnabled && full.ageVerified18);
    EXPECT_EQ(full.verifiedTier, QStringLiteral("gold"));
    EXPECT_EQ(full.birthYear, 1990);
}

TEST(AccountProfileRecord, MissingRequiredOrMistypedValuesFail)
{
    // Each input must throw FormatError: a missing required key, a wrong type for a required,
    // defaulted or optional field, or a top level that is not an object.
    for (const char *bad : {
             R"({"space_id":"s1"})",                                     // account_id missing
             R"({"account_id":"a1"})",                                   // space_id missing
             R"({"account_id":7,"space_id":"s1"})",                      // required text as number
             R"({"account_id":"a1","space_id":"s1","is_admin":"true"})", // boolean as text
             R"({"account_id":"a1","space_id":"s1","discovery_enabled":1})",
             R"({"account_id":"a1","space_id":"s1","gender":5})", // optional text as number
             R"({"account_id":"a1","space_id":"s1","verified_tier":false})",
             R"({"account_id":"a1","space_id":"s1","birth_year":"1990"})",
             R"(["account_id"])",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AccountProfile::fromJson(obj(bad)), FormatError);
    }
}

TEST(AccountProfileRecord, DisplayNameDecodesBase64UrlOfUtf8OrCountsAsAbsent)
{
    // A round trip keeps non-ASCII text and an emoji, and the encoded form has no padding
    // characters.
    const QString korean = QStringLiteral("김민지 🌿");
    EXPECT_EQ(decodeDisplayName(encodeDisplayName(korean)), korean);
    EXPECT_FALSE(encodeDisplayName(korean).contains(QLatin1Char('=')));

    AccountProfile p;
    p.displayName = encodeDisplayName(QStringLiteral("ab")); // "YWI": needs padding added back
    EXPECT_EQ(p.decodedDisplayName(), QStringLiteral("ab"));
    // Each input is rejected as absent instead of throwing: characters outside base64, a single
    // character too short to decode, and two byte sequences that UTF-8 decoding refuses.
    for (const QString &bad : {QStringLiteral("%%%"), QStringLiteral("a"), base64UrlNoPad(QByteArray("\xc3\x28", 2)),
                               base64UrlNoPad(QByteArray("\xed\xa0\x80", 3))}) {
        SCOPED_TRACE(bad.toStdString());
        p.displayName = bad;
        EXPECT_EQ(p.decodedDisplayName(), std::nullopt);
    }
    p.displayName.reset();
    EXPECT_EQ(p.decodedDisplayName(), std::nullopt);
}

TEST(AccountApiRecords, RequiredKeysAndRequestKeyOrder)
{
    // expires_in is required and must be a number; text holding digits is refused.
    EXPECT_EQ(ChallengeResponse::fromJson(obj(R"({"nonce":"n-1","expires_in":300})")).nonce, QStringLiteral("n-1"));
    EXPECT_THROW(ChallengeResponse::fromJson(obj(R"({"nonce":"n-1"})")), FormatError);
    EXPECT_THROW(ChallengeResponse::fromJson(obj(R"({"nonce":"n-1","expires_in":"300"})")), FormatError);

    const char *login = R"({"account_id":"a","device_id":"d","space_id":"s","access_token":"t","refresh_token":"r"})";
    EXPECT_EQ(WorkActivateResponse::fromJson(obj(login)).accessToken, QStringLiteral("t"));
    // The same login object is enough for WorkActivateResponse. RegisterAccountResponse also needs
    // created_at, and still fails once device_id is removed.
    EXPECT_THROW(RegisterAccountResponse::fromJson(obj(login)), FormatError); // created_at is required there
    Json withCreated = obj(login);
    withCreated["created_at"] = "2026-01-01T00:00:00Z";
    EXPECT_EQ(RegisterAccountResponse::fromJson(withCreated).refreshToken, QStringLiteral("r"));
    withCreated.erase("device_id");
    EXPECT_THROW(RegisterAccountResponse::fromJson(withCreated), FormatError);

    // deletionScheduledAt is optional, but account_status is required. deletion_requested_at must
    // be text when present.
    EXPECT_EQ(AccountDeletionResponse::fromJson(obj(R"({"account_status":"pending_deletion"})")).deletionScheduledAt,
              std::nullopt);
    EXPECT_THROW(AccountDeletionResponse::fromJson(obj(R"({"deletion_scheduled_at":"x"})")), FormatError);
    EXPECT_THROW(AccountDeletionResponse::fromJson(obj(R"({"account_status":"x","deletion_requested_at":1})")),
                 FormatError);

    // toJson writes the keys in the order the service expects, not alphabetically.
    const RegisterAccountRequest req{QStringLiteral("pk"), QStringLiteral("nonce"), QStringLiteral("sig"),
                                     QStringLiteral("linux")};
    EXPECT_EQ(keysOf(req.toJson()),
              (std::vector<std::string>{"identity_public_key", "nonce", "signature", "device_platform"}));
}

// --- the client over HTTP

class AccountApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    // A registered account and a client that holds its token.
    AuthSession registered()
    {
        // Each call registers a new account through a fresh ClientStack, so two calls give two
        // different accounts.
        ClientStack client(service);
        return client.registerLife();
    }
    // An absent token and an empty one both count as no token, as the next tests show.
    VeltoApiClient clientWith(std::optional<QString> token)
    {
        return VeltoApiClient(standardRestOptions(service.apiBase()), std::move(token));
    }

    FakeService service;
};

TEST_F(AccountApiTest, ChallengeAndRegistrationNeedNoTokenAndCarryJsonHeaders)
{
    auto api = std::make_shared<VeltoApiClient>(standardRestOptions(service.apiBase()));
    const ChallengeResponse challenge = runTask(api->fetchChallenge());
    EXPECT_FALSE(challenge.nonce.isEmpty());

    SodiumKeypairService key(std::make_shared<InMemorySecretStore>());
    runTask(key.generateKeypair());
    const QByteArray sig = runTask(key.sign(challenge.nonce.toUtf8()));
    const RegisterAccountResponse r = runTask(api->registerAccount(
        {base64UrlNoPad(key.publicKeyBytes()), challenge.nonce, base64UrlNoPad(sig), QStringLiteral("linux")}));
    EXPECT_FALSE(r.accountId.isEmpty());
    EXPECT_FALSE(r.accessToken.isEmpty());
    // Registering returns the tokens but does not install them in the client.
    EXPECT_EQ(api->accessToken(), std::nullopt); // the client itself is not changed

    // Covers both the challenge and the registration request: neither carries Authorization, and
    // both carry JSON headers.
    for (const FakeRequest &req : service.requests()) {
        EXPECT_TRUE(req.header("Authorization").isEmpty()) << req.path.toStdString();
        EXPECT_EQ(req.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(req.header("Accept"), QByteArray("application/json"));
    }
    EXPECT_EQ(keysOf(parseJson(service.requestsTo("POST", QStringLiteral("/v1/accounts"))[0].body)),
              (std::vector<std::string>{"identity_public_key", "nonce", "signature", "device_platform"}));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/auth/challenge"))[0].body, QByteArray());
}

TEST_F(AccountApiTest, OperationsWithoutTokenFailBeforeAnyRequest)
{
    // Absent and empty tokens fail the same way, with a StateError before any request; the service
    // then records nothing.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        VeltoApiClient api = clientWith(token);
        EXPECT_EQ(stateErrorText([&] { runTask(api.getMe()); }), QStringLiteral("No access token set"));
        EXPECT_EQ(stateErrorText([&] { runTask(api.patchMe(std::nullopt, QStringLiteral("x"))); }),
                  QStringLiteral("No access token set"));
        EXPECT_EQ(stateErrorText([&] { runTask(api.recordConsents(Json::array())); }),
                  QStringLiteral("No access token set"));
        EXPECT_EQ(stateErrorText([&] { runTask(api.requestAccountDeletion()); }),
                  QStringLiteral("No access token set"));
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AccountApiTest, PatchMeSendsOnlyGivenFieldsInServiceOrder)
{
    const AuthSession s = registered();
    VeltoApiClient api = clientWith(s.accessToken);
    const QString path = QStringLiteral("/v1/accounts/me");

    // With no arguments the body is an empty object. With only discovery false, that key is sent
    // alone. With all three, display_name is given first but sent last, after username and
    // discovery_enabled.
    runTask(api.patchMe());
    runTask(api.patchMe(std::nullopt, std::nullopt, false));
    const AccountProfile p =
        runTask(api.patchMe(encodeDisplayName(QStringLiteral("민지")), QStringLiteral("minji"), true));

    const auto sent = service.requestsTo("PATCH", path);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].body, QByteArray("{}"));
    EXPECT_EQ(sent[1].body, QByteArray(R"({"discovery_enabled":false})"));
    EXPECT_EQ(keysOf(parseJson(sent[2].body)),
              (std::vector<std::string>{"username", "discovery_enabled", "display_name"}));
    EXPECT_EQ(sent[2].header("Authorization"), QByteArray("Bearer ") + s.accessToken.toUtf8());
    EXPECT_EQ(p.username, QStringLiteral("minji"));
    EXPECT_EQ(p.decodedDisplayName(), QStringLiteral("민지"));
}

TEST_F(AccountApiTest, ActivateWorkActsAsTheGivenTokenNotTheClients)
{
    const AuthSession life = registered();
    const AuthSession other = registered();
    VeltoApiClient api = clientWith(life.accessToken);

    // The response and the Authorization header belong to the token passed in, while the client
    // keeps the life token.
    const WorkActivateResponse work = runTask(api.activateWork(other.accessToken));
    EXPECT_EQ(work.accountId, other.accountId);
    const auto sent = service.requestsTo("POST", QStringLiteral("/v1/spaces/work/activate"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + other.accessToken.toUtf8());
    EXPECT_EQ(sent[0].body, QByteArray("{}"));
}

TEST_F(AccountApiTest, ConsentsDeletionAndErrorDetails)
{
    const AuthSession s = registered();
    VeltoApiClient api = clientWith(s.accessToken);

    const Json consents =
        Json::array({Json{{"consent_type", "terms"}, {"policy_version", "2026-01"}, {"granted", true}}});
    runTask(api.recordConsents(consents));
    const Json body = parseJson(service.requestsTo("POST", QStringLiteral("/v1/accounts/me/consents"))[0].body);
    // The client adds locale after consents, and the body holds exactly those two keys.
    EXPECT_EQ(body, (Json{{"consents", consents}, {"locale", "ko"}}));
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"consents", "locale"}));

    const AccountDeletionResponse del = runTask(api.requestAccountDeletion());
    EXPECT_TRUE(del.deletionScheduledAt && !del.deletionScheduledAt->isEmpty());

    // Another account takes a username: the service's code reaches the caller.
    VeltoApiClient rival = clientWith(registered().accessToken);
    // The rival claims the name first, so the later attempt gets a 409 whose detail is the
    // service's code, classed as BadResponse.
    runTask(rival.patchMe(std::nullopt, QStringLiteral("taken")));
    try {
        runTask(api.patchMe(std::nullopt, QStringLiteral("taken")));
        FAIL() << "expected a conflict";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.kind(), ApiException::Kind::BadResponse);
        EXPECT_EQ(e.status(), 409);
        EXPECT_EQ(e.detail(), QStringLiteral("username_taken"));
    }

    // An unknown token is the service's 401, not a local failure.
    VeltoApiClient stranger = clientWith(QStringLiteral("tok-unknown"));
    // The token is sent, and the 401 comes back as an ApiException carrying that status.
    try {
        runTask(stranger.getMe());
        FAIL() << "expected 401";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 401);
    }
}

TEST_F(AccountApiTest, RecordOperationsFailOnAMissingOrMalformedBody)
{
    VeltoApiClient api = clientWith(registered().accessToken);
    // Each failNext replaces the next response with status 200 and the given body. An empty body,
    // an array, and a record without account_id all throw FormatError.
    service.failNext("GET", QStringLiteral("/v1/accounts/me"), 200, QByteArray());
    EXPECT_THROW(runTask(api.getMe()), FormatError);
    service.failNext("POST", QStringLiteral("/v1/auth/challenge"), 200, QByteArray());
    EXPECT_THROW(runTask(api.fetchChallenge()), FormatError);
    service.failNext("DELETE", QStringLiteral("/v1/accounts/me"), 200, QByteArray("[1]"));
    EXPECT_THROW(runTask(api.requestAccountDeletion()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/accounts/me"), 200, QByteArray(R"({"space_id":"s"})"));
    EXPECT_THROW(runTask(api.getMe()), FormatError);
    // consents ignore the body, whatever it is
    service.failNext("POST", QStringLiteral("/v1/accounts/me/consents"), 200, QByteArray("not json"));
    EXPECT_NO_THROW(runTask(api.recordConsents(Json::array())));
}

// --- the standard REST service shape

TEST(RestServiceShape, BearerIsReadFromTheBoundSessionAtEachCall)
{
    // A default session, a session with an empty access token, and an empty bare token all make
    // bearer() throw this same message.
    const QString noToken = QStringLiteral("No access token — not authenticated");
    const QString base = AppSettings().apiBase();
    const RestOptions options = standardRestOptions(base);
    EXPECT_EQ(stateErrorText([&] { RestService(AuthSessionFacade(), options).bearer(); }), noToken);
    AuthSession s{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("s"), QString(), QStringLiteral("r")};
    EXPECT_EQ(stateErrorText([&] { RestService(AuthSessionFacade(s), options).bearer(); }), noToken);
    EXPECT_EQ(stateErrorText([&] { RestService(QString(), options).bearer(); }), noToken);

    s.accessToken = QStringLiteral("tok-1");
    // A session's token gives the same header as RestClient::bearer. With a bare token, the first
    // header's value reads Bearer followed by the token.
    EXPECT_EQ(RestService(AuthSessionFacade(s), options).bearer(), RestClient::bearer(QStringLiteral("tok-1")));
    EXPECT_EQ(RestService(QStringLiteral("bare"), options).bearer()[0].second, QByteArray("Bearer bare"));

    const RestService standard(QStringLiteral("t"), options);
    // The standard options keep the base URL, which ends in /v1, and set a 10 s connect and a 15 s
    // receive timeout.
    EXPECT_EQ(standard.client()->options().baseUrl, base);
    EXPECT_TRUE(base.endsWith(QLatin1String("/v1")));
    EXPECT_EQ(standard.client()->options().connectTimeoutMs, 10000);
    EXPECT_EQ(standard.client()->options().receiveTimeoutMs, 15000);
}
