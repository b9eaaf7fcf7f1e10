/*
 * Builds one conversation's screen around a controller made by the container's factory. The layout
 * is a column of app bar, banners and a stacked skeleton/list timeline, followed by the typing
 * row, reply bar, group notice and compose bar. The list is drawn by `ConversationDelegate` over
 * `ConversationRowsModel`, with content painters gathered from every registered message kind. Each
 * controller `changed` signal runs `onChanged`, which reloads the model and keeps the list at its
 * bottom if it was there. It then refreshes every header and control through
 * `updateHeaderAndControls`. Asynchronous actions (sending, paging, sheets, dialogs) are
 * coroutines that check a `QPointer` to the screen after each `co_await`, and a jump counter lets
 * a newer scroll cancel an older one's paging.
 */
#include "conversation/ui/conversation_screen.h"

#include "conversation/conversation_kinds.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "conversation/ui/composer_context.h"
#include "conversation/ui/conversation_banners.h"
#include "conversation/ui/conversation_row_state.h"
#include "conversation/ui/conversation_sheets.h"
#include "conversation/ui/conversation_texts.h"
#include "conversation/ui/image_drop.h"
#include "conversation/ui/link_preview_card.h"
#include "conversation/ui/media_bubble.h"
#include "conversation/ui/row_media_cache.h"
#include "conversation/ui/typing_indicator.h"
#include "conversation/ui/view_once_painter.h"
#include "conversation/ui/voice_recorder_button.h"
#include "core/core_providers.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "messaging/conversation_aliases.h"
#include "messaging/media_content_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/album_screen.h"
#include "messaging/ui/chat_list_logic.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QDialog>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <algorithm>
#include <chrono>

namespace velto {

namespace text = conversation_text;

namespace {

// The list pages older rows in when its top is this close.
constexpr int kOlderThreshold = 300;
// Further than this from the bottom the scroll-to-newest button shows; closer than
// the second the list counts as at its bottom.
constexpr int kScrollButtonDistance = 200;
// Between the two distances (80 to 200 pixels from the bottom) the list is neither at its bottom
// nor far enough away to show the button.
constexpr int kAtBottomDistance = 80;

} // namespace

ConversationScreen::ConversationScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                                       std::optional<QString> peer, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator),
      m_controller(conversationControllerFactoryProvider(container)(conversationId, peer))
{
    setObjectName(QStringLiteral("ConversationScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The order counts: the timeline must exist before the scroll-down button, which is parented
    // to the list. The composer, list and delegate must exist before `wireSignals` and
    // `installContentPainters` connect to them. Every widget must exist before
    // `updateHeaderAndControls` runs, and `start` comes last.
    buildAppBar(column);
    buildBanners(column);
    buildTimeline(column);
    buildScrollDownAndTyping(column);
    buildReplyBar(column);
    buildGroupNotice(column);
    buildComposeBar(column);
    wireSignals();
    installContentPainters();
    installEscape();
    updateHeaderAndControls();
    start();
}

void ConversationScreen::buildAppBar(QVBoxLayout *column)
{
    const VeltoColors &colors = veltoColors();
    m_appBar = new VeltoAppBar(QString(), this);
    m_appBar->addBackButton([this] { goBack(); });
    // The conversation area takes the bar's title place.
    m_appBar->titleLabel()->hide();
    m_titleArea = new ConversationTitleArea(m_appBar);
    // Inserted at layout position 1 with stretch 1, so the title area takes the bar's spare width.
    static_cast<QBoxLayout *>(m_appBar->layout())->insertWidget(1, m_titleArea, 1);
    connect(m_titleArea, &ConversationTitleArea::activated, this, [this] {
        // In a group, tapping the title opens that group's settings route under the space's
        // messages path; in a direct conversation it opens the trust panel.
        if (m_controller->session().isGroup())
            m_nav.push(messagesBase() + QStringLiteral("/group/") + m_controller->conversationId() +
                       QStringLiteral("/settings"));
        else
            openTrustPanel();
    });
    m_appBar->addAction(veltoGlyphIcon(VeltoGlyph::CallVideo, 22, colors.textSecondary), text::videoCall(),
                        [this] { openCall(QStringLiteral("video")); });
    m_appBar->addAction(veltoGlyphIcon(VeltoGlyph::CallVoice, 22, colors.textSecondary), text::voiceCall(),
                        [this] { openCall(QStringLiteral("voice")); });
    m_appBar->addAction(veltoGlyphIcon(VeltoGlyph::More, 20, colors.textSecondary), text::more(),
                        [this] { openMoreMenu(); });
    column->addWidget(m_appBar);
}

void ConversationScreen::buildBanners(QVBoxLayout *column)
{
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 8, 16, 8);
    m_error->setAccessibleName(text::errorStrip());
    m_error->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_error->hide();
    column->addWidget(m_error);
    // Shown only while an error is present and the controller reports a stale device, as decided
    // in `updateHeaderAndControls`.
    m_errorAction = veltoButton(VeltoButtonKind::Text, text::openConnectionInfo(), this);
    m_errorAction->setObjectName(QStringLiteral("errorAction"));
    m_errorAction->hide();
    connect(m_errorAction, &QPushButton::clicked, this, [this] { openTrustPanel(); });
    column->addWidget(m_errorAction, 0, Qt::AlignLeft);

    m_pinned = new PinnedBanner(this);
    m_pinned->hide();
    connect(m_pinned, &PinnedBanner::tapped, this, [this] {
        // The pinned seq is read again at tap time, so a banner tapped just after unpinning does
        // nothing.
        if (const auto seq = m_controller->pinnedSeq())
            scrollToSeq(*seq);
    });
    connect(m_pinned, &PinnedBanner::unpinRequested, this, [this] { m_controller->unpin(); });
    column->addWidget(m_pinned);
    m_metaBlind = new DmMetaBlindBanner(preferenceStoreProvider(m_c), m_controller->conversationId(), this);
    column->addWidget(m_metaBlind);
}

void ConversationScreen::buildTimeline(QVBoxLayout *column)
{
    m_body = new QStackedWidget(this);
    // The skeleton and the list share one stack; `updateHeaderAndControls` shows the skeleton only
    // while loading with no messages.
    m_skeleton = new ConversationSkeleton(m_body);
    m_body->addWidget(m_skeleton);
    m_list = new MessageListView(m_body);
    m_list->setAccessibleName(text::messageList());
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_model = new ConversationRowsModel(*m_controller, this);
    // With a clock provider, "today" comes from its time in local time; without one, the model
    // keeps the date it took when it was built.
    if (auto clock = clockProvider(m_c))
        m_model->setToday(clock->nowUtc().toLocalTime().date());
    m_delegate = new ConversationDelegate(this);
    {
        // Row state kept for the screen's life; the spring's seq is read before
        // onChanged clears it, so this connection comes first.
        auto *rowState = new ConversationRowState(this);
        auto *linkCards = new LinkPreviewCards(linkPreviewServiceProvider(m_c), mediaContentServiceProvider(m_c), this);
        m_delegate->setRowState(rowState);
        m_delegate->setLinkPreviews(linkCards);
        connect(&m_controller->state(), &ConversationState::changed, rowState,
                [this, rowState] { rowState->noteSpring(m_controller->springSeq()); });
        // A revealed spoiler or a loaded link card can change the row's height, so the delegate's
        // `sizeHintChanged` is emitted; seqs not shown give -1 and are skipped.
        const auto refreshRow = [this](qint64 seq) {
            if (const int row = m_model->rowOfSeq(seq); row > 0)
                emit m_delegate->sizeHintChanged(m_model->index(row));
        };
        connect(rowState, &ConversationRowState::rowChanged, this, refreshRow);
        connect(linkCards, &LinkPreviewCards::rowChanged, this, refreshRow);
        connect(m_delegate, &ConversationDelegate::quoteActivated, this, [this](qint64 seq) { scrollToSeq(seq); });
        connect(m_delegate, &ConversationDelegate::fullTextRequested, this, [this](qint64 seq) {
            // `messageAt(-1)` is null, so a request for a message no longer shown does nothing.
            if (const ChatMessage *m = m_model->messageAt(m_model->rowOfSeq(seq)))
                openFullText(this, m->text);
        });
        connect(m_delegate, &ConversationDelegate::reactionChipActivated, this,
                [this](qint64 seq, const QString &emoji) {
                    if (const ChatMessage *m = m_model->messageAt(m_model->rowOfSeq(seq)))
                        m_controller->handleReaction(*m, emoji);
                });
    }
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The screen watches the viewport's resizes to place the floating scroll-down button again
    // (see `eventFilter`).
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &MessageListView::rowMenuRequested, this,
            [this](int row, const QPoint &at) { openContextMenu(row, at); });
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
}

