// The room screen offscreen against the fake service: the entry disclosure at every
// opening, the banners, the live merge without duplicates, both send paths with the
// slow-mode notice, moderated bubbles, topics, the menu rules, and a closed screen.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/ws_client.h"
#include "rooms/room_state.h"
#include "rooms/ui/meta_blind_banner.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_sheets.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/room_timeline.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

// Tests that need to see the entry disclosure itself; unlike the fixture's open(), which clicks
// past it, these helpers leave acknowledging to the test, on top of the room, Alice and Bob that
// RoomPairTest sets up.
class RoomScreenTest : public RoomPairTest {
protected:
    // A new opening that stops at its entry disclosure.
    std::unique_ptr<OpenChatRoomScreen> openFresh(RoomPerson &m)
    {
        // The screen belongs to the caller, not to the fixture's `screen` member, so TearDown does
        // not reset it; it is destroyed when the test's variable goes out of scope.
        auto screen = std::make_unique<OpenChatRoomScreen>(*m.container, nullptr, roomId);
        screen->resize(480, 720);
        screen->show();
        // Waits only for the disclosure; it neither acknowledges it nor waits for the member list,
        // which openRoomScreen does.
        EXPECT_TRUE(runUntil([&] { return screen->disclosure() != nullptr; }));
        return screen;
    }
    static void acknowledge(OpenChatRoomScreen &screen)
    {
        // Dereferences disclosure(), so it needs a screen whose disclosure is still up; it clicks
        // every push button whose text is the acknowledge text.
        for (QPushButton *b : screen.disclosure()->findChildren<QPushButton *>())
            if (b->text() == rooms_texts::disclosureAck)
                b->click();
    }
    // The message contents in model row order, so a test can compare the timeline's order and spot
    // duplicates in one check.
    static QStringList texts(OpenChatRoomScreen &s)
    {
        QStringList out;
        for (int r = 0; r < s.model()->rowCount(); ++r)
            out << s.model()->messageAt(r).content;
        return out;
    }
};

} // namespace

TEST_F(RoomScreenTest, EveryOpeningShowsTheDisclosureAndTheBanners)
{
    // Two separate openings of Bob's screen, each destroyed at the end of its turn, show that the
    // disclosure comes back every time, not just the first.
    for (int opening = 0; opening < 2; ++opening) {
        auto screen = openFresh(bob);
        QDialog *dialog = screen->disclosure();
        QStringList shown;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            shown << l->text();
        EXPECT_TRUE(shown.contains(rooms_texts::disclosureTitle));
        // Items are shown with a "· " prefix, so the label is matched with it.
        EXPECT_TRUE(shown.contains(QStringLiteral("· ") + rooms_texts::disclosureItem1));
        acknowledge(*screen);
        EXPECT_TRUE(screen->disclosureAcknowledged());
        // The meta-blind banner closes for this opening only and leaves no gap.
        ASSERT_TRUE(screen->metaBlindBanner()->isVisible());
        screen->metaBlindBanner()->closeButton()->click();
        EXPECT_FALSE(screen->metaBlindBanner()->isVisible());
        EXPECT_EQ(screen->metaBlindBanner()->parentWidget()->sizeHint().height(), 8);
    }
    // The announcement is stored with spaces around it; the check below expects "공지입니다", trimmed.
    runTask(roomsApiServiceProvider(*alice.container)->setAnnouncement(roomId, QStringLiteral("  공지입니다  ")));
    auto screen = openFresh(bob);
    // The announcement arrives after the screen has loaded, so the test waits for it to become
    // visible.
    ASSERT_TRUE(runUntil([&] { return screen->announcement()->isVisible(); }));
    EXPECT_EQ(screen->announcement()->accessibleName(), QStringLiteral("공지입니다"));
}

