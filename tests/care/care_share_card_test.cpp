// A care day shared reaches the one it is shared with: the request's card goes into
// the direct conversation as an end-to-end message, the recipient's open
// conversation shows it live, and the card leads to the answer screen. Two clients
// through the fake service with the real native library; the card's codec alone.
#include "care/care_api_service.h"
#include "care/care_module.h"
#include "care/care_share_card.h"
#include "care/care_texts.h"
#include "care/ui/care_share_card_painter.h"
#include "care/ui/share_request_sheet.h"
#include "care/ui/share_respond_screen.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_rows_model.h"
#include "conversation/ui/message_text.h"
#include "messaging/last_message_cache.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/chat_list_logic.h"
#include "router/screen_registry.h"
#include "foundation/task_helper.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "fake_care.h"
#include "fake_contacts.h"
#include "../conversation/kind_round_trip.h"
#include "../conversation/screen_pair.h"

#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace ct = care_text;

namespace {

CareShareCard momsBirthday(const QString &shareId = QStringLiteral("sh-7"))
{
    CareShareCard card;
    card.shareId = shareId;
    card.label = QStringLiteral("엄마");
    card.kind = CareEventKind::Birthday;
    card.month = 5;
    card.day = 8;
    return card;
}

} // namespace

TEST(CareShareCardCodec, ReadsWhatItWritesAndRefusesWhatIsNotACard)
{
    CareShareCard withYear = momsBirthday();
    withYear.year = 1962;
    CareShareCard named = momsBirthday(QStringLiteral("../x?y#z"));
    named.kind = CareEventKind::Custom;
    named.kindName = QStringLiteral("합격기념일");
    named.label = QString(CareShareCard::kMaxLabel, QChar(u'가'));
    CareShareCard leapDay = momsBirthday();
    leapDay.label.clear(); // the sender's device could not open it
    leapDay.month = 2;
    leapDay.day = 29;
    expectKindRoundTrips<CareShareCard>(
        careShareKind(), {momsBirthday(), withYear, named, leapDay},
        {
            R"({"type":"care_share","label":"엄마","kind":"birthday","month":5,"day":8})",               // no share id
            R"({"type":"care_share","share_id":"","label":"엄마","kind":"birthday","month":5,"day":8})", // empty id
            R"({"type":"care_share","share_id":7,"label":"엄마","kind":"birthday","month":5,"day":8})",  // id a number
            R"({"type":"care_share","share_id":"sh-1","kind":"birthday","month":5,"day":8})",            // no label
            R"({"type":"care_share","share_id":"sh-1","label":["엄마"],"kind":"birthday","month":5,"day":8})", // label a list
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":1,"month":5,"day":8})", // kind a number
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":"5","day":8})", // month a text
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":5.5,"day":8})", // a fraction
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":13,"day":8})",
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":4,"day":31})",
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":5,"day":0})",
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":5,"day":8,"year":0})",
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"birthday","month":5,"day":8,"year":"1962"})",
            R"({"type":"care_share","share_id":"sh-1","label":"엄마","kind":"custom","month":5,"day":8,"kind_name":false})",
        });

    // Texts over their bounds do not read either: the peer's body is bounded.
    const auto body = [](const char *key, qsizetype length) {
        Json j = momsBirthday().toJson();
        j[key] = ss(QString(length, QLatin1Char('x')));
        return j;
    };
    const struct {
        const char *key;
        qsizetype bound;
    } bounds[] = {{"share_id", CareShareCard::kMaxShareId},
                  {"label", CareShareCard::kMaxLabel},
                  {"kind_name", CareShareCard::kMaxKindName}};
    for (const auto &b : bounds) {
        SCOPED_TRACE(b.key);
        EXPECT_NO_THROW(CareShareCard::fromJson(body(b.key, b.bound)));
        EXPECT_THROW(CareShareCard::fromJson(body(b.key, b.bound + 1)), FormatError);
    }
    // An unknown kind word is a kind of the user's own, as everywhere in care.
    Json newer = momsBirthday().toJson();
    newer["kind"] = "graduation";
    EXPECT_EQ(CareShareCard::fromJson(newer).kind, CareEventKind::Custom);

    // The unreadable card is the kind without a record: it names no share and offers nothing.
    MessageKinds kinds;
    kinds.add(careShareKind(), careShareKindView());
    ChatMessage unreadable = messageFromDecoded(kinds.decode(R"({"type":"care_share","share_id":"sh-1","month":99})"));
    EXPECT_TRUE(isUnreadableCareShare(unreadable));
    EXPECT_FALSE(CareShareCardPainter::offersAnswer(unreadable));
    EXPECT_EQ(lastMessagePreview(unreadable), ct::kShareCardTitle);
    EXPECT_EQ(CareShareCardPainter::shownTexts(unreadable),
              (QStringList{ct::kShareCardTitle, ct::kShareCardUnreadable}));
}

