// Polls offscreen: the percentages and the tap rules, who may close, the sheets'
// states, and the create sheet's checks.
#include "fake_rooms.h"
#include "fake_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_polls.h"
#include "rooms/ui/room_texts.h"
#include "room_people.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QAccessible>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

class RoomPollsTest : public RoomPairTest {
protected:
    void SetUp() override
    {
        RoomPairTest::SetUp();
        carol.signUp(service);
        runTask(carol.api()->joinRoom(roomId, {QStringLiteral("persona")}));
    }
    PollsSheet *polls(OpenChatRoomScreen &s)
    {
        auto *sheet = qobject_cast<PollsSheet *>(s.showPolls()->content());
        EXPECT_TRUE(runUntil([&] { return sheet->showing() != QLatin1String("loading"); }));
        return sheet;
    }
    PollOut make(RoomPerson &who, bool multi, QStringList options)
    {
        return runTask(who.api()->createPoll(roomId, multi, options, QStringLiteral("점심?")));
    }
    int votes() const
    {
        int n = 0;
        for (const FakeRequest &r : service.requests())
            n += r.method == "POST" && r.path.endsWith(QLatin1String("/vote"));
        return n;
    }

    RoomPerson carol;
};

} // namespace

TEST(PollRules, PercentagesOfVotersAndTheChoiceATapMakes)
{
    struct Case {
        qint64 votes, voters;
        int percent;
    };
    // Of voters, not votes; halves away from zero, exactly (29/200 is 14.5, not 14.4999…).
    for (const Case &c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{2, 2, 100}, Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 8, 13},
                          Case{29, 200, 15}, Case{7, 200, 4}, Case{0, 5, 0}})
        EXPECT_EQ(pollPercent(c.votes, c.voters), c.percent) << c.votes << "/" << c.voters;

    PollOut multi{.multiChoice = true, .myVotes = {QStringLiteral("a")}};
    EXPECT_TRUE(pollChoiceAfterTap(multi, QStringLiteral("a")).isEmpty()); // nothing is sent
    EXPECT_EQ(pollChoiceAfterTap(multi, QStringLiteral("b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    multi.myVotes = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(pollChoiceAfterTap(multi, QStringLiteral("a")), QStringList{QStringLiteral("b")});
    const PollOut single{.myVotes = {QStringLiteral("a")}};
    EXPECT_EQ(pollChoiceAfterTap(single, QStringLiteral("a")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(pollChoiceAfterTap(single, QStringLiteral("b")), QStringList{QStringLiteral("b")});
}

TEST_F(RoomPollsTest, VotesShowAtOnceAndTheRightToCloseFollowsRoleAndCreator)
{
    OpenChatRoomScreen &b = open(bob);
    EXPECT_EQ(polls(b)->showing(), QStringLiteral("empty"));
    VeltoBottomSheet::current(&b)->dismiss();
    QCoreApplication::processEvents();

    const PollOut mine = make(bob, true, {QStringLiteral("짜장"), QStringLiteral("짬뽕")});
    const PollOut theirs = make(carol, false, {QStringLiteral("네"), QStringLiteral("아니오")});
    runTask(alice.api()->votePoll(roomId, mine.pollId, {mine.options[0].optionId, mine.options[1].optionId}));
    b.state().polls().reload();
    PollsSheet *sheet = polls(b);
    ASSERT_EQ(sheet->cards().size(), 2);
    const auto cardOf = [&](const QString &id) -> PollCard * {
        for (PollCard *c : sheet->cards())
            if (c->poll().pollId == id)
                return c;
        return nullptr;
    };
    // A plain member closes only their own polls.
    EXPECT_TRUE(cardOf(mine.pollId)->closeButton());
    EXPECT_FALSE(cardOf(theirs.pollId)->closeButton());

    // Bob votes A and B too: two voters who chose both show 100 % on each.
    cardOf(mine.pollId)->optionRows()[0]->click();
    ASSERT_TRUE(runUntil([&] { return cardOf(mine.pollId) && cardOf(mine.pollId)->poll().myVotes.size() == 1; }));
    cardOf(mine.pollId)->optionRows()[1]->click();
    ASSERT_TRUE(runUntil([&] { return cardOf(mine.pollId) && cardOf(mine.pollId)->poll().myVotes.size() == 2; }));
    PollCard *card = cardOf(mine.pollId);
    EXPECT_EQ(card->footer()->text(), QStringLiteral("총 2명 참여"));
    for (PollOptionRow *row : card->optionRows()) {
        EXPECT_EQ(row->percentText(), QStringLiteral("100%"));
        EXPECT_TRUE(row->isSelectedOption());
        // What a screen reader reads: the option, its share, its count and the choice.
        const QString spoken = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
        EXPECT_TRUE(spoken.endsWith(QStringLiteral(", 100%, 2표, 선택함"))) << spoken.toStdString();
    }

    // The creator closes it after asking; its rows stop reacting.
    card->closeButton()->click();
    auto *ask = VeltoAlertDialog::current(&b);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("투표 마감"));
    ask->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return cardOf(mine.pollId) && cardOf(mine.pollId)->poll().isClosed; }));
    card = cardOf(mine.pollId);
    EXPECT_FALSE(card->closeButton());
    const int before = votes();
    card->optionRows()[0]->click();
    card->vote(card->poll().options[0].optionId);
    runUntil([] { return false; }, 100);
    EXPECT_EQ(votes(), before);
    VeltoBottomSheet::current(&b)->dismiss();

    // A host closes every open poll.
    OpenChatRoomScreen &a = open(alice);
    sheet = polls(a);
    ASSERT_TRUE(cardOf(theirs.pollId));
    EXPECT_TRUE(cardOf(theirs.pollId)->closeButton());
    EXPECT_FALSE(cardOf(mine.pollId)->closeButton());
    // A failed vote is told and changes nothing.
    service.failNext("POST", QStringLiteral("/v1/rooms/%1/polls/%2/vote").arg(roomId, theirs.pollId), 500);
    cardOf(theirs.pollId)->optionRows()[0]->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&a) != nullptr; }));
    EXPECT_TRUE(VeltoToast::current(&a)->text().startsWith(QStringLiteral("투표 실패: ")));
    EXPECT_TRUE(cardOf(theirs.pollId)->poll().myVotes.isEmpty());
    VeltoBottomSheet::current(&a)->dismiss();
}

