// The room preview offscreen: its two steps, the identity floor that never lets a
// disabled tier through, every join outcome, and the password and invite joins.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_preview_api_service.h"
#include "rooms/rooms_api_service.h"
#include "rooms/ui/room_preview_screen.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Host and guest are two containers on the same fake service. The host creates rooms and the guest
// opens their previews; guestSession keeps the guest's account id so its fake account can be
// found.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        host = makeTestContainer(service);
        RoomPerson::signUp(*host);
        guest = makeTestContainer(service);
        guestSession = RoomPerson::signUp(*guest);
    }
    // Creates the room through the host's rooms API and waits for the answer with runTask.
    RoomResponse create(CreateRoomValues values) { return runTask(roomsApiServiceProvider(*host)->createRoom(values)); }
    std::unique_ptr<RoomPreviewScreen> open(const QString &roomId, const QString &invite = {})
    {
        auto screen = std::make_unique<RoomPreviewScreen>(*guest, nullptr, roomId, invite);
        screen->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can be used only in functions
        // that return void.
        EXPECT_TRUE(runUntil([&] { return screen->showing() != QLatin1String("loading"); }));
        return screen;
    }
    QString joinOnce(RoomPreviewScreen &screen)
    {
        const int before = joins();
        screen.join();
        // Waits for the join to finish and for one more join request than before; if none is sent,
        // the wait just times out. The 50 ms that follow let the answer's label, dialog or toast
        // appear.
        runUntil([&] { return !screen.isJoining() && joins() > before; });
        runUntil([] { return false; }, 50);
        return screen.errorLabel()->isVisible() ? screen.errorLabel()->text() : QString();
    }
    int joins() const
    {
        int n = 0;
        for (const FakeRequest &r : service.requests())
            n += r.method == "POST" && r.path.endsWith(QLatin1String("/join"));
        return n;
    }

    FakeService service;
    std::unique_ptr<AppContainer> host, guest;
    AuthSession guestSession;
};

} // namespace

TEST_F(PreviewTest, StepsKeepTheirChoicesAndTheFloorDisablesTiers)
{
    const RoomResponse room = create({.title = QStringLiteral("별명방"), .trustLevelRequired = QStringLiteral("gold")});
    auto screen = open(room.roomId);
    EXPECT_EQ(screen->showing(), QStringLiteral("preview"));
    screen->enterButton()->click();
    EXPECT_EQ(screen->showing(), QStringLiteral("rules"));
    // A gold room and a user without a verification: no tier is allowed.
    for (RoomIdentityTier t : {RoomIdentityTier::Gold, RoomIdentityTier::Persona, RoomIdentityTier::Incognito})
        EXPECT_FALSE(screen->tierButton(t)->isEnabled());
    EXPECT_EQ(screen->floorNote()->text(), QStringLiteral("이 방은 검증 신원만 입장할 수 있어요."));
    screen->agreement()->setChecked(true);
    EXPECT_FALSE(screen->joinButton()->isEnabled());
    // Calling join() directly gets past the disabled button, and still no request goes out.
    screen->join();
    runUntil([] { return false; }, 100);
    EXPECT_EQ(joins(), 0); // nothing is sent for a tier the room refuses
    screen->alias()->setText(QStringLiteral("커피"));
    // Going back a step and forward again keeps the agreement and the alias.
    screen->setStep(0);
    screen->setStep(1);
    EXPECT_TRUE(screen->agreement()->isChecked());
    EXPECT_EQ(screen->alias()->text(), QStringLiteral("커피"));

    const RoomResponse persona =
        create({.title = QStringLiteral("페르소나"), .trustLevelRequired = QStringLiteral("persona")});
    auto second = open(persona.roomId);
    second->setStep(1);
    // In a persona room, incognito is disabled and persona is picked by default.
    EXPECT_FALSE(second->tierButton(RoomIdentityTier::Incognito)->isEnabled());
    EXPECT_TRUE(second->tierButton(RoomIdentityTier::Persona)->isChecked());
    EXPECT_EQ(second->floorNote()->text(), QStringLiteral("이 방은 별명 이상 신원만 입장할 수 있어요."));
}

