// Focus settings, consents and data export, each against the fake service.
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "profile/focus_mode_service.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/consent_management_screen.h"
#include "profile/ui/data_export_screen.h"
#include "profile/ui/focus_settings_screen.h"
#include "profile/ui/profile_widgets.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "fake_contacts.h"
#include "model_check.h"

#include "profile_harness.h"

#include <QClipboard>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Adds a scripted time picker for the focus screen. It answers from a list in order and records
// the help text of every prompt.
class AccountPagesTest : public ProfileHarness {
protected:
    // Answers the pickers in turn; an absent answer dismisses one.
    FocusSettingsScreen::TimePicker answers(QList<std::optional<QTime>> list)
    {
        // The list sits behind a shared pointer so that copies of the returned callable all
        // consume the same answers. Once the list is empty, each further prompt returns nullopt,
        // which the screen treats as a dismissal.
        auto queue = std::make_shared<QList<std::optional<QTime>>>(std::move(list));
        // Copying the shared pointer, not the list, makes every picker built by answers() append
        // to the same fixture-owned helpTexts. This lets a test check the whole sequence of
        // prompts across several setTimePicker calls.
        auto asked = helpTexts;
        // The parent widget and the initial time are ignored. Only the help text is kept.
        return [queue, asked](QWidget *, QString help, QTime) -> QCoro::Task<std::optional<QTime>> {
            *asked << help;
            co_return queue->isEmpty() ? std::nullopt : queue->takeFirst();
        };
    }
    // The list accumulates for the whole test and is never cleared between pickers.
    std::shared_ptr<QStringList> helpTexts = std::make_shared<QStringList>();
};

} // namespace

TEST_F(AccountPagesTest, FocusSwitchAndPickersWriteTheStoredRecord)
{
    auto *screen = host(new FocusSettingsScreen(*container, nav));
    FocusModeNotifier &focus = focusModeProvider(*container);
    // With no schedule stored, the row shows the no-schedule text and clearRow() returns null.
    EXPECT_EQ(screen->scheduleRow()->titleLabel()->text(), ptext::noSchedule);
    EXPECT_FALSE(screen->clearRow());
    // The switch writes the enabled flag without waiting, so the state is checked right after the
    // click.
    QTest::mouseClick(screen->enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(focus.state().enabled);

    // Dismissing either picker changes nothing.
    screen->setTimePicker(answers({std::nullopt}));
    // The start picker is dismissed, so only the start prompt is recorded and the end picker is
    // never shown.
    screen->pick();
    screen->setTimePicker(answers({QTime(23, 0), std::nullopt}));
    // This time the start answer is taken but the end is dismissed. With the previous pick, the
    // prompts run start, start, end, and nothing is stored.
    screen->pick();
    // Gives the coroutine pickers time to finish before checking that no schedule was written.
    spin(20);
    EXPECT_FALSE(focus.state().hasSchedule());
    EXPECT_EQ(*helpTexts, (QStringList{ptext::startTime, ptext::startTime, ptext::endTime}));

    screen->setTimePicker(answers({QTime(23, 0), QTime(1, 0)}));
    // Return on the schedule row starts the same two-step pick that pick() does.
    QTest::keyClick(screen->scheduleRow(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return focus.state().hasSchedule(); }));
    // Times are stored as minutes since midnight: 23:00 gives 23*60 = 1380 and 01:00 gives 60. A
    // window whose end is earlier than its start, crossing midnight, is kept as given.
    EXPECT_EQ(*preferenceStoreProvider(*container)->getString(FocusModeState::kPreferenceKey),
              QStringLiteral(R"({"enabled":true,"startMin":1380,"endMin":60,"exceptions":[]})"));
    EXPECT_EQ(screen->scheduleRow()->titleLabel()->text(), FocusSettingsScreen::windowText(QTime(23, 0), QTime(1, 0)));
    ASSERT_TRUE(screen->clearRow());
    // Activating the clear row drops the schedule at once, and the row itself is removed.
    screen->clearRow()->activate();
    EXPECT_FALSE(focus.state().hasSchedule());
    EXPECT_FALSE(screen->clearRow());
}

