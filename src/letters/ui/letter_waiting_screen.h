#pragma once
// What the glass and voice waiting screens share: the author's own letter afloat
// under a header, an answer told by the websocket that offers the way to its
// conversation, the end of its time that moves on to the expired page, and a
// withdrawal that leaves only once it succeeded (a failure stays and says so).
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoBusyButton;
struct LetterReplyArrivedEvent;

class LetterWaitingScreen : public QWidget {
    Q_OBJECT
public:
    std::optional<QString> conversationId() const { return m_conversationId; }
    QPushButton *conversationButton() const { return m_openConversation; }

    void onReplyArrived(const LetterReplyArrivedEvent &event);

protected:
    struct Setup {
        QString title;
        QString letterId;
        // Where the screen goes when the letter's time is up.
        QString expiredRoute;
        QString withdrawLabel;
        QString withdrawFailed;
        QMargins columnMargins;
        int columnSpacing = 0;
        // The request that takes the letter back.
        std::function<QCoro::Task<>()> withdraw;
    };

    LetterWaitingScreen(AppContainer &c, NavigatorModel &nav, Setup setup, QWidget *parent);

    // The body under the header, for the screen to fill.
    QVBoxLayout *column() const { return m_column; }
    // Adds the way to the conversation (hidden until an answer comes) and the
    // withdrawal to the body, `gap` apart beyond the body's spacing; made here, after
    // what stands above them, so Tab reaches them in the order they are seen.
    void addButtons(int gap);
    VeltoBusyButton *withdrawControl() const { return m_withdraw; }
    void leaveIfExpired(const QString &letterId);
    void startWithdraw();
    // An answer to this letter was just shown.
    virtual void replyShown() {}

private:
    static QCoro::Task<> runWithdraw(QPointer<LetterWaitingScreen> self, std::function<QCoro::Task<>()> withdraw,
                                     QString failed);

    NavigatorModel &m_nav;
    Setup m_setup;
    std::optional<QString> m_conversationId;
    QVBoxLayout *m_column;
    QPushButton *m_openConversation = nullptr;
    VeltoBusyButton *m_withdraw = nullptr;
};

} // namespace velto