void ConversationScreen::buildScrollDownAndTyping(QVBoxLayout *column)
{
    const VeltoColors &colors = veltoColors();
    // A child of the list and not of the column layout, so it floats over the rows;
    // `placeScrollDown` positions it.
    m_scrollDown = new QToolButton(m_list);
    m_scrollDown->setIcon(veltoGlyphIcon(VeltoGlyph::Chevron, 20, colors.textTertiary));
    m_scrollDown->setToolTip(QStringLiteral("맨 아래로"));
    m_scrollDown->setAccessibleName(QStringLiteral("맨 아래로"));
    m_scrollDown->setFixedSize(36, 36);
    m_scrollDown->hide();
    connect(m_scrollDown, &QToolButton::clicked, this, [this] { scrollToBottom(); });

    m_typing = new TypingIndicator(this);
    m_typing->hide();
    column->addWidget(m_typing);
}

void ConversationScreen::buildReplyBar(QVBoxLayout *column)
{
    const VeltoColors &colors = veltoColors();
    m_replyBar = new QWidget(this);
    auto *replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(16, 8, 16, 8);
    m_replyText = new QLabel(m_replyBar);
    replyRow->addWidget(m_replyText, 1);
    auto *cancelReply = new QToolButton(m_replyBar);
    cancelReply->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 18, colors.textTertiary));
    cancelReply->setToolTip(QStringLiteral("답장 취소"));
    cancelReply->setAccessibleName(QStringLiteral("답장 취소"));
    connect(cancelReply, &QToolButton::clicked, this, [this] {
        // Cancelling clears the controller's reply, whose `changed` signal hides the bar, and
        // focus goes back to the composer.
        m_controller->setReplyTo(std::nullopt);
        m_composer->setFocus();
    });
    replyRow->addWidget(cancelReply);
    m_replyBar->hide();
    column->addWidget(m_replyBar);
}

void ConversationScreen::buildGroupNotice(QVBoxLayout *column)
{
    const VeltoColors &colors = veltoColors();
    // Groups are not spoken here yet: the conversation says so over a composer that
    // takes nothing.
    m_groupNotice = new QLabel(text::groupNotSupported(), this);
    m_groupNotice->setObjectName(QStringLiteral("groupNotice"));
    m_groupNotice->setWordWrap(true);
    m_groupNotice->setAlignment(Qt::AlignCenter);
    m_groupNotice->setContentsMargins(16, 10, 16, 10);
    m_groupNotice->setAccessibleName(text::groupNotSupported());
    m_groupNotice->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    m_groupNotice->hide();
    column->addWidget(m_groupNotice);
}

