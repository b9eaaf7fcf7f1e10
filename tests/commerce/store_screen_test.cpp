// The store offscreen against the fake service: its three tabs, the two detail
// sheets, the report sheet, the price texts and thumbnails' fallbacks, and the
// area's picture loader.
#include "commerce/content_providers.h"
#include "commerce/stickers_api_service.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/store_lists.h"
#include "commerce/ui/store_screen.h"
#include "commerce/ui/store_sheets.h"
#include "commerce/ui/store_widgets.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_store.h"
#include "messaging/messaging_providers.h"
#include "model_check.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace text = commerce_text;

namespace {

// Builds the JSON for a published content pack of the given type, named "작품 " plus its id. For
// example, storePackJson("c1", "emoticon", 12000) gives pack_id "c1", name "작품 c1" and price_krw
// 12000. The price defaults to 0, which the price texts show as free.
Json storePackJson(const QString &id, const QString &type, qint64 price = 0)
{
    Json p = Json::object();
    p["pack_id"] = ss(id);
    p["name"] = ss(QStringLiteral("작품 ") + id);
    p["content_type"] = ss(type);
    // Every pack starts out published. Tests that need a draft overwrite this field after adding
    // the pack.
    p["status"] = "published";
    p["price_krw"] = price;
    return p;
}

// Each test gets a fresh fake service and a container bound to it, with an account signed in as
// `me`. A second account, `creator`, owns the seeded store packs. The screen is only built when a
// test calls open(), inside a 420×860 window that also parents the bottom sheets.
class StoreScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This uses ASSERT because nothing after it can work without a running service; gtest ends
        // the test here if it fails.
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service);
        // The fake service serves its pictures from a loopback origin. The loader test shows that
        // such addresses are refused unless allowLoopback is set.
        auto pictures = std::make_shared<StorePictureSettings>();
        pictures->allowLoopback = true;
        container->override(storePictureSettingsProviderKey, pictures);
        // The signed-in account. Its accountId marks packs as the user's own works and records
        // which sticker packs the user owns.
        me = registerNewAccount(*container);
        // The creator is a different account from `me`, so packs seeded under it appear in the
        // store lists rather than under the user's own works.
        addAccountWithToken(service, creator);
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override { delete screen; }

    // Adds `count` content packs with ids c0, c1, and so on. c0 is a video and the rest are
    // emoticons; c1 costs 12000 and the others are free.
    void seedContent(int count)
    {
        for (int i = 0; i < count; ++i) {
            FakeContentPack &p = addFakeContentPack(
                service, storePackJson(QStringLiteral("c%1").arg(i), i == 0 ? "video" : "emoticon", i == 1 ? 12000 : 0),
                creator);
            // Downloads rise with the index. With twelve packs, c11 has the most, which is the
            // pack the weekly list is expected to put first.
            p.weeklyDownloads = i;
        }
    }
    // Adds three sticker packs: "bear" (free, two stickers), "panda" (₩1,200, one sticker) and
    // "beta" (under review, no stickers). The tests expect only bear and panda to be recommended,
    // in that order.
    void seedStickers()
    {
        addFakeStickerPack(service, parseJson(R"({"pack_id":"bear","name":"곰","preview":["🐻","🐾","🍯"]})"),
                           parseJson(R"([{"sticker_id":"s-bear","glyph":"🐻"},{"sticker_id":"s-paw","glyph":"🐾"}])"));
        addFakeStickerPack(service, parseJson(R"({"pack_id":"panda","name":"판다","price_krw":1200})"),
                           parseJson(R"([{"sticker_id":"s-panda","glyph":"🐼"}])"));
        addFakeStickerPack(service, parseJson(R"({"pack_id":"beta","name":"시험","status":"review"})"), Json::array());
    }
    // Builds the store in the window, hands each of its five models to checkModel, and waits until
    // the latest list is no longer Loading. It uses EXPECT rather than ASSERT because gtest's
    // ASSERT macros can only be used in functions that return void.
    StoreScreen *open()
    {
        screen = new StoreScreen(*container, nullptr, &window);
        screen->resize(window.size());
        screen->show();
        checkModel(screen->storeTab()->latestModel());
        checkModel(screen->storeTab()->weeklyModel());
        checkModel(screen->storeTab()->recommendedModel());
        checkModel(screen->ownedTab()->model());
        checkModel(screen->mineTab()->worksModel());
        EXPECT_TRUE(runUntil([&] { return screen->storeTab()->latestState() != StoreListState::Loading; }));
        return screen;
    }
    // Polls the window's open bottom sheets for one whose content is a T. It returns nullptr if
    // none appears before runUntil gives up, so callers must check the result. When several match,
    // the last one found wins. A report sheet opened over a detail sheet still lets a
    // ContentPackDetailSheet be found underneath.
    template <class T>
    T *sheetContent()
    {
        T *content = nullptr;
        runUntil([&] {
            // Only sheets parented directly to the window are searched. Sheets opened elsewhere
            // are not seen.
            for (auto *sheet : window.findChildren<VeltoBottomSheet *>(QString(), Qt::FindDirectChildrenOnly))
                if (sheet->isOpen() && qobject_cast<T *>(sheet->content()))
                    content = qobject_cast<T *>(sheet->content());
            return content != nullptr;
        });
        return content;
    }
    // Returns an empty string when no toast is up. The late-acquisition test relies on this to
    // show that nothing was announced.
    QString toastText() { return VeltoToast::current(&window) ? VeltoToast::current(&window)->text() : QString(); }
    void clickRow(QListView *list, int row)
    {
        // visualRect is in viewport coordinates, so the click must go to the viewport rather than
        // to the list itself.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList packIds(const QList<ContentPack> &packs)
    {
        QStringList out;
        for (const ContentPack &p : packs)
            out << p.packId;
        return out;
    }

    // Declared first, so it is destroyed last, after the container and screen that talk to it.
    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    QString creator = QStringLiteral("acc-creator");
    // Parent of the screen and of every bottom sheet that sheetContent and
    // VeltoBottomSheet::current look for.
    QWidget window;
    // Stays null in tests that never call open(). Deleting a null pointer in TearDown does
    // nothing.
    StoreScreen *screen = nullptr;
};

} // namespace

