// Phone numbers, the recovery key and the passkey options against the fake service.
#include "core/space_session_service.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/numbers_api_service.h"
#include "onboarding/passkey_api_service.h"
#include "onboarding/recovery_api_service.h"

#include "fake_numbers.h"
#include "fake_passkey.h"
#include "fake_recovery.h"
#include "link_test_support.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct AccountServicesTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<AppContainer> phone;
    void SetUp() override
    {
        // The ASSERT stops the test before a client is built against a fake that failed to start.
        ASSERT_TRUE(service.start());
        phone = signedInClient(service);
    }
    // Runs the task to completion and returns 0 on success. On an ApiException it returns that
    // exception's HTTP status, or -1 if the exception has none. Any other exception type passes
    // through to the test, so a FormatError still fails it.
    template <class T>
    int statusOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
            return 0;
        } catch (const ApiException &e) {
            return e.status().value_or(-1);
        }
    }
};

} // namespace

TEST_F(AccountServicesTest, NumbersAreIssuedListedAndReleased)
{
    const auto numbers = numbersApiServiceProvider(*phone);
    EXPECT_TRUE(runTask(numbers->listNumbers()).isEmpty());
    // The POST body must be exactly the number_type JSON, and the issued number must start with
    // the type followed by a dash, so "050" gives "050-…".
    const TelephonyNumber first = runTask(numbers->provisionNumber(u("050")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"number_type":"050"})"));
    EXPECT_TRUE(first.number.startsWith(u("050-")));
    runTask(numbers->provisionNumber(u("070")));
    // With two numbers already issued, the fake answers a third provision with 422 and the list
    // stays at two.
    EXPECT_EQ(statusOf(numbers->provisionNumber(u("080"))), 422);
    EXPECT_EQ(runTask(numbers->listNumbers()).size(), 2);

    // Another account's number is not found; ids are one path segment.
    auto other = signedInClient(service);
    // Releasing a number from a different signed-in account gets the same 404 as an unknown id.
    EXPECT_EQ(statusOf(numbersApiServiceProvider(*other)->releaseNumber(first.numberId)), 404);
    // The slash is percent-encoded to %2F, so "a/b" stays one path segment and reaches the release
    // handler as an unknown id, not a deeper route.
    EXPECT_EQ(statusOf(numbers->releaseNumber(u("a/b"))), 404);
    EXPECT_EQ(service.requests().last().rawPath, u("/v1/numbers/a%2Fb"));
    runTask(numbers->releaseNumber(first.numberId));
    EXPECT_EQ(runTask(numbers->listNumbers()).size(), 1);

    // A record without "status" or "provisioned_at" fails the whole list.
    for (const char *key : {"status", "provisioned_at", "number_type"}) {
        // The editList hook changes the fake's JSON before it is sent. Deleting any one of the
        // three keys from the first record, including number_type, makes the whole listNumbers
        // call throw FormatError.
        service.state<FakeNumbers>().editList = [key](Json &list) { list[0].erase(key); };
        EXPECT_THROW(runTask(numbers->listNumbers()), FormatError) << key;
    }
    // Clears the hook so the requests below get unedited lists.
    service.state<FakeNumbers>().editList = nullptr;
    // An empty 200 body for the list reads as an empty list, while the empty 201 for provisioning
    // below is a FormatError.
    service.failNext("GET", u("/v1/numbers"), 200, "");
    EXPECT_TRUE(runTask(numbers->listNumbers()).isEmpty());
    service.failNext("POST", u("/v1/numbers"), 201, "");
    EXPECT_THROW(runTask(numbers->provisionNumber(u("010"))), FormatError);
}