void ConversationScreen::buildComposeBar(QVBoxLayout *column)
{
    const VeltoColors &colors = veltoColors();
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("composeBar"));
    bar->setAccessibleName(text::composeBar());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);
    m_attach = new QToolButton(bar);
    m_attach->setIcon(veltoGlyphIcon(VeltoGlyph::Plus, 22, colors.textSecondary));
    m_attach->setToolTip(text::attach());
    m_attach->setAccessibleName(text::attach());
    m_attach->setAutoRaise(true);
    connect(m_attach, &QToolButton::clicked, this, [this] { openAttach(); });
    row->addWidget(m_attach);
    m_composer = new ComposeEdit(bar);
    m_composer->setAccessibleName(text::composer());
    row->addWidget(m_composer, 1);
    VoiceRecorderButton::Options voiceOptions;
    voiceOptions.tapToToggle = true;
    voiceOptions.transcribe = false;
    m_voice = new VoiceRecorderButton(m_c, voiceOptions, bar);
    m_voice->hide();
    connect(m_voice, &VoiceRecorderButton::recorded, this,
            [this](const QString &path, qint64 durationMs) { sendVoice(path, durationMs); });
    row->addWidget(m_voice);
    // Kind-provided bar buttons go between the voice button and send.
    buildComposerActions(bar, row);
    m_send = new QToolButton(bar);
    {
        // An accent circle with a light arrow; while nothing can be sent, a muted
        // circle with a darker arrow, never light on light.
        QIcon icon = veltoGlyphIcon(VeltoGlyph::ArrowUp, 20, colors.onAccent);
        // A separate disabled pixmap in a darker colour, so the arrow stays visible on the muted
        // background the style sheet gives a disabled button.
        icon.addPixmap(veltoGlyph(VeltoGlyph::ArrowUp, 20, colors.textTertiary, devicePixelRatioF()), QIcon::Disabled);
        m_send->setIcon(icon);
    }
    m_send->setIconSize(QSize(20, 20));
    // A 20-pixel radius on the 40×40 button makes it a full circle.
    m_send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                                         "QToolButton:disabled { background: %2; }")
                              .arg(colors.accent.name(), colors.surfaceMuted.name()));
    m_send->setToolTip(text::send());
    m_send->setAccessibleName(text::send());
    m_send->setFixedSize(40, 40);
    connect(m_send, &QToolButton::clicked, this, [this] { send(); });
    row->addWidget(m_send);
    column->addWidget(bar);
}

void ConversationScreen::buildComposerActions(QWidget *bar, QHBoxLayout *row)
{
    const VeltoColors &colors = veltoColors();
    // What the kinds offer: entries of the attach sheet, and buttons here (stickers).
    QList<ComposerAction> barActions;
    // Kinds without a view are skipped; each action goes to the attach sheet or to the bar
    // according to its `place`.
    for (const MessageKinds::Entry &entry : *messageKindsProvider(m_c)->table()) {
        if (!entry.view)
            continue;
        for (const ComposerAction &action : entry.view->actions)
            (action.place == ComposerAction::Place::AttachSheet ? m_attachActions : barActions).append(action);
    }
    const auto byOrder = [](const ComposerAction &a, const ComposerAction &b) { return a.order < b.order; };
    // Stable sorts keep registration order among actions with equal `order`.
    std::stable_sort(m_attachActions.begin(), m_attachActions.end(), byOrder);
    std::stable_sort(barActions.begin(), barActions.end(), byOrder);
    for (const ComposerAction &action : std::as_const(barActions)) {
        auto *button = new QToolButton(bar);
        button->setObjectName(action.id);
        button->setIcon(veltoGlyphIcon(action.glyph, 22, colors.textSecondary));
        button->setToolTip(action.label);
        button->setAccessibleName(action.label);
        button->setAutoRaise(true);
        button->setContentsMargins(4, 0, 4, 0);
        // The action is captured by value, so each button runs its own copy through
        // `runComposerAction`.
        connect(button, &QToolButton::clicked, this, [this, action] { runComposerAction(action); });
        row->addWidget(button);
        m_composerButtons.append(button);
    }
}

void ConversationScreen::wireSignals()
{
    connect(m_composer, &ComposeEdit::sendRequested, this, [this] { send(); });
    connect(m_composer, &ComposeEdit::fullTextChanged, this, [this](const QString &text) {
        // The text reaches the controller only once end-to-end setup is ready; the controls are
        // refreshed either way so send follows the text.
        if (m_controller->e2eReady())
            m_controller->setComposerText(text);
        updateHeaderAndControls();
    });
    // When the controller replaces the composer's text, the edit is updated to match and the
    // controls are refreshed.
    connect(&m_controller->state(), &ConversationState::composerTextReplaced, this, [this](const QString &text) {
        m_composer->replaceText(text);
        updateHeaderAndControls();
    });
    connect(&m_controller->state(), &ConversationState::changed, this, [this] { onChanged(); });
    connect(&m_controller->state(), &ConversationState::scrollToBottomRequested, this, [this] { scrollToBottom(); });
    connect(&m_controller->state(), &ConversationState::scrollToSeqRequested, this,
            [this](qint64 seq) { scrollToSeq(seq); });
    connect(&m_controller->state(), &ConversationState::snackRequested, this,
            [this](const QString &text, int ms) { VeltoToast::show(this, text, std::chrono::milliseconds(ms)); });
    // Only a scroll the person made sets `m_userScrolled`, which `onScrolled` needs before it
    // pages older rows in.
    connect(m_list, &MessageListView::scrolled, this, [this](bool byUser) {
        if (byUser)
            m_userScrolled = true;
        onScrolled();
    });
    connect(&aliasProvider(m_c), &AliasNotifier::changed, this, [this] { updateHeaderAndControls(); });
}