TEST(CareShareCardCodec, TheCardOfADayNamesItAndLeadsToItsAnswer)
{
    CareEvent event;
    event.id = QStringLiteral("ev-1");
    event.kind = CareEventKind::Custom;
    event.workSubKind = QString(60, QChar(u'합'));
    // The cut would fall inside the emoji's surrogate pair.
    event.label = QString(CareShareCard::kMaxLabel - 2, QLatin1Char('a')) + QStringLiteral("😀b");
    event.month = 3;
    event.day = 1;
    event.year = 2001;
    const CareShareCard card = CareShareCard::of(event, QStringLiteral("sh-1"));
    // Cut within the bounds a recipient reads, never half a surrogate pair.
    EXPECT_EQ(card.label, QString(CareShareCard::kMaxLabel - 2, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_TRUE(card.label.endsWith(QChar(0x2026)));
    EXPECT_EQ(card.kindName->size(), CareShareCard::kMaxKindName);
    EXPECT_NO_THROW(CareShareCard::fromJson(card.toJson()));

    // A label that did not open here is left out: its stand-in names nobody.
    event.label = kSealedLabelPlaceholder;
    event.labelUnopened = true;
    event.workSubKind.reset();
    EXPECT_EQ(careShareSummary(CareShareCard::of(event, QStringLiteral("sh-1"))), QStringLiteral("2001년 3월 1일"));

    EXPECT_EQ(careShareSummary(momsBirthday()), QStringLiteral("엄마 · 생일 · 5월 8일"));
    // The peer's share id is one path segment of the route, whatever it holds.
    EXPECT_EQ(careShareRespondLocation(QStringLiteral("../x?y#z")),
              QStringLiteral("/profile/family/share/..%2Fx%3Fy%23z/respond"));
}

namespace {

// Alice shares from her care list's sheet; Bob has their conversation open.
class CareShareTwoClientTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth(registerCareMessageKinds);
        service.state<FakeContacts>().connect(alice.accountId, bob.accountId);
        CareEventRequest r;
        r.kind = CareEventKind::Birthday;
        r.label = QStringLiteral("엄마");
        r.month = 5;
        r.day = 8;
        mom = runTask(careApiServiceProvider(*alice.container)->createEvent(r));
        aliceWindow.resize(420, 860);
        aliceWindow.show();
    }

    // Alice's share sheet for the day, with `accountId` chosen (by one click on its
    // row, as a person chooses); `chosenName` is how the sheet names them.
    ShareRequestSheet *openSheetChoosing(const QString &accountId)
    {
        detach(ShareRequestSheet::ask(&aliceWindow, *alice.container, mom));
        ShareRequestSheet *sheet = nullptr;
        EXPECT_TRUE(runUntil([&] {
            VeltoBottomSheet *open = VeltoBottomSheet::current(&aliceWindow);
            sheet = open ? qobject_cast<ShareRequestSheet *>(open->content()) : nullptr;
            return sheet && sheet->view() == ShareRequestSheet::View::List;
        }));
        if (!sheet)
            return nullptr;
        for (int row = 0; row < sheet->model()->rowCount(); ++row) {
            const QModelIndex index = sheet->model()->index(row);
            if (index.data(ShareContactModel::AccountRole) == accountId) {
                chosenName = index.data(Qt::DisplayRole).toString();
                sheet->list()->clicked(index);
            }
        }
        EXPECT_EQ(sheet->chosenAccountId(), accountId);
        return sheet;
    }
    QString aliceToast()
    {
        VeltoToast *toast = VeltoToast::current(&aliceWindow);
        return toast ? toast->text() : QString();
    }
    QString chatListPreview(Device &d) const
    {
        const QHash<QString, LastMessage> cached = runTask(lastMessageCacheProvider(*d.container)->getAll());
        const auto it = cached.constFind(conv);
        return previewText(it == cached.constEnd() ? std::nullopt : std::optional<LastMessage>(*it));
    }
    ConversationDelegate::RowGeometry bobsRow(int row) const
    {
        auto *delegate = qobject_cast<ConversationDelegate *>(screen->list()->itemDelegate());
        QStyleOptionViewItem option;
        option.rect = screen->list()->visualRect(screen->rowsModel()->index(row));
        option.widget = screen->list();
        return delegate->geometry(option, screen->rowsModel()->index(row));
    }

    CareEvent mom;
    QString chosenName;
    QWidget aliceWindow;
};

} // namespace

