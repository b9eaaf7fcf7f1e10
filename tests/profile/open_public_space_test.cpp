// The open-profile settings, the public card and the space switch.
#include "profile/profile_texts.h"
#include "profile/ui/dual_space_switch_screen.h"
#include "profile/ui/open_profile_settings_screen.h"
#include "profile/ui/profile_widgets.h"
#include "profile/ui/public_profile_screen.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_busy_button.h"

#include "profile_harness.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Helpers that host each screen and wait until it leaves its loading state, plus a helper that
// publishes the signed-in account's open profile in the fake.
class OpenPublicSpaceTest : public ProfileHarness {
protected:
    // One test turns animations off, so they are turned back on here before the harness tears
    // down.
    void TearDown() override
    {
        setAnimationsDisabled(false);
        ProfileHarness::TearDown();
    }
    OpenProfileSettingsScreen *openSettings()
    {
        auto *s = host(new OpenProfileSettingsScreen(*container, nav));
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. The screen is returned either way.
        EXPECT_TRUE(runUntil([&] { return s->bodyState() != QStringLiteral("loading"); }));
        return s;
    }
    PublicProfileScreen *openCard(const QString &name)
    {
        auto *s = host(new PublicProfileScreen(*container, nav, name));
        // The wait ends on any state other than Loading: Success, NotFound or Error.
        EXPECT_TRUE(runUntil([&] { return s->viewState() != PublicProfileScreen::ViewState::Loading; }));
        return s;
    }
    void publish(const QString &username, const QString &bio = {})
    {
        account().username = username;
        FakeOpenProfile &p = service.state<FakeProfile>().openProfiles[me.accountId];
        p.isPublic = true;
        // An empty bio is stored as no bio at all rather than as an empty string.
        p.bio = bio.isEmpty() ? std::nullopt : std::optional<QString>(bio);
    }
};

} // namespace

TEST_F(OpenPublicSpaceTest, OpenProfileSavesAndShowsTheLinkOnlyWhilePublic)
{
    // A username is needed both for saving as public and for building the link.
    account().username = QStringLiteral("alice");
    auto *screen = openSettings();
    ASSERT_EQ(screen->bodyState(), QStringLiteral("form"));
    EXPECT_FALSE(screen->publicSwitch()->isChecked());
    // The badge switch stays disabled until the public switch is on.
    EXPECT_FALSE(screen->badgeSwitch()->isEnabled());
    EXPECT_TRUE(screen->shownLink().isEmpty());
    QTest::mouseClick(screen->publicSwitch(), Qt::LeftButton);
    EXPECT_TRUE(screen->badgeSwitch()->isEnabled());
    // A bio of spaces only is trimmed and sent as an empty string.
    screen->bioField()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitToast(ptext::saved));
    EXPECT_EQ(service.requestsTo("PATCH", QStringLiteral("/v1/open-profiles/me")).last().json()["bio"], "");
    // The link appears only after a save while public, built from the username.
    EXPECT_EQ(screen->shownLink(), QStringLiteral("https://velto.example/u/alice"));
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://velto.example/u/alice"));
    EXPECT_EQ(toastText(), ptext::linkCopied);
    // Off hides the link at once; on again shows the last one.
    QTest::mouseClick(screen->publicSwitch(), Qt::LeftButton);
    EXPECT_TRUE(screen->shownLink().isEmpty());
    QTest::mouseClick(screen->publicSwitch(), Qt::LeftButton);
    EXPECT_EQ(screen->shownLink(), QStringLiteral("https://velto.example/u/alice"));
    // The link opens the card in the program.
    QTest::mouseClick(screen->linkButton(), Qt::LeftButton);
    // The link button navigates inside the app to the card's route.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/u/alice"));
}

TEST_F(OpenPublicSpaceTest, OpenProfileSaveNeedsAUsernameAndLoadFailureOnlyRetries)
{
    auto *screen = openSettings();
    QTest::mouseClick(screen->publicSwitch(), Qt::LeftButton);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Saving as public without a username is refused with a toast and no request. The switch stays
    // on so the next try keeps the choice.
    ASSERT_TRUE(waitToast(ptext::usernameRequired));
    EXPECT_TRUE(screen->publicSwitch()->isChecked());                     // kept for the next try
    // Two drops cover a possible resend by the network layer, so both attempts fail and the
    // network-error toast appears.
    service.dropNext("PATCH", QStringLiteral("/v1/open-profiles/me"), 2); // Qt may resend once
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitToast(u8("저장 실패 (네트워크 오류)")));
    // The first screen is removed so the reopened one is the only settings screen in the window.
    delete screen;

    service.failNext("GET", QStringLiteral("/v1/open-profiles/me"), 500);
    screen = openSettings();
    EXPECT_EQ(screen->bodyState(), QStringLiteral("error"));
    // In the error state, retry is the only action, and it reloads into the form.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QStringLiteral("form"); }));
}

