// The care records, their bodies and the care client through the fake service,
// with labels sealed through the real native library.
#include "care/care_api_service.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/care_crypto_service.h"
#include "crypto/crypto_providers.h"
#include "foundation/api_exception.h"
#include "foundation/preference_store.h"
#include "fake_account.h"
#include "fake_care.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <gtest/gtest.h>
#include <functional>

using namespace velto;
using namespace velto::test;

namespace {

// Runs the text through parseJson and then CareEvent::fromJson, so the tests below see exactly
// what fromJson keeps, defaults or rejects.
CareEvent parse(const char *json) { return CareEvent::fromJson(parseJson(QByteArray(json))); }

// The path and query as sent.
QString target(const FakeRequest &r)
{
    // The query is compared in its fully encoded form, as it went over the wire. With no query the
    // raw path comes back alone, with no trailing '?'.
    const QString query = r.query.toString(QUrl::FullyEncoded);
    return query.isEmpty() ? r.rawPath : r.rawPath + QLatin1Char('?') + query;
}

} // namespace

TEST(CareEventRecord, ReadsLenientlyExceptIdMonthAndDay)
{
    // Each case pairs a JSON record with a predicate over the parsed event, plus a name that is
    // printed when the predicate fails.
    struct Case {
        const char *json;
        std::function<bool(const CareEvent &)> holds;
        const char *what;
    };
    // Besides the defaults, these cases pin down two rules: enum values are matched case by case,
    // and fractional numbers are cut toward zero, so month 3.9 reads as 3 and year 1990.5 as 1990.
    const Case cases[] = {
        {R"({"id":"e","month":3,"day":4})",
         [](const CareEvent &e) {
             // With only id, month and day present, the record must still parse, and every
             // optional field is left unset rather than filled.
             return e.kind == CareEventKind::Custom && e.space == CareEventSpace::Life &&
                    e.source == CareEventSource::Manual && e.reminderPref == ReminderPref::QuietCard && !e.isVip &&
                    e.label.isEmpty() && !e.labelEncHex && !e.year && !e.daysUntil && !e.productRef &&
                    !e.linkedAccountId && !e.workSubKind && !e.labelUnopened;
         },
         "defaults"},
        {R"({"id":"e","month":3,"day":4,"space":"Work","kind":"Birthday","is_vip":null,"year":null})",
         [](const CareEvent &e) {
             // "Work" and "Birthday" differ from the accepted spellings only in case, yet they
             // fall back to Life and Custom. Explicit nulls leave isVip false and year unset.
             return e.space == CareEventSpace::Life && e.kind == CareEventKind::Custom && !e.isVip && !e.year;
         },
         "case matters, null is missing"},
        {R"({"id":"e","month":3.9,"day":4.0,"days_until":3.0,"year":1990.5})",
         [](const CareEvent &e) { return e.month == 3 && e.day == 4 && e.daysUntil == 3 && e.year == 1990; },
         "numbers cut toward zero"},
        {R"({"id":"e","month":12,"day":25,"kind":"founding","space":"work","source":"work_card",
             "reminder_pref":"day_of","is_vip":true,"label":"•","label_enc_hex":"ab","product_ref":"p1",
             "linked_account_id":"a1","work_sub_kind":"창립"})",
         [](const CareEvent &e) {
             // Each lowercase spelling maps to its enum value, for example "work_card" to WorkCard
             // and "day_of" to DayOf. labelEncHex and the other optional strings are kept exactly
             // as given.
             return e.kind == CareEventKind::Founding && e.space == CareEventSpace::Work &&
                    e.source == CareEventSource::WorkCard && e.reminderPref == ReminderPref::DayOf && e.isVip &&
                    e.label == QStringLiteral("•") && e.labelEncHex == QStringLiteral("ab") &&
                    e.productRef == QStringLiteral("p1") && e.linkedAccountId == QStringLiteral("a1") &&
                    e.workSubKind == QStringLiteral("창립");
         },
         "every field"},
        {R"({"id":"e","month":1,"day":2,"source":"shared","reminder_pref":"weekly_digest","label":7,"is_vip":"yes"})",
         [](const CareEvent &e) {
             // A label given as the number 7 and is_vip given as the string "yes" are both read as
             // absent, while the enum keys beside them still parse.
             return e.source == CareEventSource::Shared && e.reminderPref == ReminderPref::WeeklyDigest &&
                    e.label.isEmpty() && !e.isVip;
         },
         "other types read as missing"},
    };
    // Every case runs even after an earlier one fails, and the case's name goes into the failure
    // message.
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(parse(c.json))) << c.what;

    // Each of these must throw FormatError: id missing or not a string, month missing or a string,
    // day null, a month of 1e12, and a top-level array. Unlike the lenient fields above, id, month
    // and day get no fallback.
    for (const char *bad : {R"({"month":1,"day":2})", R"({"id":5,"month":1,"day":2})", R"({"id":"e","day":2})",
                            R"({"id":"e","month":"1","day":2})", R"({"id":"e","month":1,"day":null})",
                            R"({"id":"e","month":1e12,"day":2})", R"(["id"])"})
        EXPECT_THROW(parse(bad), FormatError) << bad;
}