// Pure text and rule checks that need no fixture or service.
TEST(StoreTexts, PricesBadgesAndThumbnailFallbacks)
{
    // Zero and negative amounts both read as free. Other amounts get a ₩ sign and comma grouping
    // every three digits, so 1234567 becomes "₩1,234,567".
    const std::pair<qint64, const char *> prices[] = {
        {0, "무료"}, {-5, "무료"}, {999, "₩999"}, {12000, "₩12,000"}, {1234567, "₩1,234,567"}};
    for (const auto &[amount, shown] : prices)
        EXPECT_EQ(storeWon(amount), QString::fromUtf8(shown)) << amount;

    // A pack with no price set shows the take label. Once priced, it shows the won amount instead.
    ContentPack pack;
    EXPECT_EQ(contentPriceChipText(pack), QStringLiteral("받기"));
    pack.priceKrw = 12000;
    EXPECT_EQ(contentPriceChipText(pack), QStringLiteral("₩12,000"));
    // Ownership outranks price: a ₩3,000 pack that is owned shows "보유 중", not its price.
    StorePack sticker;
    sticker.priceKrw = 3000;
    sticker.owned = true;
    EXPECT_EQ(stickerPriceChipText(sticker), QStringLiteral("보유 중"));

    // Each content type maps to its own thumbnail fallback. "sound" has no dedicated one and falls
    // back to a plain tile.
    const std::pair<const char *, ThumbFallback> fallbacks[] = {{"emoticon", ThumbFallback::Face},
                                                                {"webtoon_static", ThumbFallback::Book},
                                                                {"video", ThumbFallback::VideoCamera},
                                                                {"anime", ThumbFallback::Gif},
                                                                {"sound", ThumbFallback::Tile}};
    for (const auto &[type, fallback] : fallbacks)
        EXPECT_EQ(thumbFallbackFor(QString::fromLatin1(type)), fallback) << type;
    // An unknown type has no label of its own, so its raw name is shown.
    EXPECT_EQ(contentTypeLabel(QStringLiteral("sound")), QStringLiteral("sound"));
    EXPECT_EQ(statusBadgeText(QStringLiteral("archived")), QStringLiteral("보관"));
    // Only some statuses get a badge. "review" yields an empty string, meaning no badge.
    EXPECT_EQ(statusBadgeText(QStringLiteral("review")), QString());

    // A draft legacy pack shows "미출시" with its sticker count: 8 gives "미출시 · 8개". An official pack
    // shows its price and "판매 중" instead, with no count.
    StorePack legacy;
    legacy.status = QStringLiteral("draft");
    legacy.stickerCount = 8;
    EXPECT_EQ(StickerRowDelegate::subtitle(StickerRowDelegate::Kind::Legacy, legacy), QStringLiteral("미출시 · 8개"));
    legacy.status = QStringLiteral("official");
    legacy.priceKrw = 2500;
    EXPECT_EQ(StickerRowDelegate::subtitle(StickerRowDelegate::Kind::Legacy, legacy),
              QStringLiteral("₩2,500 · 판매 중"));

    // Only http and https addresses with a host pass, and a loopback address passes this check
    // too. Bare ids, paths, file, data and ftp addresses, an https address with no host, and the
    // empty string are all refused.
    const std::pair<const char *, bool> addresses[] = {{"https://cdn.example/c.png", true},
                                                       {"http://127.0.0.1:9/c.png", true},
                                                       {"c-123", false},
                                                       {"/v1/media/x", false},
                                                       {"file:///etc/passwd", false},
                                                       {"data:image/png;base64,AAAA", false},
                                                       {"ftp://host/c.png", false},
                                                       {"https:///nohost.png", false},
                                                       {"", false}};
    for (const auto &[address, ok] : addresses)
        EXPECT_EQ(StoreImageLoader::isRequestable(QString::fromUtf8(address)), ok) << address;
}