void ConversationScreen::installContentPainters()
{
    // The content of every kind, drawn by the painters its kind registered; what they
    // fetch is kept for the screen's life. Pictures dropped on the screen or pasted
    // into the composer go one photo each.
    auto *media = new RowMediaCache(mediaContentServiceProvider(m_c), this);
    // Every painter shares this context: the container, the screen as owner, and the one media
    // cache.
    const RowPainterContext context{m_c, this, media};
    QList<RowContentPainter *> painters;
    for (const MessageKinds::Entry &entry : *messageKindsProvider(m_c)->table())
        if (entry.view && entry.view->painters)
            painters += entry.view->painters(context);
    m_delegate->setContentPainters(painters);
    for (RowContentPainter *painter : painters) {
        connect(painter, &RowContentPainter::contentChanged, this, [this](qint64 seq, bool sizeChanged) {
            // The row is always redrawn; its height is asked for again only when the painter says
            // the size changed.
            m_model->refreshSeq(seq);
            if (const int row = m_model->rowOfSeq(seq); sizeChanged && row >= 0)
                emit m_delegate->sizeHintChanged(m_model->index(row));
        });
        connect(painter, &RowContentPainter::locationRequested, this,
                [this](const QString &location) { m_nav.push(location); });
        // Kind-specific open signals are connected only for painters of those classes; the photo
        // viewer gets the cached picture for the message's media reference.
        if (auto *photos = qobject_cast<MediaBubble *>(painter))
            connect(photos, &MediaBubble::openRequested, this, [this, media](qint64 seq) {
                if (const ChatMessage *m = m_model->messageAt(m_model->rowOfSeq(seq)))
                    if (const MediaRef *ref = mediaOf(*m))
                        showPhotoViewer(this, media->content(seq, *ref).image);
            });
        if (auto *once = qobject_cast<ViewOncePainter *>(painter))
            connect(once, &ViewOncePainter::openRequested, this, [this](qint64 seq) {
                if (const ChatMessage *m = m_model->messageAt(m_model->rowOfSeq(seq)))
                    openViewOnce(*m);
            });
    }
    // Dropped and pasted images go to `sendGivenImages`; the task is passed to `detach` with the
    // tag rather than awaited.
    new ImageDropFilter(this, [this](const GivenImages &images) {
        detach(sendGivenImages(m_controller.get(), images), QStringLiteral("conversation.attach"));
    });
    connect(m_composer, &ComposeEdit::imagesGiven, this,
            [this](const QStringList &files, const QList<QByteArray> &pngs) {
                detach(sendGivenImages(m_controller.get(), GivenImages{files, pngs}),
                       QStringLiteral("conversation.attach"));
            });
}

void ConversationScreen::installEscape()
{
    // Focus given to the screen goes on to the composer. Not as a focus proxy: a
    // proxy inside the screen bends the Tab chain into a loop between the composer
    // and the buttons after it, so the bar and the list were never reached again.
    // Escape takes a reply back first, then leaves the conversation, as the back
    // button does. Sheets, menus and viewers over the screen take their Escape first.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires while focus is anywhere inside the screen, not only on the screen widget.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A sheet or viewer of this screen that is open closes first.
        for (QDialog *open : findChildren<QDialog *>())
            if (open->isVisible()) {
                open->reject();
                return;
            }
        if (m_controller->replyTo()) {
            m_controller->setReplyTo(std::nullopt);
            m_composer->setFocus();
            return;
        }
        goBack();
    });
}

ConversationScreen::~ConversationScreen()
{
    // A view-once photo still open counts as seen.
    if (ViewOnceViewer *viewer = ViewOnceViewer::current(this))
        viewer->finish();
    // The list is detached from the model before the controller closes.
    m_list->setModel(nullptr);
    m_controller->close();
}

QString ConversationScreen::messagesBase() const
{
    // Only the key "work" chooses the work space; any other key, empty included, chooses life.
    return messagesBasePath(m_controller->spaceKey() == QLatin1String("work") ? VeltoSpace::Work : VeltoSpace::Life);
}

void ConversationScreen::goBack() { m_nav.go(messagesBase()); }

QString ConversationScreen::title() const
{
    // A user-set alias first, then the first eight characters of the peer's account id, then the
    // untitled text.
    QString alias = aliasProvider(m_c).value().value(m_controller->conversationId());
    if (!alias.isEmpty())
        return alias;
    if (const auto &peer = m_controller->peerAccountId(); peer && !peer->isEmpty())
        return peer->left(8);
    return text::untitled();
}

QCoro::Task<> ConversationScreen::start()
{
    QPointer<ConversationScreen> self(this);
    co_await m_controller->start();
    if (!self)
        co_return;
    // After the controller has started, the first full refresh runs and the list jumps to its
    // bottom without animation.
    onChanged();
    scrollToBottom(false);
}

QCoro::Task<> ConversationScreen::send()
{
    // `m_sending` stops a second send while one is in flight, and a blank or whitespace-only text
    // sends nothing.
    if (!m_controller->e2eReady() || m_sending)
        co_return;
    const QString text = m_composer->fullText();
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<ConversationScreen> self(this);
    m_sending = true;
    // The composer is cleared before the await, so the same text cannot be sent twice and typing
    // can go on meanwhile.
    m_composer->replaceText(QString());
    m_controller->setComposerText(QString());
    updateHeaderAndControls();
    co_await m_controller->sendMessage(text);
    if (!self)
        co_return;
    m_sending = false;
    updateHeaderAndControls();
}

