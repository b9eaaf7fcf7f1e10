#pragma once
// The sender's own voice letter afloat: the boat bobs until someone answers or the
// letter drifts away, both told by the websocket while the screen is open; it can
// be withdrawn. A withdrawal that fails keeps the screen and says so.
#include "letters/voice_letters_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QPushButton;
class QVariantAnimation;

namespace velto {

class AppContainer;
class NavigatorModel;
class PaperBoatWater;
class VeltoBusyButton;
struct LetterReplyArrivedEvent;
struct VoiceLetterExpiredEvent;

class VoiceLetterWaitingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBobMs = 3000;
    static constexpr int kGrowMs = 900;

    VoiceLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, VoiceLetter letter, QWidget *parent = nullptr);

    const VoiceLetter &letter() const { return m_letter; }
    std::optional<QString> conversationId() const { return m_conversationId; }
    PaperBoatWater *emblem() const { return m_emblem; }
    QPushButton *conversationButton() const { return m_openConversation; }
    VeltoBusyButton *withdrawButton() const { return m_withdraw; }
    bool isBobbing() const;

    void onReplyArrived(const LetterReplyArrivedEvent &event);
    void onExpired(const VoiceLetterExpiredEvent &event);
    void withdraw();

private:
    static QCoro::Task<> runWithdraw(QPointer<VoiceLetterWaitingScreen> self,
                                     std::shared_ptr<VoiceLettersApiService> api, QString letterId);
    void followMotion();

    NavigatorModel &m_nav;
    std::shared_ptr<VoiceLettersApiService> m_api;
    VoiceLetter m_letter;
    std::optional<QString> m_conversationId;
    PaperBoatWater *m_emblem;
    QVariantAnimation *m_bob;
    QVariantAnimation *m_grow;
    QPushButton *m_openConversation;
    VeltoBusyButton *m_withdraw;
};

// A voice letter that drifted away unheard; offers a new one in its place.
class VoiceLetterExpiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit VoiceLetterExpiredScreen(NavigatorModel &nav, QWidget *parent = nullptr);
};

} // namespace velto
