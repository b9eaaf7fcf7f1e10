// The room's app bar menu and topic controls offscreen: what each role sees, the
// own alias, the announcement, slow mode, leaving, and creating and deleting topics.
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_texts.h"
#include "room_people.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

// Fixture for the room menu and topic tests. Its helpers drive the alert dialog and the toast that
// hang off `screen`, which `open()` from `RoomPairTest` fills.
class RoomSettingsTest : public RoomPairTest {
protected:
    // Answers the text dialog that the action opened.
    void answer(const QString &text)
    {
        // A failed `ASSERT_TRUE` here only returns from this helper, so the calling test goes on
        // and fails at its next check.
        auto *dialog = VeltoAlertDialog::current(screen.get());
        ASSERT_TRUE(dialog);
        // The text goes in before the click, so the action reads the new value when the button
        // fires.
        dialog->lineEdit()->setText(text);
        dialog->actionButton()->click();
    }
    // Waits until `done` holds and a toast is up, then returns that toast's text. On a timeout it
    // returns an empty string, and the `EXPECT_TRUE` has already recorded the failure. An old
    // toast still showing would satisfy the wait, which is why the tests dismiss toasts before the
    // next action.
    QString toastAfter(const std::function<bool()> &done)
    {
        EXPECT_TRUE(runUntil([&] { return done() && VeltoToast::current(screen.get()); }));
        VeltoToast *t = VeltoToast::current(screen.get());
        return t ? t->text() : QString();
    }
};

} // namespace

// A member gets exactly three entries, in this order. The lines after `open(alice)` read the
// host's menu through `screen`.
TEST_F(RoomSettingsTest, MenuEntriesFollowMyRole)
{
    const QStringList member{QStringLiteral("my_alias"), QStringLiteral("announcement"), QStringLiteral("leave")};
    EXPECT_EQ(open(bob).menuEntries(), member);
    EXPECT_EQ(screen->menuButton()->accessibleName(), RT::roomMenu);
    // A member's choice of a host entry does nothing.
    screen->runMenuEntry(QStringLiteral("slow_mode"));
    // A member who chooses the host's slow mode entry gets no dialog.
    EXPECT_FALSE(screen->slowModeDialog());
    EXPECT_TRUE(open(alice).menuEntries().contains(QStringLiteral("slow_mode")));
    // On the host's menu, `my_alias` stays first and `leave` stays last, with the host entries
    // placed between them.
    EXPECT_EQ(screen->menuEntries().first(), QStringLiteral("my_alias"));
    EXPECT_EQ(screen->menuEntries().last(), QStringLiteral("leave"));
}

TEST_F(RoomSettingsTest, SlowModeSendsOnlyAChangeAndSaysWhatItSet)
{
    OpenChatRoomScreen &s = open(alice);
    // The room detail must be loaded before the dialog opens. Both the "already off" skip and the
    // check mark depend on the current value.
    ASSERT_TRUE(runUntil([&] { return s.state().detail().value().hasValue(); }));
    // Opens the slow mode dialog and clicks the button whose accessible name matches. With no
    // dialog, the failure is recorded and nothing is clicked.
    const auto choose = [&](const QString &label) {
        s.runMenuEntry(QStringLiteral("slow_mode"));
        QDialog *dialog = s.slowModeDialog();
        EXPECT_TRUE(dialog);
        if (!dialog)
            return;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->accessibleName() == label)
                b->click();
    };
    // Counts the PUT requests sent to this room's slow mode path. Comparing the count before and
    // after shows whether a choice sent anything.
    const auto sets = [&] { return service.countTo("PUT", QStringLiteral("/v1/rooms/%1/slow-mode").arg(roomId)); };
    const int before = sets();
    choose(QStringLiteral("끄기")); // already off: nothing is sent
    // The predicate is always false, so this just runs the event loop for 100 ms, long enough for
    // a stray request to be counted.
    runUntil([] { return false; }, 100);
    EXPECT_EQ(sets(), before);

    choose(QStringLiteral("30초"));
    EXPECT_EQ(toastAfter([&] { return room().slowModeSeconds == 30; }),
              QStringLiteral("슬로우 모드 30초로 설정했어요."));
    // Waits for the screen's own detail to hold 30 before reopening the dialog. Otherwise the
    // check mark would still follow the old value of 0.
    ASSERT_TRUE(runUntil([&] {
        return s.state().detail().value().hasValue() && s.state().detail().value().value->slowModeSeconds == 30;
    }));
    // The current value carries the check mark.
    s.runMenuEntry(QStringLiteral("slow_mode"));
    // Collecting every checked button shows that exactly one option is marked, not just that 30초
    // is.
    QStringList checked;
    for (QPushButton *b : s.slowModeDialog()->findChildren<QPushButton *>())
        if (b->isChecked())
            checked << b->accessibleName();
    EXPECT_EQ(checked, QStringList{QStringLiteral("30초")});
    s.slowModeDialog()->close();
    // Closing the dialog and dismissing the 30-second toast lets `toastAfter` at the next step
    // wait for the new toast.
    VeltoToast::current(&s)->dismiss();
    // Going from 30 back to off is a real change, so a request is sent and the off text is shown.
    choose(QStringLiteral("끄기"));
    EXPECT_EQ(toastAfter([&] { return room().slowModeSeconds == 0; }), RT::slowModeOff);
}