QCoro::Task<> ConversationScreen::sendVoice(QString path, qint64 durationMs)
{
    // Unlike text sending, voice sending has no in-flight flag; only readiness is checked.
    if (!m_controller->e2eReady())
        co_return;
    co_await m_controller->sendVoice(path, durationMs);
}

QCoro::Task<> ConversationScreen::loadOlder()
{
    // Re-entry, the end of history and a load already running all return without loading.
    if (m_loadingOlder || !m_controller->hasOlder() || m_controller->loading())
        co_return;
    QPointer<ConversationScreen> self(this);
    m_loadingOlder = true;
    co_await m_controller->loadOlder();
    if (!self)
        co_return;
    m_loadingOlder = false;
    // Still near the top (a short page): the next one comes in too.
    onScrolled();
}

int ConversationScreen::distanceFromBottom() const { return m_list->distanceFromBottom(); }

bool ConversationScreen::isAtBottom() const
{
    // A glide to the end counts as there: rows that arrive meanwhile follow it.
    return distanceFromBottom() < kAtBottomDistance || m_list->isAnimatingToBottom();
}

void ConversationScreen::onChanged()
{
    // The model reports rows that came, went or changed, and the view keeps the
    // row at its top in place; at the bottom, the view stays at the bottom.
    const bool wasAtBottom = isAtBottom() || m_model->rowCount() <= 1;
    m_model->reload();
    // A glide to the bottom already under way is not cut short by an instant jump.
    if (wasAtBottom && !m_list->isAnimatingToBottom())
        m_list->scrollToBottom(false);
    // Cleared after the reload; the row state's connection, made earlier, has already read the seq
    // for this change.
    m_controller->clearSpringSeq();
    updateHeaderAndControls();
    onScrolled();
}

void ConversationScreen::onScrolled()
{
    const bool atBottom = isAtBottom();
    m_controller->setAtBottom(atBottom);
    // The button's visibility and position are touched only when visibility actually changes.
    const bool wanted = distanceFromBottom() > kScrollButtonDistance && !m_list->isAnimatingToBottom();
    if (wanted != m_scrollDown->isVisible()) {
        m_scrollDown->setVisible(wanted);
        placeScrollDown();
    }
    // Only a list the person moved pages older rows in, not one laid out anew.
    const QScrollBar *bar = m_list->verticalScrollBar();
    // Pages older rows only when the list can scroll and its top is within 300 pixels; `loadOlder`
    // ignores calls while a load is running.
    if (m_userScrolled && bar->maximum() > 0 && bar->value() < kOlderThreshold)
        loadOlder();
}

void ConversationScreen::scrollToBottom(bool animated)
{
    // Raising the counter makes any `scrollToSeq` still paging older rows stop at its next check.
    ++m_jumpGeneration;
    m_list->scrollToBottom(animated);
    onScrolled();
}

QCoro::Task<> ConversationScreen::scrollToSeq(qint64 seq)
{
    QPointer<ConversationScreen> self(this);
    const int generation = ++m_jumpGeneration;
    int row = m_model->rowOfSeq(seq);
    // Older than what is shown: page older rows in until it comes or history ends.
    while (row < 0 && m_controller->hasOlder() && !m_controller->messages().isEmpty() &&
           seq < m_controller->messages().first().seq) {
        const qint64 oldest = m_controller->messages().first().seq;
        co_await m_controller->loadOlder();
        if (!self || generation != m_jumpGeneration)
            co_return;
        row = m_model->rowOfSeq(seq);
        if (m_controller->messages().isEmpty() || m_controller->messages().first().seq == oldest)
            break;
    }
    // A seq that is still not shown after paging (deleted or beyond history) leaves the list where
    // it is.
    if (row < 0)
        co_return;
    const QModelIndex index = m_model->index(row);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, MessageListView::PositionAtCenter, true);
    onScrolled();
}

void ConversationScreen::placeScrollDown()
{
    const int bottom = m_replyBar->isVisible() ? 104 : 72;
    const QRect area = m_list->rect();
    // The button floats over the list; below the list are the typing row, reply bar
    // and compose bar, whose height counts toward its distance from the screen's bottom.
    const int below = height() - m_body->geometry().bottom();
    m_scrollDown->move(area.right() - 16 - m_scrollDown->width(),
                       std::max(0, area.bottom() - std::max(0, bottom - below) - m_scrollDown->height()));
    m_scrollDown->raise();
}

void ConversationScreen::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus given to the screen goes on to the composer with the same reason.
    m_composer->setFocus(event->reason());
}

void ConversationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeScrollDown();
}

