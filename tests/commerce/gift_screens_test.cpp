// The gift box and the gift sheet offscreen, on accounts of the fake service.
#include "commerce/commerce_api_service.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/gift_box_screen.h"
#include "commerce/ui/gift_flow_sheet.h"
#include "messaging/conversation_aliases.h"
#include "messaging/conversations_api_service.h"
#include "messaging/media_api_service.h"
#include "messaging/messaging_providers.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "fake_contacts.h"
#include "market_harness.h"
#include "model_check.h"

#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace velto;
using namespace velto::test;
namespace mt = market_text;

namespace {

QByteArray giftPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0x60, 0x40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class GiftScreensTest : public MarketHarness {
protected:
    // Requests that would change something, or reach the marketplace, since `from`.
    int sendingRequestsSince(qsizetype from) const
    {
        int n = 0;
        for (qsizetype i = from; i < service.requests().size(); ++i) {
            const FakeRequest &r = service.requests().at(i);
            if (r.method != "GET" || r.path.startsWith(QLatin1String("/v1/commerce")))
                ++n;
        }
        return n;
    }
    GiftFlowSheet *openSheet(AppContainer &c, Listing listing)
    {
        VeltoBottomSheet *panel = GiftFlowSheet::open(&window, c, std::move(listing));
        return panel ? qobject_cast<GiftFlowSheet *>(panel->content()) : nullptr;
    }
    NavigatorModel nav;
};

} // namespace

TEST_F(GiftScreensTest, GiftBoxStatesChipsAndALiveGift)
{
    service.failNext("GET", QStringLiteral("/v1/commerce/gifts/received"), 500);
    listen(*buyer);
    auto *box = openRoute<GiftBoxScreen>(*buyer, nav, QStringLiteral("/gift-box"));
    GiftInboxBody *body = box->body();
    checkModel(body->model());
    ASSERT_TRUE(runUntil([&] { return body->view() == MarketListBody::View::Failed; }));
    body->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return body->view() == MarketListBody::View::Empty; }));
    EXPECT_EQ(body->emptyState()->titleLabel()->text(), mt::kNoGiftsTitle);
    EXPECT_EQ(body->emptyState()->subtitleLabel()->text(), mt::kNoGiftsNote);

    FakeCommerce &fake = service.state<FakeCommerce>();
    fake.gifts.append({buyerLogin.accountId, parseJson(R"({"grant_id":"g1","status":"redeemed"})")});
    fake.gifts.append({buyerLogin.accountId, parseJson(R"({"grant_id":"g2","product_name":"케이크",
        "status":"mystery","received_at":"언젠가"})")});
    body->retryButton(); // the pull runs the same fetch
    receivedGiftsProvider(*buyer).invalidate();
    ASSERT_TRUE(runUntil([&] { return body->model()->rowCount() == 2; }));
    const auto cell = [&](int row, int role) { return body->model()->index(row).data(role).toString(); };
    EXPECT_EQ(cell(0, GiftListModel::NameRole), QStringLiteral("케이크"));
    EXPECT_EQ(cell(0, GiftListModel::ArrivalRole), QStringLiteral("언젠가") + mt::kArrivedSuffix);
    EXPECT_EQ(cell(0, GiftListModel::StatusLabelRole), mt::kGiftWaiting);
    EXPECT_EQ(body->model()->index(0).data(GiftListModel::StatusToneRole).toInt(), int(StatusTone::Caution));
    EXPECT_EQ(cell(1, GiftListModel::NameRole), mt::kGiftFallbackName);
    EXPECT_EQ(cell(1, GiftListModel::ArrivalRole), mt::kArrivedGift);
    EXPECT_EQ(cell(1, GiftListModel::StatusLabelRole), mt::kGiftRedeemed);

    // A gift arrives: the list reads it and says so, once.
    ToastCounter notices(&window);
    giveGift(service, buyerLogin.accountId, QStringLiteral("커피 쿠폰"));
    ASSERT_TRUE(runUntil([&] { return body->model()->rowCount() == 3; }));
    EXPECT_EQ(cell(0, GiftListModel::StatusLabelRole), mt::kGiftActive);
    EXPECT_EQ(toastText(), mt::kGiftArrived);
    QTest::qWait(100);
    EXPECT_EQ(notices.count, 1);
    // Another account's gift tells this one nothing.
    giveGift(service, sellerLogin.accountId, QStringLiteral("남의 것"));
    QTest::qWait(200);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(body->model()->rowCount(), 3);
    picture("gift_box.png");
}