TEST(CareEventRecord, BodiesCarryExactlyTheirKeys)
{
    // Only the date is set, so every other field keeps the request's default, which the first
    // expected body spells out.
    CareEventRequest bare;
    bare.month = 2;
    bare.day = 29;
    // full starts as a copy of bare, so both share 29 February. The two expected bodies differ
    // only by the fields set after the copy.
    CareEventRequest full = bare;
    full.kind = CareEventKind::Anniversary;
    full.space = CareEventSpace::Work;
    full.reminderPref = ReminderPref::Off;
    full.isVip = true;
    full.label = QStringLiteral("지수");
    full.year = 2001;
    full.workSubKind = QStringLiteral("첫 출근");
    // Bodies are compared as dumped bytes, so key order matters as well as content: year and
    // work_sub_kind appear only when set, and only after day.
    const struct {
        Json body;
        const char *expected;
    } cases[] = {
        {bare.toJson(),
         R"({"kind":"custom","space":"life","reminder_pref":"quiet_card","is_vip":false,"label":"","month":2,"day":29})"},
        {full.toJson(),
         R"({"kind":"anniversary","space":"work","reminder_pref":"off","is_vip":true,"label":"지수","month":2,"day":29,"year":2001,"work_sub_kind":"첫 출근"})"},
        {CareShareRequest{QStringLiteral("ev-1"), QStringLiteral("acc-b")}.toJson(),
         R"({"event_id":"ev-1","recipient_account_id":"acc-b"})"},
        {CareShareResponse{QStringLiteral("accept"), true}.toJson(), R"({"action":"accept","mutual":true})"},
        {CareShareResponse{QStringLiteral("accept"), false}.toJson(), R"({"action":"accept","mutual":false})"},
        {CareShareResponse{QStringLiteral("reject"), true}.toJson(), R"({"action":"reject"})"},
    };
    // The share responses show that mutual is written only with accept: a reject drops it even
    // when it was passed as true.
    for (const auto &c : cases)
        EXPECT_EQ(dumpJson(c.body), QByteArray(c.expected));

    // An event read back stores as it was, unless its label is a stand-in.
    CareEvent e = parse(R"({"id":"e","month":2,"day":29,"kind":"anniversary","space":"work","reminder_pref":"off",
                            "is_vip":true,"label":"지수","year":2001,"work_sub_kind":"첫 출근","days_until":4})");
    // The parsed event carries id and days_until on top of full's fields, yet fromEvent still
    // yields a request equal to full, so an event can be edited without losing anything.
    EXPECT_EQ(CareEventRequest::fromEvent(e), full);
    // An event whose label could not be opened holds "•" as its label, so a request built from it
    // would carry that text instead of the real label. fromEvent refuses it with StateError.
    e.labelUnopened = true;
    EXPECT_THROW(CareEventRequest::fromEvent(e), StateError);
}