void ConversationScreen::updateHeaderAndControls()
{
    const QString t = title();
    m_appBar->setTitle(t);
    m_titleArea->setTitle(t);
    const bool group = m_controller->session().isGroup();
    // Ready, yet the peer's devices are not found: the header says that too, never
    // "connected" over a strip that says otherwise.
    if (m_controller->e2eReady() && m_controller->session().peerDevicesMissing())
        m_titleArea->setStatus(text::peerDeviceMissing());
    else
        m_titleArea->setConnected(m_controller->e2eReady());
    if (group)
        m_titleArea->setAccessibleName(text::groupSettings(t));
    m_titleArea->setEmblemState(m_controller->emblemState());
    m_titleArea->setTimer(m_controller->disappearingTtl());
    if (m_controller->pinnedSeq()) {
        m_pinned->setPreview(pinnedPreview(m_controller->messages(), m_controller->pinnedSeq()));
        m_pinned->show();
    } else {
        m_pinned->hide();
    }
    // The metadata banner is wanted only once loading is done and there are at least three
    // messages.
    m_metaBlind->setWanted(!m_controller->loading() && m_controller->messages().size() >= 3);
    if (const auto &err = m_controller->error()) {
        // An error counts as fresh when the strip was hidden or its text differs, so each distinct
        // error is announced once and a repeat refresh stays silent.
        const bool fresh = m_error->isHidden() || m_error->text() != *err;
        m_error->setText(*err);
        m_error->setAccessibleName(text::errorAnnounced(*err));
        m_error->show();
        if (fresh) {
            // Said at once, with what failed, wherever focus is.
            QAccessibleEvent alert(m_error, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    } else {
        m_error->hide();
    }
    m_errorAction->setVisible(m_controller->error().has_value() && m_controller->staleDevice());
    // The skeleton shows only while loading with nothing yet to show; otherwise the list.
    m_body->setCurrentWidget(
        m_controller->loading() && m_controller->messages().isEmpty() ? m_skeleton : static_cast<QWidget *>(m_list));
    m_typing->setVisible(m_controller->peerTyping());
    if (const auto &reply = m_controller->replyTo()) {
        m_replyText->setText((reply->isMine ? QStringLiteral("나") : QStringLiteral("상대방")) + QStringLiteral(": ") +
                             quotePreview(*reply));
        m_replyBar->show();
    } else {
        m_replyBar->hide();
    }
    m_groupNotice->setVisible(group);
    // Sending needs end-to-end readiness and a direct conversation. In a direct conversation the
    // composer takes text even before it is ready, but attach, kind buttons, voice and send stay
    // off, and send also needs non-blank text.
    const bool ready = m_controller->e2eReady() && !group;
    m_composer->setEnabled(!group);
    m_attach->setEnabled(ready);
    for (QToolButton *button : std::as_const(m_composerButtons))
        button->setEnabled(ready);
    m_voice->setVisible(ready);
    m_voice->setEnabledForRecording(ready);
    m_send->setEnabled(ready && !m_composer->fullText().trimmed().isEmpty());
}

void ConversationScreen::openCall(const QString &type)
{
    QString location = QStringLiteral("/call/") + m_controller->conversationId() + QStringLiteral("?type=") + type;
    if (const auto &key = m_controller->peerIdentityKey())
        location += QStringLiteral("&ik=") + QString::fromLatin1(QUrl::toPercentEncoding(*key));
    m_nav.push(location);
}

void ConversationScreen::openMoreMenu() { overflowMenu(); }

QMenu *ConversationScreen::overflowMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(text::more());
    const VeltoColors &colors = veltoColors();
    menu->addAction(veltoGlyphIcon(VeltoGlyph::Search, 18, colors.textSecondary), text::searchMessages(), this,
                    [this] { openSearch(); })
        ->setData(QStringLiteral("search"));
    menu->addAction(veltoGlyphIcon(VeltoGlyph::PhotoLibrary, 18, colors.textSecondary), text::albums(), this,
                    [this] { openAlbums(); })
        ->setData(QStringLiteral("album"));
    menu->addAction(veltoGlyphIcon(VeltoGlyph::Pencil, 18, colors.textSecondary), text::rename(), this,
                    [this] { showRename(); })
        ->setData(QStringLiteral("rename"));
    const std::optional<qint64> ttl = m_controller->disappearingTtl();
    // A timer of at least one shows its formatted length in the entry; otherwise the plain label.
    menu->addAction(veltoGlyphIcon(VeltoGlyph::Timer, 18, colors.textSecondary),
                    ttl && *ttl >= 1 ? text::disappearingWith(formatTtl(*ttl)) : text::disappearing(), this,
                    [this] { showDisappearing(); })
        ->setData(QStringLiteral("disappearing"));
    // The menu deletes itself on close and opens at the bar's right edge, just under it.
    menu->popup(m_appBar->mapToGlobal(QPoint(m_appBar->width() - 8, m_appBar->height())));
    return menu;
}

void ConversationScreen::openContextMenu(int row, const QPoint &globalPos) { messageMenu(row, globalPos); }

QMenu *ConversationScreen::messageMenu(int row, const QPoint &globalPos)
{
    const ChatMessage *found = m_model->messageAt(row);
    // A deleted message has no menu.
    if (!found || found->isDeleted)
        return nullptr;
    // A copy, so every entry's action keeps the message even if the model's rows change while the
    // menu is open.
    const ChatMessage message = *found;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(text::messageMenu());
    QPointer<ConversationScreen> self(this);
    const VeltoColors &colors = veltoColors();
    const QColor plain = colors.textSecondary;
    const QColor danger = colors.danger;

    // The reactions on top: a new one, or the present one taken back.
    std::optional<QString> mine;
    // The user's own reaction, if any, is passed to the row so it can show which one to take back.
    for (const ReactionSummary &r : message.reactions)
        if (r.mine) {
            mine = r.emoji;
            break;
        }
    auto *reactions = new ReactionRow(mine, menu);
    auto *reactionAction = new QWidgetAction(menu);
    reactionAction->setDefaultWidget(reactions);
    reactionAction->setText(text::reactions());
    menu->addAction(reactionAction);
    connect(reactions, &ReactionRow::chosen, this, [this, menu, message](const QString &emoji) {
        menu->close();
        m_controller->handleReaction(message, emoji);
    });
    menu->addSeparator();

    // Each entry's data is its label, and entries from the danger group use the danger colour.
    auto add = [&](VeltoGlyph glyph, const QString &label, bool isDanger, auto &&run) {
        QAction *a = menu->addAction(veltoGlyphIcon(glyph, 18, isDanger ? danger : plain), label, this, run);
        a->setData(label);
        return a;
    };
    // The divider before Delete is added once, however many delete entries come.
    bool dividerBeforeDelete = false;
    for (MessageMenuEntry entry :
         messageMenuEntries(message, m_controller->pinnedSeq(), m_controller->peerAccountId().has_value())) {
        switch (entry) {
        case MessageMenuEntry::Reply:
            add(VeltoGlyph::Reply, text::reply(), false, [this, message] {
                m_controller->setReplyTo(message);
                refocusComposer();
            });
            break;
        case MessageMenuEntry::Forward:
            add(VeltoGlyph::ForwardArrow, text::forward(), false, [this, message] { forward(message); });
            break;
        case MessageMenuEntry::Edit:
            add(VeltoGlyph::Pencil, text::edit(), false, [this, message] {
                auto *dialog =
                    VeltoAlertDialog::openTextField(this, text::editTitle(), message.text, text::editHint(), 4000,
                                                    text::cancel(), text::save(), VeltoAlertDialog::Tone::Accent);
                connect(dialog, &VeltoAlertDialog::confirmed, this,
                        [this, message](const QString &edited) { m_controller->handleEdit(message, edited); });
                connect(dialog, &QObject::destroyed, this, [this] { refocusComposer(); });
            });
            break;
        case MessageMenuEntry::Pin:
            add(VeltoGlyph::PinOutlined, text::pin(), false, [this, message] { m_controller->handlePin(message); });
            break;
        case MessageMenuEntry::Unpin:
            add(VeltoGlyph::PinFilled, text::unpin(), false, [this, message] { m_controller->handlePin(message); });
            break;
        case MessageMenuEntry::Delete:
            if (!dividerBeforeDelete) {
                menu->addSeparator();
                dividerBeforeDelete = true;
            }
            add(VeltoGlyph::Trash, text::remove(), true, [this, message] {
                auto *dialog =
                    VeltoAlertDialog::openMessage(this, text::deleteTitle(), text::deleteMessage(), text::cancel(),
                                                  text::remove(), VeltoAlertDialog::Tone::Danger);
                connect(dialog, &VeltoAlertDialog::confirmed, this,
                        [this, message] { m_controller->handleDelete(message); });
                connect(dialog, &QObject::destroyed, this, [this] { refocusComposer(); });
            });
            break;
        case MessageMenuEntry::Report:
            menu->addSeparator();
            add(VeltoGlyph::Flag, text::report(), true, [this, message] { report(message); });
            break;
        case MessageMenuEntry::Block:
            add(VeltoGlyph::BlockSign, text::block(), true, [this] { block(); });
            break;
        }
    }
    // Deferred to the next event-loop turn so that a sheet or dialog opened by the chosen entry
    // already exists; focus returns to the composer only when none is open.
    connect(menu, &QMenu::aboutToHide, this, [self] {
        // A chosen entry may open a sheet or dialog that takes the focus next.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self && !VeltoBottomSheet::current(self) && !VeltoAlertDialog::current(self))
                    self->refocusComposer();
            });
    });
    menu->popup(globalPos);
    return menu;
}

