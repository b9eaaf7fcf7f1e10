#pragma once
// The composer's operations over one conversation's controller, for the actions
// that kinds offer (attach-sheet entries, compose-bar buttons).
#include "conversation/ui/message_kind_view.h"

#include <functional>

class QWidget;

namespace velto {

class ConversationController;

// Operations that do nothing once the controller is gone; sheets open over
// `anchor` (may be null where none opens).
ComposerContext composerContextFor(ConversationController &controller, QWidget *anchor,
                                   std::function<void()> refocus = {});

} // namespace velto
