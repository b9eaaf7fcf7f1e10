// Stickers as a kind of message: the record on the wire, what a sticker message says
// and draws, the picker, and the compose bar's sticker button on a real screen.
#include "commerce/commerce_module.h"
#include "commerce/sticker_kind.h"
#include "commerce/store_image_loader.h"
#include "messaging/messaging_providers.h"
#include "commerce/ui/sticker_kind_view.h"
#include "commerce/ui/sticker_message.h"
#include "commerce/ui/sticker_picker_sheet.h"
#include "conversation/conversation_controller.h"
#include "conversation/ui/conversation_banners.h"
#include "conversation/ui/message_text.h"
#include "foundation/errors.h"
#include "messaging/web_target.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "fake_stickers.h"
#include "../conversation/kind_round_trip.h"
#include "../conversation/screen_pair.h"

#include <QFile>
#include <QSignalSpy>
#include <QToolButton>
#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(StickerKind, EachFormRoundTripsAndReadsTheFirstOfAssetIdGlyph)
{
    expectKindRoundTrips<StickerBody>(
        stickerKind(),
        {StickerBody{QStringLiteral("👍")}, StickerBody{QString()}, StickerBody{std::nullopt, QStringLiteral("st-1")},
         assetSticker(QStringLiteral("heart_pulse"))},
        {R"({"t":"sticker","asset":5})", R"({"t":"sticker","sticker_id":["x"]})", R"({"t":"sticker","glyph":true})"});
    MessageKinds kinds;
    kinds.add(stickerKind());
    struct Case {
        const char *plaintext;
        StickerBody expected;
    };
    const QList<Case> cases{
        {R"({"t":"sticker","asset":"heart_pulse","sticker_id":"x"})", assetSticker(QStringLiteral("heart_pulse"))},
        {R"({"t":"sticker","sticker_id":"st-1"})", StickerBody{std::nullopt, QStringLiteral("st-1")}},
        {R"({"t":"sticker","glyph":"👍"})", StickerBody{QStringLiteral("👍")}},
        {R"({"t":"sticker"})", StickerBody{QString()}}, // none of the three: an empty glyph
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plaintext);
        EXPECT_EQ(kinds.decode(QByteArray(c.plaintext)), (DecodedEnvelope{{}, {}, {}, stickerContent(c.expected)}));
    }
    // A pack sticker's picture address stays with the sender.
    const StickerBody sent{std::nullopt, QStringLiteral("s1"), QStringLiteral("https://img/s1.png")};
    EXPECT_EQ(encodeContent(stickerContent(sent)), QByteArray(R"({"t":"sticker","sticker_id":"s1"})"));
}

TEST(StickerKind, WhatAStickerMessageSaysInEachPlace)
{
    const auto message = [](StickerBody body) {
        ChatMessage m = messageOf(stickerContent(std::move(body)));
        m.seq = 3;
        m.isMine = true;
        return m;
    };
    const ChatMessage glyph = message(StickerBody{QStringLiteral("👍")});
    const ChatMessage asset = message(assetSticker(QStringLiteral("star_spin")));
    const ChatMessage empty = message(StickerBody{QString()});
    EXPECT_EQ(lastMessagePreview(glyph), QStringLiteral("👍"));
    EXPECT_EQ(lastMessagePreview(asset), QString());
    EXPECT_EQ(sentRecordBody(glyph), QStringLiteral("👍"));
    EXPECT_EQ(sentRecordBody(asset), QString());
    EXPECT_EQ(quotePreview(glyph), QString());
    EXPECT_EQ(spokenMessageText(glyph), QStringLiteral("이모티콘 👍"));
    EXPECT_EQ(spokenMessageText(asset), QStringLiteral("이모티콘"));
    // The pinned banner names a glyph sticker; the others are just pinned.
    EXPECT_EQ(pinnedPreview({glyph}, 3), QStringLiteral("이모티콘"));
    EXPECT_EQ(pinnedPreview({asset}, 3), QStringLiteral("고정된 메시지"));
    EXPECT_EQ(pinnedPreview({empty}, 3), QStringLiteral("고정된 메시지"));
    // Neither forwarded nor edited.
    using E = MessageMenuEntry;
    EXPECT_EQ(messageMenuEntries(asset, std::nullopt, true), (QList<E>{E::Reply, E::Pin, E::Delete}));
    EXPECT_EQ(bubbleKind(glyph), BubbleKind::Content);
}