// Each test gets a fresh fake service with all routes, a container wired to it, a generated
// keypair and a newly registered account. The account's space id is what labels are sealed under.
class CareClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        container = makeTestContainer(service);
        // The keypair is generated before the account is registered. Every setup in this file
        // keeps that order.
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        me = runTask(authServiceProvider(*container)->registerAccount());
        // The label tests seal under me.spaceId, so registration must yield a non-empty one.
        ASSERT_FALSE(me.spaceId.isEmpty());
        api = careApiServiceProvider(*container);
        crypto = careCryptoServiceProvider(*container);
    }
    // Builds a birthday on 8 May with the given label; every other field keeps its default.
    CareEventRequest request(const QString &label)
    {
        CareEventRequest r;
        r.kind = CareEventKind::Birthday;
        r.label = label;
        r.month = 5;
        r.day = 8;
        return r;
    }
    // Every body the fake received on the event routes.
    QList<QByteArray> eventBodies() const
    {
        // Matches on the decoded path, so both the create and the per-id PATCH routes count. Calls
        // without a body, such as listing, are skipped.
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requests())
            if (r.path.startsWith(QStringLiteral("/v1/care/events")) && !r.body.isEmpty())
                out << r.body;
        return out;
    }
    QString storedHex(const QString &id)
    {
        // Reads the sealed label straight from the fake's stored record, bypassing the client. It
        // returns an empty string when the record has no label_enc_hex.
        return qs(service.state<FakeCare>().event(id)->record.value("label_enc_hex", std::string()));
    }
    std::optional<QString> openStored(const QString &id, const QString &itemId)
    {
        // Opens the stored hex with the item id given here, so a test can tell which id a label
        // was bound to: only the matching id yields the text, and any other gives nullopt.
        return runTask(crypto->openLabelHex(storedHex(id), me.spaceId, itemId));
    }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    std::shared_ptr<CareApiService> api;
    std::shared_ptr<CareCryptoService> crypto;
};

