// The chat list screen offscreen against the fake service: its states, order,
// opening a conversation, saved messages, menus, sheet, swipes, hover, pull to
// refresh, row-wise model updates and the spoken texts of the painted rows.
#include "chat_list_support.h"
#include "fake_contacts.h"
#include "core/colorblind_mode.h"
#include "foundation/preference_store.h"
#include "messaging/conversation_aliases.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"
#include "messaging/last_message_cache.h"
#include "messaging/ui/chat_folder_widgets.h"
#include "messaging/ui/conversation_row_delegate.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"

#include "messaging/ui/people_screen.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QCoroTimer>

using namespace velto;
using namespace velto::test;

namespace {

using ChatListScreenTest = ChatListFixture;

// A store whose writes take a while, as a database on a busy disk would.
class SlowWrites final : public KeyValueStore {
public:
    // Wraps another store and delays only writes. A test can therefore act while a write is still
    // pending; reads, removes and prefix reads pass straight to the inner store.
    explicit SlowWrites(std::shared_ptr<KeyValueStore> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner->read(key); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The pause comes before the inner write, so the new value cannot be read until about 30
        // ms after the write starts.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_await m_inner->write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override { return m_inner->readPrefix(prefix); }

private:
    std::shared_ptr<KeyValueStore> m_inner;
};

} // namespace

// Covers the first load failing, retries that keep the error view, and the empty state after a
// successful load.
TEST_F(ChatListScreenTest, SkeletonOnlyOnFirstLoadThenErrorRetryAndEmptyState)
{
    // failNext arms one failure for the next matching request only, which is why each retry that
    // should fail arms its own.
    service.failNext("GET", QStringLiteral("/v1/conversations"), 500);
    open(false);
    // The skeleton is checked before runUntil lets the failing answer arrive.
    EXPECT_EQ(screen->currentState(), screen->skeleton());
    EXPECT_EQ(qobject_cast<ChatListSkeleton *>(screen->skeleton())->rowCount(), 6);
    ASSERT_TRUE(runUntil([&] { return screen->currentState() == screen->errorState(); }));
    EXPECT_EQ(screen->retryButton()->text(), u8("다시 시도"));

    // While the retry runs the error stays; no skeleton comes back.
    service.failNext("GET", QStringLiteral("/v1/conversations"), 500);
    // The second failure is armed, and the error view must stay through the click, the second
    // request and 50 ms more. The skeleton belongs to the first load only.
    screen->retryButton()->click();
    EXPECT_EQ(screen->currentState(), screen->errorState());
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/conversations")) >= 2; }));
    spin(50);
    EXPECT_EQ(screen->currentState(), screen->errorState());
    // No failure is armed this time and nothing was seeded, so the load succeeds into the empty
    // state.
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->currentState() != screen->errorState(); }));

    // No conversations: the header, the empty state, no archive entry.
    EXPECT_EQ(screen->sectionHeader()->titleLabel()->text(), u8("대화"));
    // With no conversations the content is the empty state, and the archive entry stays hidden
    // because nothing is archived.
    EXPECT_EQ(screen->currentContent(), screen->emptyState());
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u8("아직 대화가 없어요"));
    EXPECT_EQ(screen->emptyState()->messageLabel()->text(), u8("친구를 추가하면 여기에서\n안전하게 대화할 수 있어요."));
    EXPECT_FALSE(screen->archivedEntryRow()->isVisibleTo(screen));
    EXPECT_FALSE(screen->searchButton()->isEnabled());
    EXPECT_EQ(screen->searchButton()->toolTip(), u8("검색 (준비 중)"));

    // In the life space both buttons route to /people. Going back to /messages between the clicks
    // makes the second arrival its own navigation.
    screen->addContactButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/people"));
    nav.go(QStringLiteral("/messages"));
    screen->newConversationButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/people"));
}

