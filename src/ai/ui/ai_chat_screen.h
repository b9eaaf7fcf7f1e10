#pragma once
// One assistant chat: the stored messages, the question sent with the whole history
// to the engine, the answer streaming in (with the model's reasoning and a note per
// tool call), the approval sheet when a tool asks, stop, and a switch of provider
// and model. Nothing of the chat passes through the service.
#include "ai/ai_conversation_store.h"
#include "ai/ai_provider.h"
#include "ai/ui/ai_turn_runner.h"
#include "foundation/app_container.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace velto {

class AiChatBubbleDelegate;
class AiChatModel;
class AiHonestyFooter;
class AiKeyStore;
class MessageListView;
class NavigatorModel;
class VeltoAppBar;
class WpSkeletonList;

// The composer's text field: one to five lines; Enter breaks the line, Ctrl+Enter
// sends. An unfinished syllable of the input method is kept so it can be
// committed before the text is read.
class AiComposerField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;
    explicit AiComposerField(QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QString preedit() const { return m_preedit; }
    // Commits an unfinished syllable into the text.
    void commitPreedit();
    QString text() const;
    void clear();

signals:
    void sendRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();
    QPlainTextEdit *m_editor;
    QString m_preedit;
};

class AiChatScreen : public QWidget {
    Q_OBJECT
public:
    AiChatScreen(AppContainer &c, NavigatorModel *nav, QString threadId, QWidget *parent = nullptr);
    ~AiChatScreen() override;

    // The first question's cut: at most 40 UTF-16 code units, then "…".
    static QString titleFor(const QString &question);
    // What the error bar shows of an error text: its first kErrorBarLines lines, at
    // most kErrorBarChars UTF-16 code units of them, and "…" when anything was left
    // out. A vendor's own message may be a whole page.
    static constexpr int kErrorBarLines = 3;
    static constexpr qsizetype kErrorBarChars = 300;
    static QString errorBarText(const QString &error);
    const ApprovalPolicy &policy() const { return *m_policy; }

    bool isLoading() const { return m_loading; }
    bool isStreaming() const { return m_streaming; }
    // A press of send is being worked through (the question is being kept).
    bool isSending() const { return m_sending; }
    const std::optional<AiThreadMeta> &thread() const { return m_thread; }
    const QList<AiChatMessage> &messages() const { return m_messages; }
    const QString &streamedText() const { return m_streamed; }
    const QString &thinkingText() const { return m_thinking; }
    const QStringList &toolNotes() const { return m_notes; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<StopReason> stopReason() const { return m_stopReason; }

    AiChatModel *model() const { return m_model; }
    MessageListView *listView() const { return m_list; }
    AiComposerField *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *modelButton() const { return m_modelButton; }
    QLabel *errorBar() const { return m_errorBar; }
    QLabel *notFoundLabel() const { return m_notFound; }
    AiHonestyFooter *footer() const { return m_footer; }
    VeltoAppBar *appBar() const { return m_bar; }
    // How many repaints of the live answer were asked for (at most one per frame).
    int liveFlushes() const { return m_liveFlushes; }

    QCoro::Task<> send();
    QCoro::Task<> stop();
    QCoro::Task<> switchModel();

signals:
    void loaded();
    void turnFinished();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Turn; // the running turn's stream and its state

    static QCoro::Task<> runLoad(QPointer<AiChatScreen> self, std::shared_ptr<AiConversationStore> store,
                                 std::shared_ptr<AiKeyStore> keys, QString threadId);
    static QCoro::Task<> runSend(QPointer<AiChatScreen> self, QString text);
    static QCoro::Task<> runTurn(QPointer<AiChatScreen> self, std::shared_ptr<Turn> turn,
                                 std::shared_ptr<AiTurnRunner> runner, AiTurnInput input);
    static QCoro::Task<> runSwitch(QPointer<AiChatScreen> self);
    static QCoro::Task<bool> ensureConsent(QPointer<AiChatScreen> self, std::shared_ptr<const AiProvider> provider);
    static QCoro::Task<> finishTurn(QPointer<AiChatScreen> self, std::shared_ptr<Turn> turn);
    QCoro::Task<ToolCallApprovalAnswer> requestApproval(ToolCallApprovalView view);
    void onDelta(const ChatDelta &delta);
    void onToolResult(const AiToolNote &note);
    std::shared_ptr<const AiProvider> currentProvider() const;
    QCoro::Task<> readHost();
    void scheduleLiveFlush();
    void flushLive();
    void jumpToEnd();
    void render();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_threadId;
    std::shared_ptr<AiConversationStore> m_store;
    std::shared_ptr<AiKeyStore> m_keys;
    std::shared_ptr<const AiProviderList> m_providers;
    // The tools this chat allowed from now on; a newly opened chat asks again.
    std::shared_ptr<ApprovalPolicy> m_policy = std::make_shared<ApprovalPolicy>();

    std::optional<AiThreadMeta> m_thread;
    QList<AiChatMessage> m_messages;
    AiProviderList m_connected;
    QString m_hostBase; // the current provider's host when it uses one
    bool m_loading = true;
    bool m_streaming = false;
    bool m_sending = false; // a press of send is being worked through
    std::shared_ptr<Turn> m_turn;
    QString m_streamed;
    QString m_thinking;
    std::optional<StopReason> m_stopReason;
    std::optional<QString> m_error;
    QStringList m_notes;
    QString m_pendingLive;     // text not painted yet
    QString m_pendingThinking; // reasoning not painted yet
    int m_liveFlushes = 0;
    QElapsedTimer m_sinceFlush; // since the live answer was last repainted

    VeltoAppBar *m_bar;
    QToolButton *m_modelButton;
    QStackedWidget *m_stack;
    WpSkeletonList *m_skeleton;
    QLabel *m_notFound;
    QWidget *m_body;
    MessageListView *m_list;
    AiChatModel *m_model;
    AiChatBubbleDelegate *m_delegate;
    QLabel *m_errorBar;
    QVBoxLayout *m_footerSlot;
    AiHonestyFooter *m_footer = nullptr;
    QString m_footerKey; // the provider and host the footer names
    AiComposerField *m_composer;
    QToolButton *m_send;
    QTimer *m_liveTimer;
};

} // namespace velto
