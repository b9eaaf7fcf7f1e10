// The care list, the register sheet and the share sheet offscreen, against the fake
// service, with labels sealed through the real native library.
#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/care_texts.h"
#include "care/ui/care_events_screen.h"
#include "care/ui/event_register_sheet.h"
#include "care/ui/remind_setting_sheet.h"
#include "care/ui/share_request_sheet.h"
#include "care/ui/share_respond_screen.h"
#include "care/care_module.h"
#include "foundation/codec.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "foundation/task_helper.h"
#include "ui/widgets/row_menu_button.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_toast.h"
#include "fake_care.h"
#include "fake_contacts.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace ct = care_text;

namespace {

// Each test gets a fresh fake service, a container built over it, a newly registered account and
// that container's care API, plus a 420 by 860 window that parents every screen, sheet, dialog and
// toast looked up below.
class CareScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before the fake service starts and before the account is registered, so the native
        // library is in place for anything that follows.
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        // Routes go in before the container is built, so every request from registration onward
        // has a handler.
        installAllFakeRoutes(service);
        // The order matters: container over the service, then the account registered through it,
        // then the care API taken from the same container so its calls carry that account.
        container = makeTestContainer(service);
        me = registerNewAccount(*container);
        api = careApiServiceProvider(*container);
        // A fixed size keeps row geometry, visualRect checks and the saved pictures the same from
        // run to run.
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override
    {
        // screen is a QPointer, so this is a no-op when a test has already deleted the screen
        // itself.
        delete screen;
        // Drops the container's events provider after the screen that used it is gone.
        disposeCareEventsProvider(*container);
    }
    // Creates the event straight through the API, not the UI, and blocks until the service
    // answers; the returned event carries the id that later checks use.
    CareEvent add(const QString &label, int month, int day, CareEventSpace space = CareEventSpace::Life)
    {
        CareEventRequest r;
        r.kind = CareEventKind::Birthday;
        r.space = space;
        r.label = label;
        r.month = month;
        r.day = day;
        // Every event made here is a birthday, so tests vary only label, date and space.
        return runTask(api->createEvent(r));
    }
    // Builds the events screen under the window and waits for the first load to finish; the result
    // may be List, Empty or Failed, which each test checks itself.
    CareEventsScreen *open()
    {
        screen = new CareEventsScreen(*container, nullptr, &window);
        screen->resize(window.size());
        screen->show();
        // EXPECT rather than ASSERT, so a load that never finishes is reported and the screen is
        // still returned to the caller.
        EXPECT_TRUE(runUntil([&] { return screen->view() != CareEventsScreen::View::Loading; }));
        return screen;
    }
    // The sheet over the window, once it is open.
    template <class T>
    T *sheetContent()
    {
        // Stays null if no matching sheet opens before runUntil gives up, so callers check it with
        // ASSERT_NE.
        T *content = nullptr;
        // A sheet may open over another one.
        runUntil([&] {
            // Only direct children of the window are sheets. When two sheets are open, the loop
            // keeps overwriting content, so the last matching child wins; that is how the reminder
            // sheet is found over the register sheet.
            for (auto *sheet : window.findChildren<VeltoBottomSheet *>(QString(), Qt::FindDirectChildrenOnly))
                if (sheet->isOpen() && qobject_cast<T *>(sheet->content()))
                    content = qobject_cast<T *>(sheet->content());
            return content != nullptr;
        });
        return content;
    }
    // Gives an empty string when no toast is up, so prefix and equality checks simply fail instead
    // of dereferencing null.
    QString toastText() { return VeltoToast::current(&window) ? VeltoToast::current(&window)->text() : QString(); }
    // Collects every body sent to an event path and skips bodyless requests such as GET and
    // DELETE; tests scan these to check that no plain label reached the service.
    QList<QByteArray> eventBodies() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requests())
            if (r.path.startsWith(QStringLiteral("/v1/care/events")) && !r.body.isEmpty())
                out << r.body;
        return out;
    }
    // The record exactly as the fake keeps it; tests compare its dumpJson bytes to prove that a
    // refused save wrote nothing.
    Json stored(const QString &id) { return service.state<FakeCare>().event(id)->record; }
    // A picture of the window for review, beside the test executable (under build/).
    void picture(const char *name)
    {
        // The picture lands in the test executable's directory and is named by the caller.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    std::shared_ptr<CareApiService> api;
    QWidget window;
    // A QPointer, so TearDown and tests can delete it safely after it has already been deleted.
    QPointer<CareEventsScreen> screen;
};

// Lists the display text of every row, headers and events alike, in model order.
QStringList shownTexts(CareEntryModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row).data(Qt::DisplayRole).toString();
    return out;
}

} // namespace

