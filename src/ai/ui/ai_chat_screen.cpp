/*
 * Drives one chat screen: the composer field turns Ctrl+Enter into a send request, and the screen
 * loads the thread, messages, connected providers and host through runLoad before it shows the
 * body. A press goes from send to runSend, which gets credentials, asks consent and stores the
 * question, and then to runTurn, which feeds each streamed delta to onDelta. Answer and reasoning
 * pieces collect in pending buffers that flushLive hands to AiChatModel at most once a frame.
 * finishTurn is reached from the end of the stream or from stop; it stores the answer with a
 * suffix telling how the turn ended and resets the live state. The coroutines are static and take
 * a QPointer that they check after awaits, and a shared Turn carries cancellation and abort
 * between stop, the destructor and the running stream.
 */
#include "ai/ui/ai_chat_screen.h"

#include "foundation/codec.h"
#include "ai/ai_key_store.h"
#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_chat_view.h"
#include "ai/ui/ai_honesty_footer.h"
#include "ai/ui/ai_widgets.h"
#include "ai/ui/provider_consent_sheet.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velto {

namespace {

// A repaint of the live answer at most once per frame.
constexpr int kLiveFrameMs = 16;
// Longest question, in UTF-16 code units, that titleFor keeps whole.
constexpr int kTitleCut = 40;

} // namespace

// Shared through shared_ptr by the screen, runTurn and its callbacks, so the flags stay readable
// after the screen is gone. cancelled makes runTurn stop reading deltas and skip finishTurn;
// finished keeps finishTurn from running twice for the same turn.
struct AiChatScreen::Turn {
    // Ends the vendor's request the moment the turn is stopped or the screen goes.
    std::shared_ptr<AbortSignal> abort = std::make_shared<AbortSignal>();
    bool cancelled = false; // stopped, or the screen went
    // Set by finishTurn on entry; a later call for the same turn returns at once.
    bool finished = false;
    bool failed = false; // the run raised an error
    // Set by onDelta on a StreamError delta; finishTurn then gives any kept answer the cut-off
    // suffix unless a max-tokens or refusal stop reason came first.
    bool streamError = false;
};

// ---- the composer ----

AiComposerField::AiComposerField(QWidget *parent) : QWidget(parent), m_editor(new QPlainTextEdit(this))
{
    auto *row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_editor);
    m_editor->setPlaceholderText(ai_text::composerHint());
    m_editor->setAccessibleName(ai_text::composerHint());
    // Tab moves focus on to the send button instead of typing a tab character.
    m_editor->setTabChangesFocus(true);
    // A word wider than the field breaks mid-word instead of making the text scroll sideways.
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setFont(VeltoTextStyles::bodyLg().font());
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                       "border-radius:12px;padding:4px 8px;}"
                       "QPlainTextEdit:focus{border-color:%4;}")
            .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name()));
    // The filter sees the editor's input-method and key events before the editor does, which is
    // how the preedit and Ctrl+Enter are caught.
    m_editor->installEventFilter(this);
    // Each edit measures the height again, so the field grows with wrapped lines up to kMaxLines.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, &AiComposerField::fitHeight);
    // Sized once here so an empty field already shows one line.
    fitHeight();
}

// Counts visual lines, not paragraphs: each block adds its layout's wrapped line count, and at
// least one when it has no layout yet. For example, blocks wrapping to 1, 4 and 2 lines give 7,
// clamped to 5, so the height is five line spacings plus 20 for padding and border; past that the
// scroll bar takes over.
void AiComposerField::fitHeight()
{
    const QFontMetrics fm(m_editor->font());
    int lines = 0;
    for (QTextBlock b = m_editor->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxLines);
    m_editor->setFixedHeight(fm.lineSpacing() * lines + 20);
}

