// The profile area's records and pure rules: focus windows and their stored form,
// canary signatures and standing, consent and export bodies, dates and shortenings.
#include "profile/account_data_api.h"
#include "profile/canary_api_service.h"
#include "profile/focus_mode_service.h"
#include "profile/open_profile_api_service.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/transparency_report_screen.h"
#include "profile/ui/text_lines_view.h"
#include "profile/ui/trust_panel_screen.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace velto;
using namespace velto::test;

namespace {

// Short helper so the case tables below stay on few lines.
QTime hm(int h, int m) { return QTime(h, m); }

} // namespace

// The start minute is inside the window and the end minute is not. A window crossing midnight
// covers both sides of it (06:59 inside, 21:59 outside), and a window whose start equals its end
// covers the whole day, its own start minute included.
TEST(FocusWindow, StartBelongsToTheWindowAndEndDoesNot)
{
    struct Case {
        QTime start, end, now;
        bool inside;
    };
    const Case cases[] = {
        {hm(22, 0), hm(7, 0), hm(21, 59), false}, {hm(22, 0), hm(7, 0), hm(22, 0), true},
        {hm(22, 0), hm(7, 0), hm(6, 59), true},   {hm(22, 0), hm(7, 0), hm(7, 0), false},
        {hm(9, 0), hm(17, 0), hm(9, 0), true},    {hm(9, 0), hm(17, 0), hm(17, 0), false},
        {hm(8, 0), hm(8, 0), hm(3, 17), true},    {hm(8, 0), hm(8, 0), hm(8, 0), true},
    };
    // On failure the message prints the window and the tested time, since the table rows carry no
    // names.
    for (const Case &c : cases)
        EXPECT_EQ(focusWithinWindow(c.now, c.start, c.end), c.inside)
            << c.start.toString().toStdString() << "-" << c.end.toString().toStdString() << " at "
            << c.now.toString().toStdString();
}

// Stored values are minutes since midnight: 1320 is 22×60, giving 22:00. Values past the day wrap:
// 1500 minus 1440 gives 01:00. 1439 is the last minute of the day.
TEST(FocusWindow, StoredMinutesWrapIntoTheDay)
{
    const std::pair<qint64, QTime> cases[] = {{1320, hm(22, 0)}, {420, hm(7, 0)}, {1500, hm(1, 0)},
                                              {-30, hm(0, 30)},  {0, hm(0, 0)},   {1439, hm(23, 59)}};
    for (const auto &[minutes, time] : cases)
        EXPECT_EQ(focusFromMinutes(minutes), time) << minutes;
}

// Being active needs both the enabled flag and the time. An enabled state with no schedule is
// active all day, and one with only a start set counts as having no schedule. Once both ends are
// set, noon falls outside 22:00 to 07:00. Disabling turns it off even at 23:00, inside the window.
TEST(FocusState, ActiveOnlyWhenEnabledAndInsideAnySetWindow)
{
    FocusModeState s;
    EXPECT_FALSE(s.isActiveAt(hm(12, 0)));
    s.enabled = true;
    EXPECT_TRUE(s.isActiveAt(hm(12, 0))); // no schedule: all day
    s.scheduleStart = hm(22, 0);
    EXPECT_TRUE(s.isActiveAt(hm(12, 0))); // half a schedule is none
    s.scheduleEnd = hm(7, 0);
    EXPECT_FALSE(s.isActiveAt(hm(12, 0)));
    s.enabled = false;
    EXPECT_FALSE(s.isActiveAt(hm(23, 0)));
}