// Covers pinned order, the archive entry count, and model updates that touch single rows instead
// of resetting.
TEST_F(ChatListScreenTest, PinnedFirstArchivedEntryAndRowWiseUpdates)
{
    // The ids are zero-padded to two digits (c01 to c40), which keeps their text order equal to
    // their number order.
    for (int i = 1; i <= 40; ++i)
        seed(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), i, i); // c01 newest
    // srv is archived on the service: it is never a row, but it puts 1 in the archive entry's
    // count. 41 seeded minus srv gives the 40 rows checked below.
    seed(QStringLiteral("srv"), 3, 100).isArchived = true;
    LocalConvNotifier &local = localConvProvider(*container);
    runTask(local.togglePin(QStringLiteral("c03")));
    runTask(local.togglePin(QStringLiteral("c35")));
    open();
    ASSERT_EQ(model().rowCount(), 40);
    EXPECT_EQ(shownIds().mid(0, 4), (QStringList{QStringLiteral("c03"), QStringLiteral("c35"), QStringLiteral("c01"),
                                                 QStringLiteral("c02")}));
    EXPECT_TRUE(screen->archivedEntryRow()->isVisibleTo(screen));
    EXPECT_EQ(screen->archivedEntryRow()->count(), 1);

    // A pin moves one row, a mute repaints one, an archive removes one: no reset.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    // The spies record every model signal from here on, so the pin, mute and archive below can
    // each be tied to one row operation.
    QSignalSpy moves(&model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy removes(&model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    // Pinned rows keep list order, so c20 lands between c03 and c35 through a single rowsMoved.
    runTask(local.togglePin(QStringLiteral("c20")));
    EXPECT_EQ(shownIds().mid(0, 3), (QStringList{QStringLiteral("c03"), QStringLiteral("c20"), QStringLiteral("c35")}));
    EXPECT_EQ(moves.size(), 1);
    // Cleared so that only the mute's dataChanged signals are counted.
    changes.clear();
    runTask(local.toggleMute(QStringLiteral("c10")));
    // One dataChanged whose top-left and bottom-right are both c10's row means exactly one row
    // repaints.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), row(QStringLiteral("c10")));
    EXPECT_EQ(changes[0][1].toModelIndex().row(), row(QStringLiteral("c10")));
    // Archived and pinned: hidden, and counted.
    runTask(local.archive(QStringLiteral("c03")));
    // Archiving a pinned row removes it through one rowsRemoved. The count becomes 2: srv on the
    // service plus c03 locally.
    EXPECT_EQ(row(QStringLiteral("c03")), -1);
    EXPECT_EQ(removes.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(screen->archivedEntryRow()->count(), 2);

    // A pull-to-refresh reloads in place: the indicator gone at once, the rows kept
    // (an unchanged list changes no row).
    const int loads = service.countTo("GET", QStringLiteral("/v1/conversations"));
    // F5 starts the same reload as a pull, but the ring is not shown. The list's container, two
    // parents up from the view, stays the current state.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(screen->listView(), &f5);
    EXPECT_FALSE(screen->listView()->refreshIndicator()->isVisible());
    EXPECT_EQ(screen->currentState(), screen->listView()->parentWidget()->parentWidget());
    ASSERT_TRUE(runUntil([&] {
        return service.countTo("GET", QStringLiteral("/v1/conversations")) > loads &&
               !conversationsListProvider(*container).value().isLoading();
    }));
    // The model holds every item it was given, hidden ones included, while rowCount counts only
    // the visible ones. 40 c-rows plus srv give 41 items, and minus srv and c03 give 39 rows.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model().rowCount(), 39);
    EXPECT_EQ(model().items().size(), 41);

    // The archive entry pushes the archive page.
    leftClick(screen->archivedEntryRow(), QPoint(50, 20));
    // The click pushes a page over the list rather than changing the route, so the location stays
    // /messages.
    ASSERT_NE(nav.currentPage(), nullptr);
    EXPECT_TRUE(nav.currentPage()->pushedPage);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));
}

