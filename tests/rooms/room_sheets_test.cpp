// The room's sheets offscreen: the member list with its own row and subtitles, the
// hosts' join requests deciding in place, and the trust panel as it was when opened.
#include "fake_rooms.h"
#include "fake_service.h"
#include "image_colours.h"
#include "model_check.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_sheets.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

// The join requests need a room of their own: one that asks the hosts.
class RoomSheetsTest : public RoomPairTest {
protected:
    // The base setup runs first, then Carol signs up as a third person. She joins no room until a
    // test asks her to.
    void SetUp() override
    {
        RoomPairTest::SetUp();
        carol.signUp(service);
    }
    // Returns the text of every QLabel under `w`. The tests check membership in this list, not
    // order.
    static QStringList labels(QWidget *w)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>())
            out << l->text();
        return out;
    }

    RoomPerson carol;
};

} // namespace

// A 200-character alias must not push the host badge out of a 360-pixel row.
TEST(RoomMemberRowTest, ALongNameGivesWayToTheHostBadge)
{
    RoomMember owner;
    owner.spaceId = QStringLiteral("space-owner");
    owner.roomAlias = QString(200, QChar(u'가'));
    owner.role = QStringLiteral("owner");
    owner.trustLabel = QStringLiteral("gold");
    // The copy differs only in its role, so any difference in the painted tint comes from the
    // badge.
    RoomMember plain = owner;
    plain.role = QStringLiteral("member");
    for (const RoomMember &m : {owner, plain}) {
        SCOPED_TRACE(m.role.toStdString());
        RoomMembersModel model;
        model.setMembers({m});
        RoomMemberDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 360, 0);
        // The row's height comes from the delegate itself, so the image matches what a list view
        // would give it.
        option.rect.setHeight(delegate.sizeHint(option, model.index(0)).height());
        QImage row(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A black background makes badge-coloured pixels stand out. The painter's scope ends
        // before the pixels are read.
        row.fill(Qt::black);
        {
            QPainter p(&row);
            delegate.paint(&p, option, model.index(0));
        }
        // The badge's tint within the row's last quarter, only on the host's row.
        int tinted = 0;
        // Scans columns 270 to 359 of the 360-pixel row. Only the owner's row may have more than
        // 20 pixels near `accentSubtle`.
        for (int y = 0; y < row.height(); ++y)
            for (int x = row.width() * 3 / 4; x < row.width(); ++x)
                tinted += nearColour(row.pixelColor(x, y), veltoColors().accentSubtle, 6) ? 1 : 0;
        EXPECT_EQ(tinted > 20, m.role == QLatin1String("owner")) << tinted;
    }
}

TEST_F(RoomSheetsTest, MemberSubtitlesAndTheOwnRow)
{
    struct Case {
        QString label;
        qint64 count;
        QString subtitle;
    };
    // `gold` with 0 messages shows the tier alone. `persona` with 3 adds " · 메시지 3". An unknown
    // label falls back to the incognito tier.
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

    // The alias is set before the screen opens, so Bob's own row shows 라떼 with the "(나)" suffix.
    runTask(bob.api()->updateRoomAlias(roomId, QStringLiteral("라떼")));
    OpenChatRoomScreen &s = open(bob);
    VeltoBottomSheet *sheet = s.showMemberList();
    auto *content = qobject_cast<MemberListSheet *>(sheet->content());
    ASSERT_TRUE(content);
    // The sheet opens at 0.6 of the height and can be dragged between 0.4 and 0.92.
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.6);
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("list"); }));
    EXPECT_EQ(content->countLabel()->text(), QStringLiteral("2"));
    checkModel(content->model());
    EXPECT_DOUBLE_EQ(sheet->minExtent(), 0.4);
    EXPECT_DOUBLE_EQ(sheet->maxExtent(), 0.92);
    const RoomMembersModel *members = content->model();
    ASSERT_EQ(members->rowCount(), 2);
    const auto text = [&](int row, int role) { return members->index(row).data(role).toString(); };
    // The owner comes first, and the self row comes second. Its accessible text adds the tier
    // after the name.
    EXPECT_EQ(text(0, RoomMembersModel::HostRole), QStringLiteral("owner"));
    EXPECT_TRUE(text(0, Qt::AccessibleTextRole).contains(RT::owner));
    EXPECT_EQ(text(1, Qt::DisplayRole), QStringLiteral("라떼 (나)"));
    EXPECT_EQ(text(1, Qt::AccessibleTextRole), QStringLiteral("라떼 (나), ") + RT::tierPersona);

    // A failed list says so in the sheet.
    service.failNext("GET", QStringLiteral("/v1/rooms/%1/members").arg(roomId), 500);
    // Only the reload's GET fails, so the open sheet switches from its list to its error state.
    s.state().members().reload();
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("error"); }));
    sheet->dismiss();
}