TEST_F(RoomScreenTest, LiveAndPolledMessagesMergeOnceAndOwnMessagesHaveNoMenu)
{
    // post() writes straight into the fake room's state, so it adds no request; that is why only
    // one POST is counted later.
    post(0, QStringLiteral("처음"));
    auto screen = openFresh(bob);
    acknowledge(*screen);
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 1; }));
    const std::shared_ptr<WsClient> ws = wsClientProvider(*bob.container);
    // Waits up to 5000 ms for Bob's websocket, so Alice's message can reach him over the live
    // path.
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }, 5000));

    // Alice writes over REST: the fan-out brings it at once, the poll adds nothing.
    runTask(
        roomsApiServiceProvider(*alice.container)->sendMessage(roomId, QStringLiteral("1"), QStringLiteral("안녕")));
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 2; }));
    // Moving Bob's ManualClock gives any refresh driven by that clock a chance to run; the 300 ms
    // run of a predicate that is never true only pumps events.
    bob.clock->advance(3000);
    runUntil([] { return false; }, 300);
    // Bob writes over the websocket.
    screen->composer()->setPlainText(QStringLiteral("  반가워요  "));
    ASSERT_TRUE(screen->sendButton()->isVisible());
    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 3; }));
    bob.clock->advance(3000);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(texts(*screen),
              (QStringList{QStringLiteral("처음"), QStringLiteral("안녕"), QStringLiteral("반가워요")}));
    // Bob's message went over the websocket, and post() sends nothing, so Alice's sendMessage is
    // the only POST.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/rooms/%1/messages").arg(roomId)), 1); // Alice's only
    EXPECT_TRUE(screen->composer()->toPlainText().isEmpty());

    // Row 2 is Bob's own message, so it opens no menu.
    EXPECT_EQ(screen->openMessageMenu(2), nullptr); // own

    // The keyboard reaches another member's menu from the focused message; a member
    // sees "답장", "복사" and "신고" only, and Escape closes the sheet.
    screen->list()->setFocus();
    // Row 1 is Alice's "안녕", the message whose menu each key below must open.
    screen->list()->setCurrentIndex(screen->model()->index(1));
    // Each of the three keys has to open the same menu by itself: Menu, Shift+F10 and Return.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier}};
    for (const auto &[key, modifiers] : keys) {
        QTest::keyClick(screen->list(), key, modifiers);
        // A QPointer so that the sheet being deleted after Escape shows up as null.
        QPointer<VeltoBottomSheet> sheet = VeltoBottomSheet::current(screen.get());
        ASSERT_TRUE(sheet) << key;
        EXPECT_EQ(sheet->accessibleName(), QStringLiteral("메시지 메뉴"));
        QStringList labels;
        for (QPushButton *b : qobject_cast<MessageMenuSheet *>(sheet->content())->entries())
            labels << b->accessibleName();
        EXPECT_EQ(labels, (QStringList{RT::menuReply, RT::menuCopy, RT::menuReport}));
        QWidget *focused = sheet->content()->focusWidget(); // focus moved to the first entry
        ASSERT_EQ(focused, qobject_cast<MessageMenuSheet *>(sheet->content())->entries().first());
        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return sheet.isNull(); }));
        // The sheet took focus, so focus goes back to the list before the next key is pressed.
        screen->list()->setFocus();
    }

    // "복사" copies the text; "답장" quotes the sender's short name and the text.
    const RoomMessage alices = screen->model()->messageAt(1);
    // Opens row 1's menu again each time, clicks the entry with the given value and waits until
    // the sheet is gone; an ASSERT inside it leaves only the lambda.
    const auto pick = [&](const QString &value) {
        QPointer<VeltoBottomSheet> sheet = screen->openMessageMenu(1);
        ASSERT_TRUE(sheet);
        qobject_cast<MessageMenuSheet *>(sheet->content())->entry(value)->click();
        ASSERT_TRUE(runUntil([&] { return sheet.isNull(); }));
    };
    // Clearing first means any text on the clipboard can only have come from "copy".
    QApplication::clipboard()->clear();
    pick(QStringLiteral("copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("안녕"));
    // With the sender's short name N, the composer then holds "> N:\n> 안녕\n".
    pick(QStringLiteral("reply"));
    EXPECT_EQ(screen->composer()->toPlainText(),
              QStringLiteral("> ") + alices.senderShort() + QStringLiteral(":\n> 안녕\n"));
}

TEST_F(RoomScreenTest, SlowModeNamesTheWaitAndShowsItForAClampedTime)
{
    auto screen = openFresh(bob);
    acknowledge(*screen);
    // A 30 s slow mode set by Alice; Bob's screen reloads the room detail so it knows about it.
    runTask(roomsApiServiceProvider(*alice.container)->setSlowMode(roomId, 30));
    screen->state().detail().reload();
    ASSERT_TRUE(runUntil([&] { return screen->state().detail().value().hasValue(); }));
    ASSERT_TRUE(runUntil([&] { return !screen->state().messages().isLoading(); }));

    // The cases show the toast time kept between 2000 and 10000 ms: a wait of 1 s is shown for
    // 2000 ms, and a wait of 30 s for 10000 ms.
    const struct {
        QByteArray retryAfter;
        QString text;
        int shownMs;
    } cases[] = {
        {"1", QStringLiteral("천천히 보내주세요 — 1초 후 다시 시도"), 2000},
        {"30", QStringLiteral("천천히 보내주세요 — 30초 후 다시 시도"), 10000},
        {"soon", QStringLiteral("천천히 보내주세요 — 5초 후 다시 시도"), 5000},
    };
    for (const auto &c : cases) {
        // Marks Bob's space in the fake room as having sent just now, so each send falls inside
        // the 30 s window.
        room().lastSentMs.insert(bob.session.spaceId, QDateTime::currentMSecsSinceEpoch());
        // "soon" stands for a send with an empty header; the screen then names 5 s and shows the
        // toast for 5000 ms.
        room().retryAfterHeader = c.retryAfter == "soon" ? QByteArray() : c.retryAfter;
        screen->composer()->setPlainText(QStringLiteral("또 보내요"));
        screen->sendNow();
        EXPECT_TRUE(screen->isSending());
        // Pressed while isSending() is true; the send that is already going on is the only one
        // made.
        screen->sendNow(); // a second press while sending does nothing
        ASSERT_TRUE(runUntil([&] { return !screen->isSending(); }));
        VeltoToast *toast = VeltoToast::current(screen.get());
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->text(), c.text);
        EXPECT_EQ(toast->duration().count(), c.shownMs);
        EXPECT_EQ(screen->composer()->toPlainText(), QStringLiteral("또 보내요")); // the text comes back
        toast->dismiss();
    }
}