// Covers the texts, badges and spoken labels that the model's roles give each row.
TEST_F(ChatListScreenTest, RowTextsBadgesAndSpokenLabels)
{
    // The third seed argument is minutes ago: 5 gives minutes, 30*60 gives the one-day word, and
    // 400*24*60 gives 400 days. The second feeds the unread figure; "many" gets 100.
    seed(QStringLiteral("fresh"), 0, 5);
    seed(QStringLiteral("many"), 100, 30 * 60, QStringLiteral("group"));
    seed(QStringLiteral("quiet"), 4, 400LL * 24 * 60);
    seed(QStringLiteral("mine"), 2, 60 * 3);
    auto cache = lastMessageCacheProvider(*container);
    runTask(cache->set(QStringLiteral("many"), LastMessage{u8("마지막"), minutesAgo(1), false}));
    runTask(cache->set(QStringLiteral("quiet"), LastMessage{u8("조용"), minutesAgo(1), false}));
    runTask(cache->set(QStringLiteral("mine"), LastMessage{u8("내 말"), minutesAgo(1), true}));
    // The alias is stored with surrounding spaces; the row label shown later is trimmed.
    runTask(aliasProvider(*container).setAlias(QStringLiteral("quiet"), u8("  팀장님 ")));
    runTask(localConvProvider(*container).toggleMute(QStringLiteral("quiet")));
    open();
    // Markers load per row when a role is read. The loop reads UnreadMarkRole on the first row not
    // yet loaded, which starts its load, and returns true only once every row reports
    // MarkersLoadedRole.
    ASSERT_TRUE(runUntil([&] {
        for (int r = 0; r < model().rowCount(); ++r)
            if (!model().index(r).data(ConversationListModel::MarkersLoadedRole).toBool()) {
                model().index(r).data(ConversationListModel::UnreadMarkRole); // as a paint would
                return false;
            }
        return true;
    }));
    auto at = [&](const QString &id, int role) { return model().index(row(id)).data(role); };
    EXPECT_EQ(at(QStringLiteral("fresh"), ConversationListModel::LabelRole).toString(), u8("새 대화"));
    EXPECT_EQ(at(QStringLiteral("fresh"), ConversationListModel::PreviewRole).toString(), u8("새 대화"));
    EXPECT_EQ(at(QStringLiteral("fresh"), ConversationListModel::TimeRole).toString(), u8("5분 전"));
    EXPECT_FALSE(at(QStringLiteral("fresh"), ConversationListModel::UnreadMarkRole).toBool());
    EXPECT_EQ(at(QStringLiteral("many"), ConversationListModel::LabelRole).toString(), u8("새 그룹"));
    EXPECT_EQ(at(QStringLiteral("many"), ConversationListModel::TimeRole).toString(), u8("어제"));
    EXPECT_EQ(at(QStringLiteral("many"), ConversationListModel::UnreadCountRole).toLongLong(),
              99); // never opened: capped
    EXPECT_EQ(ConversationRowDelegate::badgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(at(QStringLiteral("quiet"), ConversationListModel::LabelRole).toString(), u8("팀장님"));
    EXPECT_EQ(at(QStringLiteral("quiet"), ConversationListModel::TimeRole).toString(), u8("400일 전"));
    // A muted row has no badge, and its count role is an invalid QVariant rather than zero.
    EXPECT_FALSE(at(QStringLiteral("quiet"), ConversationListModel::UnreadMarkRole).toBool()); // muted: no badge
    EXPECT_FALSE(at(QStringLiteral("quiet"), ConversationListModel::UnreadCountRole).isValid());
    EXPECT_EQ(at(QStringLiteral("mine"), ConversationListModel::PreviewRole).toString(), u8("나: 내 말"));
    EXPECT_EQ(at(QStringLiteral("mine"), ConversationListModel::TimeRole).toString(), u8("3시간 전"));

    // A read sequence 100 behind: the exact count is spoken, "99+" is drawn.
    runTask(readMarkerStoreProvider(*container)->markOpened(QStringLiteral("many"), 0));
    // After the open mark and these markers, the count role is no longer capped and reports the
    // exact 100 that the spoken text uses.
    model().setMarkers(QStringLiteral("many"), RowMarkers{clock->nowUtc().addDays(-2).toLocalTime(), 0});
    EXPECT_EQ(at(QStringLiteral("many"), ConversationListModel::UnreadCountRole).toLongLong(), 100);
    const QString spoken = at(QStringLiteral("many"), Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains(u8("읽지 않은 메시지 100개"))) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(u8("안전하게 연결됨")));
    EXPECT_TRUE(at(QStringLiteral("quiet"), Qt::AccessibleTextRole).toString().contains(u8("음소거됨")));
    // Assistive technology reads the same through the list's cells.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(screen->listView());
    // Cell names are joined with "|" so that one contains() check covers every visible cell.
    ASSERT_NE(list, nullptr);
    QStringList cells;
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface *cell = list->child(i))
            cells << cell->text(QAccessible::Name);
    EXPECT_TRUE(cells.join(QStringLiteral("|")).contains(u8("읽지 않은 메시지 100개")))
        << cells.join(QStringLiteral("|")).toStdString();

    // Colour-blind mode reaches the delegate.
    colorblindModeProvider(*container).set(true);
    // The provider change reaches the delegate without a reload. It is set back to false
    // afterwards.
    EXPECT_TRUE(screen->rowDelegate()->colorblind());
    colorblindModeProvider(*container).set(false);
}