void ConversationScreen::refocusComposer()
{
    if (m_composer->isEnabled())
        m_composer->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ConversationScreen::openTrustPanel()
{
    QPointer<ConversationScreen> self(this);
    TrustPanelArgs args{title(),
                        m_controller->spaceKey(),
                        m_controller->myAccountId(),
                        m_controller->peerAccountId(),
                        m_controller->peerIdentityKey(),
                        false};
    co_await velto::openTrustPanel(m_c, m_nav, std::move(args));
    if (!self)
        co_return;
    co_await m_controller->afterTrustPanel();
}

QCoro::Task<> ConversationScreen::openSearch()
{
    QPointer<ConversationScreen> self(this);
    // The searcher holds a guarded pointer to the controller and returns an empty list once the
    // controller is gone.
    QPointer<ConversationController> controller(m_controller.get());
    // The whole kept history, on its worker, as the query changes. A named
    // function object, not a temporary, goes into the coroutine.
    MessageSearchSheet::Searcher searcher = [controller](QString query) -> QCoro::Task<QList<ChatMessage>> {
        if (!controller)
            co_return QList<ChatMessage>{};
        co_return co_await controller->search(query);
    };
    const std::optional<qint64> seq = co_await askMessageSearch(this, std::move(searcher));
    if (!self)
        co_return;
    refocusComposer();
    if (seq)
        scrollToSeq(*seq);
}

void ConversationScreen::openAlbums()
{
    AlbumMediaMap media;
    // The controller's map is copied into the album screen's list of key and value pairs.
    const auto map = m_controller->albumsMediaMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        media.append({it.key(), it.value()});
    AlbumScreen::push(m_c, m_nav, m_controller->conversationId(), media);
}

void ConversationScreen::showRename()
{
    const QString alias = aliasProvider(m_c).value().value(m_controller->conversationId());
    auto *dialog = VeltoAlertDialog::openTextField(this, text::rename(), alias, text::renameHint(), 100, text::cancel(),
                                                   text::save(), VeltoAlertDialog::Tone::Accent);
    connect(dialog, &VeltoAlertDialog::confirmed, this, [this](const QString &name) { m_controller->rename(name); });
    connect(dialog, &QObject::destroyed, this, [this] { refocusComposer(); });
}

QCoro::Task<> ConversationScreen::showDisappearing()
{
    QPointer<ConversationScreen> self(this);
    const std::optional<qint64> chosen = co_await askDisappearing(this, m_controller->disappearingTtl());
    if (!self)
        co_return;
    refocusComposer();
    // Only a chosen timer is applied; dismissing the sheet changes nothing.
    if (chosen)
        co_await m_controller->setDisappearing(*chosen);
}

QCoro::Task<> ConversationScreen::forward(ChatMessage message)
{
    QPointer<ConversationScreen> self(this);
    const QList<ForwardTarget> targets = m_controller->forwardTargets();
    // With nowhere to forward to, an error is shown and no sheet opens.
    if (targets.isEmpty()) {
        m_controller->showError(text::noForwardTargets());
        co_return;
    }
    const std::optional<QString> target = co_await askForwardTarget(this, targets);
    if (!self)
        co_return;
    refocusComposer();
    if (target)
        co_await m_controller->handleForward(message, *target);
}

QCoro::Task<> ConversationScreen::report(ChatMessage message)
{
    QPointer<ConversationScreen> self(this);
    const std::optional<QString> reason = co_await askReportReason(this);
    if (!self)
        co_return;
    refocusComposer();
    if (reason)
        co_await m_controller->handleReport(message, *reason);
}

QCoro::Task<> ConversationScreen::block()
{
    QPointer<ConversationScreen> self(this);
    const QString title = text::blockTitle();
    const QString message = text::blockMessage();
    const QString cancel = text::cancel();
    const QString action = text::block();
    const bool yes =
        co_await VeltoAlertDialog::askMessage(this, title, message, cancel, action, VeltoAlertDialog::Tone::Danger);
    if (!self)
        co_return;
    refocusComposer();
    if (yes)
        co_await m_controller->handleBlock();
}

QToolButton *ConversationScreen::composerButton(const QString &id) const
{
    // Buttons carry their action's id as object name; an unknown id gives null.
    for (QToolButton *button : m_composerButtons)
        if (button->objectName() == id)
            return button;
    return nullptr;
}

ComposerContext ConversationScreen::composerContext()
{
    QPointer<ConversationScreen> self(this);
    // The refocus callback checks the screen still exists before using it.
    return composerContextFor(*m_controller, this, [self] {
        if (self)
            self->refocusComposer();
    });
}

QCoro::Task<> ConversationScreen::runComposerAction(ComposerAction action)
{
    // An action only runs once the conversation is set up.
    if (!m_controller->e2eReady() || !action.run)
        co_return;
    co_await action.run(composerContext());
}

QCoro::Task<> ConversationScreen::openAttach()
{
    if (!m_controller->e2eReady())
        co_return;
    QPointer<ConversationScreen> self(this);
    // What an entry needs and lacks (a payment request without a wallet) is asked
    // before the sheet shows, so the sheet never offers a choice that can only fail.
    if (m_attachAsking)
        co_return;
    // A snapshot, so the indexes in `unavailable` and in the chosen result refer to the same list.
    const QList<ComposerAction> actions = m_attachActions;
    QHash<int, QString> unavailable;
    m_attachAsking = true;
    for (int i = 0; i < actions.size(); ++i) {
        if (!actions[i].unavailable)
            continue;
        const std::optional<QString> reason = co_await actions[i].unavailable(composerContext());
        if (!self)
            co_return;
        if (reason)
            unavailable.insert(i, *reason);
    }
    m_attachAsking = false;
    const std::optional<ComposerChoice> chosen = co_await askComposerAction(this, actions, unavailable);
    if (!self || !chosen)
        co_return;
    const ComposerAction action = actions.value(chosen->index);
    // Choosing an entry's remedy leads to its location instead of running the action.
    if (chosen->remedy) {
        if (action.remedy)
            m_nav.push(action.remedy->location);
        co_return;
    }
    refocusComposer();
    co_await runComposerAction(action);
}

QCoro::Task<> ConversationScreen::openViewOnce(ChatMessage message)
{
    // Received photos only, and one viewer per photo however often it is tapped.
    if (message.isMine || !mediaOf(message) || message.isDeleted || m_viewOnceOpen.contains(message.seq))
        co_return;
    QPointer<ConversationScreen> self(this);
    m_viewOnceOpen.insert(message.seq);
    std::optional<QByteArray> bytes = co_await m_controller->openViewOnce(message);
    if (!self)
        co_return;
    if (!bytes) {
        // On failure the seq is forgotten so a later tap can try again; after success it stays in
        // the set, so the photo never opens twice.
        m_viewOnceOpen.remove(message.seq);
        co_return;
    }
    // Decoded off the UI thread, no larger than the window shows it, under the limits;
    // a photo over them opens as its placeholder and is gone all the same.
    const std::shared_ptr<MediaContentService> content = mediaContentServiceProvider(m_c);
    // The window's size in device pixels is the largest the decoded photo needs to be.
    const QSize room = window()->size() * window()->devicePixelRatioF();
    const MediaPicture photo =
        co_await content->decode(std::move(*bytes), PictureRequest{room, PictureRequest::Fit::Inside, 0});
    if (!self)
        co_return;
    ViewOnceViewer *viewer = ViewOnceViewer::open(this, photo.image);
    // Once closed, the photo is gone here and on the server.
    connect(viewer, &ViewOnceViewer::closed, this, [this, message] {
        refocusComposer();
        m_controller->viewOnceClosed(message);
    });
}

bool ConversationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { placeScrollDown(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace velto