// Worked numbers: nine life events give two month headers, which makes 11 entries; the work event
// and its July header bring it to 13. Row 0 is the February header, rows 1 to 4 are the February
// days sorted 2, 5, 14, 30, row 5 is the July header, row 6 is 회사, row 7 is the November header,
// and rows 8 and 9 are 11월-1 and 11월-3. That makes ten, and the three November entries left over
// give moreLabel(3).
TEST_F(CareScreensTest, ListGroupsByMonthPagesByTenAndFollowsTheFilter)
{
    // Nine events in two months: eleven entries.
    for (int day : {20, 3, 9, 9, 1})
        add(QStringLiteral("11월-%1").arg(day), 11, day);
    for (int day : {5, 2, 30, 14})
        add(QStringLiteral("2월-%1").arg(day), 2, day);
    add(QStringLiteral("회사"), 7, 1, CareEventSpace::Work);
    open();
    ASSERT_EQ(screen->view(), CareEventsScreen::View::List);
    // With the work event: thirteen entries, ten shown.
    EXPECT_EQ(screen->model()->rowCount(), 10);
    // The header text depends on the current month, but the expected order (February, July,
    // November) does not.
    const int now = QDate::currentDate().month();
    const QStringList shown = shownTexts(screen->model());
    EXPECT_EQ(shown.first(), careMonthHeaderText(2, now));
    EXPECT_EQ(shown.mid(1, 4), (QStringList{"2월-2", "2월-5", "2월-14", "2월-30"}));
    EXPECT_EQ(shown.at(5), careMonthHeaderText(7, now));
    EXPECT_EQ(shown.at(7), careMonthHeaderText(11, now));
    ASSERT_NE(screen->footer()->button(), nullptr);
    EXPECT_EQ(screen->footer()->button()->text(), VeltoPaginatedFooter::moreLabel(3));
    picture("care_events_list.png");
    // Loads the remaining three rows; the footer then empties because nothing is left.
    screen->footer()->button()->click();
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 13; }));
    EXPECT_TRUE(screen->footer()->isEmpty());
    // Same day twice: both under one header.
    EXPECT_EQ(shownTexts(screen->model()).mid(8), (QStringList{"11월-1", "11월-3", "11월-9", "11월-9", "11월-20"}));

    // A chip loads its space anew from ten entries, showing the placeholder meanwhile.
    screen->filterChip(1)->click();
    // Checked right after the click, with no spin: the chip switches to Loading and resets the
    // visible count to one page synchronously.
    EXPECT_EQ(screen->view(), CareEventsScreen::View::Loading);
    EXPECT_EQ(screen->visibleCount(), kCarePageSize);
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::List; }));
    // The life filter reaches the service as a query parameter on the reload.
    EXPECT_TRUE(service.requests().last().query.toString().contains(QStringLiteral("space=life")));
    // Life alone is 11 entries, so ten are shown and one waits behind the footer.
    EXPECT_EQ(screen->model()->rowCount(), 10);
    EXPECT_EQ(screen->footer()->button()->text(), VeltoPaginatedFooter::moreLabel(1));
    EXPECT_TRUE(screen->filterChip(1)->isChecked());
    screen->filterChip(2)->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::List; }));
    // Work holds just the July header and 회사: two rows, no footer.
    EXPECT_EQ(shownTexts(screen->model()), (QStringList{careMonthHeaderText(7, now), "회사"}));
    EXPECT_TRUE(screen->footer()->isEmpty());

    // The filter outlives the screen.
    delete screen;
    // Both the screen and the provider are gone, yet the reopened screen still starts on the work
    // chip, so the filter is kept beyond both.
    disposeCareEventsProvider(*container);
    open();
    EXPECT_TRUE(screen->filterChip(2)->isChecked());
    EXPECT_EQ(screen->model()->rowCount(), 2);
}

TEST_F(CareScreensTest, EmptyAndFailedListsAndRetry)
{
    // Only the first GET fails; the retry below reaches the normal handler, which finds no events.
    service.failNext("GET", QStringLiteral("/v1/care/events"), 500, R"({"detail":"boom"})");
    open();
    ASSERT_EQ(screen->view(), CareEventsScreen::View::Failed);
    EXPECT_EQ(screen->errorCard()->titleLabel()->text(), ct::kLoadFailed);
    EXPECT_FALSE(screen->errorCard()->messageLabel()->text().isEmpty());
    ASSERT_NE(screen->errorCard()->actionButton(), nullptr);
    // The error card's action reloads; with no events stored, the view settles on Empty, not List.
    screen->errorCard()->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::Empty; }));
    EXPECT_EQ(screen->emptyCard()->titleLabel()->text(), ct::kEmptyTitle);

    // The empty state's action opens the register sheet in create mode; saving shows the list.
    screen->emptyCard()->actionButton()->click();
    auto *sheet = sheetContent<EventRegisterSheet>();
    ASSERT_NE(sheet, nullptr);
    // Opened from the empty state, the sheet is in create mode.
    EXPECT_FALSE(sheet->isEdit());
    sheet->labelField()->setText(QStringLiteral("엄마"));
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::List; }));
    // A successful save closes the sheet, so no bottom sheet is current.
    EXPECT_EQ(VeltoBottomSheet::current(&window), nullptr);
}