TEST_F(OpenPublicSpaceTest, PublicCardStates)
{
    // The bio is padded with spaces, and the card shows it trimmed.
    publish(QStringLiteral("alice"), QStringLiteral("  안녕하세요  "));
    account().verifiedTier = QStringLiteral("gold");
    // A handle with a leading at-sign finds the same profile as one without.
    auto *card = openCard(QStringLiteral("@alice"));
    ASSERT_EQ(card->viewState(), PublicProfileScreen::ViewState::Success);
    // The card's rows appear once the layout has shown them.
    ASSERT_TRUE(runUntil([&] { return visibleTexts(card).contains(QStringLiteral("@alice")); }))
        << visibleTexts(card).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(visibleTexts(card).contains(u8("안녕하세요")));
    // The gold tier shows the seal widget, found by object name.
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("verifiedSeal")));
    delete card;

    // A profile that is not public reads as NotFound. A bare at-sign, which leaves an empty
    // handle, is NotFound too.
    service.state<FakeProfile>().openProfiles[me.accountId].isPublic = false;
    EXPECT_EQ(openCard(QStringLiteral("alice"))->viewState(), PublicProfileScreen::ViewState::NotFound);
    EXPECT_EQ(openCard(QStringLiteral("@"))->viewState(), PublicProfileScreen::ViewState::NotFound);

    service.failNext("GET", QStringLiteral("/v1/open-profiles/:handle"), 500);
    auto *failed = openCard(QStringLiteral("alice"));
    ASSERT_EQ(failed->viewState(), PublicProfileScreen::ViewState::Error);
    // The profile is made public again before the retry, so the retry moves from Error to Success.
    service.state<FakeProfile>().openProfiles[me.accountId].isPublic = true;
    QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return failed->viewState() == PublicProfileScreen::ViewState::Success; }));
}

// The initial is the first letter uppercased, a question mark for an empty name, and an emoji with
// its skin-tone modifier kept whole as one grapheme.
TEST_F(OpenPublicSpaceTest, PublicCardInitialIsAGrapheme)
{
    EXPECT_EQ(PublicProfileScreen::initialOf(QStringLiteral("alice")), QStringLiteral("A"));
    EXPECT_EQ(PublicProfileScreen::initialOf(QString()), QStringLiteral("?"));
    EXPECT_EQ(PublicProfileScreen::initialOf(u8("👍🏽go")), u8("👍🏽"));
}

TEST_F(OpenPublicSpaceTest, ChatRequestFindsTheHandleAndOpensAConversation)
{
    addAccountWithToken(service, QStringLiteral("bob"));
    FakeAccount *bob = service.state<FakeAccounts>().byId(QStringLiteral("bob"));
    bob->username = QStringLiteral("bob");
    // The account is made discoverable and public so that its card loads and its handle can be
    // found for the request.
    bob->discoveryEnabled = true;
    service.state<FakeProfile>().openProfiles[QStringLiteral("bob")].isPublic = true;
    auto *card = openCard(QStringLiteral("bob"));
    ASSERT_EQ(card->viewState(), PublicProfileScreen::ViewState::Success);
    QTest::mouseClick(card->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    // The request asks for confirmation first. Cancelling sends nothing.
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    // Gives any stray request time to go out before the zero count is checked.
    spin(30);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/conversations")), 0);
    QTest::mouseClick(card->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    QTest::mouseClick(alert()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitToast(ptext::requestSent));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/conversations")), 1);
}

TEST_F(OpenPublicSpaceTest, SwitchRegistersWorkAndLandsInItsMessages)
{
    // Reduced motion skips the fade and uses the shorter wait. TearDown turns it back off.
    setAnimationsDisabled(true);
    // The switch route is pushed so the location check later shows the screen stays on it until
    // the announcement wait is over.
    nav.push(QStringLiteral("/profile/space-switch"));
    auto *screen = host(new DualSpaceSwitchScreen(*container, nav));
    // Clicking the space that is already active starts nothing.
    QTest::mouseClick(screen->spaceCard(VeltoSpace::Life), Qt::LeftButton); // the active one: nothing
    EXPECT_FALSE(screen->isSwitching());
    // The delay keeps the switch pending long enough to check the busy state and the ignored
    // second click.
    service.delayNext("POST", QStringLiteral("/v1/spaces/work/activate"), 200);
    QTest::mouseClick(screen->spaceCard(VeltoSpace::Work), Qt::LeftButton);
    EXPECT_TRUE(screen->isSwitching());
    QTest::mouseClick(screen->spaceCard(VeltoSpace::Work), Qt::LeftButton); // ignored while switching
    ASSERT_TRUE(runUntil([&] { return activeSpaceProvider(*container).value() == VeltoSpace::Work; }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/spaces/work/activate")), 1);
    EXPECT_EQ(screen->contentOpacity(), 1.0); // reduced motion: no fade
    // The waits run on the manual clock. After the reduced wait, the announcement appears while
    // the route is unchanged, and only after the announcement wait does navigation move to the
    // work messages.
    clock->advance(DualSpaceSwitchScreen::kReducedWaitMs);
    ASSERT_TRUE(runUntil([&] { return !screen->announcement().isEmpty(); }));
    EXPECT_EQ(screen->announcement(), ptext::movedPrefix + QStringLiteral("Work"));
    EXPECT_EQ(location(), QStringLiteral("/profile/space-switch"));
    clock->advance(DualSpaceSwitchScreen::kAnnounceWaitMs);
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/work/messages"); }));
}

TEST_F(OpenPublicSpaceTest, FailedSwitchStaysAndAClosedScreenStillFollowsTheService)
{
    auto *screen = host(new DualSpaceSwitchScreen(*container, nav));
    service.failNext("POST", QStringLiteral("/v1/spaces/work/activate"), 500);
    // On a failed switch, a toast is shown, the screen leaves the switching state, and Life stays
    // active.
    screen->switchTo(VeltoSpace::Work);
    ASSERT_TRUE(waitToast(ptext::spaceSwitchFailed));
    EXPECT_FALSE(screen->isSwitching());
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Life);

    // Closed before the service answers: the stored choice and the app agree anyway.
    service.delayNext("POST", QStringLiteral("/v1/spaces/work/activate"), 200);
    // The screen is deleted right after the switch starts. The service's answer still updates the
    // active space, and navigation stays at the harness's start route.
    screen->switchTo(VeltoSpace::Work);
    delete screen;
    ASSERT_TRUE(runUntil([&] { return activeSpaceProvider(*container).value() == VeltoSpace::Work; }));
    EXPECT_EQ(location(), QStringLiteral("/profile"));
}