// Only unblocked contacts are offered, titled by username. Activating a row stores the contact's
// account id as a focus exception.
TEST_F(AccountPagesTest, AlwaysRingListsUnblockedContactsAndToggles)
{
    const QString friendToken = addAccountWithToken(service, QStringLiteral("friend"));
    // The username differs from the account id, so the row title shows which of the two the screen
    // uses.
    service.state<FakeAccounts>().byId(QStringLiteral("friend"))->username = QStringLiteral("bestie");
    addAccountWithToken(service, QStringLiteral("blocked"));
    auto &contacts = service.state<FakeContacts>();
    contacts.connect(me.accountId, QStringLiteral("friend"));
    contacts.connect(me.accountId, QStringLiteral("blocked"));
    contacts.contact(me.accountId, QStringLiteral("blocked"))->blocked = true;
    (void)friendToken;
    auto *screen = host(new FocusSettingsScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->contactsState() == QStringLiteral("list"); }));
    // The blocked contact is filtered out, leaving one row.
    ASSERT_EQ(screen->contactRows().size(), 1);
    TileRow *row = screen->contactRows().first();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("bestie"));
    row->activate();
    EXPECT_EQ(focusModeProvider(*container).state().exceptionContactIds, QStringList{QStringLiteral("friend")});
    // The rows are rebuilt after the toggle, so the test waits again and reads the fresh first row
    // instead of the old pointer.
    ASSERT_TRUE(runUntil([&] { return screen->contactRows().size() == 1; }));
    EXPECT_TRUE(screen->contactRows().first()->findChild<ToggleSwitch *>()->isChecked());
}

// A failed contact load shows an error inside the contacts card only. The enable switch elsewhere
// on the screen still works.
TEST_F(AccountPagesTest, FocusContactsFailureStaysInsideItsCard)
{
    // The shared contact list fails to load (whether or not another page loaded it first).
    service.failNext("GET", QStringLiteral("/v1/contacts"), 500);
    // The failure is put into the shared provider before the screen exists, so the screen must
    // show an error that was already there when it was built.
    runTask(contactsListProvider(*container).refresh());
    auto *screen = host(new FocusSettingsScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->contactsState() == QStringLiteral("error"); }));
    EXPECT_TRUE(visibleTexts(screen).contains(ptext::contactsFailed));
    QTest::mouseClick(screen->enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(focusModeProvider(*container).state().enabled);
}

TEST_F(AccountPagesTest, ConsentsShowFirstRecordsAndChangeOptionalOnes)
{
    account().consents.append(parseJson(R"({"consents":[
        {"consent_type":"terms_of_service","policy_version":"2026-01-01","granted":true},
        {"consent_type":"marketing","policy_version":"2026-01-01","granted":true}],"locale":"ko"})"));
    auto *screen = host(new ConsentManagementScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QStringLiteral("list"); }));
    // A granted record shows the agreed text together with its policy version.
    EXPECT_EQ(screen->statusText(QStringLiteral("terms_of_service")), u8("동의함 · 버전 2026-01-01"));
    EXPECT_EQ(screen->requiredMark(QStringLiteral("terms_of_service")), ptext::agreed);
    EXPECT_EQ(screen->statusText(QStringLiteral("privacy_policy")), ptext::noRecord);
    // privacy_policy has no record here, so it shows the no-record status, a dash as its mark, and
    // no switch at all.
    EXPECT_EQ(screen->requiredMark(QStringLiteral("privacy_policy")), QStringLiteral("—"));
    EXPECT_FALSE(screen->switchOf(QStringLiteral("privacy_policy")));
    ASSERT_TRUE(screen->switchOf(QStringLiteral("analytics")));
    // An optional type without a record gets a switch, unchecked.
    EXPECT_FALSE(screen->switchOf(QStringLiteral("analytics"))->isChecked());

    // A type without a record goes with the default version.
    service.delayNext("POST", QStringLiteral("/v1/accounts/me/consents"), 300);
    QTest::mouseClick(screen->switchOf(QStringLiteral("analytics")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->busyType() == QStringLiteral("analytics"); }));
    // While a change is pending, busyType names the type and its switch is taken away, which
    // blocks a second change.
    EXPECT_FALSE(screen->switchOf(QStringLiteral("analytics")));
    ASSERT_TRUE(runUntil([&] { return !screen->busyType(); }));
    // With no record to take a version from, the default version is sent and then shown as the new
    // status.
    EXPECT_EQ(screen->statusText(QStringLiteral("analytics")), u8("동의함 · 버전 2026-06-19"));
    const Json sent = service.requestsTo("POST", QStringLiteral("/v1/accounts/me/consents")).last().json();
    EXPECT_EQ(sent["consents"][0]["policy_version"], "2026-06-19");

    // A refused change keeps the record and says so.
    service.failNext("POST", QStringLiteral("/v1/accounts/me/consents"), 500);
    QTest::mouseClick(screen->switchOf(QStringLiteral("marketing")), Qt::LeftButton);
    // The server refuses the change, so a toast reports it, the earlier granted record is still
    // shown, and the failure is reported under the update tag.
    ASSERT_TRUE(waitToast(ptext::consentChangeFailed));
    EXPECT_EQ(screen->statusText(QStringLiteral("marketing")), u8("동의함 · 버전 2026-01-01"));
    EXPECT_TRUE(reporter->tags().contains(ConsentManagementScreen::kUpdateTag));
}