TEST_F(CareScreensTest, RowMenuDeletesAndChangesTheReminder)
{
    // One event gives two rows: the May header at row 0 and the event at row 1.
    const CareEvent mom = add(QStringLiteral("엄마"), 5, 8);
    open();
    ASSERT_EQ(screen->model()->rowCount(), 2);
    // Headers carry no event, so menu actions can only target event rows.
    EXPECT_EQ(screen->model()->eventAt(0), nullptr);
    EXPECT_EQ(screen->openMenu(0), nullptr); // headers have no menu
    QMenu *menu = screen->openMenu(1);
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{ct::kEdit, ct::kRemindSetting, ct::kShareEvent, "-", ct::kDelete}));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("엄마 더보기 메뉴"));
    menu->close();
    // The Menu key opens it on the current row.
    screen->list()->setCurrentIndex(screen->model()->index(1));
    screen->list()->setFocus();
    QTest::keyClick(screen->list(), Qt::Key_Menu);
    ASSERT_TRUE(runUntil([&] { return screen->findChild<QMenu *>() != nullptr; }));
    screen->findChild<QMenu *>()->close();

    // The same reminder again still stores it, and the list reloads.
    const int patches = service.countTo("PATCH", QStringLiteral("/v1/care/events/") + mom.id);
    screen->onMenuAction(CareEventsScreen::Action::Remind, *screen->model()->eventAt(1));
    auto *remind = sheetContent<RemindSettingSheet>();
    ASSERT_NE(remind, nullptr);
    // The reminder sheet opens on the event's current preference; an event added here starts at
    // QuietCard.
    EXPECT_EQ(remind->selection(), ReminderPref::QuietCard);
    remind->saveButton()->click();
    ASSERT_TRUE(
        runUntil([&] { return service.countTo("PATCH", QStringLiteral("/v1/care/events/") + mom.id) == patches + 1; }));
    // Cleared so the next lookup cannot return the sheet that was just closed.
    remind = nullptr;
    screen->onMenuAction(CareEventsScreen::Action::Remind, *screen->model()->eventAt(1));
    remind = sheetContent<RemindSettingSheet>();
    remind->optionButton(ReminderPref::Off)->click();
    remind->saveButton()->click();
    // Waits for the reloaded model rather than the request, so the chip text below reads the
    // refreshed event.
    ASSERT_TRUE(runUntil([&] {
        const CareEvent *e = screen->model()->eventAt(1);
        return e && e->reminderPref == ReminderPref::Off;
    }));
    EXPECT_EQ(careReminderChipText(*screen->model()->eventAt(1)), ct::kOff);
    // Even a reminder-only change sends a body that never contains the plain label.
    EXPECT_FALSE(eventBodies().last().contains("엄마")); // sealed on every write

    // A failed change says so and keeps the list.
    service.failNext("PATCH", QStringLiteral("/v1/care/events/:id"), 500);
    screen->onMenuAction(CareEventsScreen::Action::Remind, *screen->model()->eventAt(1));
    sheetContent<RemindSettingSheet>()->saveButton()->click();
    // Only the prefix is checked because the toast may add detail after it.
    ASSERT_TRUE(runUntil([&] { return toastText().startsWith(ct::kSaveFailed); }));

    // Delete: the dialog names the label; "취소" keeps it, "삭제" removes it.
    for (bool confirm : {false, true}) {
        screen->onMenuAction(CareEventsScreen::Action::Delete, *screen->model()->eventAt(1));
        ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
        VeltoAlertDialog *dialog = VeltoAlertDialog::current(&window);
        EXPECT_EQ(dialog->titleLabel()->text(), ct::kDeleteTitle);
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("\"엄마\"를 삭제할까요?"));
        (confirm ? dialog->actionButton() : dialog->cancelButton())->click();
        ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) == nullptr; }));
        if (!confirm) {
            // A short spin gives any stray DELETE time to arrive before the count proves none was
            // sent.
            spin(50);
            EXPECT_EQ(service.countTo("DELETE", QStringLiteral("/v1/care/events/") + mom.id), 0);
        }
    }
    // Deleting the only event leaves the screen empty and the fake without the record.
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::Empty; }));
    EXPECT_EQ(service.state<FakeCare>().event(mom.id), nullptr);
}

// The row's menu is a real button: Tab reaches it from the list, it is named after
// the row it stands on, follows the current row, and its press action opens that
// row's menu.
TEST_F(CareScreensTest, TheRowMenuIsANamedButtonTheKeyboardReaches)
{
    // Both events fall in May, so the rows are the header, 엄마 (day 8) at row 1 and 아빠 (day 9) at
    // row 2.
    add(QStringLiteral("엄마"), 5, 8);
    add(QStringLiteral("아빠"), 5, 9);
    open();
    ASSERT_EQ(screen->model()->rowCount(), 3);
    // Activated so that keyboard focus and Tab traversal behave as they would in a focused window.
    QApplication::setActiveWindow(&window);
    QAbstractButton *button = screen->menuButton();
    ASSERT_NE(button, nullptr);
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(1));
    // The button is hidden until a row is current, so Tab could not reach it earlier.
    ASSERT_TRUE(runUntil([&] { return button->isVisible(); }));
    QTest::keyClick(screen->list(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    const QString first = screen->model()->eventAt(1)->label + ct::kMoreMenuSuffix;
    ASSERT_TRUE(runUntil([&] { return button->accessibleName() == first; }));
    // The Down key sent to the button moves the current row, and the button's name then follows
    // row 2.
    QTest::keyClick(button, Qt::Key_Down);
    const QString second = screen->model()->eventAt(2)->label + ct::kMoreMenuSuffix;
    ASSERT_TRUE(runUntil([&] { return button->accessibleName() == second; }));
    // The button's centre, mapped into viewport coordinates, lies inside row 2's rectangle, so it
    // moved along with the name.
    EXPECT_TRUE(screen->list()
                    ->visualRect(screen->model()->index(2))
                    .contains(screen->list()->viewport()->mapFromGlobal(button->mapToGlobal(button->rect().center()))));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), second);
    // The press action, as used by assistive technology, opens the same menu as a click, named
    // after row 2.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(runUntil([&] { return screen->findChild<QMenu *>() != nullptr; }));
    EXPECT_EQ(screen->findChild<QMenu *>()->accessibleName(), second);
    screen->findChild<QMenu *>()->close();
}