TEST(RecoveryRecords, MinutesRemainingAndRetryAfter)
{
    // minutesRemaining rounds up and is never below 1: 0 s and 60 s give 1, 61 s and 90 s give 2,
    // and 3600 s gives 60.
    const std::vector<std::pair<qint64, qint64>> minutes = {{0, 1},  {1, 1},  {59, 1},   {60, 1},
                                                            {61, 2}, {90, 2}, {3600, 60}};
    for (const auto &[seconds, expected] : minutes)
        EXPECT_EQ(RecoveryLockedException(std::chrono::seconds(seconds)).minutesRemaining(), expected) << seconds;
    EXPECT_EQ(RecoveryLockedException(std::chrono::seconds(90)).toString(), u("RecoveryLockedException(90s)"));

    // Only plain unsigned digits, optionally padded with whitespace, are parsed: " 120 " gives
    // 120. Absent, empty, signed, fractional, worded or HTTP-date values all give 0.
    const std::vector<std::pair<std::optional<QByteArray>, qint64>> headers = {
        {std::nullopt, 0},          {QByteArray(""), 0},     {QByteArray("90"), 90},
        {QByteArray(" 120 "), 120}, {QByteArray("-5"), 0},   {QByteArray("+5"), 0},
        {QByteArray("1.5"), 0},     {QByteArray("soon"), 0}, {QByteArray("Wed, 21 Oct 2015 07:28:00 GMT"), 0},
    };
    for (const auto &[header, expected] : headers)
        EXPECT_EQ(parseRetryAfter(header).count(), expected) << header.value_or("(absent)").constData();
    // A digit string far beyond qint64 must still give a positive count and a positive minute
    // figure rather than 0 or a negative.
    const auto huge = parseRetryAfter(QByteArray("99999999999999999999999999999999"));
    EXPECT_GT(huge.count(), 0);
    EXPECT_GT(RecoveryLockedException(huge).minutesRemaining(), 0);
}

TEST_F(AccountServicesTest, RecoveryKeySetVerifyAndLockOut)
{
    auto &fake = service.state<FakeRecovery>();
    // The fake locks after three failed verifies, for 90 s.
    fake.maxFailures = 3;
    fake.lockSeconds = 90;
    const auto recovery = recoveryApiServiceProvider(*phone);

    // Verifying before any key is set throws RecoveryNotSetException, not a mismatch.
    EXPECT_THROW(runTask(recovery->verifyRecovery(u("whatever key"))), RecoveryNotSetException);
    EXPECT_EQ(statusOf(recovery->setRecovery(u("short"))), 422);
    // Leading and trailing spaces plus non-ASCII text check that the key is sent and compared byte
    // for byte.
    const QString key = u(" 첫 번째 복구키 ");
    EXPECT_FALSE(runTask(recovery->setRecovery(key)).isEmpty());
    EXPECT_EQ(service.requests().last().json()["recovery_key"], ss(key)); // exactly as typed
    EXPECT_EQ(service.requests().last().bearer(), tokenOf(*phone));
    // Only a hash is kept.
    EXPECT_FALSE(QString::fromStdString(fake.byAccount.value(accountIdOf(*phone)).hash).contains(u("복구키")));

    EXPECT_TRUE(runTask(recovery->verifyRecovery(key)));
    // The trimmed key counts as a mismatch, which proves neither side trims. This is failure 1,
    // "wrong" is failure 2, and "wrong again" is failure 3, which locks.
    EXPECT_THROW(runTask(recovery->verifyRecovery(key.trimmed())), RecoveryMismatchException);
    EXPECT_THROW(runTask(recovery->verifyRecovery(u("wrong"))), RecoveryMismatchException);
    try {
        runTask(recovery->verifyRecovery(u("wrong again")));
        ADD_FAILURE() << "not locked";
    } catch (const RecoveryLockedException &e) {
        // retryAfter is the fake's 90 s, so minutesRemaining rounds 1.5 up to 2.
        EXPECT_EQ(e.retryAfter().count(), 90);
        EXPECT_EQ(e.minutesRemaining(), 2);
    }
    EXPECT_THROW(runTask(recovery->verifyRecovery(key)), RecoveryLockedException); // locked even for the right key
    // Moves the fake clock 91 s forward, past the 90 s lock.
    service.state<FakeAccounts>().clockShiftMs += 91 * 1000;
    EXPECT_TRUE(runTask(recovery->verifyRecovery(key)));
    // One wrong key now gives a mismatch, not a lock, because the successful verify reset the
    // failure count.
    EXPECT_THROW(runTask(recovery->verifyRecovery(u("wrong"))), RecoveryMismatchException); // the count was cleared
}

