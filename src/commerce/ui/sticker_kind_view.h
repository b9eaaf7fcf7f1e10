#pragma once
// What the conversation screen draws and offers for stickers: the sticker painter
// and the compose bar's sticker button, which opens the picker and sends the choice.
#include "commerce/stickers_api_service.h"
#include "conversation/ui/message_kind_view.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class ConversationController;

std::shared_ptr<const MessageKindView> stickerKindView();

// Sends a sticker of the picker's grid: its glyph when it has one, else its id.
QCoro::Task<> sendSticker(ConversationController &controller, StickerItem item);
// Sends a built-in animated sticker by name; an empty name sends nothing.
QCoro::Task<> sendStickerAsset(ConversationController &controller, QString name);

} // namespace velto