TEST_F(RoomSheetsTest, JoinRequestsDecideInPlaceAndFailuresAreTold)
{
    // From here on, request paths and this test's room use the new room, which asks its hosts to
    // approve entries.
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
    // Before anyone asks to join, the sheet settles on its empty state.
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("empty"); }));
    sheet->dismiss();

    // Bob asks with a persona and a greeting. Carol asks as incognito with no message, so her row
    // has no second line.
    runTask(bob.api()->joinRoom(roomId, {QStringLiteral("persona"), QStringLiteral("안녕하세요")}));
    runTask(carol.api()->joinRoom(roomId, {QStringLiteral("incognito")}));
    content = qobject_cast<JoinRequestsSheet *>(s.showJoinRequests()->content());
    ASSERT_TRUE(runUntil([&] { return content->showing() == QLatin1String("list"); }));
    // The ids come from the fake room's stored requests, with Bob's first and Carol's second.
    const QString bobId = room().joinRequests[0]["space_id"].get<std::string>().c_str();
    const QString carolId = room().joinRequests[1]["space_id"].get<std::string>().c_str();
    // Ids of 8 characters or fewer show whole, longer ones as "…" and their last 8.
    const auto shown = [](const QString &id) { return id.size() > 8 ? QStringLiteral("…") + id.right(8) : id; };
    EXPECT_EQ(content->rowTexts(), (QStringList{shown(bobId) + QStringLiteral("\n안녕하세요"), shown(carolId)}));

    // Approving lists the member; the request leaves the sheet.
    for (QPushButton *b : content->rows()[0]->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("승인"))
            b->click();
    // The approved row leaves the sheet, and the member list reloads to two members.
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
    // Rejecting Carol empties the sheet without adding her, so the room still has two members.
    EXPECT_EQ(room().members.size(), 2u);
}

TEST_F(RoomSheetsTest, TrustPanelShowsTheSharesAsTheyWereWhenOpened)
{
    // Opened before the room's detail arrives: the waiting text, kept.
    service.delayNext("GET", QStringLiteral("/v1/rooms/%1").arg(roomId), 300);
    // A new screen for Alice replaces the fixture's one, so the delay applies to its first load.
    screen = std::make_unique<OpenChatRoomScreen>(*alice.container, nullptr, roomId);
    screen->show();
    VeltoBottomSheet *early = screen->showTrustPanel();
    ASSERT_TRUE(runUntil([&] { return screen->state().detail().value().hasValue(); }));
    // The panel keeps its loading text even after the detail arrives. It does not rebuild itself.
    EXPECT_TRUE(labels(early->content()).contains(QStringLiteral("신뢰도 정보를 불러오는 중...")));
    EXPECT_FALSE(early->content()->findChild<TrustGradientBar *>());
    // The close button dismisses the sheet. The wait makes sure it is gone before the panel is
    // opened again.
    qobject_cast<TrustPanelSheet *>(early->content())->closeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));

    // Opened after the detail loaded, the panel shows the gradient bar and the lines of what is
    // and is not shared.
    VeltoBottomSheet *later = screen->showTrustPanel();
    EXPECT_TRUE(later->content()->findChild<TrustGradientBar *>());
    const QStringList shown = labels(later->content());
    EXPECT_TRUE(shown.contains(QStringLiteral("✓ 메시지 내용 (서버 암호화 키 보유)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("× 실제 신원 (별명 사용 시)")));
    later->dismiss();
}