// The stored form writes minutes since midnight: 23:00 is 1380 and 01:00 is 60. Exceptions keep
// the order given. An empty object reads as the default state, and the default writes no startMin
// or endMin. A lone start is kept and written back, yet hasSchedule stays false. Duplicate
// exceptions collapse in first-seen order, and values of the wrong type throw FormatError rather
// than being skipped.
TEST(FocusState, StoredFormRoundTripsAndReadsDefaults)
{
    FocusModeState s;
    s.enabled = true;
    s.scheduleStart = hm(23, 0);
    s.scheduleEnd = hm(1, 0);
    s.exceptionContactIds = {QStringLiteral("b"), QStringLiteral("a")};
    const Json j = s.toJson();
    EXPECT_EQ(dumpJson(j), QByteArray(R"({"enabled":true,"startMin":1380,"endMin":60,"exceptions":["b","a"]})"));
    EXPECT_EQ(FocusModeState::fromJson(j), s);

    const FocusModeState empty = FocusModeState::fromJson(Json::object());
    EXPECT_EQ(empty, FocusModeState{});
    EXPECT_EQ(dumpJson(empty.toJson()), QByteArray(R"({"enabled":false,"exceptions":[]})"));

    const FocusModeState half = FocusModeState::fromJson(parseJson(R"({"enabled":true,"startMin":1320})"));
    EXPECT_EQ(half.scheduleStart, hm(22, 0));
    EXPECT_FALSE(half.hasSchedule());
    EXPECT_EQ(dumpJson(half.toJson()), QByteArray(R"({"enabled":true,"startMin":1320,"exceptions":[]})"));

    const FocusModeState dupes = FocusModeState::fromJson(parseJson(R"({"exceptions":["x","y","x"]})"));
    EXPECT_EQ(dupes.exceptionContactIds, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

    for (const char *bad : {R"({"exceptions":["x",3]})", R"({"enabled":"yes"})", R"({"startMin":"22:00"})"})
        EXPECT_THROW(FocusModeState::fromJson(parseJson(bad)), FormatError) << bad;
}

// clearSchedule removes both ends even when a new start is also given. Fields left out of copyWith
// keep their old values, so moving only the end keeps the start at 01:00.
TEST(FocusState, ClearScheduleWinsOverGivenEnds)
{
    FocusModeState s;
    s.scheduleStart = hm(1, 0);
    s.scheduleEnd = hm(2, 0);
    const FocusModeState cleared = s.copyWith({.scheduleStart = hm(5, 0), .clearSchedule = true});
    EXPECT_FALSE(cleared.scheduleStart);
    EXPECT_FALSE(cleared.scheduleEnd);
    const FocusModeState moved = s.copyWith({.scheduleEnd = hm(3, 0)});
    EXPECT_EQ(moved.scheduleStart, hm(1, 0));
    EXPECT_EQ(moved.scheduleEnd, hm(3, 0));
}

// The instant is turned into a calendar day in the given zone. 23:30 UTC is 08:30 the next morning
// in Seoul (UTC+9), so the Seoul day is one later than the UTC one, and the year rolls over with
// it. Text that does not parse, and a missing value, both fall back to the fixed relative text.
TEST(SettingsTexts, DeletionDateIsTheLocalCalendarDay)
{
    const QTimeZone seoul("Asia/Seoul");
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(SettingsScreen::deletionDateText(QStringLiteral("2026-12-31T23:30:00Z"), seoul),
              QStringLiteral("2027.01.01"));
    EXPECT_EQ(SettingsScreen::deletionDateText(QStringLiteral("2026-12-31T23:30:00Z"), utc),
              QStringLiteral("2026.12.31"));
    EXPECT_EQ(SettingsScreen::deletionDateText(QStringLiteral("2027-03-05T10:00:00+09:00"), seoul),
              QStringLiteral("2027.03.05"));
    EXPECT_EQ(SettingsScreen::deletionDateText(QStringLiteral("soon"), seoul), QStringLiteral("7일 후"));
    EXPECT_EQ(SettingsScreen::deletionDateText(std::nullopt, seoul), QStringLiteral("7일 후"));
}

// truncateId keeps eight characters and appends an ellipsis only when the id is longer, so exactly
// eight stays untouched. shortSignedAt drops the seconds and the zone marker but leaves a
// date-only text as it is. stampDate keeps the date part, passes through text it cannot cut, and
// shows a dash for a missing value.
TEST(SettingsTexts, ShorteningKeepsEightCharacters)
{
    EXPECT_EQ(SettingsScreen::truncateId(QStringLiteral("12345678")), QStringLiteral("12345678"));
    EXPECT_EQ(SettingsScreen::truncateId(QStringLiteral("123456789")), QStringLiteral("12345678…"));
    EXPECT_EQ(SettingsScreen::truncateId(QString()), QString());
    EXPECT_EQ(shortSignedAt(QStringLiteral("2026-06-19T08:30:00Z")), QStringLiteral("2026-06-19 08:30"));
    EXPECT_EQ(shortSignedAt(QStringLiteral("2026-06-19")), QStringLiteral("2026-06-19"));
    EXPECT_EQ(stampDate(QStringLiteral("2026-06-01T00:00:00Z")), QStringLiteral("2026-06-01"));
    EXPECT_EQ(stampDate(QStringLiteral("2026-06")), QStringLiteral("2026-06"));
    EXPECT_EQ(stampDate(std::nullopt), QStringLiteral("—"));
}

// Only one leading at-sign is removed, so a second one stays part of the handle. Blank JSON reads
// as empty defaults, except that OwnOpenProfile shows verification by default. A string where a
// boolean belongs throws.
TEST(PublicProfile, HandleDropsOneLeadingAt)
{
    EXPECT_EQ(publicProfileHandle(QStringLiteral("@alice")), QStringLiteral("alice"));
    EXPECT_EQ(publicProfileHandle(QStringLiteral("@@alice")), QStringLiteral("@alice"));
    EXPECT_EQ(publicProfileHandle(QStringLiteral("alice")), QStringLiteral("alice"));
    const PublicProfileCard blank = PublicProfileCard::fromJson(Json::object());
    EXPECT_EQ(blank.username, QString());
    EXPECT_EQ(blank.joinedYear, 0);
    EXPECT_FALSE(blank.verified);
    const OwnOpenProfile own = OwnOpenProfile::fromJson(Json::object());
    EXPECT_TRUE(own.showVerified);
    EXPECT_FALSE(own.isPublic);
    EXPECT_THROW(OwnOpenProfile::fromJson(parseJson(R"({"is_public":"yes"})")), FormatError);
}

// The first record of a type wins, so the later record of the same type is ignored and size counts
// types, not records: 3 here. A null grant reads as false, and a missing policy version takes the
// default version shown in the expected value. Unknown types are still kept.
TEST(AccountData, FirstRecordOfATypeCountsAndVersionsDefault)
{
    const ConsentRecords r = ConsentRecords::fromBody(R"([
        {"consent_type":"marketing","granted":true,"policy_version":"2026-07-01"},
        {"consent_type":"marketing","granted":false,"policy_version":"2025-01-01"},
        {"consent_type":"analytics","granted":null},
        {"consent_type":"something_new","granted":true}])");
    EXPECT_EQ(r.find(QStringLiteral("marketing")), (AccountConsentState{true, QStringLiteral("2026-07-01")}));
    EXPECT_EQ(r.find(QStringLiteral("analytics")), (AccountConsentState{false, QStringLiteral("2026-06-19")}));
    EXPECT_FALSE(r.find(QStringLiteral("privacy_policy")));
    EXPECT_EQ(r.size(), 3);
    // An empty body is no records, while a non-array body, a non-object item, or a missing or
    // non-string type throws.
    EXPECT_EQ(ConsentRecords::fromBody("").size(), 0);
    for (const char *bad : {R"({"consent_type":"x"})", R"([1])", R"([{"granted":true}])", R"([{"consent_type":5}])"})
        EXPECT_THROW(ConsentRecords::fromBody(bad), FormatError) << bad;
}