TEST_F(CareClientTest, LabelsLeaveOnlySealedAndBoundToTheirEvent)
{
    // The returned event already shows the plain label, even though the server received only the
    // sealed form.
    const CareEvent created = runTask(api->createEvent(request(QStringLiteral("엄마 생신"))));
    EXPECT_EQ(created.label, QStringLiteral("엄마 생신"));
    EXPECT_FALSE(created.labelUnopened);
    // One create, then one update that binds the label to the new id.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/events")), 1);
    // Both counts are exact. An extra create or PATCH would also break the total of four event
    // bodies checked below.
    EXPECT_EQ(service.countTo("PATCH", QStringLiteral("/v1/care/events/") + created.id), 1);
    // Bound to the event's own id, the label opens with that id. With an empty item id, the way an
    // unbound label is opened, it stays shut.
    EXPECT_EQ(openStored(created.id, created.id), QStringLiteral("엄마 생신"));
    EXPECT_EQ(openStored(created.id, QString()), std::nullopt);

    // The first update starts from the created event. The second starts from the listed one, so
    // the label the list opened has to survive another PATCH unchanged.
    CareEventRequest edit = CareEventRequest::fromEvent(created);
    edit.label = QStringLiteral("어머니");
    EXPECT_EQ(runTask(api->updateEvent(created.id, edit)).label, QStringLiteral("어머니"));
    CareEventRequest reminder = CareEventRequest::fromEvent(runTask(api->listEvents(std::nullopt)).at(0));
    reminder.reminderPref = ReminderPref::DayOf;
    const CareEvent patched = runTask(api->updateEvent(created.id, reminder));
    EXPECT_EQ(patched.reminderPref, ReminderPref::DayOf);
    EXPECT_EQ(patched.label, QStringLiteral("어머니"));

    const QList<QByteArray> bodies = eventBodies();
    // Four bodies: the create, its binding PATCH and the two updates.
    ASSERT_EQ(bodies.size(), 4);
    for (const QByteArray &body : bodies) {
        // Neither plain label may appear as bytes in any body, and the plain label key always
        // carries "•".
        for (const char *plain : {"엄마", "어머니"})
            EXPECT_FALSE(body.contains(QByteArray(plain))) << body.constData();
        const Json json = parseJson(body);
        EXPECT_EQ(json["label"], Json("•"));
    }
    // The create carries no sealed label at all: before the id is known, anything it
    // carried could be laid on another day. Every later body carries the bound one.
    EXPECT_FALSE(parseJson(bodies[0]).contains("label_enc_hex")) << bodies[0].constData();
    for (qsizetype i = 1; i < bodies.size(); ++i)
        EXPECT_TRUE(parseJson(bodies[i])["label_enc_hex"].is_string()) << bodies[i].constData();

    // An empty label travels as it is, unsealed.
    const CareEvent blank = runTask(api->createEvent(request(QString())));
    // The create body for an empty label matches byte for byte: label is "" and there is no
    // label_enc_hex key.
    EXPECT_EQ(
        dumpJson(service.requestsTo("POST", QStringLiteral("/v1/care/events")).last().json()),
        QByteArray(
            R"({"kind":"birthday","space":"life","reminder_pref":"quiet_card","is_vip":false,"label":"","month":5,"day":8})"));
    // With nothing sealed there is nothing to bind, so the blank event gets no PATCH.
    EXPECT_EQ(service.countTo("PATCH", QStringLiteral("/v1/care/events/") + blank.id), 0);
}