TEST_F(AccountServicesTest, RecoveryAnswersThatAreNotTheServicesOwn)
{
    const auto recovery = recoveryApiServiceProvider(*phone);
    struct Case {
        int status;
        QByteArray body;
        // The encoded outcome compared for each case; "locked:<min>" carries minutesRemaining.
        const char *expected; // "true", "false", "locked:<min>", "api:<status>", "format"
    };
    // A 200 reply with no "verified" field, or an empty body, means false, and a non-boolean value
    // is a FormatError. A 423 with no Retry-After parses to 0 s, which still shows 1 minute. Every
    // other status is an ApiException.
    const std::vector<Case> cases = {
        {200, "{}", "false"},
        {200, "", "false"},
        {200, R"({"verified":true})", "true"},
        {200, R"({"verified":"yes"})", "format"},
        {423, "", "locked:1"},
        {400, R"({"detail":"other"})", "api:400"},
        {400, "", "api:400"},
        {403, "", "api:403"},
        {503, "", "api:503"},
    };
    for (const Case &c : cases) {
        // failNext replaces only the next answer on that route, so each case gets exactly one
        // forced reply.
        service.failNext("POST", u("/v1/recovery/verify"), c.status, c.body);
        QString got;
        try {
            got = runTask(recovery->verifyRecovery(u("key key key"))) ? u("true") : u("false");
        } catch (const RecoveryLockedException &e) {
            got = u("locked:%1").arg(e.minutesRemaining());
        } catch (const ApiException &e) {
            got = u("api:%1").arg(e.status().value_or(-1));
            // Each non-423 error must be classified as BadResponse, whatever its body.
            EXPECT_EQ(e.kind(), ApiException::Kind::BadResponse);
        } catch (const FormatError &) {
            got = u("format");
        }
        EXPECT_EQ(got, u(c.expected)) << c.status << " " << c.body.constData();
    }
    service.failNext("POST", u("/v1/recovery/set"), 409, "");
    EXPECT_EQ(statusOf(recovery->setRecovery(u("long enough key"))), 409);
    service.failNext("POST", u("/v1/recovery/set"), 200, "");
    // A 200 with an empty body yields an empty string rather than an error.
    EXPECT_EQ(runTask(recovery->setRecovery(u("long enough key"))), QString());

    // Without a login the provider refuses to build.
    auto stranger = makeTestContainer(service);
    try {
        recoveryApiServiceProvider(*stranger);
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), u("No active session — recoveryApiServiceProvider requires authentication"));
    }
}

TEST_F(AccountServicesTest, PasskeyOptionsForStaffWithoutABearer)
{
    // A reference into the fake's account record, so setting isAdmin below changes how the fake
    // answers.
    auto &account = *service.state<FakeAccounts>().byId(accountIdOf(*phone));
    const auto passkey = passkeyApiServiceProvider(*phone);
    // A non-admin gets 403. The body carries only account_id, and no bearer is sent even though
    // the phone is signed in.
    EXPECT_EQ(statusOf(passkey->authOptions(account.accountId)), 403);
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"account_id":")") + account.accountId.toUtf8() + "\"}");
    EXPECT_TRUE(service.requests().last().bearer().isEmpty());

    account.isAdmin = true;
    service.state<FakePasskeys>().credentials.insert(account.accountId,
                                                     Json::array({Json{{"id", "cred-1"}, {"type", "public-key"}}}));
    const Json options = runTask(passkey->authOptions(account.accountId));
    EXPECT_EQ(options["rpId"], "velto.local");
    // The challenge must be the last one the fake issued, which shows the options came from this
    // call.
    EXPECT_EQ(options["challenge"], ss(service.state<FakePasskeys>().challenges.last()));
    EXPECT_EQ(options["allowCredentials"][0]["id"], "cred-1");
    EXPECT_EQ(options["timeout"], 60000);

    // A bare RestClient posts directly with an extra "x" field. The fake rejects the unknown field
    // with 422.
    RestClient raw(standardRestOptions(service.apiBase()));
    EXPECT_EQ(statusOf(raw.post(u("/passkey/auth/options"), Json{{"account_id", ss(account.accountId)}, {"x", 1}})),
              422);
    // An empty 200 body cannot become options, so authOptions throws FormatError.
    service.failNext("POST", u("/v1/passkey/auth/options"), 200, "");
    EXPECT_THROW(runTask(passkey->authOptions(account.accountId)), FormatError);

    // A new space rebuilds the client; it never holds a session.
    runTask(spaceSessionServiceProvider(*phone)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*phone).set(VeltoSpace::Work);
    EXPECT_NE(passkeyApiServiceProvider(*phone), passkey);
    EXPECT_EQ(passkeyApiServiceProvider(*phone), passkeyApiServiceProvider(*phone));
}
