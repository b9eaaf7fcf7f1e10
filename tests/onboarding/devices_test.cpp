// The device list: its records, order, relative times and labels, and the client
// and list holder against the fake service's device registry.
#include "core/space_session_service.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/devices_api_service.h"

#include "link_test_support.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(DeviceRecords, RelativeTimeOfTheLastActivity)
{
    // A fixed "now" keeps every expectation independent of the real clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // ago(n) gives now minus n seconds as ISO text with an offset. A negative n gives a time in
    // the future.
    auto ago = [&now](qint64 seconds) { return now.addSecs(-seconds).toString(Qt::ISODateWithMs); };
    struct Case {
        std::optional<QString> lastSeen;
        const char *expected;
    };
    const qint64 day = 86400;
    // A missing, unparsable, future or sub-minute time reads "방금". After that the whole units are
    // floored: 90 min is 1시간, 29d23h is 29일, days/30 gives months up to 364 days (12개월), and
    // days/365 gives years (800 days is 2년). "11:00+09:00" is 02:00 UTC, 10 hours before;
    // "11:58:30Z" is 90 s, so 1분.
    const std::vector<Case> cases = {
        {std::nullopt, "마지막 활동: 방금"},
        {u("yesterday"), "마지막 활동: 방금"},
        {ago(59), "마지막 활동: 방금"},
        {ago(-10), "마지막 활동: 방금"},
        {ago(60), "마지막 활동: 1분 전"},
        {ago(5 * 60), "마지막 활동: 5분 전"},
        {ago(59 * 60 + 59), "마지막 활동: 59분 전"},
        {ago(90 * 60), "마지막 활동: 1시간 전"},
        {ago(23 * 3600 + 3599), "마지막 활동: 23시간 전"},
        {ago(29 * day + 23 * 3600), "마지막 활동: 29일 전"},
        {ago(30 * day), "마지막 활동: 1개월 전"},
        {ago(364 * day), "마지막 활동: 12개월 전"},
        {ago(365 * day), "마지막 활동: 1년 전"},
        {ago(800 * day), "마지막 활동: 2년 전"},
        {u("2026-03-10T11:00:00+09:00"), "마지막 활동: 10시간 전"},
        {u("2026-03-10T11:58:30Z"), "마지막 활동: 1분 전"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativeLastSeen(c.lastSeen, now), u(c.expected)) << c.lastSeen.value_or(u("(none)")).toStdString();

    // A time without an offset is local time.
    const QString local = now.toLocalTime().addSecs(-2 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(relativeLastSeen(local, now), u("마지막 활동: 2시간 전"));
}

// sortDevices puts the current device first, then active ones, then revoked ones. Input order is
// kept within each group, as a1/a2 and r1/r2 show.
TEST(DeviceRecords, OrderLabelsAndStrictRecords)
{
    auto dev = [](const char *id, bool active, bool current) {
        return DeviceInfo{u(id), u("ios"), active, current, std::nullopt};
    };
    const QList<DeviceInfo> sorted = sortDevices({dev("r1", false, false), dev("a1", true, false), dev("c", true, true),
                                                  dev("r2", false, false), dev("a2", true, false)});
    QStringList ids;
    for (const auto &d : sorted)
        ids << d.deviceId;
    EXPECT_EQ(ids, QStringList({u("c"), u("a1"), u("a2"), u("r1"), u("r2")}));
    // A current device that was revoked still comes first.
    EXPECT_EQ(sortDevices({dev("a", true, false), dev("cr", false, true)}).first().deviceId, u("cr"));

    // Known platforms map to display names regardless of case. Any other text is kept exactly as
    // given, and an empty platform becomes "기기".
    const std::vector<std::pair<const char *, const char *>> labels = {
        {"ios", "iPhone"},      {"IOS", "iPhone"},      {"android", "Android"},
        {"windows", "Windows"}, {"WINDOWS", "Windows"}, {"macos", "Mac"},
        {"linux", "linux"},     {"Tizen", "Tizen"},     {"", "기기"}};
    for (const auto &[platform, label] : labels)
        EXPECT_EQ(devicePlatformLabel(u(platform)), u(label)) << platform;

    // A record without is_active or is_current reads both as false.
    const DeviceInfo d = DeviceInfo::fromJson(parseJson(R"({"device_id":"d","platform":"ios","created_at":"t"})"));
    EXPECT_FALSE(d.isActive); // absent counts as revoked
    EXPECT_FALSE(d.isCurrent);
    // A missing device_id or created_at throws, and so does a present field of the wrong type.
    for (const char *bad : {R"({"platform":"ios","created_at":"t"})", R"({"device_id":"d","platform":"ios"})",
                            R"({"device_id":"d","platform":"ios","created_at":"t","is_active":"yes"})",
                            R"({"device_id":"d","platform":"ios","created_at":"t","last_seen_at":3})"})
        EXPECT_THROW(DeviceInfo::fromJson(parseJson(bad)), FormatError) << bad;
}

namespace {

struct DevicesServiceTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<AppContainer> phone;
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        phone = signedInClient(service);
    }
};

} // namespace

