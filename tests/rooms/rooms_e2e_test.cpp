// Two people in one password room, each through their own container against the
// fake service: creation, discovery, preview, the refused and the password join,
// messages over both paths without duplicates, slow mode, a report and a takedown
// both see, a poll both vote in that the host closes, and a ban.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/api_exception.h"
#include "foundation/foundation_providers.h"
#include "foundation/ws_client.h"
#include "rooms/room_preview_api_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/room_preview_screen.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {
QStringList contents(RoomState &s)
{
    QStringList out;
    for (const RoomMessage &m : s.messages().messages())
        out << m.content;
    return out;
}
} // namespace

TEST(RoomsEndToEnd, APasswordRoomFromCreationToBan)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    RoomPerson alice, bob;
    alice.signUp(service);
    bob.signUp(service);

    // 1. Alice creates a password room with a persona floor: invite link and admin code.
    const RoomResponse created = runTask(alice.api()->createRoom({.title = QStringLiteral("비밀 커피방"),
                                                                  .category = QStringLiteral("culture"),
                                                                  .entryMode = QStringLiteral("password"),
                                                                  .password = QStringLiteral("latte"),
                                                                  .trustLevelRequired = QStringLiteral("persona")}));
    ASSERT_TRUE(created.inviteLink && created.adminCode);
    const QString roomId = created.roomId;

    // 2. Bob finds it, previews it, is refused without the password, then joins with it.
    const QList<RoomListItem> found =
        runTask(bob.api()->listRooms(QStringLiteral("culture"), QStringLiteral("커피"), {}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].roomId, roomId);
    EXPECT_EQ(runTask(roomPreviewApiServiceProvider(*bob.container)->getPreview(roomId)).minTrustTier,
              QStringLiteral("persona"));
    {
        RoomPreviewScreen preview(*bob.container, nullptr, roomId);
        preview.show();
        ASSERT_TRUE(runUntil([&] { return preview.showing() == QLatin1String("preview"); }));
        preview.enterButton()->click();
        preview.agreement()->setChecked(true);
        preview.join();
        ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&preview) != nullptr; }));
        EXPECT_EQ(preview.errorLabel()->text(), QStringLiteral("이 방은 입장 암호가 필요해요."));
        VeltoAlertDialog *ask = VeltoAlertDialog::current(&preview);
        ask->lineEdit()->setText(QStringLiteral("latte"));
        ask->actionButton()->click();
        ASSERT_TRUE(runUntil([&] { return service.state<FakeRooms>().byId(roomId)->members.size() == 2; }));
    }

    // 3. Both send over the websocket and over REST; neither sees a duplicate.
    RoomState aliceRoom(*alice.container, roomId), bobRoom(*bob.container, roomId);
    for (RoomPerson *p : {&alice, &bob}) {
        const std::shared_ptr<WsClient> ws = wsClientProvider(*p->container);
        ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }, 5000));
    }
    for (RoomState *s : {&aliceRoom, &bobRoom}) {
        s->messages().start();
        ASSERT_TRUE(runUntil([&] { return !s->messages().isLoading(); }));
        runTask(s->members().future());
    }
    const auto bothHold = [&](int n) {
        return runUntil(
            [&] { return aliceRoom.messages().messages().size() == n && bobRoom.messages().messages().size() == n; });
    };
    runTask(aliceRoom.messages().sendMessage(QStringLiteral("어서 와요"))); // websocket
    ASSERT_TRUE(bothHold(1));
    runTask(bob.api()->sendMessage(roomId, QStringLiteral("1"), QStringLiteral("안녕하세요"))); // REST
    ASSERT_TRUE(bothHold(2));
    runTask(bobRoom.messages().sendMessage(QStringLiteral("잘 부탁해요"))); // websocket
    ASSERT_TRUE(bothHold(3));
    const QStringList expected{QStringLiteral("어서 와요"), QStringLiteral("안녕하세요"),
                               QStringLiteral("잘 부탁해요")};
    for (RoomState *s : {&aliceRoom, &bobRoom})
        ASSERT_TRUE(runUntil([&] { return contents(*s) == expected; }))
            << contents(*s).join(QLatin1Char('|')).toStdString();
    alice.clock->advance(3000);
    bob.clock->advance(3000);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(contents(aliceRoom), expected);
    EXPECT_EQ(contents(bobRoom), expected);

    // 4. Alice turns slow mode on; Bob's second message brings the notice.
    runTask(alice.api()->setSlowMode(roomId, 60));
    bobRoom.detail().reload();
    ASSERT_TRUE(runUntil([&] { return bobRoom.detail().value().hasValue(); }));
    service.state<FakeRooms>().byId(roomId)->lastSentMs.clear();
    runTask(bobRoom.messages().sendMessage(QStringLiteral("천천히")));
    EXPECT_THROW(runTask(bobRoom.messages().sendMessage(QStringLiteral("또"))), SlowModeException);

    // 5. Bob reports Alice's message; Alice takes it down; both see it moderated.
    const QString first = bobRoom.messages().messages()[0].messageId;
    runTask(bob.api()->reportMessage(roomId, first, QStringLiteral("스팸")));
    const QList<RoomReport> reports = runTask(aliceRoom.reports().future());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].reason, QStringLiteral("스팸"));
    runTask(aliceRoom.takedown(first));
    EXPECT_TRUE(aliceRoom.messages().messages()[0].isModerated);
    bob.clock->advance(3000);
    ASSERT_TRUE(runUntil([&] { return bobRoom.messages().messages()[0].isModerated; }));

    // 6. Bob creates a poll; both vote; Alice closes it.
    runTask(bobRoom.polls().future());
    runTask(bobRoom.createPoll(false, {QStringLiteral("라떼"), QStringLiteral("아메리카노")},
                               QStringLiteral("뭐 마실까요?")));
    const PollOut poll = bobRoom.polls().value().value->first();
    runTask(bobRoom.vote(poll.pollId, {poll.options[0].optionId}));
    runTask(aliceRoom.polls().future());
    runTask(aliceRoom.vote(poll.pollId, {poll.options[1].optionId}));
    EXPECT_TRUE(aliceRoom.canClose(poll)); // the host, though not the poll's creator
    runTask(aliceRoom.closePoll(poll.pollId));
    const PollOut closed = aliceRoom.polls().value().value->first();
    EXPECT_TRUE(closed.isClosed);
    EXPECT_EQ(closed.totalVoters, 2);

    // 7. Alice bans Bob: he is out and cannot come back.
    const QList<RoomMember> members = runTask(aliceRoom.members().future());
    const auto bobMember = std::find_if(members.begin(), members.end(), [](const RoomMember &m) { return !m.isSelf; });
    ASSERT_NE(bobMember, members.end());
    runTask(alice.api()->banMember(roomId, bobMember->spaceId));
    try {
        runTask(bob.api()->joinRoom(roomId, {QStringLiteral("persona"), {}, QStringLiteral("latte")}));
        ADD_FAILURE() << "a banned member joined again";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("banned"));
    }
}
