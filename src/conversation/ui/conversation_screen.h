#pragma once
// The visible conversation: the app bar, the message list (one model over the
// controller's rows, drawn by a painting delegate, no widget per text message), the
// scroll-to-newest button and the compose bar. All state and server work stay in the
// `ConversationController`; this screen draws it, routes input to it and follows its
// scroll requests.
#include "conversation/conversation_controller.h"
#include "conversation/ui/compose_edit.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_rows_model.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QListView;
class QToolButton;
class QLabel;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class VeltoAppBar;
class VoiceRecorderButton;

class ConversationScreen : public QWidget {
    Q_OBJECT
public:
    ConversationScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                       std::optional<QString> peer, QWidget *parent = nullptr);
    ~ConversationScreen() override;

    ConversationController &controller() const { return *m_controller; }
    QListView *list() const { return m_list; }
    ConversationRowsModel *rowsModel() const { return m_model; }
    ComposeEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *scrollDownButton() const { return m_scrollDown; }
    VeltoAppBar *appBar() const { return m_appBar; }
    QString title() const;
    // Distance of the list from its bottom in pixels.
    int distanceFromBottom() const;
    bool isAtBottom() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> send();
    QCoro::Task<> loadOlder();
    QCoro::Task<> sendVoice(QString path, qint64 durationMs);
    void onChanged();
    void onScrolled();
    void updateHeaderAndControls();
    void scrollToBottom();
    void scrollToSeq(qint64 seq);
    void placeScrollDown();
    void openCall(const QString &type);
    void openMoreMenu();
    void openContextMenu(int row, const QPoint &globalPos);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::unique_ptr<ConversationController> m_controller;
    VeltoAppBar *m_appBar = nullptr;
    QLabel *m_error = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    QListView *m_list = nullptr;
    ConversationRowsModel *m_model = nullptr;
    ConversationDelegate *m_delegate = nullptr;
    QLabel *m_typing = nullptr;
    QWidget *m_replyBar = nullptr;
    QLabel *m_replyText = nullptr;
    ComposeEdit *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
    QToolButton *m_sticker = nullptr;
    QToolButton *m_send = nullptr;
    VoiceRecorderButton *m_voice = nullptr;
    QToolButton *m_scrollDown = nullptr;
    bool m_loadingOlder = false;
    bool m_relayingOut = false;
    bool m_userScrolled = false;
    bool m_sending = false;
};

} // namespace velto