TEST_F(RoomPollsTest, CreateSheetChecksRowsAndSendsTrimmedOptions)
{
    OpenChatRoomScreen &b = open(bob);
    polls(b)->createButton()->click();
    ASSERT_TRUE(runUntil([&] {
        auto *s = VeltoBottomSheet::current(&b);
        return s && qobject_cast<CreatePollSheet *>(s->content());
    }));
    auto *create = qobject_cast<CreatePollSheet *>(VeltoBottomSheet::current(&b)->content());
    EXPECT_EQ(create->options().size(), 2);
    EXPECT_TRUE(create->removeButtons().isEmpty()); // two rows: none can go
    while (create->addButton()->isVisibleTo(create))
        create->addButton()->click();
    EXPECT_EQ(create->options().size(), CreatePollSheet::kMaxOptions);
    EXPECT_EQ(create->removeButtons().size(), CreatePollSheet::kMaxOptions);
    while (create->options().size() > 4)
        create->removeButtons().last()->click();
    EXPECT_EQ(create->options()[3]->placeholderText(), QStringLiteral("선택지 4"));

    // A question, one filled option and three empty ones: refused, nothing sent.
    const auto posts = [&] { return service.countTo("POST", QStringLiteral("/v1/rooms/%1/polls").arg(roomId)); };
    create->question()->setText(QStringLiteral("  저녁 메뉴?  "));
    create->options()[0]->setText(QStringLiteral(" 피자 "));
    create->submitButton()->click();
    ASSERT_TRUE(VeltoToast::current(&b));
    EXPECT_EQ(VeltoToast::current(&b)->text(), QStringLiteral("질문과 선택지를 2개 이상 입력해주세요."));
    EXPECT_EQ(posts(), 0);

    // Blank options drop out; the same text twice stays twice.
    create->options()[2]->setText(QStringLiteral("피자"));
    create->options()[3]->setText(QStringLiteral("   "));
    create->multiChoice()->setChecked(true);
    create->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&b) == nullptr; }));
    ASSERT_EQ(posts(), 1);
    const Json body = service.requestsTo("POST", QStringLiteral("/v1/rooms/%1/polls").arg(roomId)).last().json();
    EXPECT_EQ(body["question"], "저녁 메뉴?");
    EXPECT_EQ(body["options"], Json::array({"피자", "피자"}));
    EXPECT_EQ(body["multi_choice"], true);
    // The new poll leads the list the next time the sheet opens.
    PollsSheet *sheet = polls(b);
    ASSERT_FALSE(sheet->cards().isEmpty());
    EXPECT_EQ(sheet->cards().first()->poll().question, QStringLiteral("저녁 메뉴?"));
    VeltoBottomSheet::current(&b)->dismiss();
}

TEST(PollCardOptions, ALongListShowsTwentyAtATimeBehindMore)
{
    const auto pollWith = [](int count) {
        PollOut poll{.pollId = QStringLiteral("p"), .question = QStringLiteral("고르세요"), .totalVoters = 3};
        for (int i = 0; i < count; ++i)
            poll.options.append(PollOption{QStringLiteral("o%1").arg(i), QStringLiteral("선택 %1").arg(i), i % 3});
        return poll;
    };
    // A service's list of 20,000: the card lays out what it shows, not the whole list.
    PollCard card(nullptr, pollWith(20000));
    card.resize(400, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(card.optionRows().size(), PollCard::kOptionsShown);
    ASSERT_TRUE(card.moreButton()->isVisible());
    EXPECT_EQ(card.moreButton()->text(), QStringLiteral("더 보기"));
    EXPECT_EQ(card.moreButton()->accessibleDescription(), QStringLiteral("남은 선택지 19980개"));
    card.moreButton()->click();
    ASSERT_EQ(card.optionRows().size(), 2 * PollCard::kOptionsShown);
    // The row reads its option first, then its share and count.
    EXPECT_TRUE(card.optionRows().last()->accessibleName().startsWith(QStringLiteral("선택 39, ")))
        << card.optionRows().last()->accessibleName().toStdString();
    // Tab goes through the rows in order, then to "더 보기".
    const auto nextTabStop = [](QWidget *w) {
        for (w = w->nextInFocusChain(); w && !(w->focusPolicy() & Qt::TabFocus); w = w->nextInFocusChain()) {
        }
        return w;
    };
    EXPECT_EQ(nextTabStop(card.optionRows()[19]), card.optionRows()[20]);
    EXPECT_EQ(nextTabStop(card.optionRows().last()), card.moreButton());

    // Twenty or fewer: all of them, and no "더 보기".
    for (int count : {2, 20}) {
        PollCard whole(nullptr, pollWith(count));
        EXPECT_EQ(whole.optionRows().size(), count);
        EXPECT_TRUE(whole.moreButton()->isHidden());
    }
    // The last ones of 41: one more press shows the rest and hides the button.
    PollCard odd(nullptr, pollWith(41));
    odd.moreButton()->click();
    odd.moreButton()->click();
    EXPECT_EQ(odd.optionRows().size(), 41);
    EXPECT_TRUE(odd.moreButton()->isHidden());
}
