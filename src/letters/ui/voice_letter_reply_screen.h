#pragma once
// Answering a voice letter sends no content: the service opens a conversation with
// the sender, which takes this screen's place for the first message.
#include "letters/voice_letters_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoBusyButton;

class VoiceLetterReplyScreen : public QWidget {
    Q_OBJECT
public:
    VoiceLetterReplyScreen(AppContainer &c, NavigatorModel &nav, PoolVoiceLetter letter, QWidget *parent = nullptr);

    bool isReplying() const { return m_replying; }
    VeltoBusyButton *replyButton() const { return m_reply; }
    void reply();

private:
    static QCoro::Task<> runReply(QPointer<VoiceLetterReplyScreen> self, std::shared_ptr<VoiceLettersApiService> api,
                                  QString letterId);

    NavigatorModel &m_nav;
    std::shared_ptr<VoiceLettersApiService> m_api;
    PoolVoiceLetter m_letter;
    bool m_replying = false;
    VeltoBusyButton *m_reply;
};

} // namespace velto