// A list counts as its length, a non-list value counts as zero, and a missing key is zero. The
// pretty text keeps the body's key order with two-space indents. An empty or non-object body
// throws.
TEST(AccountData, ExportCountsListsAndPrintsWithTwoSpaces)
{
    const DataExport e = DataExport::fromBody(R"({"zeta":1,"devices":[{},{}],"contacts":"many","consents":[]})");
    EXPECT_EQ(e.devices, 2);
    EXPECT_EQ(e.contacts, 0);
    EXPECT_EQ(e.roomMemberships, 0);
    EXPECT_TRUE(e.pretty.startsWith(QStringLiteral("{\n  \"zeta\": 1,\n  \"devices\": [")));
    EXPECT_THROW(DataExport::fromBody(""), FormatError);
    EXPECT_THROW(DataExport::fromBody("[1,2]"), FormatError);
}

// Splitting is on line breaks, and a trailing break adds no empty last line. widest is the index
// of the widest line, not its width, so "a", "", "bcd" gives 2. Width is measured as drawn, not by
// character count.
TEST(AccountData, ExportTextIsCutIntoLinesWithItsWidestFound)
{
    struct Case {
        const char *text;
        QStringList lines;
        qsizetype widest;
    };
    const Case cases[] = {
        {"", {""}, 0},
        {"{}", {"{}"}, 0},
        {"{\n}\n", {"{", "}"}, 0},
        {"a\n\nbcd", {"a", "", "bcd"}, 2},
        // Two Hangul syllables are wider than three Latin letters.
        {"abc\n\"친구\"\nxy", {"abc", "\"친구\"", "xy"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TextLines lines = TextLines::of(QString::fromUtf8(c.text));
        QStringList got;
        for (qsizetype i = 0; i < lines.count(); ++i)
            got << lines.line(i);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(lines.widest, c.widest);
        // Asking for the line one past the end gives an empty string instead of failing.
        EXPECT_EQ(lines.line(lines.count()), QString());
    }
}

// Missing fields read as defaults. A whole number written as 3.0 is accepted as 3, and a count
// that is absent stays unset. Strings where a boolean or number belongs, or a number where text
// belongs, throw.
TEST(CanaryRecords, ReadDefaultsAndCountsTakenWhole)
{
    const CanaryStatement empty = CanaryStatement::fromJson(Json::object());
    EXPECT_FALSE(empty.published);
    EXPECT_EQ(empty.note, QString());
    const TransparencyReport r = TransparencyReport::fromJson(
        parseJson(R"({"published":true,"government_requests":3.0,"accounts_affected":0})"));
    EXPECT_EQ(r.governmentRequests, 3);
    EXPECT_EQ(r.accountsAffected, 0);
    EXPECT_FALSE(r.dataDisclosures);
    EXPECT_THROW(TransparencyReport::fromJson(parseJson(R"({"published":"true"})")), FormatError);
    EXPECT_THROW(TransparencyReport::fromJson(parseJson(R"({"data_disclosures":"7"})")), FormatError);
    EXPECT_THROW(TransparencyReport::fromJson(parseJson(R"({"source":7})")), FormatError);
}

namespace {

// A fresh Ed25519 key pair per instance, so each test's service key and foreign key differ.
struct Keys {
    QByteArray pk{crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized};
    QByteArray sk{crypto_sign_SECRETKEYBYTES, Qt::Uninitialized};
    Keys()
    {
        // sodium_init must succeed before any key is made; a negative result would leave the keys
        // unusable.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()));
    }
    // Signs the bytes with a detached signature and returns it as unpadded base64url, the same
    // text form the statements carry.
    QString sign(const QByteArray &m) const
    {
        QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(m.constData()), size_t(m.size()),
                             reinterpret_cast<const unsigned char *>(sk.constData()));
        return base64UrlNoPad(sig);
    }
    QString publicText() const { return base64UrlNoPad(pk); }
};

// An Ed25519 check over libsodium, counting its calls.
SignatureVerifier sodiumVerifier(int *calls)
{
    // The counter goes up on every call, even when the size check rejects the input before
    // libsodium is reached, so a case's call count shows whether verification was attempted at
    // all.
    return [calls](QByteArray key, QByteArray message, QByteArray sig) -> QCoro::Task<bool> {
        ++*calls;
        // Wrong-length keys or signatures are refused first, because the libsodium check reads
        // fixed lengths from the pointers it is given.
        if (key.size() != crypto_sign_PUBLICKEYBYTES || sig.size() != crypto_sign_BYTES)
            co_return false;
        co_return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                              reinterpret_cast<const unsigned char *>(message.constData()),
                                              size_t(message.size()),
                                              reinterpret_cast<const unsigned char *>(key.constData())) == 0;
    };
}

// Builds a published statement whose signature covers only the canonical text. The displayed
// statement and effective time are set separately, so tests can make them disagree with what was
// signed.
CanaryStatement signedCanary(const Keys &by, const QString &canonical)
{
    CanaryStatement s;
    s.published = true;
    s.statement = QStringLiteral("no orders");
    s.effectiveAt = QStringLiteral("2026-06-01T00:00:00Z");
    s.canonical = canonical;
    s.signature = by.sign(canonical.toUtf8());
    s.publicKey = by.publicText();
    return s;
}

} // namespace

