// The hosts' moderation page offscreen: its three tabs with their empty, failed and
// filled states, the actions that reload what they changed, the member menu rules,
// and the page pushed from the room's menu.
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_moderation_screen.h"
#include "rooms/ui/room_texts.h"
#include "room_people.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_toast.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

// Uses alice, roomId, service, post() and room() from RoomPairTest; alice is the host who opens
// the moderation page.
class ModerationTest : public RoomPairTest {
protected:
    bool loaded(RoomModerationScreen &s, int tab)
    {
        // A tab counts as loaded once it has at least one text and the first is not empty, whether
        // that text is an error, an empty-queue line or a card.
        return runUntil([&] {
            const QStringList t = s.tabTexts(tab);
            return !t.isEmpty() && !t.first().isEmpty();
        });
    }
};

} // namespace

TEST_F(ModerationTest, EmptyQueuesAndAFailedLoadThatAPullRetries)
{
    RoomState state(*alice.container, roomId);
    // Only the first reports request fails, so the reload below succeeds.
    service.failNext("GET", QStringLiteral("/v1/rooms/%1/reports").arg(roomId), 500);
    RoomModerationScreen s(&state);
    s.show();
    EXPECT_EQ(s.tabs()->tabText(0), QStringLiteral("신고 큐"));
    EXPECT_EQ(s.tabs()->currentIndex(), 0);
    ASSERT_TRUE(loaded(s, 0));
    EXPECT_EQ(s.tabTexts(0), QStringList{QStringLiteral("신고 목록을 불러오지 못했어요.")});
    // The failure was used up, so the reload receives an empty queue and shows its empty line in
    // place of the error.
    s.reloadTab(0);
    ASSERT_TRUE(runUntil([&] { return s.tabTexts(0) == QStringList{QStringLiteral("대기 중인 신고가 없어요.")}; }));
    // The notice stands above the empty line.
    ASSERT_TRUE(loaded(s, 1));
    EXPECT_EQ(s.tabTexts(1),
              (QStringList{QStringLiteral("자동 매칭된 메시지는 자동으로 삭제되지 않아요. 직접 검토 후 결정합니다."),
                           QStringLiteral("검토할 항목이 없어요.")}));
}

TEST_F(ModerationTest, ReportsAndFlaggedItemsLeaveTheQueueWhenHandled)
{
    // Both messages are posted by member 1. The spam one is reported through alice's API, and both
    // are flagged directly in the fake state; spamFlag keeps that flag's id for the refused action
    // below.
    const QString spam = post(1, QStringLiteral("광고"));
    const QString rude = post(1, QStringLiteral("욕설"));
    runTask(alice.api()->reportMessage(roomId, spam, QStringLiteral("스팸")));
    service.state<FakeRooms>().flag(roomId, rude, QStringLiteral("profanity"), QStringLiteral("욕"));
    const QString spamFlag = service.state<FakeRooms>().flag(roomId, spam, QStringLiteral("spam"), QString());

    RoomState state(*alice.container, roomId);
    RoomModerationScreen s(&state);
    s.show();
    // The report card is ready once it has all three actions.
    ASSERT_TRUE(runUntil([&] { return s.cardActions(0, 0).size() == 3; }));
    const QString card = s.tabTexts(0).first();
    EXPECT_TRUE(card.startsWith(QStringLiteral("스팸\n신고 시각 "))) << card.toStdString();
    s.cardActions(0, 0)[1]->click(); // "조치함"
    ASSERT_TRUE(runUntil([&] { return s.tabTexts(0) == QStringList{QStringLiteral("대기 중인 신고가 없어요.")}; }));
    // The fake service records the chosen action on the report itself.
    EXPECT_EQ(room().reports[0]["action_taken"], "actioned");

    // Three texts in the flagged tab: the notice and one card for each flagged message.
    ASSERT_TRUE(runUntil([&] { return s.tabTexts(1).size() == 3; }));
    EXPECT_EQ(s.tabTexts(1)[1], QStringLiteral("규칙: profanity\n매칭: 욕"));
    EXPECT_EQ(s.tabTexts(1)[2], QStringLiteral("규칙: spam")); // no matched terms, no line
    // "내리기" takes the message down at once in the room's timeline too.
    state.messages().start();
    ASSERT_TRUE(runUntil([&] { return state.messages().rowOf(rude) >= 0; }));
    QPushButton *remove = s.cardActions(1, 0)[1];
    EXPECT_EQ(remove->text(), QStringLiteral("내리기"));
    remove->click();
    ASSERT_TRUE(runUntil([&] { return s.tabTexts(1).size() == 2; }));
    EXPECT_TRUE(state.messages().messages()[state.messages().rowOf(rude)].isModerated);
    // A refused action is told and the list stays.
    service.failNext("POST", QStringLiteral("/v1/rooms/%1/flagged/%2/resolve").arg(roomId, spamFlag), 500);
    // The resolve for the spam flag is set to fail, so the toast starts with the failure text and
    // both lines stay.
    s.cardActions(1, 0)[0]->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&s) != nullptr; }));
    EXPECT_TRUE(VeltoToast::current(&s)->text().startsWith(RT::actionFailed));
    EXPECT_EQ(s.tabTexts(1).size(), 2);
}

TEST_F(ModerationTest, MemberMenuOnlyOnOthersWhoAreNotHostsAndBanActsAtOnce)
{
    RoomState state(*alice.container, roomId);
    RoomModerationScreen s(&state);
    s.show();
    // Two rows: the owner and member 1.
    ASSERT_TRUE(runUntil([&] { return s.tabTexts(2).size() == 2; }));
    EXPECT_TRUE(s.tabTexts(2)[0].endsWith(QStringLiteral("\nowner · 메시지 0")));
    EXPECT_FALSE(s.memberMenuButton(0)); // the owner, and my own row
    ASSERT_TRUE(s.memberMenuButton(1));
    const QString bobSpace = room().members[1].spaceId;
    // actOnMember is called directly with member 1's space id; a single ban request and the done
    // toast follow with no confirmation step.
    s.actOnMember(QStringLiteral("ban"), bobSpace);
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&s) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(&s)->text(), RT::actionDone);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/rooms/%1/members/%2/ban").arg(roomId, bobSpace)), 1);
}

TEST_F(ModerationTest, TheRoomMenuPushesThePageAndEscapeClosesIt)
{
    NavigatorModel nav;
    // A page lies below the room, so Escape on the moderation page can go back to the room and not
    // off the stack.
    nav.start(QStringLiteral("/openchat"));
    nav.push(QStringLiteral("/openchat/room/") + roomId);
    OpenChatRoomScreen screen(*alice.container, &nav, roomId);
    screen.show();
    // Waits until the members have loaded before the menu entries are read.
    ASSERT_TRUE(runUntil([&] { return screen.state().members().value().hasValue(); }));
    ASSERT_TRUE(screen.menuEntries().contains(QStringLiteral("moderation")));
    screen.runMenuEntry(QStringLiteral("moderation"));
    ASSERT_TRUE(nav.currentPage() && nav.currentPage()->pushedPage);
    // The navigator builds the widget for the pushed page's key, and the unique_ptr here owns it.
    std::unique_ptr<QWidget> page(nav.makePushedPage(nav.currentPage()->key));
    auto *moderation = qobject_cast<RoomModerationScreen *>(page.get());
    ASSERT_TRUE(moderation);
    moderation->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(moderation, &escape);
    // Escape pops the pushed page, leaving the room's location current and no pushed page on top.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/openchat/room/") + roomId);
    EXPECT_FALSE(nav.currentPage()->pushedPage);
}