TEST_F(CareScreensTest, AnUnopenedLabelIsNeverSealedOver)
{
    const CareEvent a = add(QStringLiteral("아빠"), 3, 1);
    const CareEvent b = add(QStringLiteral("누나"), 3, 2);
    // Moving a's sealed label onto b leaves b holding a label it cannot open.
    service.state<FakeCare>().moveLabel(a.id, b.id); // b now holds a label bound to a
    open();
    // Both events fall in March: header, a at row 1, b at row 2.
    const CareEvent *moved = screen->model()->eventAt(2);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->labelUnopened);
    QMenu *menu = screen->openMenu(2);
    // With an unopened label, the reminder entry stays but is disabled, and the next entry shows
    // the reason instead of Share.
    QAction *remind = menu->actions().at(1);
    EXPECT_EQ(remind->text(), ct::kRemindSetting);
    EXPECT_FALSE(remind->isEnabled());
    EXPECT_EQ(menu->actions().at(2)->text(), ct::kUnopenedReason);
    menu->close();

    // Editing asks for the name anew.
    const QByteArray before = dumpJson(stored(b.id));
    screen->onMenuAction(CareEventsScreen::Action::Edit, *moved);
    auto *sheet = sheetContent<EventRegisterSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isEdit());
    // The edit sheet does not prefill the unopened label; the name has to be typed again.
    EXPECT_TRUE(sheet->labelField()->text().isEmpty());
    sheet->saveButton()->click();
    // Checked with no wait: an empty name is refused locally, before any request.
    EXPECT_EQ(toastText(), ct::kNameRequired);
    EXPECT_EQ(dumpJson(stored(b.id)), before);
    sheet->labelField()->setText(QStringLiteral("누나"));
    sheet->saveButton()->click();
    // After the reload the row holds a label it can open again.
    ASSERT_TRUE(runUntil([&] {
        const CareEvent *e = screen->model()->eventAt(2);
        return e && !e->labelUnopened && e->label == QStringLiteral("누나");
    }));
}

TEST_F(CareScreensTest, RegisterSheetBuildsTheRequestAsEntered)
{
    // nullopt means create mode; the checks that follow pin each default.
    EventRegisterSheet sheet(*container, std::nullopt);
    EXPECT_EQ(sheet.titleLabel()->text(), ct::kAddEvent);
    EXPECT_EQ(sheet.monthBox()->currentData().toInt(), QDate::currentDate().month());
    EXPECT_EQ(sheet.dayBox()->currentData().toInt(), 1);
    EXPECT_EQ(sheet.dayBox()->count(), 31);
    EXPECT_FALSE(sheet.yearCheck()->isChecked());
    // With no stored year, the list holds 100 years, from the current year going back.
    EXPECT_EQ(sheet.yearBox()->count(), 100);
    EXPECT_EQ(sheet.kind(), CareEventKind::Birthday);
    EXPECT_EQ(sheet.reminderPref(), ReminderPref::QuietCard);

    sheet.labelField()->setText(QStringLiteral("  친구 지수 "));
    sheet.kindChip(CareEventKind::Custom)->click();
    EXPECT_FALSE(sheet.customField()->isHidden());
    // The label is trimmed on both ends into the request.
    CareEventRequest r = sheet.request();
    EXPECT_EQ(r.label, QStringLiteral("친구 지수"));
    // A custom kind with an empty name sends an empty string, not nullopt.
    EXPECT_EQ(r.workSubKind, QString()); // custom with an empty name still sends one
    sheet.customField()->setText(QStringLiteral("합격"));
    sheet.kindChip(CareEventKind::Founding)->click();
    EXPECT_TRUE(sheet.customField()->isHidden());
    // Any kind other than Custom sends no sub-kind, even when the hidden field holds text.
    EXPECT_EQ(sheet.request().workSubKind, std::nullopt);
    sheet.kindChip(CareEventKind::Custom)->click();
    EXPECT_EQ(sheet.request().workSubKind, QStringLiteral("합격")); // kept while hidden

    // Ticked without a year: none; a chosen year; unticked: none again.
    sheet.yearCheck()->setChecked(true);
    // Ticking the box alone chooses no year.
    EXPECT_EQ(sheet.request().year, std::nullopt);
    sheet.yearBox()->setCurrentIndex(3);
    // Index 0 is the current year, so index 3 is three years back.
    EXPECT_EQ(sheet.request().year, QDate::currentDate().year() - 3);
    sheet.yearCheck()->setChecked(false);
    EXPECT_EQ(sheet.request().year, std::nullopt);
    sheet.yearCheck()->setChecked(true);
    // Ticking again does not bring back the earlier choice of three years back.
    EXPECT_EQ(sheet.request().year, std::nullopt);

    sheet.spaceSegment(CareEventSpace::Work)->click();
    sheet.vipSwitch()->setChecked(true);
    sheet.monthBox()->setCurrentIndex(1);
    // The day box offers 31 days for every month, and the request takes month 2, day 30 without
    // clamping.
    sheet.dayBox()->setCurrentIndex(29); // 30 February goes as chosen
    r = sheet.request();
    EXPECT_EQ(r.space, CareEventSpace::Work);
    EXPECT_TRUE(r.isVip);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.day, 30);

    // The year items, and a year further back than the list reaches.
    const QList<int> years = EventRegisterSheet::yearItems(2026, std::nullopt);
    EXPECT_EQ(years.size(), 100);
    EXPECT_EQ(years.first(), 2026);
    EXPECT_EQ(years.last(), 1927);
    EXPECT_EQ(EventRegisterSheet::yearItems(2026, 1990), years);
    EXPECT_EQ(EventRegisterSheet::yearItems(2026, 1901).last(), 1901);

    CareEvent old;
    old.id = QStringLiteral("e");
    old.kind = CareEventKind::Anniversary;
    old.space = CareEventSpace::Work;
    old.reminderPref = ReminderPref::DayOf;
    old.label = QStringLiteral("할머니");
    old.month = 12;
    old.day = 31;
    // 120 years back lies beyond the default 100, so the edit sheet must extend its list to keep
    // the stored year.
    old.year = QDate::currentDate().year() - 120;
    old.workSubKind = QStringLiteral("stale");
    EventRegisterSheet edit(*container, old);
    EXPECT_EQ(edit.titleLabel()->text(), ct::kEditEvent);
    // A stored year ticks the box, and the request keeps that exact year.
    EXPECT_TRUE(edit.yearCheck()->isChecked());
    const CareEventRequest kept = edit.request();
    EXPECT_EQ(kept.year, old.year);
    // A stored sub-kind is dropped because the kind is not Custom.
    EXPECT_EQ(kept.workSubKind, std::nullopt); // not custom: none sent
    EXPECT_EQ(kept.label, old.label);
    EXPECT_EQ(kept.reminderPref, ReminderPref::DayOf);
}