bool AiComposerField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::InputMethod) {
            // Keeps the latest unfinished syllable so commitPreedit can finish it before send
            // reads the text; an event with an empty preedit string means nothing is pending.
            m_preedit = static_cast<QInputMethodEvent *>(event)->preeditString();
        } else if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Only Ctrl with Return or Enter is taken and swallowed; plain Enter reaches the
            // editor and breaks the line.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                ke->modifiers().testFlag(Qt::ControlModifier)) {
                emit sendRequested();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AiComposerField::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // The platform commit comes first; when it reaches the editor, the filter sees an input-method
    // event with an empty preedit and the check below returns.
    QGuiApplication::inputMethod()->commit();
    if (m_preedit.isEmpty())
        return;
    // The platform kept it: hand the syllable to the field as committed text.
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    // sendEvent delivers at once, so the syllable is in the document before the caller reads
    // text().
    QCoreApplication::sendEvent(m_editor, &commit);
    m_preedit.clear();
}

QString AiComposerField::text() const { return m_editor->toPlainText(); }

void AiComposerField::clear() { m_editor->clear(); }

// ---- the screen ----

QString AiChatScreen::titleFor(const QString &question)
{
    // A question of 41 code units gives its first 40 plus the ellipsis; 40 or fewer come back
    // unchanged.
    return question.size() > kTitleCut ? question.left(kTitleCut) + ai_text::ellipsis() : question;
}

QString AiChatScreen::errorBarText(const QString &error)
{
    // The scan looks at no more than kErrorBarChars units and stops at the newline that would
    // start line kErrorBarLines + 1, so end is either that newline's index or the scan limit.
    const qsizetype limit = std::min(error.size(), kErrorBarChars);
    qsizetype end = 0;
    int lines = 1;
    for (; end < limit; ++end) {
        if (error.at(end) == QLatin1Char('\n') && ++lines > kErrorBarLines)
            break;
    }
    // For "a\nb\nc\nd" the scan stops at the third newline, index 5, and "\nd" is left out, so the
    // result is "a\nb\nc" plus the ellipsis; for "a\nb\nc\n  " only white space is left out and
    // "a\nb\nc" comes back without one.
    if (QStringView(error).mid(end).trimmed().isEmpty())
        return error.left(end); // nothing but white space left out
    QString shown = leftWholeChars(error, end);
    // White space just before the cut is dropped so the ellipsis follows the last visible
    // character.
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    return shown + ai_text::ellipsis();
}

