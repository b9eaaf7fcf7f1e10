// The "나" tab: the card and its edit sheet, the work space's card and entries, and
// the verification tile, against the fake service.
#include "core/velto_api_client.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/profile_widgets.h"
#include "ui/widgets/velto_busy_button.h"

#include "profile_harness.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture for the profile tab: open builds and waits for the screen, openSheet opens the edit
// sheet, and typeInto enters text as an input method would.
class ProfileScreenTest : public ProfileHarness {
protected:
    // The new screen replaces the stored pointer, so tests reopening a screen call deleteLater on
    // the old one first.
    ProfileScreen *open()
    {
        screen = host(new ProfileScreen(*container, nav));
        EXPECT_TRUE(runUntil([&] { return !screen->profile().value().isLoading(); }));
        return screen;
    }
    // The sheet appears asynchronously, so this waits until the screen reports it before returning
    // it.
    ProfileEditSheet *openSheet()
    {
        screen->openEditSheet();
        EXPECT_TRUE(runUntil([&] { return screen->editSheet() != nullptr; }));
        return screen->editSheet();
    }
    // Text arrives as an input method commits it (Hangul comes that way, never as key
    // presses).
    void typeInto(QLineEdit *field, const QString &text)
    {
        // Clearing first makes the commit replace the field's text instead of adding to it.
        field->clear();
        field->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    ProfileScreen *screen = nullptr;
};

} // namespace

TEST_F(ProfileScreenTest, CardShowsTheDecodedNameAndAnUnreadableOneAsUnset)
{
    account().displayName = encodeDisplayName(u8("별빛"));
    account().username = QStringLiteral("star");
    open();
    EXPECT_EQ(screen->cardName(), u8("별빛"));
    EXPECT_EQ(screen->cardSub(), QStringLiteral("@star"));
    // deleteLater removes the old screen on a later event loop pass, so it cannot outlive the next
    // open.
    screen->deleteLater();
    // A stored name that cannot be decoded shows the no-nickname text instead of raw stored text.
    account().displayName = QStringLiteral("__not*base64url");
    account().username = QString();
    open();
    EXPECT_EQ(screen->cardName(), ptext::noNickname);
    EXPECT_EQ(screen->cardSub(), QStringLiteral("@")); // an empty username still has a line
    // A stored name that is empty, or only spaces, is no name either.
    for (const QString &blank : {QString(), encodeDisplayName(QStringLiteral("  "))}) {
        screen->deleteLater();
        account().displayName = blank;
        open();
        EXPECT_EQ(screen->cardName(), ptext::noNickname) << blank.toStdString();
    }
}

TEST_F(ProfileScreenTest, SavingSendsTrimmedLowerCaseIdAndEncodedNameThenShowsTheAnswer)
{
    open();
    ProfileEditSheet *sheet = openSheet();
    // Both fields get surrounding spaces and an upper-case letter, so the request shows trimming,
    // lower-casing of the id, and encoding of the name.
    typeInto(sheet->nicknameField(), u8("  새 이름  "));
    typeInto(sheet->usernameField(), u8(" Alice_01 "));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->editSheet() == nullptr; }));
    const Json sent = service.requestsTo("PATCH", QStringLiteral("/v1/accounts/me")).last().json();
    EXPECT_EQ(qs(sent["username"].get<std::string>()), QStringLiteral("alice_01"));
    EXPECT_EQ(decodeDisplayName(qs(sent["display_name"].get<std::string>())), u8("새 이름"));
    // The discovery flag is sent with its current value, false here, even though it was not
    // touched.
    EXPECT_FALSE(sent["discovery_enabled"].get<bool>());
    EXPECT_EQ(screen->cardName(), u8("새 이름"));
    EXPECT_EQ(screen->cardSub(), QStringLiteral("@alice_01"));
    // Empty fields send neither key; the flag goes every time.
    sheet = openSheet();
    sheet->nicknameField()->clear();
    sheet->usernameField()->clear();
    // Clicking the switch flips discovery to true, and with both fields empty the body carries
    // only the flag.
    QTest::mouseClick(sheet->discoverySwitch(), Qt::LeftButton);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->editSheet() == nullptr; }));
    EXPECT_EQ(dumpJson(service.requestsTo("PATCH", QStringLiteral("/v1/accounts/me")).last().json()),
              QByteArray(R"({"discovery_enabled":true})"));
}

TEST_F(ProfileScreenTest, FailedSavesKeepTheSheetWithTheirTexts)
{
    // A second account already holds the name typed below, so saving it fails with the
    // taken-username text.
    addAccountWithToken(service, QStringLiteral("other"));
    service.state<FakeAccounts>().byId(QStringLiteral("other"))->username = QStringLiteral("taken");
    open();
    ProfileEditSheet *sheet = openSheet();
    typeInto(sheet->usernameField(), QStringLiteral("taken"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !sheet->errorText().isEmpty(); }));
    EXPECT_EQ(sheet->errorText(), ptext::usernameTaken);
    EXPECT_EQ(screen->editSheet(), sheet);
    // Typing in the ID field clears the text.
    QTest::keyClicks(sheet->usernameField(), QStringLiteral("2"));
    EXPECT_TRUE(sheet->errorText().isEmpty());

    struct Fault {
        std::function<void()> arm;
        QString text;
    };
    // A 409 with another detail shows the generic status text, and dropping the next two PATCH
    // requests shows the network text.
    const Fault faults[] = {
        {[&] { service.failNext("PATCH", QStringLiteral("/v1/accounts/me"), 409, R"({"detail":"other"})"); },
         QStringLiteral("저장 실패 (409)")},
        {[&] { service.dropNext("PATCH", QStringLiteral("/v1/accounts/me"), 2); }, u8("저장 실패 (네트워크 오류)")},
    };
    for (const Fault &f : faults) {
        f.arm();
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // After each failure the button is no longer busy and the typed id is still in place, so
        // the user can retry without retyping.
        ASSERT_TRUE(runUntil([&] { return sheet->errorText() == f.text; })) << sheet->errorText().toStdString();
        EXPECT_FALSE(sheet->saveButton()->isBusy());
        EXPECT_EQ(sheet->usernameField()->text(), QStringLiteral("taken2"));
    }
}

