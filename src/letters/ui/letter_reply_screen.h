#pragma once
// Answering a letter or a thought of someone else: the quoted text, at most 140
// units of answer, and one send. The answer opens a conversation with the author,
// which takes this screen's place and carries the answer as its first message.
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>

class QLabel;

namespace velto {

class AppContainer;
class LetterTextEdit;
class NavigatorModel;
class OpeningMessages;
class VeltoBusyButton;

class LetterReplyScreen : public QWidget {
    Q_OBJECT
public:
    // Sends the trimmed answer; answers the id of the conversation it opened.
    using Send = std::function<QCoro::Task<QString>(QString body)>;

    bool canSend() const;
    LetterTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    VeltoBusyButton *sendButton() const { return m_send; }
    void send();

protected:
    LetterReplyScreen(AppContainer &c, NavigatorModel &nav, const QString &handle, const QString &quotedBody,
                      Send sendReply, QString failedText, QWidget *parent);

private:
    static QCoro::Task<> runSend(QPointer<LetterReplyScreen> self, Send sendReply,
                                 std::shared_ptr<OpeningMessages> openings, QString body);
    void refresh();

    NavigatorModel &m_nav;
    Send m_sendReply;
    std::shared_ptr<OpeningMessages> m_openings;
    QString m_failedText;
    bool m_sending = false;
    LetterTextEdit *m_field;
    QLabel *m_counter;
    VeltoBusyButton *m_send;
};

} // namespace velto