TEST_F(StoreScreenTest, PicturesLoadOffTheUiThreadAndFallBackWhenTheyCannot)
{
    // This loader comes from the container, so it carries the loopback setting made in SetUp.
    StoreImageLoader &loader = *storeImageLoaderProvider(*container);
    // Every picture in this test is asked for at 56×56 with the cover fit.
    const PictureRequest request{QSize(56, 56), PictureRequest::Fit::Cover, 14};
    const QString origin = service.origin();
    EXPECT_TRUE(runTask(loader.picture(origin + "/fake-images/cover.png", request)).ok());
    // The JPEG decodes and is scaled to exactly the requested 56×56.
    const MediaPicture jpeg = runTask(loader.picture(origin + "/fake-images/cover.jpg", request));
    ASSERT_TRUE(jpeg.ok());
    EXPECT_EQ(jpeg.image.size(), QSize(56, 56));
    // An image that cannot be decoded gives a result that is not ok, rather than an empty picture.
    EXPECT_FALSE(runTask(loader.picture(origin + "/fake-images/broken.png", request)).ok());

    // Not an address: nothing is asked of anyone.
    service.clearRequests();
    // show() answers at once. An address that is not requestable is Failed straight away and never
    // reaches the service.
    EXPECT_EQ(loader.show(QStringLiteral("cover-1"), request).state, StoreImageLoader::State::Failed);
    EXPECT_TRUE(service.requests().isEmpty());

    // The slow one shows its fallback first, then the picture.
    service.state<FakeContent>().slowMs = 400;
    EXPECT_EQ(loader.show(origin + "/fake-images/slow.jpg", request).state, StoreImageLoader::State::Loading);
    EXPECT_TRUE(runUntil([&] {
        return loader.show(origin + "/fake-images/slow.jpg", request).state == StoreImageLoader::State::Ready;
    }));

    // Without the setting, loopback is refused like any private address.
    StorePictureSettings refuse;
    // A separate loader over the same media service, with loopback off. Even the cover that loaded
    // before now fails.
    refuse.allowLoopback = false;
    StoreImageLoader refusing(mediaContentServiceProvider(*container), refuse);
    EXPECT_FALSE(runTask(refusing.picture(origin + "/fake-images/cover.png?again", request)).ok());
}

