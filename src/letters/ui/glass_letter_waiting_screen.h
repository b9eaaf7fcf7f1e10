#pragma once
// The author's own glass letter afloat: it waits for an answer or the end of its
// time, both told by the websocket, and can be withdrawn. A withdrawal that fails
// keeps the screen and says so; only a success leaves.
#include "letters/glass_letters_api_service.h"
#include "letters/ui/letter_waiting_screen.h"

#include <QWidget>

namespace velto {

class AppContainer;
class BobbingEnvelope;
class NavigatorModel;
class VeltoBusyButton;
struct LetterExpiredEvent;

class GlassLetterWaitingScreen : public LetterWaitingScreen {
    Q_OBJECT
public:
    static constexpr int kPreviewLength = 80;

    GlassLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, GlassLetter letter, QWidget *parent = nullptr);

    // The body as the preview shows it: the first 80 units and "…" when longer.
    static QString preview(const QString &body);

    const GlassLetter &letter() const { return m_letter; }
    VeltoBusyButton *cancelButton() const { return withdrawControl(); }
    BobbingEnvelope *envelope() const { return m_envelope; }

    void onExpired(const LetterExpiredEvent &event);
    void cancelLetter() { startWithdraw(); }

private:
    GlassLetter m_letter;
    BobbingEnvelope *m_envelope;
};

// A letter that faded without an answer; offers a new one in its place.
class GlassLetterExpiredScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterExpiredScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

// No letter to wait for: invites the first one.
class GlassLetterEmptyScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterEmptyScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

} // namespace velto