// The limit counts visible characters: an emoji with a skin-tone modifier counts as one, so 30
// syllables, the emoji and one more syllable make 32, and the extra syllable is cut off.
TEST_F(ProfileScreenTest, NicknameCountsCharactersAsSeen)
{
    open();
    ProfileEditSheet *sheet = openSheet();
    // Thirty-two composed syllables and emoji fit; the thirty-third does not.
    const QString many = QString(u8("가")).repeated(30) + u8("👍🏽") + u8("한");
    sheet->nicknameField()->setText(many + u8("더"));
    EXPECT_EQ(sheet->nicknameField()->text(), many);
}

// Turning work on removes the switch and shows space buttons with Life selected. Tapping Work only
// opens the switch page and leaves the active space at Life.
TEST_F(ProfileScreenTest, TurningWorkOnShowsTheSpacesAndWorkEntries)
{
    open();
    EXPECT_FALSE(screen->entryTitles().contains(ptext::entryWorkTodos));
    ASSERT_TRUE(screen->workEnableSwitch());
    QTest::mouseClick(screen->workEnableSwitch(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return workSpaceEnabledProvider(*container).value(); }));
    EXPECT_FALSE(screen->workEnableSwitch());
    ASSERT_TRUE(screen->spaceButton(VeltoSpace::Life));
    EXPECT_TRUE(screen->spaceButton(VeltoSpace::Life)->property("selected").toBool());
    EXPECT_TRUE(screen->entryTitles().contains(ptext::entryWorkTodos));
    EXPECT_TRUE(screen->entryTitles().contains(ptext::entryWorkGoals));
    QTest::mouseClick(screen->spaceButton(VeltoSpace::Work), Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/profile/space-switch"));
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Life);
}

// A work entry activates the work space before navigating. When activation fails, a toast is shown
// and both location and space stay put. On success the space becomes Work and the entry's page
// opens.
TEST_F(ProfileScreenTest, WorkEntrySwitchesFirstAndAFailedSwitchStays)
{
    workSpaceEnabledProvider(*container).set(true);
    open();
    service.failNext("POST", QStringLiteral("/v1/spaces/work/activate"), 500);
    screen->entry(ptext::entryWorkTodos)->activate();
    ASSERT_TRUE(waitToast(ptext::spaceSwitchFailed));
    EXPECT_EQ(location(), QStringLiteral("/profile"));
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Life);
    screen->entry(ptext::entryWorkGoals)->activate();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/work/me"); }));
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Work);
}

// Admin entries are hidden for a non-admin account. Each entry is tried from /profile, reset on
// every pass. The verification tile is tappable only while unverified, and popping the verify page
// reloads the profile, so the new tier and admin flag appear.
TEST_F(ProfileScreenTest, EntriesLeadToTheirPagesAndTheTileFollowsTheTier)
{
    open();
    EXPECT_FALSE(screen->entry(ptext::entryAdmin));
    EXPECT_FALSE(screen->entry(ptext::entryAdminConsole));
    TileRow *verify = screen->entry(ptext::verifyOptional);
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->isTappable());
    struct Case {
        QString title;
        QString location;
    };
    const Case cases[] = {{ptext::entrySettings, QStringLiteral("/profile/settings")},
                          {ptext::entryTrust, QStringLiteral("/profile/trust-panel")},
                          {ptext::entryOpenProfile, QStringLiteral("/profile/open-profile")},
                          {ptext::entryCreator, QStringLiteral("/profile/creator")},
                          {ptext::entryFamily, QStringLiteral("/profile/family")}};
    for (const Case &c : cases) {
        nav.go(QStringLiteral("/profile"));
        screen->entry(c.title)->activate();
        EXPECT_EQ(location(), c.location) << c.title.toStdString();
    }
    // Verification: closing the page loads the profile again, which shows the new tier.
    nav.go(QStringLiteral("/profile"));
    screen->entry(ptext::verifyOptional)->activate();
    EXPECT_EQ(location(), QStringLiteral("/profile/verify"));
    account().verifiedTier = QStringLiteral("silver");
    account().isAdmin = true;
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return screen->entry(ptext::verified) != nullptr; }));
    EXPECT_FALSE(screen->entry(ptext::verified)->isTappable());
    EXPECT_TRUE(screen->entry(ptext::entryAdmin));
    ASSERT_TRUE(screen->entry(ptext::entryAdminConsole));
    screen->entry(ptext::entryAdminConsole)->activate();
    EXPECT_EQ(location(), QStringLiteral("/admin"));
}
