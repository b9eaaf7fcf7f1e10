// The step-up screen through every phase, and the elevation it leaves behind: held
// in memory for its account only, carried on changes, dropped at expiry, on
// sign-out and on "닫기", and never written to logs or failure reports.
#include "admin/admin_texts.h"
#include "admin/ui/step_up_screen.h"
#include "ui/widgets/velto_busy_button.h"
#include "admin_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

using namespace velto;
using namespace velto::test;
namespace at = admin_text;

namespace {

QStringList g_logLines;
void collectLogLine(QtMsgType, const QMessageLogContext &, const QString &text) { g_logLines << text; }

class StepUp : public AdminHarness {
protected:
    StepUpScreen *open(PasskeyAssertion assertion = echoingAssertion())
    {
        screen = host(new StepUpScreen(*container, nullptr, std::move(assertion)));
        return screen;
    }
    // Starts the flow and waits until it leaves `working`.
    StepUpScreen::Phase run()
    {
        screen->startButton()->click();
        EXPECT_TRUE(runUntil([&] { return screen->phase() != StepUpScreen::Phase::Working; }));
        return screen->phase();
    }
    StaffElevation &holder() { return *staffElevationProvider(*container); }

    QPointer<StepUpScreen> screen;
};

} // namespace

TEST(StaffElevationTest, BelongsToItsAccountAndCountsMinutesUp)
{
    auto clock = std::make_shared<ManualClock>();
    StaffElevation e(clock);
    e.hold(QStringLiteral("s"), QStringLiteral("tok"), {QStringLiteral("rbac_admin")}, std::nullopt, 900);
    EXPECT_EQ(e.tokenFor(QStringLiteral("s")), QStringLiteral("tok"));
    EXPECT_EQ(e.tokenFor(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(e.tokenFor(QString()), std::nullopt);
    EXPECT_EQ(e.minutesLeft(), 15);
    clock->advance(61'000);
    EXPECT_EQ(e.minutesLeft(), 14); // 13 min 59 s left shows as 14
    clock->advance(838'999);
    EXPECT_EQ(e.minutesLeft(), 1); // the last millisecond still counts as a minute
    clock->advance(1);
    EXPECT_FALSE(e.isLive());
    EXPECT_EQ(e.tokenFor(QStringLiteral("s")), std::nullopt);
    for (qint64 lifetime : {qint64(0), qint64(-5)}) {
        e.hold(QStringLiteral("s"), QStringLiteral("tok"), {}, std::nullopt, lifetime);
        EXPECT_FALSE(e.isLive()) << lifetime;
    }
    // An absurd lifetime from the service cannot overflow the expiry.
    e.hold(QStringLiteral("s"), QStringLiteral("tok"), {}, std::nullopt, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(e.isLive());
    EXPECT_LE(*e.minutesLeft(), 24 * 60);
}

TEST(PasskeyOptions, AreCheckedBeforeTheAuthenticatorIsAsked)
{
    struct Case {
        const char *json;
        bool valid;
        const char *what;
    };
    const Case cases[] = {
        {R"({"rpId":"velto.local","challenge":"AbC-_w"})", true, "minimal"},
        {R"({"rpId":"r","challenge":"AbCd","timeout":6e4,"userVerification":"required",
             "allowCredentials":["text",{"id":"Y3JlZA"},{"id":"QQ","type":"x","transports":["usb"]}]})",
         true, "non-objects skipped"},
        {R"({"rpId":"r"})", false, "no challenge"},
        {R"({"challenge":"AbCd"})", false, "no rpId"},
        {R"({"rpId":"r","challenge":""})", false, "empty challenge"},
        {R"({"rpId":"r","challenge":"not base64url!"})", false, "challenge not base64url"},
        {R"({"rpId":"r","challenge":"QUE="})", false, "padded challenge"},
        {R"({"rpId":"r","challenge":5})", false, "challenge not text"},
        {R"({"rpId":"r","challenge":"AbCd","allowCredentials":[{"id":"a+b/"}]})", false, "id not base64url"},
        {R"({"rpId":"r","challenge":"AbCd","allowCredentials":[{"type":"public-key"}]})", false, "id missing"},
        {R"({"rpId":"r","challenge":"AbCd","allowCredentials":{"id":"QQ"}})", false, "list not an array"},
        {R"({"rpId":"r","challenge":"AbCd","timeout":"60000"})", false, "timeout not a number"},
    };
    for (const Case &c : cases) {
        const Json options = parseJson(QByteArray(c.json));
        if (c.valid) {
            EXPECT_NO_THROW(PasskeyRequest::fromOptions(options)) << c.what;
            EXPECT_EQ(runTask(platformPasskeyAssertion(options)), std::nullopt) << c.what;
        } else {
            EXPECT_THROW(PasskeyRequest::fromOptions(options), FormatError) << c.what;
            EXPECT_THROW(runTask(platformPasskeyAssertion(options)), FormatError) << c.what;
        }
    }
    const PasskeyRequest r = PasskeyRequest::fromOptions(parseJson(QByteArray(
        R"({"rpId":"r","challenge":"AbCd","allowCredentials":["x",{"id":"QQ"},{"id":"Qg","type":"cross"}]})")));
    ASSERT_TRUE(r.allowCredentials);
    ASSERT_EQ(r.allowCredentials->size(), 2);
    EXPECT_EQ(r.allowCredentials->at(0).type, QStringLiteral("public-key"));
    EXPECT_EQ(r.allowCredentials->at(1).type, QStringLiteral("cross"));
    // An empty list lets the authenticator offer any passkey of the relying party.
    EXPECT_FALSE(PasskeyRequest::fromOptions(parseJson(QByteArray(R"({"rpId":"r","challenge":"AbCd",
        "allowCredentials":[]})")))
                     .allowCredentials);
}

TEST_F(StepUp, WithoutALifeLoginTheStartButtonIsOff)
{
    open();
    EXPECT_TRUE(screen->startButton()->isEnabled());
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    runTask(sessionProvider(*container).future());
    EXPECT_EQ(screen->accountLabel()->text(), at::kStepUpNoSession);
    EXPECT_FALSE(screen->startButton()->isEnabled());
    delete screen;
    open();
    EXPECT_EQ(screen->accountLabel()->text(), at::kStepUpNoSession);
    EXPECT_FALSE(screen->startButton()->isEnabled());
}

TEST_F(StepUp, RefusedUnlockEndsInTheErrorCardWithoutAskingForOptions)
{
    makeStaff({});
    authenticator->answer = ScriptedAuthenticator::Answer::No;
    open();
    EXPECT_EQ(screen->accountLabel()->text(), at::kStepUpAccountPrefix + me.accountId);
    EXPECT_EQ(run(), StepUpScreen::Phase::Error);
    EXPECT_EQ(authenticator->reasons, QStringList{QStringLiteral("민감 조치 승급 전 재인증")});
    EXPECT_TRUE(screen->cardTexts().contains(at::kStepUpUnlockFailed));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/passkey/auth/options")), 0);
    screen->cardButton()->click(); // "다시 시도"
    EXPECT_EQ(screen->phase(), StepUpScreen::Phase::Idle);
    EXPECT_TRUE(screen->startButton()->isEnabled());
}

TEST_F(StepUp, ThePlatformAssertionEndsAtThePendingCard)
{
    makeStaff({});
    open(&platformPasskeyAssertion);
    EXPECT_EQ(run(), StepUpScreen::Phase::NeedsAuthenticator);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/passkey/auth/options")), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/admin/auth/step-up")), 0);
    EXPECT_TRUE(screen->cardTexts().contains(at::kPendingTitle));
    EXPECT_TRUE(screen->cardTexts().contains(at::kPendingBody));
    EXPECT_EQ(screen->cardButton()->text(), at::kPendingBack);
    window.grab().save(QStringLiteral("admin_step_up_pending.png"));
    screen->cardButton()->click();
    EXPECT_EQ(screen->phase(), StepUpScreen::Phase::Idle);
}

TEST_F(StepUp, FailuresEndInTheErrorOrTheBlockedCard)
{
    struct Case {
        std::function<void()> arrange;
        StepUpScreen::Phase phase;
        const char *what;
    };
    const Case cases[] = {
        {[&] { service.failNext("POST", QStringLiteral("/v1/passkey/auth/options"), 200, R"({"rpId":"r"})"); },
         StepUpScreen::Phase::Error, "options without a challenge"},
        {[&] {
             service.failNext("POST", QStringLiteral("/v1/passkey/auth/options"), 200,
                              R"({"rpId":"r","challenge":"a/b+"})");
         },
         StepUpScreen::Phase::Error, "a challenge that is not base64url"},
        {[&] { service.failNext("POST", QStringLiteral("/admin/auth/step-up"), 200, R"({"token_type":"x"})"); },
         StepUpScreen::Phase::Error, "an answer without a token"},
        {[&] { service.failNext("POST", QStringLiteral("/admin/auth/step-up"), 500, R"({"detail":"x"})"); },
         StepUpScreen::Phase::Error, "a 500"},
        // The network layer sends a request again once when its connection closes
        // before any answer: every attempt is dropped.
        {[&] { service.dropNext("POST", QStringLiteral("/admin/auth/step-up"), 3); }, StepUpScreen::Phase::Error,
         "a dropped connection"},
        {[&] { service.failNext("POST", QStringLiteral("/admin/auth/step-up"), 403, R"({"detail":"x"})"); },
         StepUpScreen::Phase::Forbidden, "a 403 on the step-up"},
        {[&] { account(me.accountId).isAdmin = false; }, StepUpScreen::Phase::Forbidden, "not staff: 403 options"},
    };
    makeStaff({});
    for (const Case &c : cases) {
        account(me.accountId).isAdmin = true;
        holder().drop();
        c.arrange();
        open();
        EXPECT_EQ(run(), c.phase) << c.what;
        if (c.phase == StepUpScreen::Phase::Error) {
            EXPECT_TRUE(screen->cardTexts().contains(at::kStepUpFailed)) << c.what;
        } else {
            EXPECT_TRUE(screen->cardTexts().contains(at::kBlockedStepUpBody)) << c.what;
            EXPECT_EQ(screen->cardButton(), nullptr) << c.what; // the only way on is leaving
        }
        EXPECT_FALSE(holder().isLive()) << c.what;
        delete screen;
    }
}

TEST_F(StepUp, ElevatesThroughAnAuthenticatorAndTheChangesCarryTheToken)
{
    makeStaff({QStringLiteral("rbac_admin")});
    staff().requireElevation = true;
    const QString target = other(QStringLiteral("colleague"));
    // Without an elevation a change goes with the bearer alone, and the service refuses it.
    EXPECT_THROW(runTask(api()->grantRole(target, QString(), QStringLiteral("auditor"))), AdminForbidden);
    EXPECT_TRUE(service.requests().last().header(StaffElevation::kHeader).isEmpty());

    qInstallMessageHandler(collectLogLine);
    g_logLines.clear();
    open();
    screen->bindSwitch()->setChecked(false);
    EXPECT_EQ(run(), StepUpScreen::Phase::Elevated);
    const Json sent = service.requestsTo("POST", QStringLiteral("/admin/auth/step-up")).last().json();
    EXPECT_EQ(sent["bind_ip"], false);
    EXPECT_TRUE(sent["credential"].is_object());
    EXPECT_EQ(screen->cardTexts(), (QStringList{at::kElevatedTitle, QStringLiteral("유효시간: 15분"),
                                                QStringLiteral("활성 역할: rbac_admin")}));
    ASSERT_EQ(staff().elevations.size(), 1);
    const QString token = staff().elevations.first().token;
    EXPECT_EQ(holder().tokenFor(me.accountId), token);

    // The changes carry it beside the bearer; reads do not.
    runTask(api()->grantRole(target, QStringLiteral("onboarding"), QStringLiteral("auditor")));
    const FakeRequest grant = service.requests().last();
    EXPECT_EQ(grant.header(StaffElevation::kHeader), token.toUtf8());
    EXPECT_EQ(grant.bearer(), me.accessToken);
    const QString grantId = runTask(api()->grants(target)).first().grantId;
    EXPECT_TRUE(service.requests().last().header(StaffElevation::kHeader).isEmpty());
    runTask(api()->revokeGrant(grantId));
    EXPECT_EQ(service.requests().last().header(StaffElevation::kHeader), token.toUtf8());

    // At its expiry the holder lets go, and the next change is refused again.
    clock->advance(900'000);
    EXPECT_FALSE(holder().isLive());
    EXPECT_EQ(screen->phase(), StepUpScreen::Phase::Idle);
    service.state<FakeAccounts>().clockShiftMs = 900'000;
    EXPECT_THROW(runTask(api()->grantRole(target, QString(), QStringLiteral("auditor"))), AdminForbidden);
    EXPECT_TRUE(service.requests().last().header(StaffElevation::kHeader).isEmpty());

    qInstallMessageHandler(nullptr);
    for (const QString &line : std::as_const(g_logLines))
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
    for (const RecordingReporter::Entry &e : reporter->entries)
        EXPECT_FALSE(e.message.contains(token)) << e.message.toStdString();
}

TEST_F(StepUp, AnElevationShowsItsNetworkAndEndsOnCloseOrSignOut)
{
    makeStaff({});
    open();
    EXPECT_EQ(run(), StepUpScreen::Phase::Elevated);
    EXPECT_TRUE(screen->cardTexts().contains(QStringLiteral("IP 바인딩: 127.0.0.0/24")));
    EXPECT_TRUE(screen->cardTexts().contains(QStringLiteral("활성 역할: 없음")));
    // Reopened while it lives, the screen shows it, so that it can be closed.
    delete screen;
    open();
    EXPECT_EQ(screen->phase(), StepUpScreen::Phase::Elevated);
    screen->cardButton()->click(); // "닫기"
    EXPECT_FALSE(holder().isLive());
    EXPECT_EQ(screen->phase(), StepUpScreen::Phase::Idle);

    EXPECT_EQ(run(), StepUpScreen::Phase::Elevated);
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    runTask(sessionProvider(*container).future());
    EXPECT_FALSE(holder().isLive());
}

TEST_F(StepUp, AnAnswerAfterTheScreenClosedIsDropped)
{
    makeStaff({});
    service.delayNext("POST", QStringLiteral("/admin/auth/step-up"), 400);
    open();
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/admin/auth/step-up")) == 1; }));
    EXPECT_FALSE(screen->bindSwitch()->isEnabled());
    delete screen;
    spin(800);
    EXPECT_FALSE(holder().isLive());
}

TEST_F(StepUp, AnotherLifeLoginNeverInheritsTheElevation)
{
    makeStaff({});
    open();
    EXPECT_EQ(run(), StepUpScreen::Phase::Elevated);
    const std::shared_ptr<AdminApiService> before = api();
    // Another account signs in on this device.
    const AuthSession next = registerNewAccount(*container);
    sessionProvider(*container).reload();
    runTask(sessionProvider(*container).future());
    EXPECT_FALSE(holder().isLive());
    EXPECT_NE(api(), before);
    EXPECT_EQ(api()->accountId(), next.accountId);
}