TEST_F(CareClientTest, MovedLabelsStayShutAndEarlierUnboundLabelsStillOpen)
{
    // Two events created through the client, each with its label bound to its own id.
    const CareEvent a = runTask(api->createEvent(request(QStringLiteral("지수"))));
    const CareEvent b = runTask(api->createEvent(request(QStringLiteral("회사"))));
    // A label sealed before labels were bound: stored unbound on a third event.
    FakeCare &care = service.state<FakeCare>();
    // ev-old copies b's record, but its label is sealed with an empty item id, which is the
    // unbound form. It is appended straight into the fake, bypassing the client.
    Json old = care.event(b.id)->record;
    old["id"] = "ev-old";
    old["label_enc_hex"] = ss(runTask(crypto->sealLabelHex(QStringLiteral("할머니"), me.spaceId, QString())));
    care.events.append({me.accountId, old});
    // And one whose sealed text is broken.
    Json broken = old;
    broken["id"] = "ev-broken";
    // ev-broken carries sealed text the client cannot open.
    broken["label_enc_hex"] = "abc";
    care.events.append({me.accountId, broken});
    // After care.moveLabel(a.id, b.id), the list below shows b's label shut while a's still opens.
    care.moveLabel(a.id, b.id);

    const QList<CareEvent> list = runTask(api->listEvents(std::nullopt));
    // Four events, in the order they were stored: a, b, ev-old and ev-broken.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].label, QStringLiteral("지수"));
    EXPECT_EQ(list[1].label, QStringLiteral("•"));
    EXPECT_TRUE(list[1].labelUnopened);
    // The unbound label opens because this is its first read with binding. The broken one is shown
    // as unopened instead of failing the whole list.
    EXPECT_EQ(list[2].label, QStringLiteral("할머니"));
    EXPECT_FALSE(list[2].labelUnopened);
    EXPECT_EQ(list[3].label, QStringLiteral("•"));
    EXPECT_TRUE(list[3].labelUnopened);

    // The earlier label is bound at its next update.
    const QString unbound = storedHex(QStringLiteral("ev-old"));
    // Only isVip changes, yet the update reseals the label under ev-old's own id, as the two
    // checks after it show.
    CareEventRequest r = CareEventRequest::fromEvent(list[2]);
    r.isVip = true;
    runTask(api->updateEvent(list[2].id, r));
    EXPECT_EQ(openStored(QStringLiteral("ev-old"), QStringLiteral("ev-old")), QStringLiteral("할머니"));
    EXPECT_EQ(openStored(QStringLiteral("ev-old"), QString()), std::nullopt);

    // An unbound label opens only on the day it lay on when the days were first read
    // with binding: laid on another day, or another unbound label on that day, it
    // stays shut (also for a client started afresh on this device).
    care.event(a.id)->record["label_enc_hex"] = ss(unbound);
    // old still holds the first unbound seal, so ev-later carries that same unbound label on a
    // different event.
    Json later = old;
    later["id"] = "ev-later";
    care.events.append({me.accountId, later});
    // ev-old's bound label is replaced with a different unbound one, also sealed with an empty
    // item id.
    care.event(QStringLiteral("ev-old"))->record["label_enc_hex"] =
        ss(runTask(crypto->sealLabelHex(QStringLiteral("사칭"), me.spaceId, QString())));
    // The checks run on the fixture client and on a new client that shares the container's
    // preference store. What the first list recorded has to reach the new client through that
    // store.
    for (const auto &client :
         {api, std::make_shared<CareApiService>(AuthSessionFacade(me), crypto, preferenceStoreProvider(*container),
                                                standardRestOptions(service.apiBase()))}) {
        const QList<CareEvent> after = runTask(client->listEvents(std::nullopt));
        // Five events: the four listed before, plus ev-later.
        ASSERT_EQ(after.size(), 5);
        for (const CareEvent &e : after) {
            EXPECT_NE(e.label, QStringLiteral("할머니")) << e.id.toStdString();
            EXPECT_NE(e.label, QStringLiteral("사칭")) << e.id.toStdString();
        }
        // after[0] is a, which now holds the unbound hex copied from ev-old, and it stays shut.
        EXPECT_TRUE(after[0].labelUnopened);
    }
}

TEST_F(CareClientTest, WithoutALifeSpaceIdNothingIsSentAndNothingOpens)
{
    // A copy of the session with the space id cleared. It gets its own empty preference store.
    AuthSession noSpace = me;
    noSpace.spaceId.clear();
    CareApiService plain(AuthSessionFacade(noSpace), crypto, std::make_shared<InMemoryPreferenceStore>(),
                         standardRestOptions(service.apiBase()));
    service.clearRequests();
    // Both writes throw StateError before anything is sent, so the fake records no request after
    // clearRequests.
    EXPECT_THROW(runTask(plain.createEvent(request(QStringLiteral("엄마")))), StateError);
    EXPECT_THROW(runTask(plain.updateEvent(QStringLiteral("ev-1"), request(QStringLiteral("엄마")))), StateError);
    EXPECT_TRUE(service.requests().isEmpty());

    // Reading still works without a space id. The event sealed by the fixture client lists under
    // its own id, shown as "•" with labelUnopened set.
    const CareEvent sealed = runTask(api->createEvent(request(QStringLiteral("엄마"))));
    const QList<CareEvent> list = runTask(plain.listEvents(std::nullopt));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].label, QStringLiteral("•"));
    EXPECT_TRUE(list[0].labelUnopened);
    EXPECT_EQ(list[0].id, sealed.id);
}