// Opening a row stores its read marker before navigating. The route is built from the space active
// at tap time.
TEST_F(ChatListScreenTest, TapWritesMarkersBeforeOpeningUnderTheWorkBasePath)
{
    seed(QStringLiteral("a"), 7, 1);
    seed(QStringLiteral("b"), 3, 2);
    open();
    ASSERT_TRUE(runUntil([&] { return model().rowCount() == 2; }));
    // The user is in the work space now (the list does not reload by itself).
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    // The space switches after the load and the list does not reload, so the path must come from
    // the space read when the row is opened.
    nav.go(QStringLiteral("/work/messages"));
    auto markers = readMarkerStoreProvider(*container);
    EXPECT_EQ(runTask(markers->lastReadSeq(QStringLiteral("a"))), std::nullopt);

    // The write completes before the route changes.
    QString seenAtNavigation;
    // The slot runs during the navigation and reads the stored marker at that moment. Seeing 7,
    // the value seeded for "a", shows that the write finished before the location changed.
    QObject::connect(&nav, &NavigatorModel::locationChanged, screen, [&](const QString &loc) {
        seenAtNavigation = loc + QStringLiteral(" ") +
                           QString::number(runTask(markers->lastReadSeq(QStringLiteral("a"))).value_or(-1));
    });
    leftClick(viewport(), rowCenter(row(QStringLiteral("a"))));
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/messages/chat/a"); }));
    EXPECT_EQ(seenAtNavigation, QStringLiteral("/work/messages/chat/a 7"));
    EXPECT_FALSE(model().index(row(QStringLiteral("a"))).data(ConversationListModel::UnreadMarkRole).toBool());

    // Enter opens the current row too.
    nav.go(QStringLiteral("/work/messages"));
    // Return on the current index opens that row the same way a click does.
    screen->listView()->setCurrentIndex(model().index(row(QStringLiteral("b"))));
    QTest::keyClick(screen->listView(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/messages/chat/b"); }));

    // A row gone before its write completes navigates nowhere.
    container->override(
        readMarkerStoreProviderKey,
        std::make_shared<ReadMarkerStore>(std::make_shared<SlowWrites>(std::make_shared<PreferenceKeyValueStore>(
                                              std::make_shared<InMemoryPreferenceStore>())),
                                          clock));
    // With the slow store installed, the marker write in openConversation is still pending while
    // "a" is archived. When the task resumes, the row is gone and the location must stay put.
    nav.go(QStringLiteral("/work/messages"));
    auto pending = screen->openConversation(QStringLiteral("a"));
    runTask(localConvProvider(*container).archive(QStringLiteral("a")));
    runTask(std::move(pending));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/messages"));
}

// In the work space "연락처 추가" opens its sheet over the list: the people list is
// a life screen, and a work flow stays in the work shell.
TEST_F(ChatListScreenTest, AddingAContactInTheWorkSpaceStaysInTheWorkShell)
{
    // In the work space the button opens AddContactSheet over the list instead of routing to
    // /people. runUntil allows the sheet to appear later.
    open();
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    nav.go(QStringLiteral("/work/messages"));
    screen->addContactButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/messages"));
    ASSERT_TRUE(runUntil([&] { return screen->window()->findChild<AddContactSheet *>() != nullptr; }));
}

// Covers the saved-messages button: success, failure, and the screen closing before the answer
// arrives.
TEST_F(ChatListScreenTest, SavedMessagesOpensTheSelfConversationOrShowsTheSnackBar)
{
    open();
    screen->savedMessagesButton()->click();
    // The first click creates the self conversation on the fake service, leaving exactly one, of
    // type self. It then routes to that conversation's path in the life space.
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    const FakeConversations &all = service.state<FakeConversations>();
    ASSERT_EQ(all.conversations.size(), 1u);
    EXPECT_EQ(all.conversations.front().type, QStringLiteral("self"));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages/chat/") + all.conversations.front().conversationId);

    nav.go(QStringLiteral("/messages"));
    // A 503 on the create call leaves the route unchanged and shows a toast lasting 4000 ms.
    service.failNext("POST", QStringLiteral("/v1/conversations/self"), 503);
    screen->savedMessagesButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen)->text(), u8("저장 대화를 열 수 없습니다. 잠시 후 다시 시도해 주세요."));
    EXPECT_EQ(VeltoToast::current(screen)->duration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));

    // The screen gone before the answer: nothing navigates.
    VeltoToast::current(screen)->dismiss();
    // window.reset() destroys the screen while the request is in flight. The task must finish
    // without navigating.
    auto pending = screen->openSavedMessages();
    window.reset();
    runTask(std::move(pending));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));
}