TEST_F(CareShareTwoClientTest, ADaySharedReachesTheRecipientsConversationAndIsAnsweredFromItsCard)
{
    ShareRequestSheet *sheet = openSheetChoosing(bob.accountId);
    ASSERT_TRUE(sheet);
    sheet->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&aliceWindow) == nullptr; }, 30000))
        << aliceToast().toStdString();
    // The note says what was done, and promises nothing that nobody sends.
    EXPECT_EQ(aliceToast(), ct::shareSentToChat(chosenName));
    ASSERT_EQ(service.state<FakeCare>().shares.size(), 1);
    const FakeCareShare share = service.state<FakeCare>().shares.first();
    EXPECT_EQ(share.eventId, mom.id);
    EXPECT_EQ(share.to, bob.accountId);
    // Into the conversation the two already had: found, not made again.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/conversations/:id/messages")), 1);
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/conversations/:id/messages")).first().path,
              QStringLiteral("/v1/conversations/") + conv + QStringLiteral("/messages"));

    // Bob's open conversation shows the card from the delivery hint alone, naming the day.
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && careShareCardOf(*lastOnBobsScreen()); }, 15000));
    const ChatMessage card = *lastOnBobsScreen();
    EXPECT_FALSE(card.isMine);
    EXPECT_EQ(careShareCardOf(card)->shareId, share.shareId);
    EXPECT_EQ(CareShareCardPainter::shownTexts(card),
              (QStringList{ct::kShareCardTitle, QStringLiteral("엄마"), QStringLiteral("생일 · 5월 8일"),
                           ct::kShareCardRespond}));
    EXPECT_TRUE(runUntil([&] {
        return chatListPreview(bob) == QStringLiteral("기념일 공유 요청: 엄마 · 생일 · 5월 8일");
    })) << chatListPreview(bob).toStdString();
    const int row = screen->rowsModel()->rowCount() - 1;
    const QString spoken = screen->rowsModel()->index(row).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("엄마 · 생일 · 5월 8일"))) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(ct::kShareCardRespond)) << spoken.toStdString();

    // The keyboard reaches the answer: Enter on the card's row.
    spin(50);
    const QString respondAt = QStringLiteral("/profile/family/share/") + share.shareId + QStringLiteral("/respond");
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->rowsModel()->index(row));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_EQ(nav.currentLocation(), respondAt);
    nav.pop();
    // And so does a click on the card.
    const ConversationDelegate::RowGeometry g = bobsRow(row);
    ASSERT_TRUE(dynamic_cast<CareShareCardPainter *>(g.painter));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, g.content.center());
    ASSERT_EQ(nav.currentLocation(), respondAt);

    // The answer screen of that route accepts Bob's request as it does today.
    ScreenRegistry registry;
    registerCareScreens(registry);
    std::unique_ptr<QWidget> built(registry.create(*bob.container, nav, nav.currentPage()->match));
    auto *respond = qobject_cast<ShareRespondScreen *>(built.get());
    ASSERT_TRUE(respond);
    EXPECT_EQ(respond->shareId(), share.shareId);
    respond->acceptButton()->click();
    ASSERT_TRUE(runUntil([&] { return !respond->isBusy(); }));
    EXPECT_EQ(service.state<FakeCare>().shares.first().status, QStringLiteral("accepted"));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/care/shares/:id/respond")).size(), 1);

    // Alice's own copy names the day too, but offers her no answer.
    a->close();
    a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
    runTask(a->start(), 30000);
    ASSERT_FALSE(a->messages().isEmpty());
    const ChatMessage own = a->messages().last();
    ASSERT_TRUE(careShareCardOf(own));
    EXPECT_TRUE(own.isMine);
    EXPECT_FALSE(CareShareCardPainter::offersAnswer(own));
    EXPECT_EQ(CareShareCardPainter::shownTexts(own),
              (QStringList{ct::kShareCardSentTitle, QStringLiteral("엄마"), QStringLiteral("생일 · 5월 8일")}));
    EXPECT_EQ(chatListPreview(alice), QStringLiteral("나: 기념일 공유 요청: 엄마 · 생일 · 5월 8일"));
    CareShareCardPainter painter;
    EXPECT_FALSE(painter.activatesByKey(own));
    EXPECT_FALSE(painter.press(own, QRect(0, 0, 200, 100), QPoint(10, 10)));
}