AiChatScreen::AiChatScreen(AppContainer &c, NavigatorModel *nav, QString threadId, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_threadId(std::move(threadId)), m_store(aiConversationStoreProvider(c)),
      m_keys(aiKeyStoreProvider(c)), m_providers(kAiProviders(c)), m_liveTimer(new QTimer(this))
{
    // The object name limits the background rule to this widget, and WA_StyledBackground makes a
    // plain QWidget paint it.
    setObjectName(QStringLiteral("aiChatScreen"));
    setAccessibleName(ai_text::chatFallbackTitle());
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiChatScreen{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new VeltoAppBar(ai_text::chatFallbackTitle(), this);
    // The back button does nothing when the navigator is gone or has nothing to pop.
    m_bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    m_modelButton = m_bar->addAction(QIcon(), ai_text::switchModelTitle(), [this] { switchModel(); });
    m_modelButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    outer->addWidget(m_bar);

    // The stack's three pages are the loading skeleton, the not-found label and the chat body;
    // render picks one from m_loading and m_thread.
    m_stack = new QStackedWidget(this);
    m_skeleton = new WpSkeletonList(3, 72, m_stack);
    m_stack->addWidget(m_skeleton);
    m_notFound =
        wpLabel(ai_text::threadNotFound(), m_stack, VeltoTextStyles::bodyLg(), wp::secondaryText(), Qt::AlignCenter);
    m_stack->addWidget(m_notFound);

    m_body = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new MessageListView(m_body);
    m_list->setAccessibleName(ai_text::chatFallbackTitle());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("background:%1;").arg(wp::page().name()));
    m_model = new AiChatModel(this);
    m_delegate = new AiChatBubbleDelegate(m_model, this);
    // The model holds the rows and the delegate paints them as bubbles; both are handed the same
    // model so the delegate can reach its live and reasoning layouts.
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    column->addWidget(m_list, 1);
    m_errorBar = wpLabel(QString(), m_body, VeltoTextStyles::bodySm(), wp::red());
    m_errorBar->setContentsMargins(16, 8, 16, 8);
    m_errorBar->setStyleSheet(QStringLiteral("color:%1;background:%2;")
                                  .arg(wp::red().name(), wp::faded(wp::red(), 0.12).name(QColor::HexArgb)));
    // Hidden until render finds an error in m_error.
    m_errorBar->hide();
    column->addWidget(m_errorBar);
    // render puts the provider footer into this slot and replaces it only when the provider or
    // host changes.
    m_footerSlot = new QVBoxLayout;
    m_footerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_footerSlot);
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(12, 8, 12, 12);
    composerRow->setSpacing(8);
    m_composer = new AiComposerField(m_body);
    composerRow->addWidget(m_composer, 1);
    m_send = new QToolButton(m_body);
    m_send->setFocusPolicy(Qt::StrongFocus);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFixedSize(44, 44);
    m_send->setFont(VeltoTextStyles::titleMd().font());
    m_send->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:22px;}"
                                         "QToolButton:focus{border:2px solid %2;}")
                              .arg(wp::teal().name(), wp::primaryText().name()));
    composerRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(composerRow);
    m_stack->addWidget(m_body);
    outer->addWidget(m_stack, 1);

    // One button both sends and stops, following m_streaming; render swaps its glyph, tooltip and
    // accessible name to match.
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_streaming)
            stop();
        else
            send();
    });
    // Ctrl+Enter always asks to send; send itself ignores the press while a turn streams or a send
    // is in progress.
    connect(m_composer, &AiComposerField::sendRequested, this, [this] { send(); });
    // Single shot: scheduleLiveFlush arms it for the rest of a frame, and flushLive stops it when
    // a flush comes early.
    m_liveTimer->setSingleShot(true);
    connect(m_liveTimer, &QTimer::timeout, this, &AiChatScreen::flushLive);
    // m_loading starts true, so this first render shows the skeleton; runLoad later fills the
    // state and renders again.
    render();
    // Given a QPointer so the load notices when the screen goes before its awaits finish.
    runLoad(QPointer(this), m_store, m_keys, m_threadId);
}

AiChatScreen::~AiChatScreen()
{
    // The running turn stops here, its request with it; what it streamed so far is
    // not kept.
    if (m_turn) {
        // The flag is set before abort so the callbacks and the delta loop drop anything the
        // aborted request still delivers; finishTurn never runs for this turn.
        m_turn->cancelled = true;
        m_turn->abort->abort();
    }
}

std::shared_ptr<const AiProvider> AiChatScreen::currentProvider() const
{
    // Null while no thread is loaded or when the thread's provider id is not in m_providers; send
    // refuses to start in either case.
    return m_thread ? aiProviderById(*m_providers, m_thread->providerId) : nullptr;
}

void AiChatScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape leaves the screen like the back button, and only when there is something to pop; any
    // other key goes to the default handling.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Sets every visible piece from the current state, so it can be called after any change; only the
