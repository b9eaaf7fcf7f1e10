// The sticker client through the fake service.
#include "commerce/stickers_api_service.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_stickers.h"
#include "foundation/api_exception.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(StickersApiService, OwnedPacksAndOneStickerAreReadStrictly)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    const QString token = addAccountWithToken(service, QStringLiteral("acc-stickers"));
    StickersApiService api(token, standardRestOptions(service.apiBase()));
    EXPECT_TRUE(runTask(api.listOwned()).isEmpty());

    FakeStickers &catalogue = service.state<FakeStickers>();
    catalogue.owned = parseJson(R"([{"pack_id":"p1","name":"곰","stickers":[
        {"sticker_id":"s1","glyph":"🐻","label":"bear"},{"sticker_id":"s2","image_url":"https://img/s2.png"}]},
        {"pack_id":"p2"}])");
    const QList<OwnedPack> packs = runTask(api.listOwned());
    ASSERT_EQ(packs.size(), 2);
    EXPECT_EQ(packs[0].stickers,
              (QList<StickerItem>{{QStringLiteral("s1"), QStringLiteral("🐻"), std::nullopt},
                                  {QStringLiteral("s2"), std::nullopt, QStringLiteral("https://img/s2.png")}}));
    EXPECT_EQ(packs[1].name, QString());

    catalogue.items.insert(QStringLiteral("s2"), parseJson(R"({"sticker_id":"s2","image_url":"https://img/s2.png"})"));
    EXPECT_EQ(runTask(api.resolveSticker(QStringLiteral("s2"))).imageUrl, QStringLiteral("https://img/s2.png"));
    EXPECT_THROW(runTask(api.resolveSticker(QStringLiteral("gone"))), ApiException);

    // A sticker without its id fails the whole list.
    catalogue.owned = parseJson(R"([{"pack_id":"p1","stickers":[{"glyph":"x"}]}])");
    EXPECT_THROW(runTask(api.listOwned()), FormatError);
}