TEST_F(StoreScreenTest, StoreTabListsByFilterPagesAndRecommendsOfficialPacks)
{
    seedContent(12);
    seedStickers();
    open();
    StoreTab *tab = screen->storeTab();
    // The weekly list fills to five rows from the twelve packs, led by c11, the pack with the most
    // downloads.
    ASSERT_TRUE(runUntil([&] { return tab->weeklyModel()->rowCount() == 5; }));
    EXPECT_EQ(tab->weeklyModel()->packs().first().packId, QStringLiteral("c11"));
    EXPECT_EQ(tab->latestModel()->rowCount(), 10);
    ASSERT_TRUE(tab->footer() && tab->footer()->button());
    // Ten of the twelve packs are on the first page. The footer label is built from 2, the number
    // still to load.
    EXPECT_EQ(tab->footer()->button()->text(), VeltoPaginatedFooter::moreLabel(2));
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->rowCount() == 2; }));
    EXPECT_EQ(tab->recommendedModel()->packs()[0].packId, QStringLiteral("bear"));
    // The row's accessible text joins the name and the price chip text: "판다, ₩1,200".
    EXPECT_EQ(tab->recommendedModel()->data(tab->recommendedModel()->index(1, 0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("판다, ₩1,200"));

    // A failed page keeps the ten and its button; the next tap loads the rest.
    service.failNext("GET", QStringLiteral("/v1/content/packs"), 500);
    tab->footer()->button()->click();
    ASSERT_TRUE(runUntil([&] { return tab->footer() && tab->footer()->button(); }));
    EXPECT_EQ(tab->latestModel()->rowCount(), 10);
    tab->footer()->button()->click();
    ASSERT_TRUE(runUntil([&] { return tab->latestModel()->rowCount() == 12; }));
    EXPECT_TRUE(tab->footer()->isEmpty());

    // A type with nothing: the recommended section goes, the card names the type.
    tab->chips()->chip(4)->click();
    ASSERT_TRUE(runUntil([&] { return tab->latestState() == StoreListState::Empty; }));
    EXPECT_EQ(tab->latestCard()->messageLabel()->text(), QStringLiteral("아직 애니메이션 콘텐츠가 없어요."));
    EXPECT_FALSE(tab->recommendedHeader()->isVisibleTo(screen));
    EXPECT_TRUE(tab->chips()->chip(4)->isChecked());
    EXPECT_EQ(tab->chips()->chip(4)->accessibleName(), QStringLiteral("애니메이션, 선택됨"));
    // One row, since c0 is the only non-emoticon pack seeded here. Recommendations stay hidden
    // under this filter too.
    tab->chips()->chip(3)->click();
    ASSERT_TRUE(runUntil([&] { return tab->latestModel()->rowCount() == 1; }));
    EXPECT_FALSE(tab->recommendedHeader()->isVisibleTo(screen));
    // The marked chip again changes nothing; 전체 clears the filter.
    tab->chips()->chip(3)->click();
    EXPECT_TRUE(tab->chips()->chip(3)->isChecked());
    // The first chip removes the filter: the shared filter value becomes empty, the first page of
    // ten comes back, and recommendations show again.
    tab->chips()->chip(0)->click();
    ASSERT_TRUE(runUntil([&] { return tab->latestModel()->rowCount() == 10; }));
    EXPECT_FALSE(storeContentTypeFilterProvider(*container).value().has_value());
    EXPECT_TRUE(tab->recommendedHeader()->isVisibleTo(screen));

    // Each list fails on its own; the latest list's card retries.
    service.failNext("GET", QStringLiteral("/v1/content/packs"), 500, {}, 2);
    tab->refresh();
    ASSERT_TRUE(runUntil([&] { return tab->latestState() == StoreListState::Failed; }));
    EXPECT_EQ(tab->latestCard()->messageLabel()->text(), QStringLiteral("콘텐츠를 불러오지 못했어요."));
    tab->latestCard()->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return tab->latestState() == StoreListState::Rows; }));
}