// Covers the context menu, the folder picker, a stale menu, the hover button with its action
// sheet, and the keyboard path to that sheet.
TEST_F(ChatListScreenTest, PopupMenuActionSheetAndHoverButton)
{
    seed(QStringLiteral("a"), 1, 1);
    seed(QStringLiteral("b"), 1, 2);
    runTask(chatFoldersProvider(*container).createFolder(u8("가족")));
    open();
    ASSERT_EQ(model().rowCount(), 2);

    // Right-button release opens the menu at the pointer.
    const QPoint at = rowCenter(row(QStringLiteral("b")));
    // The press alone opens nothing; the menu appears on the release, at the pointer.
    sendMouse(viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(screen->openMenu(), nullptr);
    sendMouse(viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    ASSERT_NE(screen->openMenu(), nullptr);
    QStringList texts;
    for (QAction *a : screen->openMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The menu order is pin, mute, add to folder, a separator, then archive. Action 0 is therefore
    // pin and action 2 is the folder picker.
    EXPECT_EQ(texts, (QStringList{u8("고정"), u8("음소거"), u8("폴더에 추가"), QStringLiteral("-"), u8("보관")}));
    screen->openMenu()->actions()[0]->trigger();
    EXPECT_TRUE(localConvProvider(*container).value().pinned.contains(QStringLiteral("b")));

    // The menu reads the new state; "folder" opens the picker with the box ticked.
    runTask(chatFoldersProvider(*container)
                .addConversationToFolder(QStringLiteral("b"), chatFoldersProvider(*container).value().folders[0].id));
    // The menu is rebuilt from current state, so a pinned b now offers unpin. b's folder
    // membership ticks the picker's single box, the one folder created above.
    screen->showContextMenu(QStringLiteral("b"), QPoint(10, 10));
    EXPECT_EQ(screen->openMenu()->actions()[0]->text(), u8("고정 해제"));
    screen->openMenu()->actions()[2]->trigger();
    VeltoBottomSheet *picker = VeltoBottomSheet::current(screen);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->topRadius(), 14);
    auto *pickerContent = qobject_cast<FolderPickerSheet *>(picker->content());
    ASSERT_NE(pickerContent, nullptr);
    ASSERT_EQ(pickerContent->boxes().size(), 1);
    EXPECT_TRUE(pickerContent->boxes()[0]->isChecked());
    picker->dismiss();
    // Posted deferred deletions are run so the dismissed sheet is really destroyed before the next
    // one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A choice made after the row left the list does nothing.
    screen->showContextMenu(QStringLiteral("a"), QPoint(10, 10));
    // QPointer tracks the menu's lifetime. The archive removes "a" from the list while its menu is
    // open, and the mute chosen afterwards must not apply to it.
    QPointer<QMenu> stale = screen->openMenu();
    runTask(localConvProvider(*container).archive(QStringLiteral("a")));
    stale->actions()[1]->trigger();
    EXPECT_FALSE(localConvProvider(*container).value().muted.contains(QStringLiteral("a")));
    stale->close();

    // Hover gives the row its "더 보기" button, which opens the action sheet.
    const QPoint bAt = rowCenter(row(QStringLiteral("b")));
    // Hovering sets HoveredRole on the row, which makes the delegate show its "더 보기" button. The
    // button's rect comes from moreButtonRect applied to the row's visualRect.
    hover(viewport(), bAt);
    EXPECT_TRUE(model().index(row(QStringLiteral("b"))).data(ConversationListModel::HoveredRole).toBool());
    const QRect more = ConversationRowDelegate::moreButtonRect(
        screen->listView()->visualRect(model().index(row(QStringLiteral("b")))));
    leftClick(viewport(), more.center());
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->topRadius(), 14);
    EXPECT_EQ(sheet->handle()->size(), QSize(36, 4));
    QStringList tiles;
    for (QPushButton *b : sheet->content()->findChildren<QPushButton *>())
        tiles << b->text();
    // The sheet orders its tiles unpin, mute, archive, add to folder, which differs from the
    // menu's order. The mute tile is then found by object name.
    EXPECT_EQ(tiles, (QStringList{u8("고정 해제"), u8("음소거"), u8("보관"), u8("폴더에 추가")}));
    sheet->content()->findChild<QPushButton *>(QStringLiteral("mute"))->click();
    EXPECT_FALSE(sheet->isOpen());
    EXPECT_TRUE(localConvProvider(*container).value().muted.contains(QStringLiteral("b")));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages")); // the button did not open the row
    QEvent leave(QEvent::Leave);
    // A Leave event on the viewport clears the hovered row.
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_FALSE(model().hovered().has_value());

    // From the keyboard: Tab leaves the list for the current row's "더 보기", a named
    // button; Space on it opens the same sheet for that row, Shift+Tab goes back.
    QApplication::setActiveWindow(window.get());
    // The window must be active, set just before, for the focus and Tab checks to hold.
    ConversationListView *list = screen->listView();
    list->setCurrentIndex(model().index(row(QStringLiteral("b"))));
    list->setFocus(Qt::TabFocusReason);
    QToolButton *rowMore = list->moreButton();
    EXPECT_EQ(rowMore->accessibleName(), u8("더 보기"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rowMore)->role(), QAccessible::Button);
    // Tab moves focus to the list's shared moreButton. The button takes the current row's hovered
    // state and is placed at that row's moreButtonRect.
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rowMore);
    EXPECT_TRUE(model().index(row(QStringLiteral("b"))).data(ConversationListModel::HoveredRole).toBool());
    EXPECT_EQ(rowMore->geometry(),
              ConversationRowDelegate::moreButtonRect(list->visualRect(model().index(row(QStringLiteral("b"))))));
    QTest::keyClick(rowMore, Qt::Key_Space);
    sheet = VeltoBottomSheet::current(screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isOpen());
    // b was muted through the sheet above, so the same tile now reads as unmute. Opening the sheet
    // must not open the row.
    EXPECT_EQ(sheet->content()->findChild<QPushButton *>(QStringLiteral("mute"))->text(), u8("음소거 해제"));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));
    sheet->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rowMore->setFocus(Qt::TabFocusReason);
    // Shift+Tab returns focus to the list, and the hover the button had set is cleared.
    QTest::keyClick(rowMore, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(model().hovered().has_value());
}