TEST_F(CareScreensTest, RegisterSheetSavesOnceAndReportsFailures)
{
    open();
    ASSERT_EQ(screen->view(), CareEventsScreen::View::Empty);
    // Each call taps the screen's add button and waits for the new register sheet.
    const auto openSheet = [&] {
        screen->addButton()->click();
        return sheetContent<EventRegisterSheet>();
    };

    // Blank: a snack bar, nothing sent.
    EventRegisterSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Spaces only trim to an empty name, which is refused before any POST.
    sheet->labelField()->setText(QStringLiteral("   "));
    sheet->saveButton()->click();
    EXPECT_EQ(toastText(), ct::kNameRequired);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/events")), 0);

    // A refusal names the service's detail; the form stays as entered.
    service.failNext("POST", QStringLiteral("/v1/care/events"), 422, R"({"detail":"invalid_date"})");
    sheet->labelField()->setText(QStringLiteral("지수"));
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kSaveFailed + QStringLiteral("invalid_date"); }));
    // Waits until the saving state ends so the next taps are not swallowed by the previous
    // attempt.
    ASSERT_TRUE(runUntil([&] { return !sheet->isSaving(); }));
    EXPECT_EQ(sheet->labelField()->text(), QStringLiteral("지수"));

    picture("care_register_sheet.png");
    // The reminder box opens its sheet; the choice is local until saving.
    sheet->remindButton()->click();
    auto *remind = sheetContent<RemindSettingSheet>();
    ASSERT_NE(remind, nullptr);
    remind->optionButton(ReminderPref::WeeklyDigest)->click();
    remind->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheet->reminderPref() == ReminderPref::WeeklyDigest; }));

    // Two quick taps: one create.
    service.delayNext("POST", QStringLiteral("/v1/care/events"), 200);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // Checked with no spin: the first tap has already put the sheet into saving and disabled the
    // button, which is why the second tap sent nothing.
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return screen->view() == CareEventsScreen::View::List; }));
    // Two POSTs in total: the 422 one earlier and this single create.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/events")), 2); // the refused one and this one
    const CareEvent *saved = screen->model()->eventAt(1);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->reminderPref, ReminderPref::WeeklyDigest);
    for (const QByteArray &body : eventBodies())
        EXPECT_FALSE(body.contains("지수")) << body.constData();

    // Closed while saving: the save completes, nothing reloads, nothing is said.
    if (VeltoToast *toast = VeltoToast::current(&window))
        toast->dismiss();
    sheet = openSheet();
    sheet->labelField()->setText(QStringLiteral("회사"));
    service.delayNext("POST", QStringLiteral("/v1/care/events"), 300);
    sheet->saveButton()->click();
    // The GET count is taken after the save starts so a reload triggered by it would show up as an
    // increase.
    const int gets = service.countTo("GET", QStringLiteral("/v1/care/events"));
    sheet->closeButton()->click();
    // The fake reaching two events shows the save completed even though the sheet was closed.
    ASSERT_TRUE(runUntil([&] { return service.state<FakeCare>().events.size() == 2; }));
    // Waits past the 300 ms delay, so any late reload or toast would have shown up.
    spin(300);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/care/events")), gets);
    EXPECT_EQ(VeltoToast::current(&window), nullptr);
}