TEST_F(RoomScreenTest, ModeratedMessagesAreBlurredOncePerWidthAndTopicsReset)
{
    // Row 0 is Alice's and row 1 is Bob's, because post() indexes members in the order they
    // joined.
    post(0, QStringLiteral("괜찮은 글"));
    post(1, QStringLiteral("내 글"));
    auto screen = openFresh(alice);
    acknowledge(*screen);
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 2; }));
    // amHost() depends on the member list, so the test waits for it before expecting the host's
    // menu.
    ASSERT_TRUE(runUntil([&] { return screen->state().amHost(); }));
    const QString bobsMessage = screen->model()->messageAt(1).messageId;
    {
        // A host's menu adds the actions on the message and its sender; dismissing it does nothing.
        QPointer<VeltoBottomSheet> sheet = screen->openMessageMenu(1);
        ASSERT_TRUE(sheet);
        QStringList labels;
        for (QPushButton *b : qobject_cast<MessageMenuSheet *>(sheet->content())->entries())
            labels << b->accessibleName();
        EXPECT_EQ(labels, (QStringList{RT::menuReply, RT::menuCopy, RT::menuReport, RT::menuTakedown, RT::menuMute,
                                       RT::menuWarn, RT::menuBan}));
        // Dismissing without a choice must leave the message unmoderated.
        sheet->dismiss();
        ASSERT_TRUE(runUntil([&] { return sheet.isNull(); }));
        EXPECT_FALSE(screen->model()->messageAt(1).isModerated);
    }
    runTask(screen->state().takedown(bobsMessage));
    EXPECT_TRUE(screen->model()->data(screen->model()->index(1), RoomTimelineModel::ModeratedRole).toBool());
    // Three repaints at the same width still count one blur, so the blur is made once and then
    // reused.
    for (int i = 0; i < 3; ++i) {
        screen->list()->viewport()->repaint();
        QApplication::processEvents();
    }
    EXPECT_EQ(screen->delegate()->blursMade(), 1);
    // A new width of 600 makes one more blur on the next repaint, 2 in all.
    screen->resize(600, 720);
    QApplication::processEvents();
    screen->list()->viewport()->repaint();
    EXPECT_EQ(screen->delegate()->blursMade(), 2);
    // Moderated messages open no menu, not even for a host.
    EXPECT_EQ(screen->openMessageMenu(1), nullptr);

    runTask(screen->state().createSubchannel(QStringLiteral("잡담")));
    runTask(screen->state().subchannels().future());
    // Two buttons: the room's existing topic and the new "잡담".
    ASSERT_TRUE(runUntil([&] { return screen->topicButtons().size() == 2; }));
    int resets = 0;
    // Counts model resets, so the test can see that switching topics empties the model rather than
    // mixing in rows from another topic.
    QObject::connect(screen->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    screen->topicButtons()[1]->click();
    ASSERT_TRUE(runUntil([&] { return !screen->state().messages().isLoading(); }));
    EXPECT_EQ(screen->model()->rowCount(), 0);
    // A topic with no messages shows the first-message prompt in the label.
    EXPECT_EQ(screen->emptyOrErrorLabel()->text(), rooms_texts::firstMessage);
    EXPECT_GE(resets, 1);
}