TEST_F(StoreScreenTest, AFreeStickerPackIsTakenAndThenOwnedEverywhere)
{
    seedStickers();
    open();
    StoreTab *tab = screen->storeTab();
    // Row 0 is the free "bear" pack and row 1 is the paid "panda" pack.
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->rowCount() == 2; }));

    // The paid pack sends nothing.
    clickRow(tab->recommendedList(), 1);
    auto *paid = sheetContent<PackDetailSheet>();
    ASSERT_TRUE(paid);
    ASSERT_TRUE(runUntil([&] { return paid->acquireButton() != nullptr; }));
    // A paid pack's button names its kind and stays disabled, so tapping it sends nothing. Escape
    // closes the sheet.
    EXPECT_EQ(paid->acquireButton()->text(), QStringLiteral("유료 이모티콘 · 구매 준비 중"));
    EXPECT_FALSE(paid->acquireButton()->isEnabled());
    QTest::keyClick(paid, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&window); }));

    clickRow(tab->recommendedList(), 0);
    auto *free = sheetContent<PackDetailSheet>();
    ASSERT_TRUE(free && runUntil([&] { return free->acquireButton() != nullptr; }));
    EXPECT_EQ(free->acquireButton()->text(), QStringLiteral("무료로 받기"));
    EXPECT_EQ(free->grid()->stickers().size(), 2);
    // Makes the next acquisition fail as forbidden. After the permission toast, the button is
    // enabled and not busy again, so the user can retry.
    service.state<FakeStickerShop>().acquireForbidden = 1;
    free->acquireButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("이 작업을 할 권한이 없어요."); }));
    EXPECT_TRUE(free->acquireButton()->isEnabled());
    EXPECT_FALSE(free->acquireButton()->isBusy());

    // A successful acquisition closes and destroys the sheet. The QPointer lets the wait detect
    // that without touching a dangling pointer.
    QPointer<PackDetailSheet> guard(free);
    free->acquireButton()->click();
    ASSERT_TRUE(runUntil([&] { return !guard; }));
    EXPECT_EQ(toastText(), QStringLiteral("이모티콘을 받았어요. 채팅에서 바로 쓸 수 있어요."));
    // The same acquisition marks the pack owned in the recommended list and adds it to the owned
    // tab.
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->packs()[0].owned; }));
    screen->showTab(1);
    ASSERT_TRUE(runUntil([&] { return screen->ownedTab()->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->ownedTab()->model()->packs()[0].name, QStringLiteral("곰"));

    screen->showTab(0);
    clickRow(tab->recommendedList(), 0);
    auto *again = sheetContent<PackDetailSheet>();
    ASSERT_TRUE(again && runUntil([&] { return again->acquireButton() != nullptr; }));
    // Reopened, the owned pack's button says it is owned and stays disabled.
    EXPECT_EQ(again->acquireButton()->text(), QStringLiteral("보유 중 · 채팅에서 사용하세요"));
    EXPECT_FALSE(again->acquireButton()->isEnabled());
}

// A sheet closed while its acquisition runs shows nothing more, yet the lists that
// show the pack still load again.
TEST_F(StoreScreenTest, ALateAcquisitionStillReloadsTheLists)
{
    seedStickers();
    open();
    StoreTab *tab = screen->storeTab();
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->rowCount() == 2; }));
    openPackDetail(screen, *container, QStringLiteral("bear"));
    auto *sheet = sheetContent<PackDetailSheet>();
    ASSERT_TRUE(sheet && runUntil([&] { return sheet->acquireButton() != nullptr; }));
    // Holds the acquire response back for 400 ms, so the sheet can be dismissed while the request
    // is still in flight.
    service.delayNext("POST", QStringLiteral("/v1/stickers/packs/:id/acquire"), 400);
    sheet->acquireButton()->click();
    // The busy state shows as soon as the button is clicked, before any reply arrives.
    EXPECT_TRUE(sheet->acquireButton()->isBusy());
    VeltoBottomSheet::current(&window)->dismiss();
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->packs()[0].owned; }));
    // Once the reply lands, the recommended list still reloads and marks the pack owned, but no
    // toast appears for the closed sheet.
    EXPECT_EQ(toastText(), QString());
}

// The store stays built while another branch is shown; coming back to it loads its
// lists again, so a pack someone published meanwhile is there.
TEST_F(StoreScreenTest, ComingBackToTheStoreLoadsItsListsAgain)
{
    seedContent(1);
    open();
    StoreTab *tab = screen->storeTab();
    ASSERT_TRUE(runUntil([&] { return tab->latestModel()->rowCount() == 1; }));
    // The new pack is added after the first load. Only the hide and show that follow can bring it
    // into the list.
    addFakeContentPack(service, storePackJson(QStringLiteral("late"), "emoticon", 0), creator);
    screen->hide();
    screen->show();
    EXPECT_TRUE(runUntil([&] { return tab->latestModel()->rowCount() == 2; }));
}

