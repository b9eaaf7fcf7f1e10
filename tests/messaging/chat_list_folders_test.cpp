// The chat list's folder bar, folder menu, dialogs and picker; the archive page; the
// focus stripe; and a picture of a seeded list for review.
#include "chat_list_support.h"
#include "messaging/chat_folders.h"
#include "messaging/conversation_aliases.h"
#include "messaging/last_message_cache.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/archived_conversations_screen.h"
#include "messaging/ui/chat_folder_widgets.h"
#include "messaging/ui/focus_window_stripe.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include <QCheckBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QScrollArea>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

using ChatFoldersUiTest = ChatListFixture;

// Searches the window's descendants anew on every call and returns the first visible alert dialog,
// or null when none is shown. The tests use null to check that a dialog has closed, and call it
// again after each click so they never hold a pointer to a dialog that is gone.
VeltoAlertDialog *openDialog(QWidget *window)
{
    for (VeltoAlertDialog *d : window->findChildren<VeltoAlertDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// Sends an input-method event carrying only a commit string, so the text arrives as a finished
// composition, the way an input method delivers a completed syllable, with no key events involved.
void commit(QWidget *field, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(field, &e);
}

// Sends an input-method event with preedit text and no attributes. The text is still being
// composed, so the field's text() must not include it until a later commit replaces it.
void preedit(QWidget *field, const QString &text)
{
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(field, &e);
}

// Lists each chip's text in bar order and appends "*" to the selected one, so one list comparison
// checks both order and selection. For example, {"전체*", "가족"} means the first of two chips is
// selected.
QStringList chipTexts(FolderTabBar *bar)
{
    QStringList out;
    for (FolderChip *c : bar->chips())
        out << c->text() + (c->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

// Presses at the centre, waits the platform's press-and-hold interval plus 100 ms so the hold
// surely crosses the threshold, then releases with no buttons still down.
void longPress(QWidget *w)
{
    const QPoint at = w->rect().center();
    sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    spin(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    sendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// The steps share one folder store and one open screen, and each relies on the folders, selection
// and archive state left by the one before, so they cannot be reordered or run apart.
TEST_F(ChatFoldersUiTest, BarDialogsMenuPickerAndEmptyState)
{
    seed(QStringLiteral("a"), 1, 1);
    seed(QStringLiteral("b"), 1, 2);
    seed(QStringLiteral("c"), 1, 3);
    // Pinning "c" lets the later folder filter show that a pinned row comes before an unpinned
    // one.
    runTask(localConvProvider(*container).togglePin(QStringLiteral("c")));
    open();
    ChatFoldersNotifier &folders = chatFoldersProvider(*container);
    FolderTabBar *bar = screen->folderBar();
    // isVisibleTo checks visibility relative to the screen, so the result depends only on the
    // bar's own state.
    EXPECT_FALSE(bar->isVisibleTo(screen)); // no folders, no bar

    // The first folder comes from a row's picker.
    screen->showFolderPickerFor(QStringLiteral("a"));
    // qobject_cast yields null if the current sheet holds something other than a picker; the
    // ASSERT stops the test before that null would be dereferenced.
    auto *picker = qobject_cast<FolderPickerSheet *>(VeltoBottomSheet::current(screen)->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->emptyLabel()->isVisibleTo(picker));
    EXPECT_EQ(picker->emptyLabel()->text(), u8("아직 폴더가 없어요. 새 폴더를 만들어 보세요."));
    picker->newFolderButton()->click();
    VeltoAlertDialog *create = openDialog(window.get());
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->titleLabel()->text(), u8("새 폴더"));
    EXPECT_EQ(create->lineEdit()->placeholderText(), u8("폴더 이름"));
    EXPECT_EQ(create->focusWidget(), create->lineEdit());
    // 25 characters typed keep the first 20; a syllable being composed still shows.
    QTest::keyClicks(create->lineEdit(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(create->lineEdit()->text(), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(create->counterLabel()->text(), QStringLiteral("20/20"));
    // The field is cleared so the 20-character limit reached above does not affect the
    // input-method checks that follow.
    create->lineEdit()->clear();
    commit(create->lineEdit(), u8("가족과친구"));
    preedit(create->lineEdit(), u8("ㅎ"));
    // The preedit "ㅎ" is still being composed, so the text holds only the committed part.
    EXPECT_EQ(create->lineEdit()->text(), u8("가족과친구"));
    commit(create->lineEdit(), u8("한"));
    EXPECT_EQ(create->lineEdit()->text(), u8("가족과친구한"));
    // Surrounding spaces are set on purpose: the stored name must come out trimmed, as "가족".
    create->lineEdit()->setText(u8("  가족  "));
    create->actionButton()->click();
    ASSERT_EQ(folders.value().folders.size(), 1);
    EXPECT_EQ(folders.value().folders[0].name, u8("가족"));
    EXPECT_FALSE(folders.value().selectedFolderId.has_value()); // not selected by creating
    EXPECT_TRUE(bar->isVisibleTo(screen));
    EXPECT_EQ(chipTexts(bar), (QStringList{u8("전체*"), u8("가족")}));
    // The bar's scrolling row is named for assistive technology, as the bar is.
    for (QWidget *part :
         {static_cast<QWidget *>(bar->findChild<QScrollArea *>()), bar->findChild<QScrollArea *>()->widget()})
        EXPECT_EQ(part->accessibleName(), u8("폴더"));
    // Listed at once in the open picker, not ticked.
    ASSERT_EQ(picker->boxes().size(), 1);
    EXPECT_FALSE(picker->boxes()[0]->isChecked());

    // A blank name creates nothing; "취소" does nothing.
    picker->newFolderButton()->click();
    // Each click on the new-folder button opens a fresh dialog, so it is looked up again rather
    // than reused.
    openDialog(window.get())->lineEdit()->setText(QStringLiteral("   "));
    openDialog(window.get())->actionButton()->click();
    EXPECT_EQ(folders.value().folders.size(), 1);
    // A blank name closes the dialog without adding a folder, so no dialog remains visible.
    EXPECT_EQ(openDialog(window.get()), nullptr);
    picker->newFolderButton()->click();
    openDialog(window.get())->lineEdit()->setText(u8("직장"));
    openDialog(window.get())->cancelButton()->click();
    EXPECT_EQ(folders.value().folders.size(), 1);
    picker->newFolderButton()->click();
    openDialog(window.get())->lineEdit()->setText(u8("직장"));
    // Return in the line edit confirms the dialog just as the action button does, giving the
    // second folder.
    QTest::keyClick(openDialog(window.get())->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(folders.value().folders.size(), 2);

    // Tick two, clear one: the conversation is in exactly the other.
    ASSERT_EQ(picker->boxes().size(), 2);
    // The boxes follow folder order. Ticking the first and second and then unticking the first
    // leaves "a" only in the second folder, which is why the ids are read after this and "a" is
    // expected in work alone.
    picker->boxes()[0]->click();
    picker->boxes()[1]->click();
    picker->boxes()[0]->click();
    const QString family = folders.value().folders[0].id, work = folders.value().folders[1].id;
    EXPECT_EQ(folders.folderIdsFor(QStringLiteral("a")), QStringList{work});
    VeltoBottomSheet::current(screen)->dismiss();
    // Pending DeferredDelete events are processed now rather than on a later event-loop turn, so
    // anything queued for deletion is gone before the next steps look for the current sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Selecting a folder filters at once, pinned first; the archive entry hides.
    runTask(folders.addConversationToFolder(QStringLiteral("c"), work));
    runTask(localConvProvider(*container).archive(QStringLiteral("b")));
    EXPECT_TRUE(screen->archivedEntryRow()->isVisibleTo(screen));
    bar->chips()[2]->click();
    EXPECT_EQ(chipTexts(bar), (QStringList{u8("전체"), u8("가족"), u8("직장*")}));
    // Pinned "c" comes before "a" inside the folder, as the pin above set up.
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_FALSE(screen->archivedEntryRow()->isVisibleTo(screen));

    // An empty folder shows its empty state.
    bar->chips()[1]->click();
    // Both sides are compared as QWidget pointers, because currentContent returns a plain widget.
    EXPECT_EQ(screen->currentContent(), reinterpret_cast<QWidget *>(screen->folderEmptyState()));
    EXPECT_EQ(screen->folderEmptyState()->titleLabel()->text(), u8("이 폴더에 대화가 없습니다"));
    // The hint quotes the selected folder's own name.
    EXPECT_EQ(screen->folderEmptyState()->messageLabel()->text(),
              u8("대화를 길게 눌러 \"가족\" 폴더에 추가해 보세요."));

    // A long press on "전체" opens no menu (it stays a tap); on a folder it opens the
    // menu and is no tap.
    longPress(bar->chips()[0]);
    EXPECT_EQ(VeltoBottomSheet::current(screen), nullptr);
    // The long press on "전체" acted as a tap: it now holds the selection that work had.
    EXPECT_EQ(chipTexts(bar), (QStringList{u8("전체*"), u8("가족"), u8("직장")}));
    longPress(bar->chips()[2]);
    VeltoBottomSheet *menu = VeltoBottomSheet::current(screen);
    ASSERT_NE(menu, nullptr);
    // The long press on a folder chip opened the menu and left the selection where it was.
    EXPECT_EQ(chipTexts(bar), (QStringList{u8("전체*"), u8("가족"), u8("직장")}));
    EXPECT_EQ(menu->topRadius(), 14);
    QStringList tiles;
    for (QPushButton *b : menu->content()->findChildren<QPushButton *>())
        tiles << b->text();
    EXPECT_EQ(tiles, (QStringList{u8("폴더 이름 변경"), u8("폴더 삭제")}));
    // The test expects the rename button first in findChildren order and the delete button second,
    // and clicks by those indexes.
    menu->content()->findChildren<QPushButton *>()[0]->click();
    VeltoAlertDialog *rename = openDialog(window.get());
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->titleLabel()->text(), u8("폴더 이름 변경"));
    EXPECT_EQ(rename->lineEdit()->text(), u8("직장"));
    EXPECT_EQ(rename->actionButton()->text(), u8("저장"));
    rename->lineEdit()->setText(u8("회사"));
    rename->actionButton()->click();
    // Renaming keeps the folder's id and its two members, "a" and "c".
    EXPECT_EQ(folders.value().folders[1].id, work);
    EXPECT_EQ(folders.value().folders[1].name, u8("회사"));
    EXPECT_EQ(folders.value().folders[1].conversationIds.size(), 2);

    // From the keyboard: Menu on a chip opens the menu; delete the selected folder.
    bar->chips()[2]->click();
    QTest::keyClick(bar->chips()[2], Qt::Key_Menu);
    menu = VeltoBottomSheet::current(screen);
    ASSERT_NE(menu, nullptr);
    menu->content()->findChildren<QPushButton *>()[1]->click();
    VeltoAlertDialog *remove = openDialog(window.get());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->titleLabel()->text(), u8("\"회사\" 폴더 삭제"));
    EXPECT_EQ(remove->messageLabel()->text(), u8("폴더를 삭제해도 대화는 사라지지 않습니다."));
    EXPECT_EQ(remove->actionButton()->text(), u8("삭제"));
    remove->actionButton()->click();
    EXPECT_EQ(folders.value().folders.size(), 1);
    EXPECT_EQ(chipTexts(bar), (QStringList{u8("전체*"), u8("가족")}));
    // Deleting the folder leaves its conversations in place: the unfiltered list again shows
    // pinned "c", then "a", with "b" still archived.
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    (void)family;
}

TEST_F(ChatFoldersUiTest, ArchiveListsUnarchivesAndOpensUnderTheBasePath)
{
    // The record seed returns is marked archived, so the service itself reports this conversation
    // as archived.
    seed(QStringLiteral("server-only-1"), 2, 1).isArchived = true;
    seed(QStringLiteral("both"), 2, 2).isArchived = true;
    // "local123x" is archived only locally, while "both" is archived by the service and locally.
    seed(QStringLiteral("local123x"), 2, 30 * 60, QStringLiteral("group"));
    seed(QStringLiteral("shown"), 2, 4);
    runTask(localConvProvider(*container).archive(QStringLiteral("local123x")));
    runTask(localConvProvider(*container).archive(QStringLiteral("both")));
    runTask(lastMessageCacheProvider(*container)
                ->set(QStringLiteral("both"), LastMessage{u8("잘 자"), minutesAgo(2), true}));
    open();
    // Every archived row is counted, whether the service or the local store archived it.
    EXPECT_EQ(screen->archivedEntryRow()->count(), 3);
    screen->openArchive();
    ASSERT_TRUE(nav.currentPage()->pushedPage);
    // openArchive only pushes a page, so the test builds the archive screen itself under that
    // page's key.
    auto *archive = new ArchivedConversationsScreen(*container, nav, nav.currentPage()->key, window.get());
    archive->resize(420, 700);
    archive->show();
    // Rows are filled asynchronously, so the test waits for all three before reading them.
    ASSERT_TRUE(runUntil([&] { return archive->rows().size() == 3; }));
    QStringList labels, previews, times, actions;
    for (ArchivedRow *r : archive->rows()) {
        labels << r->labelLabel()->text();
        previews << r->previewLabel()->text();
        times << r->timeLabel()->text();
        // Only rows the app can unarchive have a button; rows the service archives show the label
        // instead.
        actions << (r->unarchiveButton() ? r->unarchiveButton()->text() : r->serverLabel()->text());
    }
    EXPECT_EQ(labels, (QStringList{u8("대화 server-o"), u8("대화 both"), u8("그룹 local123")}));
    EXPECT_EQ(previews, (QStringList{u8("새 대화"), u8("나: 잘 자"), u8("새 대화")}));
    EXPECT_EQ(times, (QStringList{u8("1분 전"), u8("2분 전"), u8("어제")}));
    EXPECT_EQ(actions, (QStringList{u8("서버 보관"), u8("보관 해제"), u8("보관 해제")}));
    EXPECT_EQ(archive->rows()[0]->serverLabel()->toolTip(),
              u8("서버에서 보관됨 — 앱에서 해제 불가 (서버 기능 준비 중)"));

    // Unarchiving a local-only one takes it out; one the server also archives stays,
    // now with the server's form.
    archive->rows()[2]->unarchiveButton()->click();
    archive->rows()[1]->unarchiveButton()->click();
    ASSERT_TRUE(runUntil([&] { return archive->rows().size() == 2; }));
    // "both" stays because the service still archives it, and it now has no button.
    EXPECT_EQ(archive->rows()[1]->conversationId(), QStringLiteral("both"));
    EXPECT_EQ(archive->rows()[1]->unarchiveButton(), nullptr);
    EXPECT_EQ(archive->rows()[1]->serverLabel()->text(), u8("서버 보관"));
    EXPECT_GE(row(QStringLiteral("local123x")), 0); // back in the chat list
    EXPECT_EQ(screen->archivedEntryRow()->count(), 2);

    // A row opens under the list's base path (the work shell for a work user).
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    QTest::keyClick(archive->rows()[0], Qt::Key_Return);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/messages/chat/server-only-1"));
    delete archive;
}

TEST_F(ChatFoldersUiTest, ArchiveEmptyAndErrorStates)
{
    seed(QStringLiteral("a"), 1, 1);
    open();
    // The page factory returns null; the test only needs the pushed page's key, so the back button
    // has something to pop.
    auto *archive =
        new ArchivedConversationsScreen(*container, nav, nav.pushPage([](quint64) { return nullptr; }), window.get());
    ASSERT_TRUE(runUntil([&] { return archive->currentState() == archive->emptyState(); }));
    // Only the next GET of the list fails, with a 500, so the reload lands in the error state.
    service.failNext("GET", QStringLiteral("/v1/conversations"), 500);
    conversationsListProvider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return archive->currentState() == archive->errorLabel(); }));
    EXPECT_EQ(archive->errorLabel()->text(), u8("대화 목록을 불러오지 못했습니다."));
    archive->backButton()->click();
    EXPECT_FALSE(nav.currentPage()->pushedPage);
    delete archive;
}

TEST_F(ChatFoldersUiTest, FocusStripeCollapsedExpandedOffAndReducedMotion)
{
    open();
    FocusWindowStripe *stripe = screen->focusStripe();
    EXPECT_FALSE(stripe->isVisibleTo(screen));
    focusActiveNowProvider(*container).set(true);
    ASSERT_TRUE(stripe->isVisibleTo(screen));
    EXPECT_EQ(stripe->accessibleName(), u8("집중 모드 활성화됨"));
    // Collapsed, the stripe is 44 high with a 4-high bar at 0.6 opacity, and the off button is
    // hidden.
    EXPECT_EQ(stripe->height(), 44);
    EXPECT_EQ(stripe->barHeight(), 4);
    EXPECT_DOUBLE_EQ(stripe->barOpacity(), 0.6);
    EXPECT_FALSE(stripe->offButton()->isVisibleTo(stripe));

    // Reduced motion: values set directly.
    leftClick(stripe, QPoint(10, 10));
    EXPECT_TRUE(stripe->isExpanded());
    EXPECT_EQ(stripe->height(), 48);
    EXPECT_EQ(stripe->barHeight(), 48);
    EXPECT_DOUBLE_EQ(stripe->barOpacity(), 1.0);
    EXPECT_EQ(stripe->messageLabel()->text(), u8("집중 시간 중 · 중요한 메시지만 알립니다"));
    EXPECT_TRUE(stripe->offButton()->isVisibleTo(stripe));
    EXPECT_GE(stripe->offButton()->minimumWidth(), 44);
    // Turning the stripe off collapses it back to 44 but leaves focus mode on.
    stripe->offButton()->click();
    EXPECT_FALSE(stripe->isExpanded());
    EXPECT_EQ(stripe->height(), 44);
    EXPECT_TRUE(focusActiveNowProvider(*container).value()); // focus mode itself unchanged

    // With motion: 200 ms forward on the (0,0)-(0,1) curve, back at once with a 150 ms fade.
    MotionSettings::instance().setDisableAnimations(false);
    QTest::keyClick(stripe, Qt::Key_Space);
    EXPECT_EQ(stripe->animation()->duration(), 200);
    EXPECT_EQ(stripe->animation()->state(), QAbstractAnimation::Running);
    const QEasingCurve curve = FocusWindowStripe::expandCurve();
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.875, 0.05); // decelerating: most of the way at half time
    ASSERT_TRUE(runUntil([&] { return stripe->animation()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(stripe->barHeight(), 48);
    EXPECT_DOUBLE_EQ(stripe->barOpacity(), 1.0);
    // Collapsing sets the heights at once and fades only the opacity over 150 ms, so 0.6 appears
    // only after the animation stops.
    leftClick(stripe, QPoint(10, 10));
    EXPECT_EQ(stripe->animation()->duration(), 150);
    EXPECT_EQ(stripe->height(), 44);
    EXPECT_EQ(stripe->barHeight(), 4);
    ASSERT_TRUE(runUntil([&] { return stripe->animation()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(stripe->barOpacity(), 0.6);

    focusActiveNowProvider(*container).set(false);
    EXPECT_FALSE(stripe->isVisibleTo(screen));
}

TEST_F(ChatFoldersUiTest, PictureOfASeededListForReview)
{
    // Empty names get no alias, leaving those rows to show their default labels.
    const char *names[] = {"엄마", "팀장님", "대학 동기", "", "", "헬스장", "", "동네 친구"};
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("conv%1").arg(i);
        // Each row gets different seed values, and conv4 is the only group conversation.
        seed(id, i == 2 ? 120 : i + 1, i * 37 + 1, i == 4 ? QStringLiteral("group") : QStringLiteral("direct"));
        // qstrlen is zero for the empty entries, so only the named rows get an alias.
        if (qstrlen(names[i]))
            runTask(aliasProvider(*container).setAlias(id, QString::fromUtf8(names[i])));
        // conv0, conv3 and conv6 (i % 3 == 0) get the question preview; only conv5 has the flag
        // set, which elsewhere gives a "나: " prefix.
        runTask(lastMessageCacheProvider(*container)
                    ->set(id, LastMessage{i % 3 == 0 ? u8("내일 몇 시에 만날까요?") : u8("사진을 보냈습니다"),
                                          minutesAgo(i * 37), i == 5}));
    }
    runTask(localConvProvider(*container).togglePin(QStringLiteral("conv3")));
    runTask(localConvProvider(*container).toggleMute(QStringLiteral("conv1")));
    runTask(chatFoldersProvider(*container).createFolder(u8("가족")));
    runTask(chatFoldersProvider(*container).createFolder(u8("회사")));
    focusActiveNowProvider(*container).set(true);
    open();
    // The picture is taken only once every row's markers have loaded, so it shows the rows' final
    // state.
    ASSERT_TRUE(runUntil([&] {
        for (int r = 0; r < model().rowCount(); ++r)
            if (!model().index(r).data(ConversationListModel::MarkersLoadedRole).toBool())
                return false;
        return true;
    }));
    // The stripe is expanded and row 2 is hovered, so the picture includes both of those states.
    leftClick(screen->focusStripe(), QPoint(10, 10));
    hover(viewport(), rowCenter(2));
    const QImage picture = window->grab().toImage();
    // The picture is saved beside the test binary.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("chat_list_review.png"));
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    // grab() returns device pixels, so the size is the window's logical size times its device
    // pixel ratio.
    EXPECT_EQ(picture.size(), window->size() * window->devicePixelRatioF());
}
