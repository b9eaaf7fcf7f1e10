#pragma once
// What the conversation screen draws and offers for its own media kind: voice
// messages, view-once photos, and photos and files in a bubble; the attach sheet's
// photo and view-once photo entries.
#include "conversation/ui/message_kind_view.h"

#include <memory>

namespace velto {

std::shared_ptr<const MessageKindView> mediaKindView();

} // namespace velto
