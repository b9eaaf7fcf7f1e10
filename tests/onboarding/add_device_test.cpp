// The phone side of a link: checking a code, the approval card and the approval,
// against a link a desktop opened on the fake service.
#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "onboarding/device_link_api_service.h"
#include "onboarding/ui/add_device_screen.h"
#include "router/navigator_model.h"
#include "ui/theme/theme_controller.h"

#include "fake_devices.h"
#include "link_test_support.h"
#include "sodium_keypair.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The fixture gives each test a started fake, a theme, a signed-in phone whose reports go to a
// recorder, and a separate keypair standing in for the desktop's identity key. The navigator
// starts on the devices settings page.
class AddDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        theme = std::make_unique<ThemeController>();
        phone = signedInClient(service, {.reporter = reporter});
        // The desktop key must exist before openLink can sign with it.
        runTask(deviceKey->generateKeypair());
        nav.start(u("/profile/settings/devices"));
    }
    void TearDown() override
    {
        // Destroys the screen first, then clears the application-wide stylesheet so styling
        // doesn't carry into the next test.
        screen.reset();
        qApp->setStyleSheet(QString());
    }

    // A desktop opens a link; answers its transfer code.
    QString openLink(const QString &platform = u("windows"))
    {
        // A client with no login opens the link, as a desktop would, passing the same public key
        // for both key arguments. The result is kept in link so tests can find it in the fake.
        DeviceLinkApiService api(standardRestOptions(service.apiBase()));
        const QString key = base64UrlNoPad(deviceKey->publicKeyBytes());
        link = runTask(api.startLink(key, key, platform));
        // The desktop signs the link id, the nonce and its own public key. The code carries the
        // id, nonce, key and this signature as fields l, n, k and s.
        const QByteArray sig =
            runTask(deviceKey->sign(deviceSignatureBytes(link.linkId, link.nonce, deviceKey->publicKeyBytes())));
        return LinkTransferPayload{link.linkId, link.nonce, key, base64UrlNoPad(sig)}.encode();
    }
    void open()
    {
        // The page factory is registered under a key, then built. pageKey is kept so tests can
        // check whether the page has closed.
        const quint64 key = nav.pushPage([this](quint64 k) { return new AddDeviceScreen(*phone, nav, k); });
        pageKey = key;
        screen.reset(static_cast<AddDeviceScreen *>(nav.makePushedPage(key)));
        screen->resize(420, 700);
        screen->show();
    }
    void enter(const QString &text)
    {
        // Fills the field, presses check, and waits until the screen leaves Loading, whatever the
        // outcome.
        screen->codeField()->setText(text);
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return screen->phase() != AddDeviceScreen::Phase::Loading; }));
    }
    // Counts link-status lookups on the parameterised route.
    int linkPolls() const { return service.countTo("GET", u("/v1/devices/link/:id")); }

    FakeService service;
    std::unique_ptr<ThemeController> theme;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::unique_ptr<AppContainer> phone;
    std::shared_ptr<SodiumKeypairService> deviceKey =
        std::make_shared<SodiumKeypairService>(std::make_shared<InMemorySecretStore>());
    StartLinkResult link;
    NavigatorModel nav;
    quint64 pageKey = 0;
    std::unique_ptr<AddDeviceScreen> screen;
};

} // namespace