TEST_F(CareClientTest, PathsQueriesAndShareBodies)
{
    runTask(api->listEvents(std::nullopt));
    runTask(api->listEvents(QStringLiteral("work")));
    runTask(api->getUpcoming());
    const QList<FakeRequest> &sent = service.requests();
    ASSERT_GE(sent.size(), 3);
    // Only the last three requests are inspected, so anything setup sent earlier does not matter.
    // A null filter sends no query, and getUpcoming asks for window_days=7.
    EXPECT_EQ(target(sent[sent.size() - 3]), QStringLiteral("/v1/care/events"));
    EXPECT_EQ(target(sent[sent.size() - 2]), QStringLiteral("/v1/care/events?space=work"));
    EXPECT_EQ(target(sent.last()), QStringLiteral("/v1/care/upcoming?window_days=7"));

    // Ids are one path segment each, whatever they hold.
    const QString hostile = QStringLiteral("../x?y#z");
    // The fake answers these ids with an error, hence the ApiException. What is checked is the raw
    // path: '/', '?' and '#' are percent-encoded, so the id stays one segment.
    EXPECT_THROW(runTask(api->deleteEvent(hostile)), ApiException);
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/care/events/..%2Fx%3Fy%23z"));
    EXPECT_THROW(runTask(api->respondShare(hostile, QStringLiteral("reject"), true)), ApiException);
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/care/shares/..%2Fx%3Fy%23z/respond"));
    // The reject body drops mutual even though true was passed.
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"action":"reject"})"));
}

TEST_F(CareClientTest, SharesBetweenTwoAccounts)
{
    // Bob has his own account, token and space id on the fake, but shares the fixture's crypto
    // service.
    const QString bobToken = addAccountWithToken(service, QStringLiteral("acc-bob"));
    AuthSession bobSession;
    bobSession.accountId = QStringLiteral("acc-bob");
    bobSession.spaceId = QStringLiteral("space-bob");
    bobSession.accessToken = bobToken;
    CareApiService bob(AuthSessionFacade(bobSession), crypto, std::make_shared<InMemoryPreferenceStore>(),
                       standardRestOptions(service.apiBase()));
    const CareEvent birthday = runTask(api->createEvent(request(QStringLiteral("지수"))));
    // Turns a call into its HTTP status: 200 on success, the ApiException's status on failure, or
    // 0 when the exception carries none.
    const auto status = [](auto &&call) {
        try {
            runTask(call());
        } catch (const ApiException &e) {
            return e.status().value_or(0);
        }
        return 200;
    };
    // Order matters here. The first share must exist before the duplicate gets 409, and the accept
    // must happen before the reject gets 409. Unknown ids give 404.
    EXPECT_EQ(status([&] { return api->createShare(QStringLiteral("ev-none"), QStringLiteral("acc-bob")); }), 404);
    EXPECT_EQ(status([&] { return api->createShare(birthday.id, QStringLiteral("acc-bob")); }), 200);
    EXPECT_EQ(status([&] { return api->createShare(birthday.id, QStringLiteral("acc-bob")); }), 409);
    // The fake holds only the share just made, so the first one is that share.
    const QString shareId = service.state<FakeCare>().shares.first().shareId;
    EXPECT_EQ(status([&] { return bob.respondShare(QStringLiteral("sh-none"), QStringLiteral("accept"), false); }),
              404);
    EXPECT_EQ(status([&] { return bob.respondShare(shareId, QStringLiteral("accept"), false); }), 200);
    EXPECT_EQ(status([&] { return bob.respondShare(shareId, QStringLiteral("reject"), false); }), 409);

    // The recipient has no key for the sender's label: the stand-in stays, marked.
    const QList<CareEvent> bobs = runTask(bob.listEvents(std::nullopt));
    // Bob sees only the accepted event, and its source is marked Shared.
    ASSERT_EQ(bobs.size(), 1);
    EXPECT_EQ(bobs[0].source, CareEventSource::Shared);
    EXPECT_TRUE(bobs[0].labelUnopened);
    EXPECT_EQ(bobs[0].label, QStringLiteral("•"));
}

