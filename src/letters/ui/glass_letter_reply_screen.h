#pragma once
// Answering one pool letter; the answer opens a conversation with its author,
// which takes this screen's place.
#include "letters/glass_letters_api_service.h"

#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;

namespace velto {

class AppContainer;
class LetterTextEdit;
class NavigatorModel;
class VeltoBusyButton;

class GlassLetterReplyScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterReplyScreen(AppContainer &c, NavigatorModel &nav, PoolLetter letter, QWidget *parent = nullptr);

    bool canSend() const;
    LetterTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    VeltoBusyButton *sendButton() const { return m_send; }
    void send();

private:
    static QCoro::Task<> runSend(QPointer<GlassLetterReplyScreen> self, std::shared_ptr<GlassLettersApiService> api,
                                 QString letterId, QString body);
    void refresh();

    NavigatorModel &m_nav;
    std::shared_ptr<GlassLettersApiService> m_api;
    PoolLetter m_letter;
    bool m_sending = false;
    LetterTextEdit *m_field;
    QLabel *m_counter;
    VeltoBusyButton *m_send;
};

} // namespace velto