TEST_F(StoreScreenTest, ContentSheetPreviewsByTypeAndOffersNoFakeAcquisition)
{
    // The assets are given out of order (3, 1, 2). The emoticon preview is expected to list them
    // sorted by their "order" field.
    addFakeContentPack(service, storePackJson("emo", "emoticon", 0), creator,
                       parseJson(R"([{"asset_id":"a3","order":3,"glyph":"3"},{"asset_id":"a1","order":1,"glyph":"1"},
                                     {"asset_id":"a2","order":2,"glyph":"2"}])"));
    addFakeContentPack(service, storePackJson("toon", "webtoon_static", 3000), creator,
                       parseJson(R"([{"asset_id":"p1","order":0}])"));
    addFakeContentPack(service, storePackJson("gif", "anime"), creator);
    addFakeContentPack(service, storePackJson("odd", "sound"), creator);
    open();
    struct Case {
        QString id;
        std::function<void(ContentPackDetailSheet *)> check;
    };
    // One check per content type. Each runs on its own detail sheet once that sheet's preview
    // exists.
    const Case cases[] = {
        {"emo",
         [](ContentPackDetailSheet *sheet) {
             auto *grid = qobject_cast<GlyphGrid *>(sheet->preview());
             ASSERT_TRUE(grid);
             QStringList order;
             for (const StickerItem &s : grid->stickers())
                 order << s.stickerId;
             EXPECT_EQ(order, (QStringList{"a1", "a2", "a3"}));
             // A free emoticon pack still offers no acquisition; its button shows the not-open
             // text and stays disabled.
             EXPECT_EQ(sheet->acquireButton()->text(), text::freeNotOpenYet());
             EXPECT_FALSE(sheet->acquireButton()->isEnabled());
         }},
        {"toon",
         [](ContentPackDetailSheet *sheet) {
             auto *card = qobject_cast<VeltoEmptyStateCard *>(sheet->preview());
             ASSERT_TRUE(card);
             EXPECT_EQ(card->messageLabel()->text(), QStringLiteral("페이지가 없어요."));
             // A priced webtoon shows its price with the not-ready text, and the button stays
             // disabled.
             EXPECT_EQ(sheet->acquireButton()->text(), QStringLiteral("₩3,000 · 구매 준비 중"));
             EXPECT_FALSE(sheet->acquireButton()->isEnabled());
         }},
        {"gif",
         [](ContentPackDetailSheet *sheet) {
             EXPECT_EQ(sheet->preview()->accessibleName(), QStringLiteral("재생은 준비 중"));
         }},
        {"odd",
         [](ContentPackDetailSheet *sheet) {
             // A type the sheet cannot preview gets an empty-state card instead of a preview.
             auto *card = qobject_cast<VeltoEmptyStateCard *>(sheet->preview());
             ASSERT_TRUE(card);
             EXPECT_EQ(card->messageLabel()->text(), QStringLiteral("미리보기를 불러올 수 없어요."));
         }},
    };
    for (const Case &c : cases) {
        openContentDetail(screen, *container, c.id);
        auto *sheet = sheetContent<ContentPackDetailSheet>();
        ASSERT_TRUE(sheet) << c.id.toStdString();
        ASSERT_TRUE(runUntil([&] { return sheet->preview() != nullptr; })) << c.id.toStdString();
        c.check(sheet);
        // The request count is compared before and after a tap on the button (when it is enabled).
        // This shows that no case sends an acquisition.
        const int before = int(service.requests().size());
        if (sheet->acquireButton()->isEnabled())
            sheet->acquireButton()->click();
        EXPECT_EQ(int(service.requests().size()), before);
        // The sheet must be gone before the next case, so that sheetContent finds the new sheet
        // rather than this one.
        VeltoBottomSheet::current(&window)->dismiss();
        ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&window); }));
    }

    // A detail that fails shows the friendly sentence.
    openContentDetail(screen, *container, QStringLiteral("gone"));
    auto *missing = sheetContent<ContentPackDetailSheet>();
    ASSERT_TRUE(
        runUntil([&] { return missing->frame()->failureLabel()->text() == QStringLiteral("지금은 찾을 수 없어요."); }));
}