// Covers swipe pinning, swipe archiving, and pull-to-refresh by drag and by wheel.
TEST_F(ChatListScreenTest, SwipesPinOnceAndArchiveOnRelease)
{
    seed(QStringLiteral("a"), 1, 1);
    seed(QStringLiteral("b"), 1, 2);
    seed(QStringLiteral("c"), 1, 3);
    open();
    const int width = viewport()->width();
    LocalConvNotifier &local = localConvProvider(*container);

    // Towards the end: past 40 % the pin toggles once, even while the drag goes on.
    QSignalSpy changed(&local, &ChangeNotifier::changed);
    // drag's last argument false keeps the button down; the moves below continue the same drag and
    // end it with the release. At 30 % of the width the row is offset but not yet pinned.
    const QPoint c = rowCenter(row(QStringLiteral("c")));
    drag(viewport(), c, {QPoint(20, 0), QPoint(width * 3 / 10, 0)}, false);
    EXPECT_GT(model().index(row(QStringLiteral("c"))).data(ConversationListModel::SwipeOffsetRole).toDouble(), 0);
    EXPECT_TRUE(local.value().pinned.isEmpty());
    // Both 50 % and 90 % are past the threshold, but the changed spy must see one change only. The
    // pin toggles once per drag, not once per move.
    sendMouse(viewport(), QEvent::MouseMove, c + QPoint(width / 2, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport(), QEvent::MouseMove, c + QPoint(width * 9 / 10, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport(), QEvent::MouseButtonRelease, c + QPoint(width * 9 / 10, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(local.value().pinned, QStringList{QStringLiteral("c")});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(shownIds().first(), QStringLiteral("c"));
    EXPECT_EQ(model().index(0).data(ConversationListModel::SwipeOffsetRole).toDouble(), 0.0); // snapped back
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));

    // Towards the start: released short of 40 % nothing happens; past it, archived.
    const QPoint b = rowCenter(row(QStringLiteral("b")));
    // Without false the drag ends in a release. A quarter width releases short of the threshold,
    // and half a width archives b, removes its row and makes the archive count 1.
    drag(viewport(), b, {QPoint(-20, 0), QPoint(-width / 4, 0)});
    EXPECT_TRUE(local.value().archived.isEmpty());
    drag(viewport(), b, {QPoint(-20, 0), QPoint(-width / 2, 0)});
    EXPECT_EQ(local.value().archived, QStringList{QStringLiteral("b")});
    EXPECT_EQ(row(QStringLiteral("b")), -1);
    EXPECT_EQ(screen->archivedEntryRow()->count(), 1);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));

    // A pull from the top shows the ring and reloads once past it.
    const int before = service.countTo("GET", QStringLiteral("/v1/conversations"));
    // A 40-pixel downward drag from the top, button held, shows the ring. The 90-pixel drag,
    // released, hides it and sends one more list request.
    drag(viewport(), QPoint(width / 2, 10), {QPoint(0, 20), QPoint(0, 40)}, false);
    EXPECT_TRUE(screen->listView()->refreshIndicator()->isVisible());
    EXPECT_EQ(RefreshIndicator::kStroke, 2.5);
    drag(viewport(), QPoint(width / 2, 10), {QPoint(0, 20), QPoint(0, 90)});
    EXPECT_FALSE(screen->listView()->refreshIndicator()->isVisible());
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/conversations")) > before; }));
    // The wheel past the top does the same.
    const int afterDrag = service.countTo("GET", QStringLiteral("/v1/conversations"));
    // Two upward wheel notches at the top of the list also start a reload, with no ring shown.
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(50, 50), QPointF(viewport()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &wheel);
    }
    EXPECT_FALSE(screen->listView()->refreshIndicator()->isVisible());
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/conversations")) > afterDrag; }));
}