TEST_F(CareShareTwoClientTest, ARequestWhoseCardDidNotGoIsToldAndItsCardAloneIsSentAgain)
{
    // The card's post fails once: the request exists, and the sheet says so and stays.
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages"), 503);
    ShareRequestSheet *sheet = openSheetChoosing(bob.accountId);
    ASSERT_TRUE(sheet);
    sheet->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheet->isSending(); }, 30000));
    EXPECT_EQ(aliceToast(), ct::shareCardNotDelivered(chosenName));
    EXPECT_EQ(VeltoBottomSheet::current(&aliceWindow)->content(), sheet);
    ASSERT_EQ(service.state<FakeCare>().shares.size(), 1);
    EXPECT_EQ(sheet->undeliveredShareId(), service.state<FakeCare>().shares.first().shareId);

    // Sending again makes no second request (it would be refused as shared already):
    // only the card goes, and Bob sees it.
    sheet->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&aliceWindow) == nullptr; }, 30000))
        << aliceToast().toStdString();
    EXPECT_EQ(aliceToast(), ct::shareSentToChat(chosenName));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/care/shares")), 1);
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && careShareCardOf(*lastOnBobsScreen()); }, 15000));
    EXPECT_EQ(careShareCardOf(*lastOnBobsScreen())->shareId, service.state<FakeCare>().shares.first().shareId);
}

TEST_F(CareShareTwoClientTest, NoRequestIsMadeForSomeoneTheCardCannotReach)
{
    // Carol has no device set up for messages: nothing could tell her of a request, so
    // none is made.
    auto carolSide = makeTestContainer(service);
    const AuthSession carol = registerNewAccount(*carolSide);
    service.state<FakeContacts>().connect(alice.accountId, carol.accountId);
    ShareRequestSheet *sheet = openSheetChoosing(carol.accountId);
    ASSERT_TRUE(sheet);
    sheet->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheet->isSending(); }, 30000));
    EXPECT_EQ(aliceToast(), ct::kShareFailed);
    EXPECT_TRUE(service.state<FakeCare>().shares.isEmpty());
    EXPECT_EQ(sheet->undeliveredShareId(), std::nullopt);
    EXPECT_EQ(VeltoBottomSheet::current(&aliceWindow)->content(), sheet);
}