// footer is rebuilt, and only when its provider and host key changes.
void AiChatScreen::render()
{
    if (m_loading)
        m_stack->setCurrentWidget(m_skeleton);
    else if (!m_thread)
        m_stack->setCurrentWidget(m_notFound);
    else
        m_stack->setCurrentWidget(m_body);
    m_bar->setTitle(m_thread ? m_thread->title : ai_text::chatFallbackTitle());
    m_modelButton->setText((m_thread ? m_thread->model : QString()) + QStringLiteral(" ▾"));
    m_modelButton->setAccessibleName(ai_text::switchModelTitle() + QStringLiteral(": ") +
                                     (m_thread ? m_thread->model : QString()));
    // Switching model is locked while a turn streams and until a thread is loaded.
    m_modelButton->setEnabled(!m_streaming && m_thread.has_value());
    // Only the head of an error is laid out: the bar is one strip above the composer.
    const QString shownError = m_error ? errorBarText(*m_error) : QString();
    m_errorBar->setVisible(m_error.has_value());
    m_errorBar->setText(shownError);
    m_errorBar->setAccessibleName(shownError);
    const QString sendName = m_streaming ? ai_text::stop() : ai_text::send();
    m_send->setText(m_streaming ? QStringLiteral("■") : QStringLiteral("➤"));
    m_send->setToolTip(sendName);
    m_send->setAccessibleName(sendName);

    // The footer says who reads this conversation now.
    const std::shared_ptr<const AiProvider> provider = currentProvider();
    // The key joins provider id and host; an empty key means no provider, so the old footer is
    // removed and none takes its place.
    const QString footerKey = provider ? provider->id() + QLatin1Char('|') + m_hostBase : QString();
    if (footerKey != m_footerKey) {
        m_footerKey = footerKey;
        // Deleting the old footer widget also takes it out of the slot's layout.
        delete m_footer;
        m_footer = nullptr;
        if (provider) {
            // A provider counts as local only when it uses a host and that host is loopback; only
            // a provider that uses a non-loopback host has its host named in the footer.
            const bool local = provider->usesHost() && AiKeyStore::isLoopbackHost(m_hostBase);
            m_footer = new AiHonestyFooter(provider->displayName(), local,
                                           provider->usesHost() && !local ? m_hostBase : QString(), m_body);
            m_footerSlot->addWidget(m_footer);
            m_footer->show();
        }
    }
}

void AiChatScreen::jumpToEnd()
{
    // Deferred to the next turn of the event loop so the list has taken the model's new rows
    // before it scrolls; skipped while the list is hidden, such as behind the skeleton.
    QTimer::singleShot(0, this, [this] {
        if (m_list->isVisible())
            m_list->scrollToBottom(false);
    });
}

QCoro::Task<> AiChatScreen::runLoad(QPointer<AiChatScreen> self, std::shared_ptr<AiConversationStore> store,
                                    std::shared_ptr<AiKeyStore> keys, QString threadId)
{
    // The thread list, the messages and the connected providers are awaited in turn; the screen is
    // not touched until after the last of them, when self is checked.
    const QList<AiThreadMeta> threads = co_await store->listThreads();
    std::optional<AiThreadMeta> thread;
    for (const AiThreadMeta &t : threads)
        if (t.id == threadId) {
            thread = t;
            break;
        }
    QList<AiChatMessage> messages = co_await store->loadMessages(threadId);
    // A message kept before answers were bounded shows (and goes back to the model)
    // only as far as an answer may run.
    for (AiChatMessage &m : messages)
        if (m.body.size() > kMaxAnswerChars)
            m.body = leftWholeChars(m.body, kMaxAnswerChars) + ai_text::ellipsis();
    AiProviderList connected = co_await keys->connectedProviders();
    if (!self)
        co_return;
    QString host;
    // A host is read only for a provider that uses one, and the provider's default base URL stands
    // in when none was saved.
    if (thread)
        if (auto provider = aiProviderById(*self->m_providers, thread->providerId); provider && provider->usesHost())
            host = (co_await keys->loadHost(provider->id())).value_or(provider->defaultBaseUrl());
    // Checked again because loadHost was awaited after the first check.
    if (!self)
        co_return;
    self->m_thread = thread;
    self->m_messages = messages;
    self->m_connected = std::move(connected);
    self->m_hostBase = host;
    // Cleared before render so it shows the body, or the not-found page when no thread matched the
    // id.
    self->m_loading = false;
    self->m_model->setMessages(messages);
    self->render();
    self->jumpToEnd();
    emit self->loaded();
}

