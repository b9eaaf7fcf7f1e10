// The room's sheets offscreen: the member list with its own row and subtitles, the
// hosts' join requests deciding in place, and the trust panel as it was when opened.
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_sheets.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

class RoomSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        alice.signUp(service);
        bob.signUp(service);
        carol.signUp(service);
    }
    void TearDown() override
    {
        screen.reset();
        QCoreApplication::processEvents();
    }
    FakeRoom &room() { return *service.state<FakeRooms>().byId(roomId); }
    OpenChatRoomScreen &open(RoomPerson &who)
    {
        screen = openRoomScreen(who, roomId);
        return *screen;
    }
    static QStringList labels(QWidget *w)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>())
            out << l->text();
        return out;
    }

    FakeService service;
    RoomPerson alice, bob, carol;
    QString roomId;
    std::unique_ptr<OpenChatRoomScreen> screen;
};

} // namespace

TEST_F(RoomSheetsTest, MemberSubtitlesAndTheOwnRow)
{
    struct Case {
        QString label;
        qint64 count;
        QString subtitle;
    };
    const Case cases[] = {
        {QStringLiteral("gold"), 0, RT::tierGold},
        {QStringLiteral("persona"), 3, RT::tierPersona + QStringLiteral(" · 메시지 3")},
        {QStringLiteral("whatever"), 1, RT::tierIncognito + QStringLiteral(" · 메시지 1")},
    };
    for (const Case &c : cases) {
        RoomMember m;
        m.trustLabel = c.label;
        m.messageCount = c.count;
        EXPECT_EQ(memberSubtitle(m), c.subtitle) << c.label.toStdString();
    }

    roomId = runTask(alice.api()->createRoom({.title = QStringLiteral("커피방")})).roomId;
    runTask(bob.api()->joinRoom(roomId, {QStringLiteral("persona"), QStringLiteral("라떼")}));
    OpenChatRoomScreen &s = open(bob);
    VeltoBottomSheet *sheet = s.showMemberList();
    auto *content = qobject_cast<MemberListSheet *>(sheet->content());
    ASSERT_TRUE(content);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.6);
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("list"); }));
    EXPECT_EQ(content->countLabel()->text(), QStringLiteral("2"));
    ASSERT_EQ(content->list()->count(), 2);
    EXPECT_TRUE(content->list()->item(0)->text().contains(RT::owner));
    EXPECT_EQ(content->list()->item(1)->text(), QStringLiteral("라떼 (나)\n") + RT::tierPersona);

    // A failed list says so in the sheet.
    service.failNext("GET", QStringLiteral("/v1/rooms/%1/members").arg(roomId), 500);
    s.state().members().reload();
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("error"); }));
    sheet->dismiss();
}

TEST_F(RoomSheetsTest, JoinRequestsDecideInPlaceAndFailuresAreTold)
{
    roomId =
        runTask(alice.api()->createRoom({.title = QStringLiteral("승인방"), .entryMode = QStringLiteral("approval")}))
            .roomId;
    OpenChatRoomScreen &s = open(alice);
    EXPECT_TRUE(s.menuEntries().contains(QStringLiteral("join_requests")));
    s.runMenuEntry(QStringLiteral("join_requests"));
    auto *sheet = VeltoBottomSheet::current(&s);
    ASSERT_TRUE(sheet);
    auto *content = qobject_cast<JoinRequestsSheet *>(sheet->content());
    ASSERT_TRUE(content);
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("empty"); }));
    sheet->dismiss();

    runTask(bob.api()->joinRoom(roomId, {QStringLiteral("persona"), QStringLiteral("안녕하세요")}));
    runTask(carol.api()->joinRoom(roomId, {QStringLiteral("incognito")}));
    content = qobject_cast<JoinRequestsSheet *>(s.showJoinRequests()->content());
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("list"); }));
    const QString bobId = room().joinRequests[0]["space_id"].get<std::string>().c_str();
    const QString carolId = room().joinRequests[1]["space_id"].get<std::string>().c_str();
    // Ids of 8 characters or fewer show whole, longer ones as "…" and their last 8.
    const auto shown = [](const QString &id) { return id.size() > 8 ? QStringLiteral("…") + id.right(8) : id; };
    EXPECT_EQ(content->rowTexts(), (QStringList{shown(bobId) + QStringLiteral("\n안녕하세요"), shown(carolId)}));

    // Approving lists the member; the request leaves the sheet.
    for (QPushButton *b : content->rows()[0]->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("승인"))
            b->click();
    ASSERT_TRUE(runUntil([&] { return content->rows().size() == 1; }));
    ASSERT_TRUE(runUntil(
        [&] { return s.state().members().value().hasValue() && s.state().members().value().value->size() == 2; }));
    // A refused decision keeps the row and says why.
    service.failNext("POST", QStringLiteral("/v1/rooms/%1/join-requests/%2/decision").arg(roomId, carolId), 500,
                     R"({"detail":"boom"})");
    content->decide(carolId, QStringLiteral("reject"));
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&s) != nullptr; }));
    EXPECT_TRUE(VeltoToast::current(&s)->text().startsWith(RT::actionFailed));
    EXPECT_EQ(content->rows().size(), 1);
    content->decide(carolId, QStringLiteral("reject"));
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("empty"); }));
    EXPECT_EQ(room().members.size(), 2u);
}

TEST_F(RoomSheetsTest, TrustPanelShowsTheSharesAsTheyWereWhenOpened)
{
    roomId = runTask(alice.api()->createRoom({.title = QStringLiteral("커피방")})).roomId;
    // Opened before the room's detail arrives: the waiting text, kept.
    service.delayNext("GET", QStringLiteral("/v1/rooms/%1").arg(roomId), 300);
    screen = std::make_unique<OpenChatRoomScreen>(*alice.container, nullptr, roomId);
    screen->show();
    VeltoBottomSheet *early = screen->showTrustPanel();
    ASSERT_TRUE(runUntil([&] { return screen->state().detail().value().hasValue(); }));
    EXPECT_TRUE(labels(early->content()).contains(QStringLiteral("신뢰도 정보를 불러오는 중...")));
    EXPECT_FALSE(early->content()->findChild<TrustGradientBar *>());
    qobject_cast<TrustPanelSheet *>(early->content())->closeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));

    VeltoBottomSheet *later = screen->showTrustPanel();
    EXPECT_TRUE(later->content()->findChild<TrustGradientBar *>());
    const QStringList shown = labels(later->content());
    EXPECT_TRUE(shown.contains(QStringLiteral("✓ 메시지 내용 (서버 암호화 키 보유)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("× 실제 신원 (별명 사용 시)")));
    later->dismiss();
}