TEST_F(CareScreensTest, ADayThatExistsIsNeverReportedUnsavedNorMadeTwice)
{
    open();
    const QString events = QStringLiteral("/v1/care/events");
    // Dismissing the last toast first keeps each case's toast check from matching a stale one.
    const auto openSheet = [&] {
        if (VeltoToast *toast = VeltoToast::current(&window))
            toast->dismiss();
        screen->addButton()->click();
        return sheetContent<EventRegisterSheet>();
    };
    // True while any direct-child sheet of the window is open.
    const auto sheetOpen = [&] {
        for (auto *sheet : window.findChildren<VeltoBottomSheet *>(QString(), Qt::FindDirectChildrenOnly))
            if (sheet->isOpen())
                return true;
        return false;
    };

    // The name's step answers 2xx with a body that does not read: the day is saved.
    EventRegisterSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->labelField()->setText(QStringLiteral("지수"));
    // The create POST succeeds, and the label PATCH that follows it answers 200 with a body that
    // cannot be parsed.
    service.failNext("PATCH", QStringLiteral("/v1/care/events/:id"), 200, "not json");
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
    // The day was created, so no save-failed message may appear.
    EXPECT_FALSE(toastText().startsWith(ct::kSaveFailed)) << toastText().toStdString();
    EXPECT_EQ(service.countTo("POST", events), 1);

    // The name's step fails: the day is said to be saved, and saving again names it.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->labelField()->setText(QStringLiteral("엄마"));
    // This time the label PATCH fails after the day was created.
    service.failNext("PATCH", QStringLiteral("/v1/care/events/:id"), 500);
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kSavedWithoutName; }));
    ASSERT_TRUE(runUntil([&] { return !sheet->isSaving(); }));
    // The sheet turns into an edit of the day it just made, so saving again cannot create a second
    // one.
    EXPECT_TRUE(sheet->isEdit());
    EXPECT_EQ(sheet->titleLabel()->text(), ct::kEditEvent);
    EXPECT_EQ(sheet->labelField()->text(), QStringLiteral("엄마"));
    EXPECT_EQ(service.countTo("POST", events), 2);
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
    // The retry went out as an edit: still two POSTs and two stored events.
    EXPECT_EQ(service.countTo("POST", events), 2);
    ASSERT_TRUE(runUntil([&] { return shownTexts(screen->model()).join(u'|').contains(QStringLiteral("엄마")); }));
    EXPECT_EQ(service.state<FakeCare>().events.size(), 2);

    // The create answers 2xx without saying which day: saved, and the list tells.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->labelField()->setText(QStringLiteral("회사"));
    // A 201 with an empty body gives the client no id to follow up with.
    service.failNext("POST", events, 201, "");
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
    EXPECT_EQ(toastText(), ct::kSavedUnnamedInList);
}

TEST(ShareContactFilter, MatchesNameOrWholeIdIgnoringCase)
{
    // acc-2222-BBBB has no name, so it can only be matched by id.
    const QList<ContactEntry> contacts = {{QStringLiteral("acc-1111-aaaa"), QStringLiteral("jisoo")},
                                          {QStringLiteral("acc-2222-BBBB"), std::nullopt},
                                          {QStringLiteral("acc-3333-cccc"), QStringLiteral("Minho")}};
    const struct {
        const char *search;
        QStringList ids;
    } cases[] = {
        {"", {"acc-1111-aaaa", "acc-2222-BBBB", "acc-3333-cccc"}},
        {"JISOO", {"acc-1111-aaaa"}},
        {"bbbb", {"acc-2222-BBBB"}}, // the whole id, past the eight shown
        {"minho", {"acc-3333-cccc"}},
        {"acc", {"acc-2222-BBBB"}}, // named contacts match by name only
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        QStringList ids;
        for (const ContactEntry &e : filterShareContacts(contacts, QString::fromUtf8(c.search)))
            ids << e.accountId;
        EXPECT_EQ(ids, c.ids) << c.search;
    }
}

