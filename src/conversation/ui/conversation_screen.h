#pragma once
// The visible conversation: the app bar, the message list (one model over the
// controller's rows, drawn by a painting delegate, no widget per text message), the
// scroll-to-newest button and the compose bar. All state and server work stay in the
// `ConversationController`; this screen draws it, routes input to it and follows its
// scroll requests.
#include "conversation/conversation_controller.h"
#include "conversation/ui/compose_edit.h"
#include "conversation/ui/conversation_delegate.h"
#include "ui/widgets/message_list_view.h"
#include "conversation/ui/conversation_rows_model.h"
#include "conversation/ui/message_kind_view.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class QMenu;
class QPushButton;
class QToolButton;
class QLabel;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace velto {

class ConversationTitleArea;
class DmMetaBlindBanner;
class NavigatorModel;
class PinnedBanner;
class VeltoAppBar;
class VoiceRecorderButton;

class ConversationScreen : public QWidget {
    Q_OBJECT
public:
    ConversationScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                       std::optional<QString> peer, QWidget *parent = nullptr);
    ~ConversationScreen() override;

    ConversationController &controller() const { return *m_controller; }
    MessageListView *list() const { return m_list; }
    ConversationRowsModel *rowsModel() const { return m_model; }
    ComposeEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    // The words that groups are not yet supported here, shown in a group conversation.
    QLabel *groupNotice() const { return m_groupNotice; }
    QLabel *errorStrip() const { return m_error; }
    QPushButton *errorAction() const { return m_errorAction; }
    QToolButton *scrollDownButton() const { return m_scrollDown; }
    VeltoAppBar *appBar() const { return m_appBar; }
    QString title() const;
    ConversationTitleArea *titleArea() const { return m_titleArea; }
    PinnedBanner *pinnedBanner() const { return m_pinned; }
    DmMetaBlindBanner *metaBlindBanner() const { return m_metaBlind; }
    QToolButton *attachButton() const { return m_attach; }
    // The compose bar's button of a kind's composer action (the sticker picker's
    // "sticker"), or null when no kind offers one of that id.
    QToolButton *composerButton(const QString &id) const;
    // The attach sheet's entries, in order.
    const QList<ComposerAction> &attachActions() const { return m_attachActions; }
    // The overflow menu and a message's menu, opened (they delete themselves when closed).
    QMenu *overflowMenu();
    QMenu *messageMenu(int row, const QPoint &globalPos);
    // A received view-once photo: shown once, then gone.
    QCoro::Task<> openViewOnce(ChatMessage message);
    // Distance of the list from its bottom in pixels.
    int distanceFromBottom() const;
    bool isAtBottom() const;
    // Brings the message into view at its place in the conversation, paging older
    // rows in first when it lies before them; a seq never found does nothing.
    QCoro::Task<> scrollToSeq(qint64 seq);
    void scrollToBottom(bool animated = true);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The parts of the conversation, top to bottom, and what keeps them current.
    void buildAppBar(QVBoxLayout *column);
    void buildBanners(QVBoxLayout *column);
    void buildTimeline(QVBoxLayout *column);
    void buildScrollDownAndTyping(QVBoxLayout *column);
    void buildReplyBar(QVBoxLayout *column);
    void buildGroupNotice(QVBoxLayout *column);
    void buildComposeBar(QVBoxLayout *column);
    void buildComposerActions(QWidget *bar, QHBoxLayout *row);
    void wireSignals();
    void installContentPainters();
    void installEscape();
    QCoro::Task<> start();
    QString messagesBase() const;
    void goBack();
    QCoro::Task<> send();
    QCoro::Task<> loadOlder();
    QCoro::Task<> sendVoice(QString path, qint64 durationMs);
    void onChanged();
    void onScrolled();
    void updateHeaderAndControls();
    void placeScrollDown();
    void openCall(const QString &type);
    void openMoreMenu();
    void openContextMenu(int row, const QPoint &globalPos);
    // The bar's actions, the message actions and the compose bar's sheets.
    QCoro::Task<> openTrustPanel();
    QCoro::Task<> openSearch();
    QCoro::Task<> showDisappearing();
    void showRename();
    void openAlbums();
    QCoro::Task<> forward(ChatMessage message);
    QCoro::Task<> report(ChatMessage message);
    QCoro::Task<> block();
    QCoro::Task<> openAttach();
    QCoro::Task<> runComposerAction(ComposerAction action);
    ComposerContext composerContext();
    void refocusComposer();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::unique_ptr<ConversationController> m_controller;
    VeltoAppBar *m_appBar = nullptr;
    ConversationTitleArea *m_titleArea = nullptr;
    PinnedBanner *m_pinned = nullptr;
    DmMetaBlindBanner *m_metaBlind = nullptr;
    QSet<qint64> m_viewOnceOpen; // view-once photos being opened or shown
    QLabel *m_error = nullptr;
    QPushButton *m_errorAction = nullptr; // to the trust panel, when a changed device stopped a send
    QLabel *m_groupNotice = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    MessageListView *m_list = nullptr;
    ConversationRowsModel *m_model = nullptr;
    ConversationDelegate *m_delegate = nullptr;
    QWidget *m_typing = nullptr;
    QWidget *m_replyBar = nullptr;
    QLabel *m_replyText = nullptr;
    ComposeEdit *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
    QList<ComposerAction> m_attachActions;
    bool m_attachAsking = false; // the attach sheet's entries are being asked what they lack
    QList<QToolButton *> m_composerButtons;
    QToolButton *m_send = nullptr;
    VoiceRecorderButton *m_voice = nullptr;
    QToolButton *m_scrollDown = nullptr;
    bool m_loadingOlder = false;
    bool m_userScrolled = false;
    // Rises with each jump to a message: a later jump makes an earlier one give up.
    int m_jumpGeneration = 0;
    bool m_sending = false;
};

} // namespace velto
