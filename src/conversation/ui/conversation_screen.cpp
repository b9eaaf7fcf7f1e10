#include "conversation/ui/conversation_screen.h"

#include "conversation/ui/voice_recorder_button.h"
#include "foundation/foundation_providers.h"
#include "messaging/conversation_aliases.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/album_screen.h"
#include "messaging/ui/chat_list_logic.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>

namespace velto {

namespace {

// The list pages older rows in when its top is this close.
constexpr int kOlderThreshold = 300;
// Further than this from the bottom the scroll-to-newest button shows; closer than
// the second the list counts as at its bottom.
constexpr int kScrollButtonDistance = 200;
constexpr int kAtBottomDistance = 80;

} // namespace

ConversationScreen::ConversationScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                                       std::optional<QString> peer, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator),
      m_controller(conversationControllerFactoryProvider(container)(conversationId, peer))
{
    setObjectName(QStringLiteral("ConversationScreen"));
    const VeltoColors &colors = veltoColors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new VeltoAppBar(QString(), this);
    m_appBar->addBackButton([this] {
        m_nav.go(
            messagesBasePath(m_controller->spaceKey() == QLatin1String("work") ? VeltoSpace::Work : VeltoSpace::Life));
    });
    m_appBar->addAction(QIcon(), QStringLiteral("영상통화"), [this] { openCall(QStringLiteral("video")); });
    m_appBar->addAction(QIcon(), QStringLiteral("음성통화"), [this] { openCall(QStringLiteral("voice")); });
    m_appBar->addAction(veltoGlyphIcon(VeltoGlyph::More, 20, colors.textSecondary), QStringLiteral("더보기"),
                        [this] { openMoreMenu(); });
    column->addWidget(m_appBar);

    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 8, 16, 8);
    m_error->setAccessibleName(QStringLiteral("오류"));
    m_error->hide();
    column->addWidget(m_error);

    m_body = new QStackedWidget(this);
    m_skeleton = new ConversationSkeleton(m_body);
    m_body->addWidget(m_skeleton);
    m_list = new QListView(m_body);
    m_list->setAccessibleName(QStringLiteral("메시지 목록"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_model = new ConversationRowsModel(*m_controller, this);
    if (auto clock = clockProvider(m_c))
        m_model->setToday(clock->nowUtc().toLocalTime().date());
    m_delegate = new ConversationDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    m_scrollDown = new QToolButton(m_list);
    m_scrollDown->setIcon(veltoGlyphIcon(VeltoGlyph::Chevron, 20, colors.textTertiary));
    m_scrollDown->setToolTip(QStringLiteral("맨 아래로"));
    m_scrollDown->setAccessibleName(QStringLiteral("맨 아래로"));
    m_scrollDown->setFixedSize(36, 36);
    m_scrollDown->hide();
    connect(m_scrollDown, &QToolButton::clicked, this, [this] { scrollToBottom(); });

    m_typing = new QLabel(QStringLiteral("상대방이 입력 중..."), this);
    m_typing->setContentsMargins(16, 4, 16, 4);
    m_typing->hide();
    column->addWidget(m_typing);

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
        m_controller->setReplyTo(std::nullopt);
        m_composer->setFocus();
    });
    replyRow->addWidget(cancelReply);
    m_replyBar->hide();
    column->addWidget(m_replyBar);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("composeBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);
    m_attach = new QToolButton(bar);
    m_attach->setText(QStringLiteral("+"));
    m_attach->setToolTip(QStringLiteral("첨부"));
    m_attach->setAccessibleName(QStringLiteral("첨부"));
    connect(m_attach, &QToolButton::clicked, this, [this] {
        QPointer<ConversationScreen> self(this);
        [](QPointer<ConversationScreen> s) -> QCoro::Task<> { co_await s->m_controller->attachImage(false); }(self);
    });
    row->addWidget(m_attach);
    m_composer = new ComposeEdit(bar);
    row->addWidget(m_composer, 1);
    VoiceRecorderButton::Options voiceOptions;
    voiceOptions.tapToToggle = true;
    voiceOptions.transcribe = false;
    m_voice = new VoiceRecorderButton(m_c, voiceOptions, bar);
    m_voice->hide();
    connect(m_voice, &VoiceRecorderButton::recorded, this,
            [this](const QString &path, qint64 durationMs) { sendVoice(path, durationMs); });
    row->addWidget(m_voice);
    m_sticker = new QToolButton(bar);
    m_sticker->setText(QStringLiteral("☺"));
    m_sticker->setToolTip(QStringLiteral("이모티콘"));
    m_sticker->setAccessibleName(QStringLiteral("이모티콘"));
    m_sticker->setEnabled(false); // the picker comes with the sticker sheet
    row->addWidget(m_sticker);
    m_send = new QToolButton(bar);
    m_send->setIcon(veltoGlyphIcon(VeltoGlyph::ArrowUp, 20, colors.onAccent));
    m_send->setToolTip(QStringLiteral("보내기"));
    m_send->setAccessibleName(QStringLiteral("보내기"));
    m_send->setFixedSize(40, 40);
    connect(m_send, &QToolButton::clicked, this, [this] { send(); });
    row->addWidget(m_send);
    column->addWidget(bar);

    connect(m_composer, &ComposeEdit::sendRequested, this, [this] { send(); });
    connect(m_composer, &ComposeEdit::fullTextChanged, this, [this](const QString &text) {
        if (m_controller->e2eReady())
            m_controller->setComposerText(text);
        updateHeaderAndControls();
    });
    connect(m_controller.get(), &ConversationController::composerTextReplaced, this, [this](const QString &text) {
        m_composer->replaceText(text);
        updateHeaderAndControls();
    });
    connect(m_controller.get(), &ConversationController::changed, this, [this] { onChanged(); });
    connect(m_controller.get(), &ConversationController::scrollToBottomRequested, this, [this] { scrollToBottom(); });
    connect(m_controller.get(), &ConversationController::scrollToSeqRequested, this,
            [this](qint64 seq) { scrollToSeq(seq); });
    connect(m_controller.get(), &ConversationController::snackRequested, this,
            [this](const QString &text, int ms) { VeltoToast::show(this, text, std::chrono::milliseconds(ms)); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_relayingOut)
            m_userScrolled = true;
        onScrolled();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrolled(); });
    connect(&aliasProvider(m_c), &AliasNotifier::changed, this, [this] { updateHeaderAndControls(); });

    setFocusProxy(m_composer);
    updateHeaderAndControls();
    start();
}