TEST_F(GiftScreensTest, GiftSheetPicksARealPersonKeepsTheMessageAndSendsNothing)
{
    // The buyer's people: a conversation with the seller, called "엄마" here, and a contact.
    const QString conversation =
        runTask(conversationsApiServiceProvider(*buyer)->createDirectConversation(sellerLogin.accountId))
            .conversationId;
    runTask(aliasProvider(*buyer).setAlias(conversation, QStringLiteral("엄마")));
    auto friendContainer = makeTestContainer(service);
    const AuthSession friendLogin = registerNewAccount(*friendContainer);
    service.state<FakeContacts>().connect(buyerLogin.accountId, friendLogin.accountId);

    const MediaInfo image =
        runTask(mediaApiServiceProvider(*seller)->uploadMedia(giftPng(), false, QStringLiteral("image/png")));
    const Listing listing{QStringLiteral("lst-1"), QStringLiteral("꽃다발"), 0, {image.mediaId}};
    const qsizetype before = service.requests().size();
    GiftFlowSheet *sheet = openSheet(*buyer, listing);
    ASSERT_NE(sheet, nullptr);
    SelectRecipientPage *pick = sheet->recipientPage();
    checkModel(pick->model());
    ASSERT_TRUE(runUntil([&] { return sheet->recipients()->state() == RecipientSource::State::Ready; }));
    ASSERT_TRUE(runUntil([&] { return sheet->picture()->state() == ListingPicture::State::Ready; }));
    ASSERT_EQ(pick->model()->rowCount(), 2);
    EXPECT_EQ(pick->model()->recipients().at(0), (GiftRecipient{sellerLogin.accountId, QStringLiteral("엄마")}));
    EXPECT_EQ(pick->model()->recipients().at(1).accountId, friendLogin.accountId);
    EXPECT_FALSE(pick->stateLine()->isVisible());
    const QStringList labels = [&] {
        QStringList out;
        for (const QLabel *l : sheet->findChildren<QLabel *>())
            out << l->text();
        return out;
    }();
    EXPECT_TRUE(labels.contains(mt::kFree));
    EXPECT_TRUE(labels.contains(mt::kRecentChats));
    EXPECT_FALSE(pick->nextButton()->isEnabled());
    picture("gift_sheet_recipient.png");

    // A filter keeps the selection, even when it hides the entry.
    pick->searchField()->setText(QStringLiteral("엄"));
    ASSERT_EQ(pick->model()->rowCount(), 1);
    pick->list()->setFocus();
    pick->list()->setCurrentIndex(pick->model()->index(0));
    QTest::keyClick(pick->list(), Qt::Key_Return);
    EXPECT_EQ(pick->selectedId(), sellerLogin.accountId);
    EXPECT_TRUE(pick->model()->index(0).data(RecipientListModel::SelectedRole).toBool());
    pick->searchField()->setText(QStringLiteral("없는 이름"));
    EXPECT_EQ(pick->model()->rowCount(), 0);
    EXPECT_TRUE(pick->nextButton()->isEnabled());
    pick->nextButton()->click();

    // The message: at most 200 characters as the user sees them.
    ASSERT_EQ(sheet->step(), GiftFlowSheet::Step::WriteMessage);
    WriteMessagePage *write = sheet->messagePage();
    EXPECT_EQ(write->recipientLine()->text(), mt::kRecipientPrefix + QStringLiteral("엄마"));
    EXPECT_FALSE(write->checkoutButton()->isEnabled());
    EXPECT_EQ(write->checkoutButton()->text(), mt::kCheckoutPending);
    EXPECT_EQ(write->checkoutButton()->accessibleName(), mt::kCheckoutPending + mt::kDisabledSuffix);
    write->messageField()->setFocus();
    write->messageField()->insertPlainText(QString(198, QLatin1Char('a')));
    write->messageField()->insertPlainText(QStringLiteral("한👍🏽더"));
    EXPECT_EQ(write->messageField()->toPlainText(), QString(198, QLatin1Char('a')) + QStringLiteral("한👍🏽"));
    EXPECT_EQ(write->counter()->text(), QStringLiteral("200/200"));
    // A syllable still being composed shows, but is not kept past the limit.
    QInputMethodEvent preedit(QStringLiteral("ㄱ"), {});
    QCoreApplication::sendEvent(write->messageField(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("가"));
    QCoreApplication::sendEvent(write->messageField(), &commit);
    EXPECT_EQ(write->messageField()->toPlainText(), QString(198, QLatin1Char('a')) + QStringLiteral("한👍🏽"));
    write->messageField()->clear();
    write->messageField()->insertPlainText(QStringLiteral("생일 축하해요"));
    picture("gift_sheet_message.png");

    // Back: a fresh choice, the same message.
    write->backButton()->click();
    ASSERT_EQ(sheet->step(), GiftFlowSheet::Step::SelectRecipient);
    pick = sheet->recipientPage();
    EXPECT_TRUE(pick->searchField()->text().isEmpty());
    EXPECT_TRUE(pick->selectedId().isEmpty());
    EXPECT_FALSE(pick->nextButton()->isEnabled());
    EXPECT_EQ(pick->model()->rowCount(), 2);
    pick->select(1);
    pick->nextButton()->click();
    EXPECT_EQ(sheet->recipientId(), friendLogin.accountId);
    EXPECT_EQ(sheet->messagePage()->messageField()->toPlainText(), QStringLiteral("생일 축하해요"));

    // Nothing was sent, nothing asked of the marketplace.
    EXPECT_EQ(sendingRequestsSince(before), 0);
    sheet->messagePage()->backButton()->click();
    sheet->recipientPage()->closeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
}

TEST_F(GiftScreensTest, ListingPicturesAndAnEmptyPeopleList)
{
    const struct {
        QStringList ids;
        ListingPicture::State state;
    } cases[] = {{{}, ListingPicture::State::None}, {{QStringLiteral("no-such-media")}, ListingPicture::State::Failed}};
    for (const auto &c : cases) {
        GiftFlowSheet *sheet = openSheet(*seller, Listing{QStringLiteral("l"), QStringLiteral("t"), 5000, c.ids});
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(runUntil([&] { return sheet->picture()->state() == c.state; }));
        // The seller knows nobody yet: a line says so.
        ASSERT_TRUE(runUntil([&] { return sheet->recipients()->state() == RecipientSource::State::Ready; }));
        EXPECT_EQ(sheet->recipientPage()->stateLine()->text(), mt::kNoPeople);
        EXPECT_EQ(sheet->recipientPage()->model()->rowCount(), 0);
        VeltoBottomSheet::current(&window)->dismiss();
        ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
    }
    // A picture over the size cap is not fetched whole: the image icon shows.
    QImage big(2000, 2000, QImage::Format_RGB32);
    big.fill(Qt::white);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); x += 7)
            big.setPixel(x, y, qRgb(x * 31 % 256, y * 17 % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "BMP");
    ASSERT_GT(bytes.size(), ListingPicture::kMaxBytes);
    const MediaInfo huge =
        runTask(mediaApiServiceProvider(*seller)->uploadMedia(bytes, false, QStringLiteral("image/bmp")));
    GiftFlowSheet *sheet = openSheet(*buyer, Listing{QStringLiteral("l"), QStringLiteral("t"), 1, {huge.mediaId}});
    ASSERT_TRUE(runUntil([&] { return sheet->picture()->state() == ListingPicture::State::Failed; }, 10000));
}