QCoro::Task<> AiChatScreen::send()
{
    // Committed first so a syllable still in the input method is part of the question.
    m_composer->commitPreedit();
    const QString text = m_composer->text().trimmed();
    // A refused press still returns a task: runSend with a null pointer ends at once.
    if (text.isEmpty() || m_streaming || m_sending || !m_thread || !currentProvider())
        return runSend(QPointer<AiChatScreen>(), {});
    // Set before any await, so a second press is refused while credentials, consent and storage
    // are being worked through.
    m_sending = true;
    return runSend(QPointer(this), text);
}

QCoro::Task<bool> AiChatScreen::ensureConsent(QPointer<AiChatScreen> self, std::shared_ptr<const AiProvider> provider)
{
    std::shared_ptr<AiKeyStore> keys = self->m_keys;
    // Consent given before ends this at once with true, without showing the sheet.
    if (co_await keys->hasConsent(provider->id()))
        co_return true;
    if (!self)
        co_return false;
    // The sheet names the host the provider will reach: the saved host for a provider that uses
    // one, its default base URL otherwise.
    QString host = provider->defaultBaseUrl();
    if (provider->usesHost())
        host = (co_await keys->loadHost(provider->id())).value_or(host);
    if (!self)
        co_return false;
    const bool accepted = co_await showProviderConsent(self.data(), provider->info(), host);
    // Consent is saved only when accepted and the screen is still there; declining returns false.
    if (!accepted || !self)
        co_return false;
    co_await keys->saveConsent(provider->id());
    co_return true;
}

QCoro::Task<> AiChatScreen::runSend(QPointer<AiChatScreen> self, QString text)
{
    if (!self)
        co_return;
    const std::shared_ptr<const AiProvider> provider = self->currentProvider();
    std::shared_ptr<AiKeyStore> keys = self->m_keys;
    std::shared_ptr<AiConversationStore> store = self->m_store;
    const QString threadId = self->m_threadId;
    // Clears m_sending and redraws on each early exit so the next press is accepted again.
    const auto release = [&self] {
        if (self) {
            self->m_sending = false;
            self->render();
        }
    };
    // A credential store that fails (a dismissed keyring prompt) ends this press
    // only: the next one tries again.
    std::optional<ProviderCreds> creds;
    bool consented = false;
    bool storeUnreadable = false;
    try {
        // Credentials come first; consent is asked only when there are credentials, since without
        // them the press ends with the needs-connection error.
        creds = co_await keys->credsFor(provider);
        if (self && creds)
            consented = co_await ensureConsent(self, provider);
    } catch (const std::exception &) {
        storeUnreadable = true;
    }
    if (!self)
        co_return;
    if (storeUnreadable) {
        self->m_error = ai_text::keyStoreFailed();
        release();
        co_return;
    }
    if (!creds) {
        self->m_error = ai_text::needsConnection(provider->displayName());
        release();
        co_return;
    }
    // A declined consent ends the press without an error in the bar.
    if (!consented) {
        release();
        co_return;
    }
    if (!self)
        co_return;
    AiChatMessage question{AiRole::user, text, aiLocalStamp(systemMicroseconds()), std::nullopt};
    // The question counts as the first when no earlier message is from the user; only then is the
    // thread's title set from it.
    const bool first = std::none_of(self->m_messages.begin(), self->m_messages.end(),
                                    [](const AiChatMessage &m) { return m.role == AiRole::user; });
    bool stored = true;
    try {
        // The question is stored before it is shown, so one that failed to store never appears in
        // the list.
        co_await store->appendMessage(threadId, question);
        if (first)
            co_await store->updateThread(threadId, titleFor(text));
    } catch (...) {
        stored = false;
    }
    if (!self)
        co_return;
    if (!stored) {
        self->m_error = ai_text::storeFailed();
        release();
        co_return;
    }
    // The title shown in the bar follows the stored one.
    if (first && self->m_thread)
        self->m_thread = self->m_thread->copyWith(titleFor(text));

    // One redraw: the question shows, the composer empties, the turn starts.
    self->m_messages.append(question);
    self->m_model->addMessage(question);
    self->m_composer->clear();
    // Everything left from the previous turn is cleared, including its notes, stop reason and
    // error, before the new turn starts.
    self->m_streaming = true;
    self->m_sending = false;
    self->m_streamed.clear();
    self->m_thinking.clear();
    self->m_pendingThinking.clear();
    self->m_pendingLive.clear();
    self->m_stopReason.reset();
    self->m_error.reset();
    self->m_notes.clear();
    self->m_model->clearLive();
    // Marks the turn as streaming with no reasoning and no notes yet.
    self->m_model->setTurn(true, QString(), {});
    self->render();
    self->jumpToEnd();

    AiTurnInput input;
    input.provider = provider;
    input.creds = *creds;
    input.model = self->m_thread ? self->m_thread->model : QString();
    // The policy is shared, so a tool allowed in one turn stays allowed in later turns of this
    // screen.
    input.policy = self->m_policy;
    // The whole history, the new question included, goes to the engine as user or assistant
    // messages; tool notes are not part of it.
    for (const AiChatMessage &m : std::as_const(self->m_messages))
        input.history.push_back(
            ai::ChatMessage{m.role == AiRole::user ? ChatRole::user : ChatRole::assistant, m.body, {}});
    auto turn = std::make_shared<Turn>();
    // The turn's abort signal is both in the engine input and reachable through m_turn, so stop
    // and the destructor can end the running request.
    input.abort = turn->abort;
    self->m_turn = turn;
    co_await runTurn(self, turn, aiTurnRunnerProvider(self->m_c), std::move(input));
}

