// The wallet's address per space and the sticker client through the fake service.
#include "commerce/stickers_api_service.h"
#include "wallet/wallet_service.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_stickers.h"
#include "foundation/api_exception.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

// Before createWallet, address reports WalletUnavailable with a message, and nothing is stored
// under the space's key.
TEST(WalletService, AddressPerSpaceOnlyOnceCreatedAndAStoredValueThatIsNotBase64Throws)
{
    ensureCoreLibInstance();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    WalletService wallet(credentials);
    const auto none = runTask(wallet.address(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(none));
    EXPECT_EQ(std::get<WalletUnavailable<QString>>(none).message, QStringLiteral("지갑 없음"));
    EXPECT_FALSE(credentials->peek(WalletService::storageKey(QStringLiteral("life"))));

    // createWallet returns an address starting with 0x. Calling it again returns the same address
    // rather than a new one. Each space is separate, so work stays unavailable.
    const auto made = runTask(wallet.createWallet(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletOk<QString>>(made));
    const QString address = std::get<WalletOk<QString>>(made).value;
    EXPECT_TRUE(address.startsWith(QStringLiteral("0x")));
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.createWallet(QStringLiteral("life")))).value, address);
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.address(QStringLiteral("life")))).value, address);
    EXPECT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(runTask(wallet.address(QStringLiteral("work")))));

    // A value that is not base64, written directly under work's key, makes address throw
    // FormatError instead of reporting unavailable.
    runTask(credentials->write(WalletService::storageKey(QStringLiteral("work")), QStringLiteral("not*base64")));
    EXPECT_THROW(runTask(wallet.address(QStringLiteral("work"))), FormatError);
}

TEST(StickersApiService, OwnedPacksAndOneStickerAreReadStrictly)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    const QString token = addAccountWithToken(service, QStringLiteral("acc-stickers"));
    StickersApiService api(token, standardRestOptions(service.apiBase()));
    // With no owned packs in the catalogue, the list is empty.
    EXPECT_TRUE(runTask(api.listOwned()).isEmpty());

    FakeStickers &catalogue = service.state<FakeStickers>();
    // A sticker with a glyph and no image, or an image and no glyph, maps to nullopt for the
    // missing field. Pack p2, with only its id, parses with an empty name.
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
    // An id the catalogue does not hold comes back from the service as an ApiException.
    EXPECT_THROW(runTask(api.resolveSticker(QStringLiteral("gone"))), ApiException);

    // A sticker without its id fails the whole list.
    catalogue.owned = parseJson(R"([{"pack_id":"p1","stickers":[{"glyph":"x"}]}])");
    EXPECT_THROW(runTask(api.listOwned()), FormatError);
}