TEST(StickerKind, PickerChoices)
{
    EXPECT_EQ(fallbackGlyphStickers().size(), 20);
    EXPECT_EQ(fallbackGlyphStickers()[9].glyph, QStringLiteral("\u2764\uFE0F"));
    const StickerItem bare{QStringLiteral("s0")};
    const StickerItem image{QStringLiteral("s1"), std::nullopt, QStringLiteral("https://img/1.png")};
    const StickerItem glyph{QStringLiteral("s2"), QStringLiteral("🐣"), std::nullopt};
    const StickerItem emptyGlyph{QStringLiteral("s3"), QString(), std::nullopt};
    EXPECT_EQ(pickerStickers({}), fallbackGlyphStickers());
    EXPECT_EQ(pickerStickers({OwnedPack{QStringLiteral("p"), {bare, emptyGlyph}}}), fallbackGlyphStickers());
    EXPECT_EQ(pickerStickers({OwnedPack{QStringLiteral("p"), {bare, image}}, OwnedPack{QStringLiteral("q"), {glyph}}}),
              (QList<StickerItem>{image, glyph}));
    EXPECT_FALSE(emptyGlyph.isGlyph());
    EXPECT_TRUE((StickerItem{QStringLiteral("s"), QStringLiteral("x"), QStringLiteral("u")}.isGlyph()));
    // A pack sticker with a glyph goes as the glyph; one without, by id with its picture.
    EXPECT_EQ(stickerFromItem(StickerItem{QStringLiteral("s"), QStringLiteral("x"), QStringLiteral("u")}),
              StickerBody{QStringLiteral("x")});
    EXPECT_EQ(stickerFromItem(image),
              (StickerBody{std::nullopt, QStringLiteral("s1"), QStringLiteral("https://img/1.png")}));
}

TEST(StickerMessages, WhatEachStickerDrawsAndTheBuiltInAssets)
{
    ChatMessage glyph;
    glyph.content = stickerContent(StickerBody{QStringLiteral("👍")});
    ChatMessage asset;
    asset.content = stickerContent(assetSticker(QStringLiteral("heart_pulse")));
    ChatMessage image;
    image.content = stickerContent(StickerBody{std::nullopt, QStringLiteral("s1")});
    ChatMessage emptyGlyph; // an empty glyph falls through to the image form
    emptyGlyph.content = stickerContent(StickerBody{QString()});
    ChatMessage both; // a glyph wins over an asset
    both.content =
        stickerContent(StickerBody{QStringLiteral("👍"), std::nullopt, std::nullopt, QStringLiteral("star_spin")});
    EXPECT_EQ(StickerMessagePainter::kindOf(glyph), StickerMessagePainter::Kind::Glyph);
    EXPECT_EQ(StickerMessagePainter::kindOf(asset), StickerMessagePainter::Kind::Asset);
    EXPECT_EQ(StickerMessagePainter::kindOf(image), StickerMessagePainter::Kind::Image);
    EXPECT_EQ(StickerMessagePainter::kindOf(emptyGlyph), StickerMessagePainter::Kind::Image);
    EXPECT_EQ(StickerMessagePainter::kindOf(both), StickerMessagePainter::Kind::Glyph);
    EXPECT_EQ(StickerMessagePainter::kindOf(ChatMessage{}), StickerMessagePainter::Kind::None);

    // The four built-in stickers are resources with several frames; other names are none.
    for (const QString &name : builtInStickerAssets()) {
        const QString path = StickerMessagePainter::assetPath(name);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(StickerMessagePainter::assetFallbackGlyph(name).isEmpty());
    }
    for (const char *hostile : {"../velto_icons", "heart_pulse/../x", "", "HEART_PULSE"})
        EXPECT_TRUE(StickerMessagePainter::assetPath(QString::fromLatin1(hostile)).isEmpty()) << hostile;
}