QCoro::Task<ToolCallApprovalAnswer> AiChatScreen::requestApproval(ToolCallApprovalView view)
{
    return askToolCallApproval(this, std::move(view));
}

QCoro::Task<> AiChatScreen::runTurn(QPointer<AiChatScreen> self, std::shared_ptr<Turn> turn,
                                    std::shared_ptr<AiTurnRunner> runner, AiTurnInput input)
{
    AiTurnCallbacks callbacks;
    // Both callbacks hold the QPointer and the Turn, so they do nothing once the screen is gone or
    // the turn is cancelled.
    callbacks.onToolResult = [self, turn](const AiToolNote &note) {
        if (self && !turn->cancelled)
            self->onToolResult(note);
    };
    callbacks.requestApproval = [self, turn](ToolCallApprovalView view) -> QCoro::Task<ToolCallApprovalAnswer> {
        if (!self || turn->cancelled)
            return []() -> QCoro::Task<ToolCallApprovalAnswer> { co_return ToolCallApprovalAnswer{}; }();
        return self->requestApproval(std::move(view));
    };
    try {
        auto stream = runner->run(std::move(input), std::move(callbacks));
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            // Checked before each delta, so a stop takes effect at the next delta instead of after
            // the rest of the stream.
            if (!self || turn->cancelled)
                break;
            self->onDelta(*it);
            co_await ++it;
        }
    } catch (...) {
        // Any exception from the engine or the stream marks the turn failed; finishTurn then shows
        // the turn-failed error.
        turn->failed = true;
    }
    // A cancelled turn is finished by stop, or not at all when the screen went, so it is not
    // finished again here.
    if (self && !turn->cancelled)
        co_await finishTurn(self, turn);
}