TEST_F(CareScreensTest, ShareSheetKeepsAHiddenChoiceAndReportsAConflict)
{
    auto other = makeTestContainer(service);
    const AuthSession bob = registerNewAccount(*other);
    auto third = makeTestContainer(service);
    const AuthSession carol = registerNewAccount(*third);
    service.state<FakeContacts>().connect(me.accountId, bob.accountId);
    service.state<FakeContacts>().connect(me.accountId, carol.accountId);
    // Bob's device takes messages: the request's card can reach him.
    publishLifeBundle(*other, bob);
    const CareEvent mom = add(QStringLiteral("엄마"), 5, 8);
    open();
    screen->onMenuAction(CareEventsScreen::Action::Share, *screen->model()->eventAt(1));
    auto *sheet = sheetContent<ShareRequestSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runUntil([&] { return sheet->view() == ShareRequestSheet::View::List; }));
    EXPECT_EQ(sheet->model()->rowCount(), 2);
    EXPECT_FALSE(sheet->sendButton()->isEnabled());

    // Choose Bob, then hide him by a search for Carol: he stays chosen.
    const int bobRow = sheet->model()->index(0).data(ShareContactModel::AccountRole) == bob.accountId ? 0 : 1;
    // Emits the list's clicked signal directly, with no pointer events.
    sheet->list()->clicked(sheet->model()->index(bobRow));
    EXPECT_EQ(sheet->chosenAccountId(), bob.accountId);
    EXPECT_TRUE(sheet->model()->index(bobRow).data(ShareContactModel::ChosenRole).toBool());
    // An uppercase six-character tail of Carol's id hides Bob, yet he stays chosen and Send stays
    // enabled.
    sheet->searchField()->setText(carol.accountId.right(6).toUpper());
    EXPECT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    sheet->searchField()->setText(QStringLiteral("nobody-here"));
    // A search that matches no one switches to the no-match view while the choice is kept.
    EXPECT_EQ(sheet->view(), ShareRequestSheet::View::NoMatch);

    // A second tap while sending does nothing; the sheet closes with a note.
    service.delayNext("POST", QStringLiteral("/v1/care/shares"), 200);
    sheet->sendButton()->click();
    // The second call comes while the delayed POST is still open and sends nothing more.
    sheet->send();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/shares")), 1);
    const FakeCareShare &share = service.state<FakeCare>().shares.first();
    EXPECT_EQ(share.eventId, mom.id);
    EXPECT_EQ(share.to, bob.accountId);
    // Only the opening sentence is pinned; the rest of the note may vary.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("공유 요청을 보냈어요. "))) << toastText().toStdString();

    // Again to Bob: the service refuses with 409, and the sheet stays with its choice.
    screen->onMenuAction(CareEventsScreen::Action::Share, *screen->model()->eventAt(1));
    sheet = sheetContent<ShareRequestSheet>();
    ASSERT_TRUE(runUntil([&] { return sheet->view() == ShareRequestSheet::View::List; }));
    // The first twelve characters of Bob's id narrow the list to him alone.
    sheet->searchField()->setText(bob.accountId.left(12));
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    sheet->list()->clicked(sheet->model()->index(0));
    sheet->sendButton()->click();
    // A 409 maps to the already-shared toast; the sheet stays open and Send becomes enabled again.
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kAlreadyShared; }));
    ASSERT_TRUE(runUntil([&] { return !sheet->isSending(); }));
    EXPECT_EQ(VeltoBottomSheet::current(&window)->content(), sheet);
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
}