TEST_F(RoomSettingsTest, AnnouncementOfSpacesRemovesItAndMembersAreToldWhyTheyCannot)
{
    OpenChatRoomScreen &s = open(alice);
    s.runMenuEntry(QStringLiteral("announcement"));
    // The surrounding spaces are trimmed before saving, as the next check on the stored text
    // shows.
    answer(QStringLiteral("  규칙을 지켜요  "));
    EXPECT_EQ(toastAfter([&] { return room().announcement.has_value(); }), RT::announcementSaved);
    EXPECT_EQ(*room().announcement, QStringLiteral("규칙을 지켜요"));
    // After the save, the announcement bar shows on the host's screen.
    ASSERT_TRUE(runUntil([&] { return s.announcement()->isVisible(); }));

    // The dialog starts with the current text; spaces only remove it.
    s.runMenuEntry(QStringLiteral("announcement"));
    EXPECT_EQ(VeltoAlertDialog::current(&s)->lineEdit()->text(), QStringLiteral("규칙을 지켜요"));
    // Text made only of spaces clears the announcement, and the bar hides again.
    answer(QStringLiteral("   "));
    ASSERT_TRUE(runUntil([&] { return !room().announcement.has_value(); }));
    ASSERT_TRUE(runUntil([&] { return !s.announcement()->isVisible(); }));

    // Bob has the announcement entry (see the member list at the top), but the service refuses
    // him. The toast starts with the failure text, and nothing is stored.
    OpenChatRoomScreen &b = open(bob);
    b.runMenuEntry(QStringLiteral("announcement"));
    answer(QStringLiteral("멤버의 공지"));
    // The always-true condition makes this wait only for a toast to appear.
    EXPECT_TRUE(toastAfter([] { return true; }).startsWith(RT::announcementFailed));
    EXPECT_FALSE(room().announcement.has_value());
}

TEST_F(RoomSettingsTest, OwnAliasChangesAndAnEmptyOneResets)
{
    OpenChatRoomScreen &s = open(bob);
    // Finds the fake room's member with role `member` (Bob) and returns his alias, or an empty
    // string when he has none. The "?" returned when no such member exists can never pass the
    // `isEmpty` check.
    const auto myAlias = [&] {
        for (const FakeRoomMember &m : room().members)
            if (m.role == QLatin1String("member"))
                return m.alias.value_or(QString());
        return QStringLiteral("?");
    };
    s.runMenuEntry(QStringLiteral("my_alias"));
    // Leading and trailing spaces are trimmed, so the stored alias is 커피러버.
    answer(QStringLiteral("  커피러버 "));
    EXPECT_EQ(toastAfter([&] { return myAlias() == QStringLiteral("커피러버"); }), RT::aliasChanged);
    // Waits until the screen's own member list shows the new alias on the self row, since the
    // reopened dialog starts from it.
    ASSERT_TRUE(runUntil([&] {
        const auto &v = s.state().members().value();
        return v.hasValue() && std::any_of(v.value->begin(), v.value->end(), [](const RoomMember &m) {
                   return m.isSelf && m.roomAlias == QStringLiteral("커피러버");
               });
    }));
    VeltoToast::current(&s)->dismiss();
    s.runMenuEntry(QStringLiteral("my_alias"));
    EXPECT_EQ(VeltoAlertDialog::current(&s)->lineEdit()->text(), QStringLiteral("커피러버"));
    // An empty answer resets the alias, so the room no longer holds one for Bob.
    answer(QString());
    EXPECT_EQ(toastAfter([&] { return myAlias().isEmpty(); }), RT::aliasReset);
}

TEST_F(RoomSettingsTest, LeavingClosesTheRoomAndAFailureKeepsItOpen)
{
    // The room is pushed on top of `/openchat`, so a successful leave has a location to return to.
    NavigatorModel nav;
    nav.start(QStringLiteral("/openchat"));
    nav.push(QStringLiteral("/openchat/room/") + roomId);
    OpenChatRoomScreen &s = open(bob, &nav);
    // Only the next leave POST fails, with a 500 status and a detail body. The retry below goes
    // through.
    service.failNext("POST", QStringLiteral("/v1/rooms/%1/leave").arg(roomId), 500, R"({"detail":"boom"})");
    s.runMenuEntry(QStringLiteral("leave"));
    // The leave runs straight from the menu entry, with no confirmation dialog to answer. On
    // failure the route and both members stay.
    EXPECT_TRUE(toastAfter([] { return true; }).startsWith(RT::leaveFailed));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/openchat/room/") + roomId);
    EXPECT_EQ(room().members.size(), 2u);

    // The second attempt succeeds: the navigator returns to `/openchat` and the room keeps one
    // member.
    s.runMenuEntry(QStringLiteral("leave"));
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/openchat"); }));
    EXPECT_EQ(room().members.size(), 1u);
}

