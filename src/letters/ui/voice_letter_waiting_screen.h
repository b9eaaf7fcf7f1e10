#pragma once
// The sender's own voice letter afloat: the boat bobs until someone answers or the
// letter drifts away, both told by the websocket while the screen is open; it can
// be withdrawn. A withdrawal that fails keeps the screen and says so.
#include "letters/ui/letter_waiting_screen.h"
#include "letters/voice_letters_api_service.h"

#include <QWidget>

class QVariantAnimation;

namespace velto {

class AppContainer;
class NavigatorModel;
class PaperBoatWater;
class VeltoBusyButton;
struct VoiceLetterExpiredEvent;

class VoiceLetterWaitingScreen : public LetterWaitingScreen {
    Q_OBJECT
public:
    static constexpr int kBobMs = 3000;
    static constexpr int kGrowMs = 900;

    VoiceLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, VoiceLetter letter, QWidget *parent = nullptr);

    const VoiceLetter &letter() const { return m_letter; }
    PaperBoatWater *emblem() const { return m_emblem; }
    VeltoBusyButton *withdrawButton() const { return withdrawControl(); }
    bool isBobbing() const;

    void onExpired(const VoiceLetterExpiredEvent &event);
    void withdraw() { startWithdraw(); }

protected:
    // The boat grows to its full size once answered.
    void replyShown() override;

private:
    void followMotion();

    VoiceLetter m_letter;
    PaperBoatWater *m_emblem;
    QVariantAnimation *m_bob;
    QVariantAnimation *m_grow;
};

// A voice letter that drifted away unheard; offers a new one in its place.
class VoiceLetterExpiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit VoiceLetterExpiredScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

} // namespace velto