TEST_F(AddDeviceTest, ACodeWithWhiteSpaceIsCheckedApprovedAndTheScreenCloses)
{
    // The platform is sent in upper case to see how the card and the stored device show it.
    const QString code = openLink(u("WINDOWS"));
    open();
    EXPECT_EQ(screen->focusWidget(), screen->codeField());
    EXPECT_FALSE(screen->scanButton()->isEnabled());
    EXPECT_EQ(screen->scanButton()->text(), u("QR 스캔 (준비 중)"));

    // Leading spaces and a trailing newline don't stop the code from being accepted, so whitespace
    // around it is ignored.
    enter(u("  ") + code + u("\n"));
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    // "WINDOWS" is shown as "Windows", while "BeOS" below is shown exactly as sent.
    EXPECT_EQ(screen->platformLabel()->text(), u("Windows"));
    EXPECT_FALSE(screen->codeField()->isEnabled());
    EXPECT_FALSE(screen->checkButton()->isVisibleTo(screen.get()));

    // "취소" keeps the text, so "확인" can be pressed again at once.
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(screen->phase(), AddDeviceScreen::Phase::Input);
    // Cancel keeps the field's text untouched, padding and newline included.
    EXPECT_EQ(screen->codeField()->text(), u("  ") + code + u("\n"));
    enter(screen->codeField()->text());
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);

    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == AddDeviceScreen::Phase::Success; }));
    const Json body = service.requestsTo("POST", u("/v1/devices/link/complete")).last().json();
    // The approval sends the desktop key exactly as the code carried it.
    EXPECT_EQ(body["ik_desktop_pub"], ss(base64UrlNoPad(deviceKey->publicKeyBytes()))); // as the code carries it
    const FakeLink *approved = service.state<FakeDeviceLinks>().byId(link.linkId);
    EXPECT_TRUE(approved->approved);
    // The stored device keeps the platform as the desktop sent it, "WINDOWS", not the label's
    // form.
    EXPECT_EQ(service.state<FakeAccounts>().device(accountIdOf(*phone), approved->linkedDeviceId)->platform,
              u("WINDOWS"));

    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(nav.isPageOpen(pageKey));
    // A clean approval reports nothing.
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST_F(AddDeviceTest, CodesThatAreNotGenuineAreRefusedWithoutARequest)
{
    const QString code = openLink();
    const auto payload = *LinkTransferPayload::tryDecode(code);
    SodiumKeypairService other(std::make_shared<InMemorySecretStore>());
    runTask(other.generateKeypair());
    const QByteArray otherSig = runTask(other.sign(deviceSignatureBytes(payload.l, payload.n, other.publicKeyBytes())));

    // Each variant breaks one part of a genuine code. unsigned_ drops the signature. foreignSig is
    // signed by another key over that key while k is unchanged. shortLink has a link id too short
    // to accept, and badKey has a key that won't decode.
    LinkTransferPayload unsigned_ = payload;
    unsigned_.s.reset();
    LinkTransferPayload foreignSig = payload;
    foreignSig.s = base64UrlNoPad(otherSig);
    LinkTransferPayload shortLink = payload;
    shortLink.l = u("1234");
    LinkTransferPayload badKey = payload;
    badKey.k = u("@@@@");
    open();
    // The list also holds the code with one character removed at index 20, and an empty string.
    // Every variant must stay in Input with kBadCode.
    for (const QString &bad : {code.left(20) + code.mid(21), unsigned_.encode(), foreignSig.encode(),
                               shortLink.encode(), badKey.encode(), QString()}) {
        enter(bad);
        EXPECT_EQ(screen->phase(), AddDeviceScreen::Phase::Input);
        EXPECT_EQ(screen->errorText(), AddDeviceScreen::kBadCode);
        EXPECT_TRUE(screen->errorLabel()->isVisibleTo(screen.get()));
    }
    // None of these codes reached the link-status route.
    EXPECT_EQ(linkPolls(), 0);
    EXPECT_TRUE(reporter->entries.isEmpty()); // refused codes are not reported
}