// A configured key pins the result, even when the statement carries no key of its own. The
// statement's own key alone gives only Unpinned. With no key at all, an unpublished statement or
// no canonical text, the result is Absent and no check runs. A foreign signer, or a signature that
// is not base64url, gives Failed.
TEST(CanarySignature, ConfiguredKeyPinsAndTheStatementsOwnKeyProvesNothingMore)
{
    const Keys service;
    const Keys other;
    const QString canonical = QStringLiteral(R"({"statement":"no orders","effective_at":"2026-06-01T00:00:00Z"})");
    const CanaryStatement good = signedCanary(service, canonical);
    CanaryStatement noOwnKey = good;
    noOwnKey.publicKey.reset();
    CanaryStatement foreign = signedCanary(other, canonical);
    CanaryStatement badSig = good;
    badSig.signature = QStringLiteral("not*base64url");
    CanaryStatement unpublished = good;
    unpublished.published = false;
    CanaryStatement noCanonical = good;
    noCanonical.canonical.reset();

    struct Case {
        const char *name;
        CanaryStatement statement;
        QString configured;
        CanarySignatureState expected;
        bool checks; // whether the native check runs
    };
    const Case cases[] = {
        {"own key, no build key", good, {}, CanarySignatureState::Unpinned, true},
        {"build key", good, service.publicText(), CanarySignatureState::Pinned, true},
        {"build key, no own key", noOwnKey, service.publicText(), CanarySignatureState::Pinned, true},
        {"no key at all", noOwnKey, {}, CanarySignatureState::Absent, false},
        {"signed by another key", foreign, service.publicText(), CanarySignatureState::Failed, true},
        {"signature not base64url", badSig, {}, CanarySignatureState::Failed, false},
        {"unpublished", unpublished, service.publicText(), CanarySignatureState::Absent, false},
        {"no canonical text", noCanonical, service.publicText(), CanarySignatureState::Absent, false},
    };
    for (const Case &c : cases) {
        // The counter is reset for each case, so calls > 0 reflects that case alone.
        int calls = 0;
        EXPECT_EQ(runTask(verifyCanarySignature(c.statement, c.configured, sodiumVerifier(&calls))), c.expected)
            << c.name;
        EXPECT_EQ(calls > 0, c.checks) << c.name;
    }
    // A check that fails outright is a failed signature, never an error.
    SignatureVerifier throwing = [](QByteArray, QByteArray, QByteArray) -> QCoro::Task<bool> {
        throw StateError(QStringLiteral("library not loaded"));
        // The co_return makes the lambda a coroutine, so the throw happens inside the task that
        // verifyCanarySignature awaits.
        co_return false;
    };
    EXPECT_EQ(runTask(verifyCanarySignature(good, {}, throwing)), CanarySignatureState::Failed);
}