void AiChatScreen::onDelta(const ChatDelta &delta)
{
    // What one answer keeps is bounded here too, whatever engine runs the turn.
    const auto keep = [](QString &kept, const QString &piece, qsizetype limit) {
        // Only as much of the piece as still fits under the limit is kept and returned for
        // painting; once the limit is reached, further pieces add nothing.
        QString fits = leftWholeChars(piece, limit - kept.size());
        kept += fits;
        return fits;
    };
    if (const auto *text = std::get_if<TextDelta>(&delta)) {
        m_pendingLive += keep(m_streamed, text->text, kMaxAnswerChars);
        scheduleLiveFlush();
    } else if (const auto *thinking = std::get_if<ThinkingDelta>(&delta)) {
        m_pendingThinking += keep(m_thinking, thinking->text, kMaxThinkingChars);
        scheduleLiveFlush();
    } else if (const auto *stopDelta = std::get_if<Stop>(&delta)) {
        // Only recorded here; finishTurn reads it to pick the answer's suffix.
        m_stopReason = stopDelta->reason;
    } else if (const auto *error = std::get_if<StreamError>(&delta)) {
        // The error shows at once, while the turn goes on until the stream ends.
        m_error = error->message;
        if (m_turn)
            m_turn->streamError = true;
        render();
    }
}

void AiChatScreen::scheduleLiveFlush()
{
    // A timer already waiting will flush whatever arrives before it fires.
    if (m_liveTimer->isActive())
        return;
    // The first piece after a quiet frame shows at once; later ones wait for the
    // rest of that frame, so the answer repaints at most once a frame.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kLiveFrameMs;
    if (since >= kLiveFrameMs) {
        flushLive();
        return;
    }
    m_liveTimer->start(int(kLiveFrameMs - since));
}

void AiChatScreen::flushLive()
{
    // A flush may come early from onToolResult or finishTurn, so any waiting timer is stopped and
    // the frame clock restarts.
    m_liveTimer->stop();
    m_sinceFlush.restart();
    if (!m_pendingLive.isEmpty()) {
        m_model->appendLive(m_pendingLive);
        m_pendingLive.clear();
    }
    if (!m_pendingThinking.isEmpty()) {
        m_model->appendThinking(m_pendingThinking);
        m_pendingThinking.clear();
    }
    // Counts every flush, even one with nothing pending.
    ++m_liveFlushes;
    jumpToEnd();
}

void AiChatScreen::onToolResult(const AiToolNote &note)
{
    // Pending text and reasoning are painted before the note is added and the rows are rebuilt.
    flushLive();
    m_notes << aiToolNoteLine(note);
    // The full reasoning and all notes so far go to the model at once.
    m_model->setTurn(m_streaming, m_thinking, m_notes);
    jumpToEnd();
}

QCoro::Task<> AiChatScreen::stop()
{
    // With nothing streaming, this is a task that ends at once.
    if (!m_streaming || !m_turn)
        return finishTurn(QPointer<AiChatScreen>(), nullptr);
    // Cancel before abort so runTurn drops any later delta; unlike the destructor, finishTurn then
    // keeps what has streamed so far.
    m_turn->cancelled = true;
    m_turn->abort->abort();
    return finishTurn(QPointer(this), m_turn);
}