// A failed load shows the error card with its message and reports under the list tag. The card's
// action button reloads the list.
TEST_F(AccountPagesTest, ConsentsLoadFailureOffersRetry)
{
    service.failNext("GET", QStringLiteral("/v1/accounts/me/consents"), 500);
    auto *screen = host(new ConsentManagementScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QStringLiteral("error"); }));
    EXPECT_EQ(screen->errorCard()->messageLabel()->text(), ptext::consentsLoadFailed);
    EXPECT_TRUE(reporter->tags().contains(ConsentManagementScreen::kListTag));
    QTest::mouseClick(screen->errorCard()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QStringLiteral("list"); }));
    // The retried load finds no stored consents, so marketing shows no record.
    EXPECT_EQ(screen->statusText(QStringLiteral("marketing")), ptext::noRecord);
}

TEST_F(AccountPagesTest, ExportShowsSummaryAndJsonAndCopiesIt)
{
    // The body holds one account, two devices, one empty consent object and no contacts.
    service.state<FakeProfile>().exportBody =
        QByteArray(R"({"account":{"id":"x"},"devices":[{"d":1},{"d":2}],"consents":[{}],"contacts":[]})");
    auto *screen = host(new DataExportScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->exportButton()->isEnabled(); }));
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->hasResult(); }));
    // The four summary values are read from the body and compared as full localized strings, unit
    // suffixes included.
    EXPECT_EQ(screen->summaryValues(), (QStringList{u8("1건"), u8("2대"), u8("0명"), u8("0개")}));
    TextLinesView *json = screen->jsonView();
    // Runs the shared model consistency checks over the view's line model.
    checkModel(json->model());
    // The JSON is shown pretty-printed with two spaces per nesting level, keeping the body's key
    // order.
    EXPECT_TRUE(json->text().contains(QStringLiteral("\"account\": {\n    \"id\": \"x\"")));
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    // The copy button copies the whole text and confirms with a toast.
    EXPECT_EQ(QApplication::clipboard()->text(), json->text());
    EXPECT_EQ(toastText(), ptext::exportCopied);

    // From the keyboard: lines picked with Shift and the arrows, or all of them, copy as text.
    json->setFocus();
    // Down moves from the first line, the opening brace, to the second. Shift+Down extends the
    // selection to the third, so Ctrl+C copies lines two and three joined by a newline.
    QTest::keyClick(json, Qt::Key_Down);
    QTest::keyClick(json, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(json, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  \"account\": {\n    \"id\": \"x\""));
    // Ctrl+A selects every line, so the copy equals the whole text.
    QTest::keyClick(json, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(json, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), json->text());
}

TEST_F(AccountPagesTest, AClosedExportScreenTakesNoLateAnswer)
{
    // The answer comes, and is read, after the screen has gone: nothing touches it.
    service.state<FakeProfile>().exportBody = FakeProfile::largeExport(2000, 50);
    service.delayNext("GET", QStringLiteral("/v1/accounts/me/export"), 150);
    auto *screen = host(new DataExportScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->exportButton()->isEnabled(); }));
    // Called directly. isExporting turns true at once, before any answer arrives.
    screen->exportData();
    ASSERT_TRUE(screen->isExporting());
    // Waits until the fake has received the request, so the deletion falls while the answer is
    // pending rather than before it is sent.
    ASSERT_TRUE(
        runUntil([&] { return !service.requestsTo("GET", QStringLiteral("/v1/accounts/me/export")).isEmpty(); }));
    delete screen;
    // Runs well past the delay. A late answer reaching the deleted screen would have reported
    // under the export tag.
    spin(800);
    EXPECT_FALSE(reporter->tags().contains(DataExportScreen::kExportTag));
}

TEST_F(AccountPagesTest, EmptyOrFailedExportShowsTheErrorWithRetry)
{
    // An empty body is treated as a failed export, with the same error card and report as a server
    // error.
    service.state<FakeProfile>().exportBody = QByteArray();
    auto *screen = host(new DataExportScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return screen->exportButton()->isEnabled(); }));
    screen->exportData();
    ASSERT_TRUE(runUntil([&] { return screen->errorCard() != nullptr; }));
    EXPECT_EQ(screen->errorCard()->messageLabel()->text(), ptext::exportFailed);
    EXPECT_TRUE(reporter->tags().contains(DataExportScreen::kExportTag));
    EXPECT_FALSE(screen->hasResult());
    // Clearing the set body lets the fake answer with its own body, so the retry reaches a result.
    service.state<FakeProfile>().exportBody.reset();
    QTest::mouseClick(screen->errorCard()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->hasResult(); }));
}