TEST(StickerPicker, ShowsFallbackGlyphsOwnedPacksAndLoading)
{
    QList<OwnedPack> packs;
    bool fail = false;
    AsyncProvider<QList<OwnedPack>> owned([&]() -> QCoro::Task<QList<OwnedPack>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (fail)
            throw StateError(QStringLiteral("offline"));
        co_return packs;
    });
    {
        StickerPickerSheet picker(owned);
        EXPECT_TRUE(picker.isLoading());
        ASSERT_TRUE(runUntil([&] { return !picker.isLoading(); }, 2000));
        EXPECT_EQ(picker.gridItems(), fallbackGlyphStickers());
        EXPECT_EQ(picker.gridButtons().size(), 20);
        EXPECT_EQ(picker.animatedButtons().size(), 4);
        EXPECT_EQ(picker.gridButtons()[6]->text(), QStringLiteral("👍"));
        std::optional<StickerItem> picked;
        QObject::connect(&picker, &StickerPickerSheet::picked, [&picked](const StickerItem &i) { picked = i; });
        picker.gridButtons()[6]->click();
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->glyph, QStringLiteral("👍"));
        QString asset;
        QObject::connect(&picker, &StickerPickerSheet::animatedPicked, [&asset](const QString &n) { asset = n; });
        picker.animatedButtons().first()->click();
        EXPECT_EQ(asset, QStringLiteral("heart_pulse"));
    }
    // Owned packs in order, a sticker with neither glyph nor image left out.
    packs = {
        OwnedPack{QStringLiteral("곰"),
                  {StickerItem{QStringLiteral("s1"), QStringLiteral("🐻"), std::nullopt},
                   StickerItem{QStringLiteral("s2"), std::nullopt, std::nullopt},
                   StickerItem{QStringLiteral("s3"), std::nullopt, QStringLiteral("https://img.invalid/s3.png")}}}};
    owned.reload();
    {
        StickerPickerSheet picker(owned);
        ASSERT_TRUE(runUntil([&] { return !picker.isLoading(); }, 2000));
        ASSERT_EQ(picker.gridItems().size(), 2);
        EXPECT_EQ(picker.gridItems()[0].stickerId, QStringLiteral("s1"));
        EXPECT_EQ(picker.gridItems()[1].stickerId, QStringLiteral("s3"));
        EXPECT_EQ(picker.gridButtons()[1]->accessibleName(), QStringLiteral("이미지 이모티콘"));
    }
    // A failed load still offers the fallback glyphs.
    fail = true;
    owned.reload();
    StickerPickerSheet picker(owned);
    ASSERT_TRUE(runUntil([&] { return !picker.isLoading(); }, 2000));
    EXPECT_EQ(picker.gridItems(), fallbackGlyphStickers());
}

namespace {

class StickerScreenTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth([](AppContainer &c) { registerCommerceMessageKinds(c); });
    }
};

} // namespace

// The compose bar's sticker button is there once stickers are registered, is enabled
// with the conversation, and a glyph from its picker reaches Alice as a sticker.
TEST_F(StickerScreenTest, TheStickerButtonSendsAGlyphFromThePicker)
{
    ASSERT_TRUE(screen->composerButton(QStringLiteral("sticker")));
    EXPECT_TRUE(screen->composerButton(QStringLiteral("sticker"))->isEnabled());
    EXPECT_EQ(screen->composerButton(QStringLiteral("sticker"))->accessibleName(), QStringLiteral("이모티콘"));
    // A glyph from the picker reaches Alice as a sticker.
    screen->composerButton(QStringLiteral("sticker"))->click();
    ASSERT_TRUE(runUntil(
        [&] {
            auto *sheet = VeltoBottomSheet::current(screen);
            auto *picker = sheet ? sheet->findChild<StickerPickerSheet *>() : nullptr;
            return picker && !picker->isLoading();
        },
        5000));
    auto *picker = VeltoBottomSheet::current(screen)->findChild<StickerPickerSheet *>();
    ASSERT_EQ(picker->gridButtons().size(), 20);
    picker->gridButtons()[6]->click();
    ASSERT_TRUE(runUntil(
        [&] {
            runTask(a->loadMessages());
            return !a->messages().isEmpty() && stickerOf(a->messages().last()) &&
                   stickerOf(a->messages().last())->glyph == QStringLiteral("👍");
        },
        10000));
}