QCoro::Task<> AiChatScreen::finishTurn(QPointer<AiChatScreen> self, std::shared_ptr<Turn> turn)
{
    // Runs once per turn, either from runTurn when the stream ends or from stop; the finished flag
    // keeps the other path from running it again.
    if (!self || !turn || turn->finished || !self->m_streaming)
        co_return;
    turn->finished = true;
    // With m_turn reset, a late StreamError no longer reaches this turn's flags.
    self->m_turn.reset();
    // Pending pieces are flushed here so nothing is waiting when the live state is cleared below.
    self->flushLive();
    std::shared_ptr<AiConversationStore> store = self->m_store;
    const QString threadId = self->m_threadId;
    // Trimmed, so an answer of only white space counts as empty and is not stored.
    const QString text = self->m_streamed.trimmed();
    const std::optional<StopReason> reason = self->m_stopReason;
    if (turn->failed)
        self->m_error = ai_text::turnFailed();
    bool storeFailed = false;
    std::optional<AiChatMessage> answer;
    if (!text.isEmpty()) {
        // The suffix records how the answer ended; max tokens and refusal are checked first, so a
        // failed turn that also reported one of them gets that suffix instead of the cut-off one.
        QString suffix;
        if (reason == StopReason::maxTokens)
            suffix = ai_text::maxTokensSuffix();
        else if (reason == StopReason::refusal)
            suffix = ai_text::refusalSuffix();
        else if (turn->failed || turn->streamError)
            suffix = ai_text::cutOffSuffix(); // never kept as if it were whole
        answer = AiChatMessage{AiRole::assistant, text + suffix, aiLocalStamp(systemMicroseconds()),
                               self->m_thread ? std::optional<QString>(self->m_thread->providerId) : std::nullopt};
        try {
            co_await store->appendMessage(threadId, *answer);
        } catch (...) {
            storeFailed = true;
        }
        if (!self)
            co_return;
    } else if (reason == StopReason::refusal) {
        self->m_error = ai_text::refused();
    }
    // Whatever happened above, the turn is over.
    if (answer) {
        self->m_messages.append(*answer);
        self->m_model->addMessage(*answer);
    }
    if (storeFailed)
        self->m_error = ai_text::storeFailed();
    self->m_streaming = false;
    self->m_streamed.clear();
    self->m_thinking.clear();
    self->m_pendingThinking.clear();
    self->m_pendingLive.clear();
    self->m_model->clearLive();
    // Tool notes stay visible after the turn ends, while the reasoning row and the live row go.
    self->m_model->setTurn(false, QString(), self->m_notes);
    self->render();
    self->jumpToEnd();
    emit self->turnFinished();
}

QCoro::Task<> AiChatScreen::switchModel() { return runSwitch(QPointer(this)); }

QCoro::Task<> AiChatScreen::runSwitch(QPointer<AiChatScreen> self)
{
    // Nothing to offer before a thread is loaded, with no connected provider, or while a turn
    // streams.
    if (!self || self->m_connected.empty() || !self->m_thread || self->m_streaming)
        co_return;
    QList<AiModelChoice> choices;
    // Every model of every connected provider is offered.
    for (const auto &provider : self->m_connected)
        for (const QString &model : provider->models())
            choices << AiModelChoice{provider->id(), provider->displayName(), model, provider->usesHost()};
    const auto picked = co_await pickAiModel(self.data(), ai_text::switchModelTitle(), choices);
    if (!picked || !self || !self->m_thread)
        co_return;
    const std::shared_ptr<const AiProvider> provider = aiProviderById(*self->m_providers, picked->first);
    if (!provider)
        co_return;
    const bool changed = provider->id() != self->m_thread->providerId;
    // Consent is asked only when the provider changes; staying with the same provider needs none.
    if (changed && !co_await ensureConsent(self, provider))
        co_return;
    if (!self)
        co_return;
    std::shared_ptr<AiConversationStore> store = self->m_store;
    std::shared_ptr<AiKeyStore> keys = self->m_keys;
    // The store is updated before the screen's thread, so the screen never shows a choice that was
    // not kept.
    co_await store->updateThread(self->m_threadId, std::nullopt, provider->id(), picked->second);
    QString host;
    if (provider->usesHost())
        host = (co_await keys->loadHost(provider->id())).value_or(provider->defaultBaseUrl());
    if (!self || !self->m_thread)
        co_return;
    self->m_thread = self->m_thread->copyWith(std::nullopt, provider->id(), picked->second);
    self->m_hostBase = host;
    self->render();
    // The toast shows only when the provider changed, not for a new model of the same provider.
    if (changed)
        VeltoToast::show(self.data(), ai_text::providerSwitched(provider->displayName()));
}

} // namespace velto