ConversationScreen::~ConversationScreen()
{
    m_list->setModel(nullptr);
    m_controller->close();
}

QString ConversationScreen::title() const
{
    const QString alias = aliasProvider(m_c).value().value(m_controller->conversationId());
    if (!alias.isEmpty())
        return alias;
    if (const auto &peer = m_controller->peerAccountId(); peer && !peer->isEmpty())
        return peer->left(8);
    return QStringLiteral("대화");
}

QCoro::Task<> ConversationScreen::start()
{
    QPointer<ConversationScreen> self(this);
    co_await m_controller->start();
    if (!self)
        co_return;
    onChanged();
    scrollToBottom();
}

QCoro::Task<> ConversationScreen::send()
{
    if (!m_controller->e2eReady() || m_sending)
        co_return;
    const QString text = m_composer->fullText();
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<ConversationScreen> self(this);
    m_sending = true;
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
    if (!m_controller->e2eReady())
        co_return;
    co_await m_controller->sendVoice(path, durationMs);
}

QCoro::Task<> ConversationScreen::loadOlder()
{
    if (m_loadingOlder || !m_controller->hasOlder() || m_controller->loading())
        co_return;
    QPointer<ConversationScreen> self(this);
    m_loadingOlder = true;
    co_await m_controller->loadOlder();
    if (!self)
        co_return;
    m_loadingOlder = false;
}

int ConversationScreen::distanceFromBottom() const
{
    const QScrollBar *sb = m_list->verticalScrollBar();
    return sb->maximum() - sb->value();
}

bool ConversationScreen::isAtBottom() const { return distanceFromBottom() < kAtBottomDistance; }

void ConversationScreen::onChanged()
{
    // Keep what is on screen in place: the first row in view stays at its offset
    // unless the list was at its bottom, where it stays.
    const bool wasAtBottom = isAtBottom() || m_model->rowCount() <= 1;
    qint64 anchorSeq = -1;
    int anchorTop = 0;
    if (!wasAtBottom) {
        QModelIndex top = m_list->indexAt(QPoint(1, 1));
        if (top.isValid() && top.row() == 0 && m_model->rowCount() > 1)
            top = m_model->index(1);
        if (top.isValid() && top.row() > 0) {
            anchorSeq = top.data(ConversationRowsModel::SeqRole).toLongLong();
            anchorTop = m_list->visualRect(top).top();
        }
    }
    m_relayingOut = true;
    m_model->reload();
    m_list->doItemsLayout();
    if (wasAtBottom) {
        m_list->scrollToBottom();
    } else if (anchorSeq >= 0) {
        const int row = m_model->rowOfSeq(anchorSeq);
        if (row > 0) {
            const int now = m_list->visualRect(m_model->index(row)).top();
            QScrollBar *sb = m_list->verticalScrollBar();
            sb->setValue(sb->value() + now - anchorTop);
        }
    }
    m_relayingOut = false;
    m_controller->clearSpringSeq();
    updateHeaderAndControls();
    onScrolled();
}

void ConversationScreen::onScrolled()
{
    const int distance = distanceFromBottom();
    m_controller->setAtBottom(distance < kAtBottomDistance);
    const bool wanted = distance > kScrollButtonDistance;
    if (wanted != m_scrollDown->isVisible()) {
        m_scrollDown->setVisible(wanted);
        placeScrollDown();
    }
    // Only a list the person moves pages older rows in, not one being laid out anew.
    if (!m_relayingOut && m_userScrolled && m_list->verticalScrollBar()->value() < kOlderThreshold &&
        m_list->verticalScrollBar()->maximum() > 0)
        loadOlder();
}