// Direct conversations are titled from the other member: a contact's username, or else the raw
// account id. The spoken text starts with that same title.
TEST_F(ChatListScreenTest, DirectConversationsAreTitledAndSpokenByWhomTheyAreWith)
{
    // Bob is a contact with a user name; Carol's account has none, and is not a contact.
    addAccountWithToken(service, QStringLiteral("acc-bob-0001"));
    // Bob gets a username and becomes a contact. Carol gets neither, so her row falls back to
    // "acc-c".
    service.state<FakeAccounts>().byId(QStringLiteral("acc-bob-0001"))->username = QStringLiteral("bob_k");
    service.state<FakeContacts>().connect(me.accountId, QStringLiteral("acc-bob-0001"));
    addAccountWithToken(service, QStringLiteral("acc-c"));
    seed(QStringLiteral("with-bob"), 0, 1).members << QStringLiteral("acc-bob-0001");
    seed(QStringLiteral("with-carol"), 0, 2).members << QStringLiteral("acc-c");
    open();
    ASSERT_EQ(model().rowCount(), 2);
    const auto at = [&](const QString &id, int role) { return model().index(row(id)).data(role).toString(); };
    // Member names resolve after the rows appear, so the labels are awaited. On failure, Bob's
    // label is printed.
    ASSERT_TRUE(runUntil([&] {
        return at(QStringLiteral("with-bob"), ConversationListModel::LabelRole) == u8("bob_k") &&
               at(QStringLiteral("with-carol"), ConversationListModel::LabelRole) == QStringLiteral("acc-c");
    })) << at(QStringLiteral("with-bob"), ConversationListModel::LabelRole).toStdString();
    const QString bobSpoken = at(QStringLiteral("with-bob"), Qt::AccessibleTextRole);
    const QString carolSpoken = at(QStringLiteral("with-carol"), Qt::AccessibleTextRole);
    EXPECT_TRUE(bobSpoken.startsWith(u8("bob_k, "))) << bobSpoken.toStdString();
    EXPECT_TRUE(carolSpoken.startsWith(u8("acc-c, "))) << carolSpoken.toStdString();
    EXPECT_NE(bobSpoken, carolSpoken);

    // An alias still comes first.
    runTask(aliasProvider(*container).setAlias(QStringLiteral("with-bob"), u8("팀장님")));
    // The alias is set after the names resolved and replaces the member-based title.
    EXPECT_EQ(at(QStringLiteral("with-bob"), ConversationListModel::LabelRole), u8("팀장님"));
}