TEST_F(CareScreensTest, OneClickOnAContactInTheShareSheetChoosesIt)
{
    auto other = makeTestContainer(service);
    const AuthSession bob = registerNewAccount(*other);
    service.state<FakeContacts>().connect(me.accountId, bob.accountId);
    add(QStringLiteral("엄마"), 5, 8);
    open();
    QApplication::setActiveWindow(&window);
    // Waited for because the pointer clicks below go through the window handle and need an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The pointer goes through the windows, as a real one does (a pop-up still open
    // would take the next press for itself).
    const auto clickAt = [](QWidget *w, QPoint at) {
        // Mapped to the top-level window so the press is routed like a real one, and an open
        // pop-up can take it.
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
    };
    // The row's "더 보기", then "공유" in its menu: by the pointer, and by a screen
    // reader's actions.
    for (const bool pointer : {true, false}) {
        SCOPED_TRACE(pointer ? "pointer" : "screen reader");
        // Hovering over the event row is what shows the row's menu button.
        const QRect entry = screen->list()->visualRect(screen->model()->index(1));
        QTest::mouseMove(window.windowHandle(), screen->list()->viewport()->mapTo(&window, entry.center()));
        ASSERT_TRUE(runUntil([&] { return screen->menuButton()->isVisible(); }));
        if (pointer)
            clickAt(screen->menuButton(), screen->menuButton()->rect().center());
        else
            QAccessible::queryAccessibleInterface(screen->menuButton())
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        QPointer<QMenu> menu;
        // menu is a QPointer, so the later close is skipped if choosing Share already destroyed
        // the menu.
        ASSERT_TRUE(runUntil([&] { return (menu = screen->findChild<QMenu *>()) && menu->isVisible(); }));
        QAction *share = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == ct::kShareEvent)
                share = a;
        ASSERT_TRUE(share);
        if (pointer) {
            clickAt(menu, menu->actionGeometry(share).center());
        } else {
            QAccessibleInterface *item =
                QAccessible::queryAccessibleInterface(menu)->child(int(menu->actions().indexOf(share)));
            ASSERT_TRUE(item && item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        auto *sheet = sheetContent<ShareRequestSheet>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(runUntil([&] { return sheet->view() == ShareRequestSheet::View::List; }));
        // Lets the sheet finish laying out before the click lands on the row.
        QCoreApplication::processEvents();

        // One click on the contact chooses it.
        clickAt(sheet->list()->viewport(), sheet->list()->visualRect(sheet->model()->index(0)).center());
        EXPECT_EQ(sheet->chosenAccountId(), bob.accountId);
        EXPECT_TRUE(sheet->sendButton()->isEnabled());
        // The sheet is closed and the menu closed if still open, so the next pass starts with no
        // pop-up in the way.
        VeltoBottomSheet::current(&window)->dismiss();
        ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
        if (menu)
            menu->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(CareScreensTest, RespondScreenByItsRouteAcceptsRejectsAndReportsHandledRequests)
{
    auto bobSide = makeTestContainer(service);
    const AuthSession bob = registerNewAccount(*bobSide);
    const CareEvent mom = add(QStringLiteral("엄마"), 5, 8);
    const CareEvent dad = add(QStringLiteral("아빠"), 6, 1);
    // Both shares go from this account to Bob, each through a blocking API call.
    runTask(api->createShare(mom.id, bob.accountId));
    runTask(api->createShare(dad.id, bob.accountId));
    const QList<FakeCareShare> shares = service.state<FakeCare>().shares;
    ASSERT_EQ(shares.size(), 2);

    ScreenRegistry registry;
    registerCareScreens(registry);
    NavigatorModel nav;
    // The navigator starts on the family page, so leaving the respond screen returns to it.
    nav.start(QStringLiteral("/profile/family"));
    QPointer<ShareRespondScreen> respond;
    // Pushes the respond route, replaces any earlier screen and builds the new one from Bob's
    // container with the route's match.
    const auto openRoute = [&](const QString &shareId) {
        // pathSegment encodes the id, so the slash in "no/such" stays inside one segment.
        nav.push(QStringLiteral("/profile/family/share/") + pathSegment(shareId) + QStringLiteral("/respond"));
        delete respond;
        respond = qobject_cast<ShareRespondScreen *>(registry.create(*bobSide, nav, nav.currentPage()->match));
        EXPECT_NE(respond, nullptr);
        respond->setParent(&window);
        respond->resize(window.size());
        respond->show();
    };

    // The switch to share back stays off and disabled: nobody is named to share with.
    openRoute(shares.at(0).shareId);
    EXPECT_EQ(respond->shareId(), shares.at(0).shareId);
    EXPECT_FALSE(respond->mutualSwitch()->isChecked());
    // With no other account named, the switch to share back is both off and disabled.
    EXPECT_FALSE(respond->mutualSwitch()->isEnabled());
    // "나중에" leaves without a request.
    respond->laterButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/family"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/shares/") + shares.at(0).shareId + "/respond"), 0);

    const struct {
        QString shareId;
        QString action;
        // A non-empty body here is compared byte for byte with what was sent.
        QByteArray body; // as sent; empty when no answer is expected to succeed
        QString toast;   // empty: the screen leaves
    } cases[] = {
        {shares.at(0).shareId, QStringLiteral("accept"), R"({"action":"accept","mutual":false})", {}},
        {shares.at(1).shareId, QStringLiteral("reject"), R"({"action":"reject"})", {}},
        {shares.at(0).shareId, QStringLiteral("accept"), {}, ct::kAlreadyHandled},      // 409
        {QStringLiteral("no/such"), QStringLiteral("reject"), {}, ct::kAlreadyHandled}, // 404
    };
    for (const auto &c : cases) {
        openRoute(c.shareId);
        if (VeltoToast *toast = VeltoToast::current(&window))
            toast->dismiss();
        // Requests are counted first, so the one at this index is the respond call.
        const int before = int(service.requests().size());
        (c.action == QLatin1String("accept") ? static_cast<QPushButton *>(respond->acceptButton())
                                             : respond->rejectButton())
            ->click();
        // Checked right after the click, with no spin: the screen is busy and both answers are
        // blocked.
        EXPECT_TRUE(respond->isBusy());
        EXPECT_FALSE(respond->rejectButton()->isEnabled());
        ASSERT_TRUE(runUntil([&] { return !respond->isBusy(); })) << c.shareId.toStdString();
        const FakeRequest &sent = service.requests().at(before);
        // rawPath keeps the encoding, so the unknown id is checked as the single segment it was
        // sent as.
        EXPECT_EQ(sent.rawPath, QStringLiteral("/v1/care/shares/") + pathSegment(c.shareId) + "/respond");
        if (!c.body.isEmpty())
            EXPECT_EQ(sent.body, c.body);
        if (c.toast.isEmpty()) {
            EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/family"));
        } else {
            EXPECT_EQ(toastText(), c.toast);
            EXPECT_NE(nav.currentLocation(), QStringLiteral("/profile/family"));
            // When the screen stays, it is popped so the next push starts from the family page.
            nav.pop();
        }
    }
    // Bob now lists the accepted day as shared, under the placeholder: its key stayed with its owner.
    const QList<CareEvent> bobs = runTask(careApiServiceProvider(*bobSide)->listEvents(std::nullopt));
    ASSERT_EQ(bobs.size(), 1);
    EXPECT_EQ(bobs.first().source, CareEventSource::Shared);
    EXPECT_EQ(careReminderChipText(bobs.first()), ct::kShared);
    // Bob sees the day, but the label stays unopened because its key never left its owner.
    EXPECT_TRUE(bobs.first().labelUnopened);

    // A failure other than 404 or 409 asks to try again and keeps the screen.
    service.failNext("POST", QStringLiteral("/v1/care/shares/:id/respond"), 503);
    openRoute(shares.at(1).shareId);
    respond->rejectButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kRespondFailed; }));
    EXPECT_NE(nav.currentLocation(), QStringLiteral("/profile/family"));
    // Deleted here because TearDown only deletes the events screen.
    delete respond;
}