TEST_F(DevicesServiceTest, ListsMarksAndRevokesTheAccountsDevices)
{
    auto &accounts = service.state<FakeAccounts>();
    // Adds a second, macOS device to the phone's account and returns it with its own access token.
    const FakeAccounts::Device laptop = accounts.addDevice(accountIdOf(*phone), std::nullopt, u("macos"));
    RestClient asLaptop(standardRestOptions(service.apiBase()));
    // A request made with the laptop's token marks it as seen, so lastSeenAt is set for the checks
    // below.
    runTask(asLaptop.get(u("/accounts/me"), RestClient::bearer(laptop.accessToken))); // the laptop is seen

    const auto devices = devicesApiServiceProvider(*phone);
    const QList<DeviceInfo> list = runTask(devices->listDevices());
    ASSERT_EQ(list.size(), 2);
    // The phone's own device is the first entry and is marked current and active.
    EXPECT_TRUE(list[0].isCurrent && list[0].isActive);
    EXPECT_EQ(list[1].deviceId, laptop.deviceId);
    EXPECT_EQ(list[1].platform, u("macos"));
    EXPECT_FALSE(list[1].isCurrent);
    ASSERT_TRUE(list[1].lastSeenAt);
    EXPECT_EQ(relativeLastSeen(list[1].lastSeenAt, QDateTime::currentDateTimeUtc()), u("마지막 활동: 방금"));

    // The list holder: revoke, then the list loads again.
    DevicesListNotifier &holder = devicesListProvider(*phone);
    // The first future waits for the initial load. After revokeAndRefresh the holder shows loading
    // again, and the next future gives the reloaded list.
    runTask(holder.future());
    runTask(holder.revokeAndRefresh(laptop.deviceId));
    EXPECT_TRUE(holder.value().isLoading());
    const QList<DeviceInfo> after = runTask(holder.future());
    // The laptop is now revoked and still second, after the phone's current device.
    EXPECT_FALSE(after[1].isActive);
    // The revoke is the second-to-last request, just before the reload; its path carries the
    // device id.
    EXPECT_EQ(service.requests().at(service.requests().size() - 2).rawPath, u("/v1/devices/") + laptop.deviceId);

    // The revoked device's token is refused everywhere.
    try {
        runTask(asLaptop.get(u("/accounts/me"), RestClient::bearer(laptop.accessToken)));
        ADD_FAILURE();
    } catch (const ApiException &e) {
        // A revoked device's token is refused with 401 even on routes outside the device list.
        EXPECT_EQ(e.status(), 401);
    }

    // Another account's device is not found, and a failed revoke reloads nothing.
    auto other = signedInClient(service);
    // Revoking another account's device through the phone's holder throws, sends no reload GET,
    // and leaves that device active.
    const QString othersDevice = accounts.deviceByToken(tokenOf(*other))->deviceId;
    service.clearRequests();
    EXPECT_THROW(runTask(holder.revokeAndRefresh(othersDevice)), ApiException);
    EXPECT_EQ(service.countTo("GET", u("/v1/devices")), 0);
    EXPECT_TRUE(accounts.device(accountIdOf(*other), othersDevice)->active);

    // Ids travel as one path segment.
    EXPECT_THROW(runTask(devices->revokeDevice(u("../accounts/me"))), ApiException);
    // "../accounts/me" is sent as a single encoded segment, so it stays under /v1/devices/; the
    // request still fails.
    EXPECT_EQ(service.requests().last().rawPath, u("/v1/devices/..%2Faccounts%2Fme"));
}

// A "null" or empty body yields an empty list. Any malformed item or shape throws FormatError for
// the whole list, so no partial list is returned.
TEST_F(DevicesServiceTest, MalformedListsFailWholeAndNullIsEmpty)
{
    const auto devices = devicesApiServiceProvider(*phone);
    service.failNext("GET", u("/v1/devices"), 200, "null");
    EXPECT_TRUE(runTask(devices->listDevices()).isEmpty());
    service.failNext("GET", u("/v1/devices"), 200, "");
    EXPECT_TRUE(runTask(devices->listDevices()).isEmpty());
    for (const QByteArray &bad :
         {QByteArray(R"({"devices":[]})"),
          QByteArray(R"([{"device_id":"a","platform":"ios","created_at":"t"},{"device_id":"b"}])"), QByteArray("[1]"),
          QByteArray("[{")}) {
        service.failNext("GET", u("/v1/devices"), 200, bad);
        EXPECT_THROW(runTask(devices->listDevices()), FormatError) << bad.constData();
    }
}

TEST_F(DevicesServiceTest, FollowsTheActiveSpacesLogin)
{
    const auto life = devicesApiServiceProvider(*phone);
    // The provider hands back the same client while the active space is unchanged.
    EXPECT_EQ(devicesApiServiceProvider(*phone), life); // the same until the space changes
    // switchTo creates the work session, and setting the active space is what makes the provider
    // build a new client bearing that session's token.
    runTask(spaceSessionServiceProvider(*phone)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*phone).set(VeltoSpace::Work);
    const auto work = devicesApiServiceProvider(*phone);
    EXPECT_NE(work, life);
    runTask(work->listDevices());
    EXPECT_EQ(service.requests().last().bearer(), spaceSessionServiceProvider(*phone)->workSession()->accessToken);

    // A container without a login fails each call before any request.
    auto stranger = makeTestContainer(service);
    // A container without a login throws StateError before any request is made, so the recorded
    // requests stay empty.
    service.clearRequests();
    try {
        runTask(devicesApiServiceProvider(*stranger)->listDevices());
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), u("No access token — not authenticated"));
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(DevicesServiceTest, TheListLeavesTheContainerWithItsLastWatcher)
{
    // This read alone creates the list; the watchers below decide how long it stays in the
    // container.
    DevicesListNotifier *first = &devicesListProvider(*phone);
    {
        ProviderWatch<DevicesListNotifier> a(*phone, devicesListProviderKey);
        {
            ProviderWatch<DevicesListNotifier> b(*phone, devicesListProviderKey);
        }
        // Dropping the inner watcher leaves the same instance while the outer one remains. When
        // the last watcher goes, peek finds nothing.
        EXPECT_EQ(&devicesListProvider(*phone), first); // one watcher is left
    }
    EXPECT_FALSE(phone->peek(devicesListProviderKey));
}