TEST_F(ChatListScreenTest, OneClickOpensTheArchiveRightAfterArchivingThroughTheRowMenu)
{
    seed(QStringLiteral("a"), 1, 1);
    seed(QStringLiteral("b"), 1, 2);
    open();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The pointer goes through the windows, as a real one does: an open pop-up
    // would take the next press for itself.
    const auto clickAt = [](QWidget *w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        // The click goes through the window's handle, so an open popup can take it as a real
        // pointer click would. A click that only closed a leftover popup would leave the archive
        // page unopened.
        QTest::mouseClick(w->window()->windowHandle(), button, {}, w->mapTo(w->window(), at));
    };
    const auto byPointer = [&](QMenu *menu, QAction *entry) { clickAt(menu, menu->actionGeometry(entry).center()); };
    // The screen-reader path presses the menu entry through its accessible action interface; the
    // child index equals the action's index in the menu.
    const auto byScreenReader = [&](QMenu *menu, QAction *entry) {
        QAccessibleInterface *item =
            QAccessible::queryAccessibleInterface(menu)->child(int(menu->actions().indexOf(entry)));
        ASSERT_TRUE(item && item->actionInterface());
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    const std::pair<QString, std::function<void(QMenu *, QAction *)>> ways[] = {{QStringLiteral("a"), byPointer},
                                                                                {QStringLiteral("b"), byScreenReader}};
    int archived = 0;
    // Each pass archives one row through the menu, one way each. The archive entry must then open
    // on a single click, proving the menu leaves no grab behind.
    for (const auto &[id, choose] : ways) {
        SCOPED_TRACE(id.toStdString());
        clickAt(viewport(), rowCenter(row(id)), Qt::RightButton);
        QPointer<QMenu> menu = screen->openMenu();
        ASSERT_TRUE(menu && menu->isVisible());
        QAction *entry = nullptr;
        // The archive entry is found by its action data rather than its position or text.
        for (QAction *a : menu->actions())
            if (a->data().toString() == QLatin1String("archive"))
                entry = a;
        ASSERT_TRUE(entry);
        choose(menu, entry);
        ++archived;
        ASSERT_TRUE(runUntil([&] { return screen->archivedEntryRow()->count() == archived; }));
        ASSERT_TRUE(runUntil([&] { return screen->archivedEntryRow()->isVisible(); }));
        QCoreApplication::processEvents();
        clickAt(screen->archivedEntryRow(), QPoint(50, screen->archivedEntryRow()->height() / 2));
        ASSERT_TRUE(nav.currentPage());
        EXPECT_TRUE(nav.currentPage()->pushedPage);
        // Popping the archive page returns to the list before the next pass right-clicks a row.
        nav.pop();
        QCoreApplication::processEvents();
    }
}