TEST_F(PreviewTest, JoinOutcomesAndThePasswordAndInviteJoins)
{
    const RoomResponse open1 = create({.title = QStringLiteral("열린 방")});
    runTask(roomsApiServiceProvider(*host)->setAnnouncement(open1.roomId, QStringLiteral("  환영해요  ")));
    const RoomResponse approval = create({.title = QStringLiteral("승인 방"), .entryMode = QStringLiteral("approval")});
    const RoomResponse locked = create({.title = QStringLiteral("암호 방"),
                                        .entryMode = QStringLiteral("password"),
                                        .password = QStringLiteral("sesame")});
    const RoomResponse invite = create({.title = QStringLiteral("초대 방"), .entryMode = QStringLiteral("invite")});

    {
        auto screen = open(approval.roomId);
        screen->setStep(1);
        screen->agreement()->setChecked(true);
        // An alias of spaces is left out, so the body carries only the requested tier.
        screen->alias()->setText(QStringLiteral("   "));
        EXPECT_EQ(joinOnce(*screen), QString());
        EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/rooms/%1/join").arg(approval.roomId)).last().body,
                  QByteArray(R"({"requested_tier":"persona"})"));
        ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
        EXPECT_EQ(VeltoToast::current(screen.get())->text(),
                  QStringLiteral("입장 신청을 보냈어요. 방장의 승인을 기다리는 중입니다."));
        // Approval rooms answer with a toast and no error, and the join button stays usable.
        EXPECT_TRUE(screen->joinButton()->isEnabled());
        VeltoToast::current(screen.get())->dismiss();
    }
    {
        // Refused without the password; asked for it; joined with it.
        auto screen = open(locked.roomId);
        // The first join goes without a password and is refused; the screen then asks for one in a
        // dialog.
        screen->setStep(1);
        screen->agreement()->setChecked(true);
        EXPECT_EQ(joinOnce(*screen), QStringLiteral("이 방은 입장 암호가 필요해요."));
        VeltoAlertDialog *ask = VeltoAlertDialog::current(screen.get());
        ASSERT_NE(ask, nullptr);
        const int refused = joins();
        // A wrong password sends one more join and brings up a new dialog; the right one makes the
        // guest the room's second member.
        ask->lineEdit()->setText(QStringLiteral("wrong"));
        ask->actionButton()->click();
        ASSERT_TRUE(runUntil([&] { return joins() == refused + 1 && !screen->isJoining(); }));
        ask = VeltoAlertDialog::current(screen.get());
        ASSERT_NE(ask, nullptr);
        ask->lineEdit()->setText(QStringLiteral("sesame"));
        ask->actionButton()->click();
        ASSERT_TRUE(runUntil([&] { return service.state<FakeRooms>().byId(locked.roomId)->members.size() == 2; }));
        EXPECT_EQ(parseJson(service.requestsTo("POST", QStringLiteral("/v1/rooms/%1/join").arg(locked.roomId))
                                .last()
                                .body)["password"],
                  "sesame");
    }
    {
        auto refused = open(invite.roomId);
        refused->setStep(1);
        refused->agreement()->setChecked(true);
        EXPECT_EQ(joinOnce(*refused), QStringLiteral("이 방은 초대를 받은 사람만 입장할 수 있어요."));
        // The invite token is the "invite" item in the query of the created room's invite link.
        const QString token = QUrlQuery(QUrl(*invite.inviteLink)).queryItemValue(QStringLiteral("invite"));
        auto invited = open(invite.roomId, token);
        invited->setStep(1);
        invited->agreement()->setChecked(true);
        EXPECT_EQ(joinOnce(*invited), QString());
        EXPECT_EQ(service.state<FakeRooms>().byId(invite.roomId)->members.size(), 2u);
    }
    {
        // Banned: the refusal's text; a closed screen's answer changes nothing.
        FakeAccount *me = service.state<FakeAccounts>().byId(guestSession.accountId);
        // Bans the guest's space in the fake room, so the join is refused with the ban text.
        service.state<FakeRooms>().byId(open1.roomId)->bannedSpaces.insert(me->spaceId);
        auto screen = open(open1.roomId);
        screen->setStep(1);
        screen->agreement()->setChecked(true);
        EXPECT_EQ(joinOnce(*screen), QStringLiteral("이 방에서 입장이 제한되었어요."));
        // The delayed join is sent and the screen destroyed before its answer. The 400 ms loop
        // lets that answer arrive with no screen left to act on it.
        service.delayNext("POST", QStringLiteral("/v1/rooms/:id/join"), 200);
        screen->join();
        screen.reset();
        runUntil([] { return false; }, 400);
    }
    // Known detail codes get their own text; an unknown code and an empty one both get the generic
    // retry text.
    const struct {
        QString detail;
        QString text;
    } texts[] = {
        {QStringLiteral("trust_tier_too_low"), QStringLiteral("이 방은 더 높은 신뢰 등급의 신원만 입장할 수 있어요.")},
        {QStringLiteral("password_invalid"), QStringLiteral("이 방은 입장 암호가 필요해요.")},
        {QStringLiteral("something_else"), QStringLiteral("입장하지 못했어요. 잠시 후 다시 시도해주세요.")},
        {QString(), QStringLiteral("입장하지 못했어요. 잠시 후 다시 시도해주세요.")}};
    for (const auto &c : texts)
        EXPECT_EQ(joinErrorMessage(c.detail), c.text);
}

TEST(RoomPreviewRecord, ReadsStrictlyAndPrintsRecentValues)
{
    // A missing min_trust_tier reads as "incognito", and each recent item, whether string, number
    // or boolean, becomes its text.
    const RoomPreview p = RoomPreview::fromJson(
        parseJson(R"({"room_id":"r","title":"t","member_count":15000,"recent":["안녕",5,true],"category":"tech"})"));
    EXPECT_EQ(p.minTrustTier, QStringLiteral("incognito"));
    EXPECT_EQ(p.recent, (QStringList{QStringLiteral("안녕"), QStringLiteral("5"), QStringLiteral("true")}));
    // A missing room_id, or a min_trust_tier that is not a string, throws FormatError rather than
    // being filled in.
    EXPECT_THROW(RoomPreview::fromJson(parseJson(R"({"title":"t"})")), FormatError);
    EXPECT_THROW(RoomPreview::fromJson(parseJson(R"({"room_id":"r","title":"t","min_trust_tier":2})")), FormatError);
    // A known tier has its rank, gold being 2, and an unknown name ranks 0.
    EXPECT_EQ(tierRank(QStringLiteral("gold")), 2);
    EXPECT_EQ(tierRank(QStringLiteral("diamond")), 0);
}
