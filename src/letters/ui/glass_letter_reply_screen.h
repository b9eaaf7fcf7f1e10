/*
 * A reply screen for one pool letter, built on the shared reply screen from the letter's handle,
 * body and reply call.
 */
#pragma once
// Answering one pool letter.
#include "letters/glass_letters_api_service.h"
#include "letters/ui/letter_reply_screen.h"

namespace velto {

class AppContainer;

class GlassLetterReplyScreen : public LetterReplyScreen {
    Q_OBJECT
public:
    GlassLetterReplyScreen(AppContainer &c, NavigatorModel &nav, PoolLetter letter, QWidget *parent = nullptr);
};

} // namespace velto
