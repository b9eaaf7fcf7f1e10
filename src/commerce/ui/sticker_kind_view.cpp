#include "commerce/ui/sticker_kind_view.h"

#include "commerce/sticker_kind.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/sticker_message.h"
#include "commerce/ui/sticker_picker_sheet.h"
#include "conversation/conversation_controller.h"
#include "messaging/messaging_providers.h"

namespace velto {

namespace {

// What the picker answered, as the record it sends; none for an empty name.
std::optional<StickerBody> chosenSticker(const StickerChoice &choice)
{
    if (choice.item)
        return stickerFromItem(*choice.item);
    if (choice.asset.isEmpty())
        return std::nullopt;
    return assetSticker(choice.asset);
}

QCoro::Task<> pickAndSendSticker(ComposerContext context)
{
    const QPointer<QWidget> anchor = context.anchor;
    if (!anchor)
        co_return;
    const std::optional<StickerChoice> choice = co_await askSticker(anchor, ownedStickersProvider(context.container),
                                                                    mediaContentServiceProvider(context.container));
    if (!anchor)
        co_return;
    // Loaded again the next time the picker opens.
    disposeOwnedStickersProvider(context.container);
    context.refocus();
    if (!choice)
        co_return;
    if (const std::optional<StickerBody> sticker = chosenSticker(*choice))
        co_await context.send(stickerContent(*sticker));
}

} // namespace

QCoro::Task<> sendSticker(ConversationController &controller, StickerItem item)
{
    co_await controller.send(stickerContent(stickerFromItem(item)));
}

QCoro::Task<> sendStickerAsset(ConversationController &controller, QString name)
{
    if (const std::optional<StickerBody> sticker = chosenSticker(StickerChoice{std::nullopt, name}))
        co_await controller.send(stickerContent(*sticker));
}

std::shared_ptr<const MessageKindView> stickerKindView()
{
    static const std::shared_ptr<const MessageKindView> view = [] {
        auto v = std::make_shared<MessageKindView>();
        v->painters = [](const RowPainterContext &context) {
            return QList<RowContentPainter *>{new StickerMessagePainter(context.container, {}, context.owner)};
        };
        ComposerAction pick;
        pick.id = QStringLiteral("sticker");
        pick.place = ComposerAction::Place::ComposeBar;
        pick.glyph = VeltoGlyph::Smile;
        pick.label = commerce_text::stickers();
        pick.run = pickAndSendSticker;
        v->actions = {pick};
        return v;
    }();
    return view;
}

} // namespace velto
