// Across two clients: Bob takes a free sticker pack in the store and sends one of its
// stickers from the conversation's picker; Alice's conversation looks the sticker up
// and draws its picture.
#include "commerce/commerce_module.h"
#include "commerce/sticker_kind.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/sticker_message.h"
#include "commerce/ui/sticker_picker_sheet.h"
#include "commerce/ui/store_lists.h"
#include "commerce/ui/store_screen.h"
#include "commerce/ui/store_sheets.h"
#include "conversation/conversation_controller.h"
#include "fake_store.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "../conversation/screen_pair.h"

#include <QListView>
#include <algorithm>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST_F(ScreenPairTest, BobTakesAFreePackAndAlicesConversationDrawsItsSticker)
{
    // The sticker list is spelled as an array: braces around a single Json copy it
    // under one compiler and wrap it in an array under another.
    addFakeStickerPack(
        service, parseJson(R"({"pack_id":"sun","name":"해님","preview":["🌞"]})"),
        Json::array({Json{{"sticker_id", "sun-1"},
                          {"image_url", ss(service.origin() + QStringLiteral("/fake-images/cover.png"))}}}));
    openBoth([](AppContainer &c) {
        registerCommerceMessageKinds(c);
        auto pictures = std::make_shared<StorePictureSettings>();
        pictures->allowLoopback = true;
        c.override(storePictureSettingsProviderKey, pictures);
    });

    // Bob's store: the recommended pack, its sheet, the free button.
    QWidget storeWindow;
    storeWindow.resize(420, 800);
    storeWindow.show();
    auto *store = new StoreScreen(*bob.container, nullptr, &storeWindow);
    store->resize(storeWindow.size());
    store->show();
    StoreTab *tab = store->storeTab();
    ASSERT_TRUE(runUntil([&] { return tab->recommendedModel()->rowCount() == 1; }, 10000));
    QListView *rows = tab->recommendedList();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    PackDetailSheet *sheet = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            auto *open = VeltoBottomSheet::current(&storeWindow);
            sheet = open ? qobject_cast<PackDetailSheet *>(open->content()) : nullptr;
            return sheet && sheet->acquireButton();
        },
        10000));
    sheet->acquireButton()->click();
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&storeWindow); }, 10000));
    ASSERT_TRUE(runUntil(
        [&] { return !tab->recommendedModel()->packs().isEmpty() && tab->recommendedModel()->packs()[0].owned; },
        10000));

    // Bob's conversation: the picker offers the pack's sticker; he sends it. The
    // owned list read again after the acquisition may still be on its way while the
    // earlier one stays on show: the open picker takes the new one when it comes.
    screen->composerButton(QStringLiteral("sticker"))->click();
    StickerPickerSheet *picker = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            auto *open = VeltoBottomSheet::current(screen);
            picker = open ? open->findChild<StickerPickerSheet *>() : nullptr;
            if (!picker || picker->isLoading())
                return false;
            const QList<StickerItem> items = picker->gridItems();
            return std::any_of(items.begin(), items.end(),
                               [](const StickerItem &i) { return i.stickerId == QStringLiteral("sun-1"); });
        },
        10000));
    ASSERT_EQ(picker->gridItems().size(), 1);
    EXPECT_EQ(picker->gridItems()[0].stickerId, QStringLiteral("sun-1"));
    picker->gridButtons()[0]->click();

    // Alice receives the sticker by its id and draws the pack's picture.
    ASSERT_TRUE(runUntil(
        [&] {
            runTask(a->loadMessages());
            return !a->messages().isEmpty() && stickerOf(a->messages().last()) &&
                   stickerOf(a->messages().last())->stickerId == QStringLiteral("sun-1");
        },
        15000));
    const ChatMessage received = a->messages().last();
    EXPECT_FALSE(stickerOf(received)->imageUrl.has_value()); // the address stays with the sender
    // Alice's conversation draws it as it draws any pack sticker: looked up by id,
    // fetched through the store's picture loader.
    StickerMessagePainter::urlCache().clear();
    StickerMessagePainter stickers(*alice.container);
    ASSERT_TRUE(
        runUntil([&] { return stickers.imageState(received) == StickerMessagePainter::ImageState::Ready; }, 10000));
    const QImage drawn = paintContent(stickers, received);
    // The fake's cover: blue with a yellow square in the middle.
    int cover = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            cover += drawn.pixelColor(x, y) == QColor(0xf2, 0xc1, 0x4e) ||
                     drawn.pixelColor(x, y) == QColor(0x3a, 0x7b, 0xd5);
    EXPECT_GT(cover, 500);
    delete store;
}