TEST_F(RoomScreenTest, ResultsAfterTheScreenClosedChangeNothing)
{
    auto screen = openFresh(bob);
    acknowledge(*screen);
    ASSERT_TRUE(runUntil([&] { return !screen->state().messages().isLoading(); }));
    runTask(roomsApiServiceProvider(*alice.container)->setSlowMode(roomId, 30));
    screen->state().detail().reload();
    ASSERT_TRUE(runUntil([&] { return screen->state().detail().value().hasValue(); }));
    // The message POST is held back for 300 ms, so its reply arrives only after the screen is
    // destroyed two lines below.
    service.delayNext("POST", QStringLiteral("/v1/rooms/:id/messages"), 300);
    screen->composer()->setPlainText(QStringLiteral("늦은 글"));
    screen->sendNow();
    screen.reset();
    // The 600 ms cover the delayed reply; the test then checks that only the fake room's stored
    // message count changed.
    runUntil([] { return false; }, 600);
    EXPECT_EQ(room().messages.size(), 1u); // stored; nothing else happened and nothing crashed
}

TEST(RoomTime, ShowsLocalHoursAndMinutes)
{
    // The expected text is worked out with Qt's own local conversion, so the test holds in any
    // time zone.
    const QDateTime utc(QDate(2026, 12, 1), QTime(3, 5, 9), QTimeZone::utc());
    const QString local = utc.toLocalTime().toString(QStringLiteral("HH:mm"));
    // 12:05 at +09:00 is the same instant as 03:05 UTC.
    const QString plus9 = QDateTime(QDate(2026, 12, 1), QTime(12, 5), QTimeZone(9 * 3600))
                              .toLocalTime()
                              .toString(QStringLiteral("HH:mm"));
    const struct {
        QString iso;
        QString shown;
    } cases[] = {
        {QStringLiteral("2026-12-01T03:05:09Z"), local},
        {QStringLiteral("2026-12-01T03:05:09.123Z"), local},
        {QStringLiteral("2026-12-01T03:05:09.123456Z"), local},
        {QStringLiteral("2026-12-01T03:05:09.123456+00:00"), local},
        {QStringLiteral("2026-12-01T12:05:00+09:00"), plus9},
        {QString(), QString()},
        {QStringLiteral("어제"), QString()},
    };
    // Fractions of 3 or 6 digits and an explicit +00:00 all give the same time; an empty string
    // and a word that is not a date give an empty string.
    for (const auto &c : cases)
        EXPECT_EQ(formatRoomTime(c.iso), c.shown) << qPrintable(c.iso);
}

TEST_F(RoomScreenTest, OtherMembersMessagesAreHeadedByTheirRoomAliasElseTheirShortId)
{
    RoomPerson carol;
    carol.signUp(service);
    // Carol joins as the third member (index 2) under the room alias "라떼".
    runTask(carol.api()->joinRoom(roomId, {QStringLiteral("persona"), QStringLiteral("라떼")}));
    post(0, QStringLiteral("주인입니다"));
    post(2, QStringLiteral("별명입니다"));
    OpenChatRoomScreen &s = open(bob);
    ASSERT_TRUE(runUntil([&] { return s.model()->rowCount() == 2; }));
    const QString aliceShort = s.model()->messageAt(0).senderShort();
    const QString carolShort = s.model()->messageAt(1).senderShort();
    // Makes sure Carol's short id differs from her alias, so the checks below can tell which of
    // the two is shown.
    ASSERT_NE(carolShort, QStringLiteral("라떼"));
    // What a screen reader hears and what the header paints both name the member.
    const auto spoken = [&](int row) { return s.model()->index(row).data(Qt::AccessibleTextRole).toString(); };
    EXPECT_TRUE(spoken(1).startsWith(QStringLiteral("라떼, "))) << spoken(1).toStdString();
    EXPECT_FALSE(spoken(1).contains(carolShort));
    EXPECT_EQ(s.model()->senderName(s.model()->messageAt(1)), QStringLiteral("라떼"));
    // Alice joined without an alias, so her short id heads what a screen reader hears.
    EXPECT_TRUE(spoken(0).startsWith(aliceShort + QStringLiteral(", "))) << spoken(0).toStdString();
}