TEST_F(StoreScreenTest, ReportSheetSendsTheChosenReasonAndKeepsItOnFailure)
{
    addFakeContentPack(service, storePackJson("emo", "emoticon"), creator);
    open();
    openContentDetail(screen, *container, QStringLiteral("emo"));
    auto *detail = sheetContent<ContentPackDetailSheet>();
    ASSERT_TRUE(detail && runUntil([&] { return detail->menuButton() != nullptr; }));
    // The Menu key opens the menu; its one entry opens the report.
    detail->menuButton()->setFocus();
    QTest::keyClick(detail->menuButton(), Qt::Key_Menu);
    QMenu *menu = detail->findChild<QMenu *>();
    ASSERT_TRUE(menu && runUntil([&] { return menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("신고하기"));
    menu->actions()[0]->trigger();
    menu->close();
    auto *report = sheetContent<PackReportSheet>();
    ASSERT_TRUE(report);
    // Submit stays disabled until a reason is chosen. Reason 2 is the spam-or-ads choice.
    EXPECT_FALSE(report->submitButton()->isEnabled());
    EXPECT_EQ(report->reasonButton(2)->text(), QStringLiteral("스팸 또는 광고"));
    report->reasonButton(2)->click();
    EXPECT_TRUE(report->submitButton()->isEnabled());
    // The detail field holds only spaces. The stored report body ends up holding the reason alone.
    report->detailField()->setPlainText(QStringLiteral("   "));

    // The first submit fails. The sheet stays open with its reason still chosen and submit
    // enabled, so the user can send it again.
    service.failNext("POST", QStringLiteral("/v1/content/packs/:id/report"), 500);
    report->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("신고에 실패했어요."); }));
    EXPECT_EQ(report->chosenReason(), QStringLiteral("spam"));
    EXPECT_TRUE(report->submitButton()->isEnabled());

    QPointer<PackReportSheet> guard(report);
    report->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return !guard; }));
    EXPECT_EQ(toastText(), QStringLiteral("신고가 접수됐어요. 검토 후 조치될 예정입니다."));
    ASSERT_EQ(service.state<FakeContent>().reports.size(), 1);
    // The body sent is exactly {"reason":"spam"}, with nothing from the blank detail field.
    EXPECT_EQ(service.state<FakeContent>().reports[0].body.dump(), R"({"reason":"spam"})");
    // The detail sheet under it stays.
    EXPECT_TRUE(sheetContent<ContentPackDetailSheet>());
}

TEST_F(StoreScreenTest, MineTabShowsWorksLegacyPacksAndItsEmptyTexts)
{
    open();
    MineTab *mine = screen->mineTab();
    screen->showTab(2);
    // An account with no works gets the Empty state, with the first-work text and the button for a
    // new work.
    ASSERT_TRUE(runUntil([&] { return mine->state() == StoreListState::Empty; }));
    EXPECT_EQ(mine->card()->messageLabel()->text(),
              QStringLiteral("아직 만든 작품이 없어요.\n아래 버튼으로 첫 작품을 만들어보세요."));
    EXPECT_EQ(mine->newWorkButton()->text(), QStringLiteral("새 작품 만들기"));

    // Two works owned by `me` (one of them a draft) and one draft legacy sticker pack with eight
    // stickers. None of them can show until the tab loads again.
    addFakeContentPack(service, storePackJson("w1", "emoticon"), me.accountId);
    FakeContentPack &draft = addFakeContentPack(service, storePackJson("w2", "video"), me.accountId);
    draft.pack["status"] = "draft";
    addFakeStickerPack(service, parseJson(R"({"pack_id":"old","name":"옛 곰","status":"draft","sticker_count":8})"),
                       Json::array(), me.accountId);
    screen->openPackStudio(); // closing the studio reloads the tab
    ASSERT_TRUE(runUntil([&] { return mine->worksModel()->rowCount() == 2 && mine->legacyModel()->rowCount() == 1; }));
    // The works header counts both works, the draft included: "2개".
    EXPECT_EQ(mine->worksHeader()->captionLabel()->text(), QStringLiteral("2개"));
    EXPECT_TRUE(mine->legacyHeader()->isVisibleTo(screen));

    // Under the webtoon filter the legacy section goes even though packs exist.
    mine->chips()->chip(2)->click();
    ASSERT_TRUE(runUntil([&] { return mine->state() == StoreListState::Empty; }));
    EXPECT_FALSE(mine->legacyHeader()->isVisibleTo(screen));
    EXPECT_EQ(mine->card()->messageLabel()->text(),
              QStringLiteral("웹툰 작품이 없어요.\n새 작품 만들기로 시작하세요."));

    // The owned tab is empty and silent without packs.
    screen->showTab(1);
    ASSERT_TRUE(runUntil([&] { return screen->ownedTab()->state() == StoreListState::Empty; }));
    // Arrows move between the tabs.
    screen->tabButton(1)->setFocus();
    // Right arrow from the focused second tab button moves to the third tab, index 2.
    QTest::keyClick(screen->tabButton(1), Qt::Key_Right);
    EXPECT_EQ(screen->currentTab(), 2);
}