TEST_F(AddDeviceTest, TheLinksStateDecidesWhatTheCheckShows)
{
    open();
    // An unknown link (404) and an expired one both read as expired.
    const QString first = openLink();
    // Emptying the fake's links makes the lookup 404, which reads as expired.
    service.state<FakeDeviceLinks>().links.clear();
    enter(first);
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kExpired);

    const QString expired = openLink();
    // 301 s forward makes the fake treat the link as expired.
    service.state<FakeAccounts>().clockShiftMs += 301 * 1000;
    enter(expired);
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kExpired);

    const QString approved = openLink();
    enter(approved);
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == AddDeviceScreen::Phase::Success; }));
    screen.reset();
    // A fresh screen checking an already approved link gets kAlreadyHandled.
    open();
    enter(approved);
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kAlreadyHandled);

    // A failing check is reported and can be tried again.
    const QString code = openLink(u("BeOS"));
    // One forced 500 on the status check gives kCheckFailed and exactly one report tagged kTag.
    // The retry gets a normal answer.
    service.failNext("GET", u("/v1/devices/link/:id"), 500);
    enter(code);
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kCheckFailed);
    EXPECT_EQ(reporter->tags(), QStringList{AddDeviceScreen::kTag});
    enter(code);
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    EXPECT_EQ(screen->platformLabel()->text(), u("BeOS")); // shown as the service wrote it

    // An approval answered 410 says so under the field while the card stays.
    service.failNext("POST", u("/v1/devices/link/complete"), 410, R"({"detail":"link_expired"})");
    // A 410 on approval keeps the card in Confirming with the approve button still shown, and
    // kExpired under the field.
    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == AddDeviceScreen::Phase::Confirming; }));
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kExpired);
    EXPECT_TRUE(screen->approveButton()->isVisibleTo(screen.get()));

    // 403 gets its own signature message, 409 means already handled, and 410 means expired. Any
    // other status, or none, gives kApproveFailed.
    const std::vector<std::pair<std::optional<int>, QString>> map = {
        {403, u("서명 확인에 실패했어요.")},    {409, AddDeviceScreen::kAlreadyHandled},
        {410, AddDeviceScreen::kExpired},       {500, AddDeviceScreen::kApproveFailed},
        {401, AddDeviceScreen::kApproveFailed}, {std::nullopt, AddDeviceScreen::kApproveFailed}};
    for (const auto &[status, text] : map)
        EXPECT_EQ(AddDeviceScreen::approvalErrorFor(status), text);
}

TEST_F(AddDeviceTest, InTheWorkSpaceTheWorkKeySignsForTheWorkLogin)
{
    runTask(spaceSessionServiceProvider(*phone)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*phone).set(VeltoSpace::Work);
    // The work session's account, under which the approved device must appear.
    const QString workAccount = spaceSessionServiceProvider(*phone)->workSession()->accountId;
    const QString code = openLink();
    open();
    enter(code);
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() != AddDeviceScreen::Phase::Loading; }));
    // On failure, prints the error text to show why approval did not succeed.
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Success)
        << screen->errorText().value_or(QString()).toStdString();
    const FakeLink *approved = service.state<FakeDeviceLinks>().byId(link.linkId);
    EXPECT_TRUE(service.state<FakeAccounts>().device(workAccount, approved->linkedDeviceId));
}

TEST_F(AddDeviceTest, WithoutASessionOrAKeyTheCardStaysWithItsMessage)
{
    const QString code = openLink();
    // Swaps in a container with no login and no key, after the link was opened. The check still
    // reaches Confirming, so only the approval needs a session.
    phone = makeTestContainer(service, {.reporter = reporter}); // no login, no key
    open();
    enter(code);
    ASSERT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == AddDeviceScreen::Phase::Confirming; }));
    EXPECT_EQ(screen->errorText(), AddDeviceScreen::kNoSession);

    // A login whose identity key is gone.
    screen.reset();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    // A life-space session with no identity key behind it. Approval stops with kNoKeypair, makes
    // no complete request and reports nothing.
    credentials->poke(kLifeSessionKey, AuthSession{u("acc"), u("dev"), u("sp"), u("tok"), u("r")}.toJsonText());
    phone = makeTestContainer(service, {.credentials = credentials, .reporter = reporter});
    open();
    enter(code);
    QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->errorText() == AddDeviceScreen::kNoKeypair; }));
    EXPECT_EQ(screen->phase(), AddDeviceScreen::Phase::Confirming);
    EXPECT_EQ(service.countTo("POST", u("/v1/devices/link/complete")), 0);
    EXPECT_TRUE(reporter->entries.isEmpty());
}