// Glyph, animated and pack stickers: the animation runs only while its row draws
// and not under reduced motion; a pack sticker's address is looked up once for the
// run and its picture fetched through the checked fetch; an unknown id is broken.
TEST_F(StickerScreenTest, StickersDrawGlyphsAnimationsAndLookedUpImages)
{
    service.route("GET", QStringLiteral("/img/:name"), [](const FakeRequest &req) {
        if (req.params.value(QStringLiteral("name")) != QLatin1String("s1.png"))
            return FakeResponse::error(404, QStringLiteral("not found"));
        return FakeResponse::raw(200, pngOf({60, 60}, QColor(250, 120, 0)), "image/png");
    });
    FakeStickers &catalogue = service.state<FakeStickers>();
    catalogue.items.insert(
        QStringLiteral("s1"),
        Json{{"sticker_id", "s1"}, {"image_url", ss(service.origin() + QStringLiteral("/img/s1.png"))}});
    catalogue.items.insert(
        QStringLiteral("s2"),
        Json{{"sticker_id", "s2"}, {"image_url", ss(service.origin() + QStringLiteral("/img/gone.png"))}});
    // The fixture server is on the loopback address, which the checked fetch refuses.
    auto loopbackFetch = [](QUrl url) -> QCoro::Task<QByteArray> {
        WebFetchOptions options;
        options.policy.allowLoopback = true;
        const WebFetchResult result = co_await fetchWebResource(url, options);
        if (result.status != 200)
            throw StateError(QStringLiteral("status %1").arg(result.status));
        co_return QByteArray(result.body);
    };
    StickerMessagePainter::urlCache().clear();
    StickerMessagePainter stickers(*bob.container, loopbackFetch);

    ChatMessage glyph;
    glyph.seq = 1;
    glyph.content = stickerContent(StickerBody{QStringLiteral("👍")});
    ASSERT_TRUE(stickers.handles(glyph));
    EXPECT_EQ(stickers.measure(glyph, 400).height(), 62);
    const QImage drawnGlyph = paintContent(stickers, glyph);
    bool inked = false;
    for (int y = 0; y < drawnGlyph.height() && !inked; ++y)
        for (int x = 0; x < drawnGlyph.width() && !inked; ++x)
            inked = drawnGlyph.pixelColor(x, y) != Qt::white;
    EXPECT_TRUE(inked);

    // Animated: plays once drawn, pauses when its row stops drawing.
    ChatMessage heart;
    heart.seq = 2;
    heart.content = stickerContent(assetSticker(QStringLiteral("heart_pulse")));
    EXPECT_EQ(stickers.measure(heart, 400), QSize(120, 120));
    QSignalSpy frames(&stickers, &RowContentPainter::contentChanged);
    paintContent(stickers, heart);
    EXPECT_TRUE(stickers.isAnimating(QStringLiteral("heart_pulse")));
    ASSERT_TRUE(runUntil([&] { return frames.count() >= 1; }, 3000));
    EXPECT_EQ(frames.first().at(0).toLongLong(), 2);
    ASSERT_TRUE(runUntil([&] { return !stickers.isAnimating(QStringLiteral("heart_pulse")); }, 3000));
    const int framesWhileHidden = int(frames.count());
    spin(300);
    EXPECT_EQ(frames.count(), framesWhileHidden); // idle: no more frames
    setAnimationsDisabled(true);
    const QImage still = paintContent(stickers, heart);
    EXPECT_FALSE(stickers.isAnimating(QStringLiteral("heart_pulse")));
    EXPECT_NE(still.pixelColor(60, 60), QColor(Qt::white)); // the first frame, drawn still
    setAnimationsDisabled(false);

    // Pack stickers: looked up once, then drawn from the run's address cache.
    const int lookups = service.countTo("GET", QStringLiteral("/v1/stickers/items/:id"));
    ChatMessage pack;
    pack.seq = 3;
    pack.content = stickerContent(StickerBody{std::nullopt, QStringLiteral("s1")});
    ASSERT_TRUE(stickers.handles(pack));
    EXPECT_EQ(stickers.imageState(pack), StickerMessagePainter::ImageState::Loading);
    ASSERT_TRUE(runUntil([&] { return stickers.imageState(pack) == StickerMessagePainter::ImageState::Ready; }, 10000));
    EXPECT_EQ(StickerMessagePainter::urlCache().value(QStringLiteral("s1")), service.origin() + "/img/s1.png");
    const QImage drawnPack = paintContent(stickers, pack);
    EXPECT_EQ(drawnPack.pixelColor(60, 60), QColor(250, 120, 0));
    StickerMessagePainter again(*bob.container, loopbackFetch);
    ChatMessage samePack = pack;
    samePack.seq = 4;
    ASSERT_TRUE(
        runUntil([&] { return again.imageState(samePack) == StickerMessagePainter::ImageState::Ready; }, 10000));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/stickers/items/:id")) - lookups, 1);

    // An id the server does not know, and a picture that does not load: broken.
    ChatMessage unknown;
    unknown.seq = 5;
    unknown.content = stickerContent(StickerBody{std::nullopt, QStringLiteral("gone")});
    ChatMessage unloadable;
    unloadable.seq = 6;
    unloadable.content = stickerContent(StickerBody{std::nullopt, QStringLiteral("s2")});
    ChatMessage empty;
    empty.seq = 7;
    empty.content = stickerContent(StickerBody{QString()});
    for (const ChatMessage *m : {&unknown, &unloadable})
        ASSERT_TRUE(
            runUntil([&] { return stickers.imageState(*m) == StickerMessagePainter::ImageState::Broken; }, 10000));
    EXPECT_EQ(stickers.imageState(empty), StickerMessagePainter::ImageState::Empty);

    // The default fetch, the store's picture loader, refuses the loopback fixture
    // outright where its settings do not allow loopback: checked, not plain. (An
    // address no painter fetched before: pictures are shared through the media cache.)
    StorePictureSettings strict;
    strict.allowLoopback = false;
    bob.container->override(storeImageLoaderProviderKey,
                            std::make_shared<StoreImageLoader>(mediaContentServiceProvider(*bob.container), strict));
    StickerMessagePainter checked(*bob.container);
    ChatMessage direct;
    direct.seq = 8;
    direct.content = stickerContent(
        StickerBody{std::nullopt, QStringLiteral("x"), service.origin() + QStringLiteral("/img/s1.png?direct")});
    ASSERT_TRUE(
        runUntil([&] { return checked.imageState(direct) == StickerMessagePainter::ImageState::Broken; }, 10000));
}
