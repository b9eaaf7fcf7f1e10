// The staff console's client: where it sends, what counts as "not allowed", the
// error detail, and the records it reads, against the fake service.
#include "admin/admin_api_service.h"
#include "admin/admin_records.h"
#include "admin/admin_time.h"
#include "core/space_session_service.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/passkey_api_service.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "admin_support.h"

#include <functional>

using namespace velto;
using namespace velto::test;

namespace {

std::exception_ptr apiFailure(std::optional<int> status, QByteArray body = {},
                              ApiException::Kind kind = ApiException::Kind::BadResponse)
{
    return std::make_exception_ptr(ApiException(kind, status, std::move(body), QStringLiteral("failed")));
}

template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class AdminApi : public AdminHarness {};

} // namespace

TEST(AdminForbiddenTest, OnlyRefusalsWithAnAnswerAreForbidden)
{
    struct Case {
        std::exception_ptr error;
        bool forbidden;
        const char *what;
    };
    const Case cases[] = {
        {std::make_exception_ptr(AdminForbidden()), true, "AdminForbidden"},
        {apiFailure(401), true, "401"},
        {apiFailure(403, R"({"detail":"whatever"})"), true, "403 whatever the body"},
        {apiFailure(404), false, "404"},
        {apiFailure(500), false, "500"},
        {apiFailure(std::nullopt, {}, ApiException::Kind::ReceiveTimeout), false, "time-out"},
        {apiFailure(std::nullopt, {}, ApiException::Kind::ConnectionError), false, "no connection"},
        {std::make_exception_ptr(StateError(QStringLiteral("No access token — not authenticated"))), false,
         "no session"},
        {nullptr, false, "no error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAdminForbidden(c.error), c.forbidden) << c.what;
}

TEST(AdminDetailOf, ReadsTextDetailOfAnAnsweredFailureOnly)
{
    struct Case {
        std::exception_ptr error;
        std::optional<QString> detail;
        const char *what;
    };
    const Case cases[] = {
        {apiFailure(409, R"({"detail":"already_granted"})"), QStringLiteral("already_granted"), "text detail"},
        {apiFailure(500, R"({"detail":""})"), QString(), "empty text"},
        {apiFailure(409, R"({"detail":5})"), std::nullopt, "number"},
        {apiFailure(409, R"({"detail":{"code":"x"}})"), std::nullopt, "object"},
        {apiFailure(409, R"(["already_granted"])"), std::nullopt, "list body"},
        {apiFailure(409, R"({"error":"x"})"), std::nullopt, "no detail"},
        {apiFailure(409, "not json"), std::nullopt, "not JSON"},
        {apiFailure(409), std::nullopt, "no body"},
        {apiFailure(std::nullopt, R"({"detail":"x"})", ApiException::Kind::ConnectionError), std::nullopt, "no answer"},
        {std::make_exception_ptr(StateError(QStringLiteral("x"))), std::nullopt, "not a transport failure"},
        {std::make_exception_ptr(AdminForbidden()), std::nullopt, "forbidden"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdminApiService::detailOf(c.error), c.detail) << c.what;
}

TEST(AdminRecords, ReadTheirKeysAndRefuseWrongTypes)
{
    struct Case {
        const char *json;
        std::function<bool(const Json &)> read; // true when it read and held
        const char *what;
    };
    const auto entry = [](const Json &j) { return AdminAuditEntry::fromJson(j); };
    const Case cases[] = {
        {R"({"id":"a"})",
         [&](const Json &j) {
             const AdminAuditEntry e = entry(j);
             return e.actorAccountId.isEmpty() && e.action.isEmpty() && !e.roleUsed && !e.createdAt;
         },
         "entry defaults"},
        {R"({"id":"a","created_at":"yesterday"})", [&](const Json &j) { return !entry(j).createdAt; },
         "unparsable time is absent"},
        {R"({"id":"a","action":null,"role_used":null})", [&](const Json &j) { return entry(j).action.isEmpty(); },
         "null is absent"},
        {R"({"ok":true,"broken_at_seq":5.9,"seq":7})",
         [](const Json &j) {
             const AuditChainStatus s = AuditChainStatus::fromJson(j);
             return s.ok && s.brokenAtSeq == 5 && s.head == 7;
         },
         "chain: fraction cut, seq stands for head"},
        {R"({})",
         [](const Json &j) {
             const AuditChainStatus s = AuditChainStatus::fromJson(j);
             return !s.ok && !s.brokenAtSeq;
         },
         "chain: empty is not intact"},
        {R"({"grant_id":"g","account_id":"a","role_code":"r","expires_at":"nope","revoked_at":null})",
         [](const Json &j) {
             const AdminGrant g = AdminGrant::fromJson(j);
             return g.grantId == QLatin1String("g") && !g.expiresAt && !g.revokedAt;
         },
         "grant: unparsable expiry is absent"},
        {R"({"elevated_token":"t","role_codes":["a","b"],"expires_in":899.7,"ip_cidr":"10.0.0.0/24"})",
         [](const Json &j) {
             const StepUpResult r = StepUpResult::fromJson(j);
             return r.elevatedToken == QLatin1String("t") && r.roleCodes.size() == 2 && r.expiresIn == 899 &&
                    r.ipCidr == QStringLiteral("10.0.0.0/24");
         },
         "step-up answer"},
        {R"({"elevated_token":"t"})",
         [](const Json &j) {
             const StepUpResult r = StepUpResult::fromJson(j);
             return r.roleCodes.isEmpty() && r.expiresIn == 0 && !r.ipCidr;
         },
         "step-up defaults"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.read(parseJson(QByteArray(c.json)))) << c.what;

    const char *const badEntries[] = {R"({})", R"({"id":3})", R"({"id":"a","action":4})",
                                      R"({"id":"a","created_at":12})", R"([])"};
    for (const char *json : badEntries)
        EXPECT_THROW(entry(parseJson(QByteArray(json))), FormatError) << json;
    const char *const badChains[] = {R"({"ok":"yes"})", R"({"broken_at_seq":"5"})", R"({"head":true})"};
    for (const char *json : badChains)
        EXPECT_THROW(AuditChainStatus::fromJson(parseJson(QByteArray(json))), FormatError) << json;
    const char *const badGrants[] = {R"({"account_id":"a","role_code":"r"})", R"({"grant_id":"g","role_code":"r"})",
                                     R"({"grant_id":"g","account_id":"a","role_code":"r","expires_at":5})",
                                     R"({"grant_id":"g","account_id":"a","role_code":"r","granted_by":1})"};
    for (const char *json : badGrants)
        EXPECT_THROW(AdminGrant::fromJson(parseJson(QByteArray(json))), FormatError) << json;
    const char *const badStepUps[] = {
        R"({})", R"({"elevated_token":"t","role_codes":"admin"})", R"({"elevated_token":"t","role_codes":[1]})",
        R"({"elevated_token":"t","expires_in":"900"})", R"({"elevated_token":"t","ip_cidr":7})"};
    for (const char *json : badStepUps)
        EXPECT_THROW(StepUpResult::fromJson(parseJson(QByteArray(json))), FormatError) << json;
    EXPECT_THROW(roleCatalogFromJson(parseJson(QByteArray(R"({"a":[1]})"))), FormatError);
    EXPECT_THROW(roleCatalogFromJson(parseJson(QByteArray(R"({"a":"x"})"))), FormatError);
    EXPECT_EQ(roleCatalogFromJson(parseJson(QByteArray(R"({"a":null,"b":["x","y"]})"))),
              (RoleCatalog{{QStringLiteral("a"), {}}, {QStringLiteral("b"), {"x", "y"}}}));
}

TEST(AdminTimes, AcceptOneSetOfIsoFormsAndShowLocalTime)
{
    qputenv("TZ", "Asia/Seoul");
    tzset();
    struct Case {
        const char *text;
        const char *utc; // null: does not read
    };
    const Case cases[] = {
        {"2026-03-07T00:05:00Z", "2026-03-07T00:05:00.000Z"},
        {"2026-03-07T00:05:00.123456789Z", "2026-03-07T00:05:00.123Z"},
        {"2026-03-07T09:05:00+09:00", "2026-03-07T00:05:00.000Z"},
        {"2026-03-07T09:05:00+0900", "2026-03-07T00:05:00.000Z"},
        {"2026-03-06T19:05-05", "2026-03-07T00:05:00.000Z"},
        {"2026-03-07 09:05:00", "2026-03-07T00:05:00.000Z"}, // no zone: local time, as the marketplace reads it
        {"2026-03-07T09:05", "2026-03-07T00:05:00.000Z"},
        {"2026-03-07", "2026-03-06T15:00:00.000Z"}, // a bare date: local midnight
        {"2026-02-30T00:00:00Z", nullptr},
        {"2026-03-07T24:00:00Z", nullptr},
        {"2026-03-07T00:05:00+25:00", nullptr},
        {"07.03.2026", nullptr},
        {"2026-03-07T00:05:00.Z", nullptr},
        {"2026-03-07T00:05:00Z trailing", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> at = parseStaffTime(QLatin1String(c.text));
        if (!c.utc)
            EXPECT_FALSE(at) << c.text;
        else
            EXPECT_EQ(at ? at->toString(Qt::ISODateWithMs) : QString(), QLatin1String(c.utc)) << c.text;
    }
    // 09:05 in the morning on the seventh of March, local time.
    const QDateTime morning = *parseStaffTime(QStringLiteral("2026-03-07T00:05:00Z"));
    EXPECT_EQ(formatAuditTime(morning), QStringLiteral("03.07 09:05"));
    EXPECT_EQ(formatGrantDate(*parseStaffTime(QStringLiteral("2026-12-31T16:00:00Z"))), QStringLiteral("2027.01.01"));
}

TEST_F(AdminApi, SendsToTheOriginsRootWithTheLifeBearer)
{
    makeStaff({QStringLiteral("rbac_admin")});
    runTask(api()->auditLog(QStringLiteral("rbac grant+x&y")));
    const FakeRequest sent = service.requests().last();
    EXPECT_EQ(sent.path, QStringLiteral("/admin/audit"));
    EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded),
              QStringLiteral("rbac grant+x&y"));
    EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_EQ(sent.bearer(), me.accessToken);
    runTask(api()->auditLog(QString()));
    EXPECT_FALSE(service.requests().last().query.hasQueryItem(QStringLiteral("action")));
}

TEST_F(AdminApi, RefusalsAreForbiddenWhateverTheBodyAndOtherFailuresKeepStatusAndBody)
{
    // Not staff at all: 403.
    EXPECT_TRUE(isAdminForbidden(failureOf(api()->roleCatalog())));
    service.failNext("GET", QStringLiteral("/admin/rbac/roles"), 401, R"({"detail":"already_granted"})");
    try {
        runTask(api()->roleCatalog());
        ADD_FAILURE() << "no failure";
    } catch (const AdminForbidden &) {
    }
    makeStaff({QStringLiteral("rbac_admin")});
    const std::exception_ptr conflict =
        failureOf(api()->grantRole(me.accountId, QString(), QStringLiteral("rbac_admin")));
    EXPECT_FALSE(isAdminForbidden(conflict));
    EXPECT_EQ(AdminApiService::detailOf(conflict), QStringLiteral("already_granted"));
    service.failNext("GET", QStringLiteral("/admin/audit"), 500, R"({"detail":"boom"})");
    const std::exception_ptr broken = failureOf(api()->auditLog());
    EXPECT_EQ(AdminApiService::detailOf(broken), QStringLiteral("boom"));
}

TEST_F(AdminApi, WithoutALifeLoginNothingIsSent)
{
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    runTask(sessionProvider(*container).future());
    service.clearRequests();
    try {
        runTask(api()->verifyChain());
        ADD_FAILURE() << "no failure";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No access token — not authenticated"));
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AdminApi, StaysOnTheLifeLoginWhenTheWorkSpaceIsActive)
{
    makeStaff({QStringLiteral("auditor")});
    const std::shared_ptr<AdminApiService> before = api();
    runTask(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    EXPECT_EQ(api(), before);
    runTask(api()->verifyChain());
    EXPECT_EQ(service.requests().last().bearer(), me.accessToken);
}

TEST_F(AdminApi, StepUpTakesOnlyAnIssuedChallengeAndOnlyOnce)
{
    makeStaff({QStringLiteral("auditor")});
    const auto credentialFor = [](const QString &challenge) {
        Json options = Json::object();
        options["rpId"] = "velto.local";
        options["challenge"] = ss(challenge);
        return *runTask(echoingAssertion()(options));
    };
    // A challenge the service never issued.
    const std::exception_ptr made = failureOf(api()->stepUp(true, credentialFor(QStringLiteral("QUJD"))));
    EXPECT_FALSE(isAdminForbidden(made));
    EXPECT_EQ(AdminApiService::detailOf(made), QStringLiteral("invalid_credential"));

    const QString issued =
        qs(runTask(passkeyApiServiceProvider(*container)->authOptions(me.accountId))["challenge"].get<std::string>());
    const StepUpResult result = runTask(api()->stepUp(true, credentialFor(issued)));
    EXPECT_EQ(result.expiresIn, 900);
    EXPECT_EQ(result.roleCodes, QStringList{QStringLiteral("auditor")});
    EXPECT_EQ(staff().audit.last().action, QStringLiteral("auth.step_up"));
    EXPECT_EQ(AdminApiService::detailOf(failureOf(api()->stepUp(true, credentialFor(issued)))),
              QStringLiteral("invalid_credential"));
}