void ConversationScreen::scrollToBottom()
{
    const bool was = m_relayingOut;
    m_relayingOut = true;
    m_list->doItemsLayout();
    m_list->scrollToBottom();
    m_relayingOut = was;
    onScrolled();
}

void ConversationScreen::scrollToSeq(qint64 seq)
{
    const int row = m_model->rowOfSeq(seq);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_list->setCurrentIndex(index);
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

void ConversationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeScrollDown();
}

void ConversationScreen::updateHeaderAndControls()
{
    const QString t = title();
    m_appBar->setTitle(t);
    QString subtitle = m_controller->e2eReady() ? QStringLiteral("연결됨") : QStringLiteral("연결 중...");
    m_appBar->setSubtitle(subtitle);
    m_appBar->setAccessibleName(t + QStringLiteral("와의 연결 정보 보기"));
    if (const auto &err = m_controller->error()) {
        m_error->setText(*err);
        m_error->show();
    } else {
        m_error->hide();
    }
    m_body->setCurrentWidget(
        m_controller->loading() && m_controller->messages().isEmpty() ? m_skeleton : static_cast<QWidget *>(m_list));
    m_typing->setVisible(m_controller->peerTyping());
    if (const auto &reply = m_controller->replyTo()) {
        m_replyText->setText((reply->isMine ? QStringLiteral("나") : QStringLiteral("상대방")) + QStringLiteral(": ") +
                             reply->previewText());
        m_replyBar->show();
    } else {
        m_replyBar->hide();
    }
    const bool ready = m_controller->e2eReady();
    m_attach->setEnabled(ready);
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

void ConversationScreen::openMoreMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("더보기"));
    menu->addAction(QStringLiteral("사진첩"), this, [this] {
        AlbumMediaMap media;
        const auto map = m_controller->albumsMediaMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            media.append({it.key(), it.value()});
        AlbumScreen::push(m_c, m_nav, m_controller->conversationId(), media);
    });
    menu->popup(m_appBar->mapToGlobal(QPoint(m_appBar->width() - 8, m_appBar->height())));
}

void ConversationScreen::openContextMenu(int row, const QPoint &globalPos)
{
    const ChatMessage *found = m_model->messageAt(row);
    if (!found)
        return;
    const ChatMessage message = *found;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("메시지 메뉴"));
    QPointer<ConversationScreen> self(this);
    for (MessageMenuEntry entry :
         messageMenuEntries(message, m_controller->pinnedSeq(), m_controller->peerAccountId().has_value())) {
        switch (entry) {
        case MessageMenuEntry::Reply:
            menu->addAction(QStringLiteral("답장"), this, [this, message] {
                m_controller->setReplyTo(message);
                m_composer->setFocus();
            });
            break;
        case MessageMenuEntry::Edit:
            menu->addAction(QStringLiteral("편집"), this, [this, message] {
                auto *dialog = VeltoAlertDialog::openTextField(
                    this, QStringLiteral("메시지 편집"), message.text, QStringLiteral("메시지 수정"), 4000,
                    QStringLiteral("취소"), QStringLiteral("저장"), VeltoAlertDialog::Tone::Accent);
                connect(dialog, &VeltoAlertDialog::confirmed, this,
                        [this, message](const QString &text) { m_controller->handleEdit(message, text); });
            });
            break;
        case MessageMenuEntry::Pin:
            menu->addAction(QStringLiteral("고정"), this, [this, message] { m_controller->handlePin(message); });
            break;
        case MessageMenuEntry::Unpin:
            menu->addAction(QStringLiteral("고정 해제"), this, [this, message] { m_controller->handlePin(message); });
            break;
        case MessageMenuEntry::Delete:
            menu->addAction(QStringLiteral("삭제"), this, [this, message] {
                auto *dialog = VeltoAlertDialog::openMessage(
                    this, QStringLiteral("메시지 삭제"),
                    QStringLiteral("이 메시지를 모두에게서 삭제할까요? 되돌릴 수 없습니다."), QStringLiteral("취소"),
                    QStringLiteral("삭제"), VeltoAlertDialog::Tone::Danger);
                connect(dialog, &VeltoAlertDialog::confirmed, this,
                        [this, message] { m_controller->handleDelete(message); });
            });
            break;
        case MessageMenuEntry::Forward:
        case MessageMenuEntry::Report:
        case MessageMenuEntry::Block:
            // Their sheets come with the next part of this screen.
            break;
        }
    }
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->m_composer->setFocus();
    });
    menu->popup(globalPos);
}

bool ConversationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        const QModelIndex index = m_list->indexAt(e->pos());
        if (index.isValid())
            openContextMenu(index.row(), e->globalPos());
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        const bool menuKey =
            e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
        if (menuKey && m_list->currentIndex().isValid()) {
            const QRect r = m_list->visualRect(m_list->currentIndex());
            openContextMenu(m_list->currentIndex().row(), m_list->viewport()->mapToGlobal(r.center()));
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { placeScrollDown(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace velto