// Pictures of the three tabs and the sheets, beside the test program (under build/).
TEST_F(StoreScreenTest, PicturesOfTheTabsAndSheets)
{
    // Seven packs p0 to p6. Those where i%3 is 0 (p0, p3, p6) are webtoons and the rest are
    // emoticons; odd ones cost ₩3,000; even ones have a cover address; p1 has a description; each
    // has four assets.
    for (int i = 0; i < 7; ++i) {
        Json p =
            storePackJson(QStringLiteral("p%1").arg(i), i % 3 == 0 ? "webtoon_static" : "emoticon", i % 2 ? 3000 : 0);
        if (i % 2 == 0)
            p["cover_url"] = ss(service.origin() + QStringLiteral("/fake-images/cover.jpg"));
        if (i == 1)
            p["description"] = "오늘의 기분을 담은 열두 가지 표정";
        addFakeContentPack(service, p, creator,
                           parseJson(R"([{"asset_id":"a1","glyph":"😀"},{"asset_id":"a2","glyph":"😂"},
                                         {"asset_id":"a3","glyph":"🥹"},{"asset_id":"a4","glyph":"😍"}])"))
            .weeklyDownloads = i;
    }
    seedStickers();
    // A draft pack owned by `me`, so the works list of the third tab has one row.
    addFakeContentPack(service, storePackJson("mine", "emoticon"), me.accountId).pack["status"] = "draft";
    FakeStickerShop &shop = service.state<FakeStickerShop>();
    // Marks bear and panda as owned by `me`, so the owned tab has two rows without any
    // acquisition.
    shop.ownedBy[me.accountId] = QStringList{QStringLiteral("bear"), QStringLiteral("panda")};
    open();
    const QString dir = QCoreApplication::applicationDirPath();
    // Processes pending events and waits 150 ms before grabbing, so rows and loaded pictures are
    // painted. Each image is written next to the test program under the given name.
    const auto save = [&](const char *name) {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        EXPECT_TRUE(window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)))) << name;
    };
    ASSERT_TRUE(runUntil([&] { return screen->storeTab()->recommendedModel()->rowCount() == 2; }));
    save("store_tab.png");
    screen->showTab(1);
    ASSERT_TRUE(runUntil([&] { return screen->ownedTab()->model()->rowCount() == 2; }));
    save("store_owned_tab.png");
    screen->showTab(2);
    ASSERT_TRUE(runUntil([&] { return screen->mineTab()->worksModel()->rowCount() == 1; }));
    save("store_mine_tab.png");
    screen->showTab(0);
    openPackDetail(screen, *container, QStringLiteral("bear"));
    auto *sticker = sheetContent<PackDetailSheet>();
    ASSERT_TRUE(sticker && runUntil([&] { return sticker->acquireButton() != nullptr; }));
    save("store_sticker_sheet.png");
    VeltoBottomSheet::current(&window)->dismiss();
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&window); }));
    openContentDetail(screen, *container, QStringLiteral("p1"));
    auto *content = sheetContent<ContentPackDetailSheet>();
    ASSERT_TRUE(content && runUntil([&] { return content->preview() != nullptr; }));
    save("store_content_sheet.png");
    // Opens the report over the content sheet directly and picks reason 1, so the last picture
    // shows a chosen reason.
    content->openReport();
    auto *report = sheetContent<PackReportSheet>();
    ASSERT_TRUE(report);
    report->reasonButton(1)->click();
    save("store_report_sheet.png");
}