// Standing uses the signed expiry. A time exactly at expiry is already Expired, so the end is
// exclusive, and a minute before the effective time is NotYetEffective.
TEST(CanaryStanding, OnlySignedStampsCountAndExpiryEndsTheCanary)
{
    const Keys service;
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc());
    // Signs the given canonical text and then sets the displayed expiry separately, so the shown
    // expiry can differ from the signed one.
    auto make = [&](const QString &canonical, std::optional<QString> expiry) {
        CanaryStatement s = signedCanary(service, canonical);
        s.expiryAt = std::move(expiry);
        return s;
    };
    const QString withExpiry = QStringLiteral(
        R"({"statement":"no orders","effective_at":"2026-06-01T00:00:00Z","expiry_at":"2026-09-01T00:00:00Z"})");
    const CanaryStatement current = make(withExpiry, QStringLiteral("2026-09-01T00:00:00Z"));
    EXPECT_EQ(canaryStanding(current, now), CanaryStanding::Current);
    EXPECT_EQ(canaryStanding(current, QDateTime(QDate(2026, 9, 1), QTime(0, 0), QTimeZone::utc())),
              CanaryStanding::Expired);
    EXPECT_EQ(canaryStanding(current, QDateTime(QDate(2026, 5, 31), QTime(23, 59), QTimeZone::utc())),
              CanaryStanding::NotYetEffective);
    // An expiry shown but not signed cannot vouch for the canary's being current.
    const CanaryStatement unsignedExpiry =
        make(QStringLiteral(R"({"statement":"no orders","effective_at":"2026-06-01T00:00:00Z"})"),
             QStringLiteral("2099-01-01T00:00:00Z"));
    EXPECT_EQ(canaryStanding(unsignedExpiry, now), CanaryStanding::Unverifiable);
    // canarySignedFields compares each displayed field with the signed canonical text: the
    // effective time matches, while the expiry appears only outside the signature.
    EXPECT_FALSE(canarySignedFields(unsignedExpiry).expiryAt);
    EXPECT_TRUE(canarySignedFields(unsignedExpiry).effectiveAt);
    // A statement that differs from the signed one is marked, and so is everything of
    // a canonical text that is not an object.
    CanaryStatement swapped = current;
    swapped.statement = QStringLiteral("all fine, trust us");
    EXPECT_FALSE(canarySignedFields(swapped).statement);
    EXPECT_TRUE(canarySignedFields(swapped).effectiveAt);
    const CanaryStatement plain = make(QStringLiteral("no orders 2026-06-01"), std::nullopt);
    EXPECT_FALSE(canarySignedFields(plain).statement);
    EXPECT_EQ(canaryStanding(plain, now), CanaryStanding::Unverifiable);
    // No expiry at all: current once effective.
    EXPECT_EQ(canaryStanding(make(QStringLiteral(R"({"effective_at":"2026-06-01T00:00:00Z"})"), std::nullopt), now),
              CanaryStanding::Current);
}