// The list under each space filter: the filter's text is handed to the awaited call as
// a temporary, which the compiler must keep alive for the whole call (a memory checker
// caught it freed while the request was still built from it).
TEST(CareProviders, EachSpaceFilterLoadsItsOwnDays)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    auto container = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
    runTask(authServiceProvider(*container)->registerAccount());
    const auto api = careApiServiceProvider(*container);
    // One life event and two work events, all on 14 March, so each filter has its own expected
    // count.
    for (const CareEventSpace space : {CareEventSpace::Life, CareEventSpace::Work, CareEventSpace::Work}) {
        CareEventRequest r;
        r.month = 3;
        r.day = 14;
        r.space = space;
        runTask(api->createEvent(r));
    }

    AsyncProvider<QList<CareEvent>> &events = careEventsProvider(*container);
    const struct {
        const char *filter;
        qsizetype count;
        const char *target;
    } cases[] = {{"work", 2, "/v1/care/events?space=work"},
                 {"life", 1, "/v1/care/events?space=life"},
                 {"work", 2, "/v1/care/events?space=work"},
                 {"all", 3, "/v1/care/events"}};
    // work is asked twice with life in between, so a list left over from an earlier filter would
    // show up as a wrong count or a wrong target.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        // Only requests sent after this filter change are searched, and the target only has to be
        // among them.
        const qsizetype before = service.requests().size();
        careEventsFilterProvider(*container).set(QString::fromLatin1(c.filter));
        const QList<CareEvent> list = runTask(events.future());
        EXPECT_EQ(list.size(), c.count);
        QStringList asked;
        for (qsizetype i = before; i < service.requests().size(); ++i)
            asked << target(service.requests().at(i));
        EXPECT_TRUE(asked.contains(QString::fromLatin1(c.target))) << asked.join(QLatin1Char(' ')).toStdString();
        // "all" mixes both spaces, so only the filtered cases are checked space by space.
        for (const CareEvent &e : list)
            if (QLatin1String(c.filter) != QLatin1String("all"))
                EXPECT_EQ(e.space, QLatin1String(c.filter) == QLatin1String("work") ? CareEventSpace::Work
                                                                                    : CareEventSpace::Life);
    }
}

TEST(CareProviders, FollowALoginMadeAfterStartUpAndReloadAsTold)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    auto container = makeTestContainer(service);
    // Before any account exists, listing through the provider's service throws StateError.
    EXPECT_THROW(runTask(careApiServiceProvider(*container)->listEvents(std::nullopt)), StateError);

    runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
    runTask(authServiceProvider(*container)->registerAccount());
    const auto api = careApiServiceProvider(*container);
    // Once logged in, the provider hands back the same service instance each time.
    EXPECT_EQ(careApiServiceProvider(*container), api);
    CareEventRequest r;
    r.month = 1;
    r.day = 1;
    r.space = CareEventSpace::Work;
    runTask(api->createEvent(r));

    AsyncProvider<QList<CareEvent>> &events = careEventsProvider(*container);
    EXPECT_EQ(runTask(events.future()).size(), 1);
    careEventsFilterProvider(*container).set(QStringLiteral("life"));
    EXPECT_TRUE(events.value().isLoading()); // a new filter shows loading
    EXPECT_TRUE(runTask(events.future()).isEmpty());
    // The life filter went to the server as its own query, not filtered on the client.
    EXPECT_EQ(target(service.requests().last()), QStringLiteral("/v1/care/events?space=life"));

    // An invalidation keeps the list on show until the new one is in.
    careEventsFilterProvider(*container).set(QStringLiteral("all"));
    runTask(events.future());
    runTask(api->createEvent(r));
    invalidateCareLoaders(*container);
    EXPECT_EQ(events.value().value->size(), 1);
    // runUntil waits for the background reload to deliver the second event.
    ASSERT_TRUE(runUntil([&] { return events.value().value->size() == 2; }));
    EXPECT_EQ(container->peek(careUpcomingProviderKey), nullptr); // not built by an invalidation
}