TEST_F(RoomSettingsTest, HostsCreateAndDeleteTopicsMembersOnlyChoose)
{
    OpenChatRoomScreen &b = open(bob);
    // Waits for the topic list to load first, so "row hidden" is checked against an empty list
    // rather than a pending one.
    ASSERT_TRUE(runUntil([&] { return b.state().subchannels().value().hasValue(); }));
    // No topics: the row takes no space for a member.
    EXPECT_FALSE(b.topicRowShown());

    OpenChatRoomScreen &s = open(alice);
    // The host's row shows even with no topics, because it holds the add button.
    ASSERT_TRUE(runUntil([&] { return s.topicRowShown(); }));
    EXPECT_TRUE(s.addTopicButton()->isVisible());
    s.addTopicButton()->click();
    // A topic name can be at most 30 characters.
    EXPECT_EQ(VeltoAlertDialog::current(&s)->lineEdit()->maxLength(), 30);
    // A spaces-only name creates nothing, which is why only one POST is counted below.
    answer(QStringLiteral("   ")); // spaces only: nothing is made
    s.addTopicButton()->click();
    answer(QStringLiteral(" 자유토론 "));
    // Button 0 stands for the whole room, so topic button `i` matches entry `i - 1` of the topic
    // list.
    ASSERT_TRUE(runUntil([&] { return s.topicButtons().size() == 2; }));
    EXPECT_EQ(s.topicButtons()[1]->text(), QStringLiteral("자유토론"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/rooms/%1/subchannels").arg(roomId)), 1);
    s.addTopicButton()->click();
    answer(QStringLiteral("공지"));
    ASSERT_TRUE(runUntil([&] { return s.topicButtons().size() == 3; }));

    // Deleting the selected topic returns to the whole room; the other keeps the choice.
    s.topicButtons()[1]->click();
    ASSERT_TRUE(s.topicButtons()[1]->isChecked());
    const QString chosen = s.state().subchannels().value().value->at(0).subchannelId;
    const QString other = s.state().subchannels().value().value->at(1).subchannelId;
    s.confirmDeleteTopic(other, QStringLiteral("공지"));
    auto *confirm = VeltoAlertDialog::current(&s);
    ASSERT_TRUE(confirm);
    // The confirmation title quotes the topic's name.
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("\"공지\" 토픽 삭제"));
    confirm->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return s.topicButtons().size() == 2; }));
    // Deleting a topic that is not selected keeps the current choice on the remaining button.
    EXPECT_TRUE(s.topicButtons()[1]->isChecked());
    s.confirmDeleteTopic(chosen, QStringLiteral("자유토론"));
    VeltoAlertDialog::current(&s)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return s.topicButtons().size() == 1; }));
    // Deleting the selected topic falls back to button 0, the whole room, and clears the message
    // filter.
    EXPECT_TRUE(s.topicButtons()[0]->isChecked());
    EXPECT_FALSE(s.state().messages().topic().has_value());

    // A member sees the topic but cannot delete it.
    runTask(alice.api()->createSubchannel(roomId, QStringLiteral("잡담")));
    OpenChatRoomScreen &m = open(bob);
    ASSERT_TRUE(runUntil([&] { return m.topicButtons().size() == 2; }));
    EXPECT_TRUE(m.topicRowShown());
    EXPECT_FALSE(m.addTopicButton()->isVisible());
    // A member's topic button keeps the default context menu, and asking a member's screen to
    // delete a topic opens no dialog.
    EXPECT_EQ(m.topicButtons()[1]->contextMenuPolicy(), Qt::DefaultContextMenu);
    m.confirmDeleteTopic(m.state().subchannels().value().value->at(0).subchannelId, QStringLiteral("잡담"));
    EXPECT_FALSE(VeltoAlertDialog::current(&m));
}

TEST_F(RoomSettingsTest, ATopicNamedInMarkupIsShownAsItsCharacters)
{
    // Tags in the name must show as literal characters and never be rendered, neither on the
    // button nor in the dialog title.
    const QString name = QStringLiteral("<b>굵게</b><img src=\"file:///etc/hostname\">");
    runTask(alice.api()->createSubchannel(roomId, name));
    OpenChatRoomScreen &s = open(alice);
    ASSERT_TRUE(runUntil([&] { return s.topicButtons().size() == 2; }));
    EXPECT_EQ(s.topicButtons()[1]->text(), name);
    s.confirmDeleteTopic(s.state().subchannels().value().value->at(0).subchannelId, name);
    auto *confirm = VeltoAlertDialog::current(&s);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("\"") + name + QStringLiteral("\" 토픽 삭제"));
    // A plain text title keeps the markup from being interpreted.
    EXPECT_EQ(confirm->titleLabel()->textFormat(), Qt::PlainText);
    // Rejecting the dialog closes it without deleting anything.
    confirm->reject();
}
