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

// Bubble geometry: outer margins on the open and edge sides and above/below, inner
// padding, and the widest a bubble with its margins may be.
constexpr int kOpenSide = 40;
constexpr int kEdgeSide = 16;
constexpr int kOuterV = 3;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kMaxOuter = 600;
constexpr int kDayLabelHeight = 16 + 2 * 24 - 24; // text with room above and below
constexpr int kTimeGap = 2;
// The list pages older rows in when its top is this close.
constexpr int kOlderThreshold = 300;
// Further than this from the bottom the scroll-to-newest button shows; closer than
// the second the list counts as at its bottom.
constexpr int kScrollButtonDistance = 200;
constexpr int kAtBottomDistance = 80;

QFont messageFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(15);
    return f;
}

QFont smallFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}

// What a bubble shows as text: the message's own text, or a short description of
// a kind this list does not draw by itself yet.
QString bubbleText(const ChatMessage &m)
{
    if (m.isDeleted)
        return QStringLiteral("삭제된 메시지");
    if (!m.text.isEmpty() && !m.media && !m.sticker && !m.stickerId && !m.stickerAsset && !m.paymentRequest &&
        !m.paymentReceipt)
        return m.text;
    return lastMessagePreview(m);
}

QString footerText(const ChatMessage &m, bool read)
{
    QString s = m.time;
    if (m.isEdited)
        s += QStringLiteral("  수정됨");
    if (m.isMine && read)
        s += QStringLiteral("  읽음");
    return s;
}

QRect textRect(const QFontMetrics &fm, const QString &text, int maxWidth)
{
    return fm.boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
}

} // namespace

QString dayLabel(const QDate &day, const QDate &today)
{
    if (!day.isValid() || day == today)
        return QStringLiteral("오늘");
    if (day.year() == today.year())
        return QStringLiteral("%1월 %2일").arg(day.month()).arg(day.day());
    return QStringLiteral("%1년 %2월 %3일").arg(day.year()).arg(day.month()).arg(day.day());
}

// --- model

ConversationRowsModel::ConversationRowsModel(const ConversationController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller), m_today(QDate::currentDate())
{}

int ConversationRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

const ChatMessage *ConversationRowsModel::messageAt(int row) const
{
    if (row < 1 || row > m_rows.size())
        return nullptr;
    return &m_rows[row - 1];
}

int ConversationRowsModel::rowOfSeq(qint64 seq) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].seq == seq)
            return i + 1;
    return -1;
}

void ConversationRowsModel::reload()
{
    beginResetModel();
    m_rows = m_controller.messages(); // shared, not copied
    endResetModel();
}

QVariant ConversationRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    if (row == 0) {
        const auto &messages = m_rows;
        switch (role) {
        case KindRole:
            return int(Header);
        case DayLabelRole:
            return dayLabel(messages.isEmpty() ? QDate() : messages.first().sentAt.toLocalTime().date(), m_today);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_controller.e2eReady() ? QStringLiteral("연결됐습니다") : QStringLiteral("연결하는 중...");
        default:
            return {};
        }
    }
    const ChatMessage *m = messageAt(row);
    if (!m)
        return {};
    switch (role) {
    case KindRole:
        return int(Message);
    case SeqRole:
        return m->seq;
    case MineRole:
        return m->isMine;
    case DayLabelRole: {
        // A label stands over the first message of each further day.
        const ChatMessage *previous = messageAt(row - 1);
        if (!previous || !m->sentAt.isValid() || !previous->sentAt.isValid())
            return {};
        const QDate day = m->sentAt.toLocalTime().date();
        if (day == previous->sentAt.toLocalTime().date())
            return {};
        return dayLabel(day, m_today);
    }
    case Qt::DisplayRole:
        return bubbleText(*m);
    case Qt::ToolTipRole:
        return footerText(*m, m_controller.isOwnMessageRead(*m));
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2, %3")
            .arg(m->isMine ? QStringLiteral("나") : QStringLiteral("상대방"), bubbleText(*m),
                 footerText(*m, m_controller.isOwnMessageRead(*m)));
    default:
        return {};
    }
}

// --- delegate

ConversationDelegate::ConversationDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

int ConversationDelegate::bubbleOuterWidth(int width) { return std::min(kMaxOuter, int(width * 0.72)); }

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const QString day = index.data(ConversationRowsModel::DayLabelRole).toString();
    int h = day.isEmpty() ? 0 : kDayLabelHeight;
    if (index.data(ConversationRowsModel::KindRole).toInt() == ConversationRowsModel::Header)
        return QSize(width, kDayLabelHeight + 12 + QFontMetrics(smallFont()).height() + 8 + 12);
    const int inner = bubbleOuterWidth(width) - kOpenSide - kEdgeSide - 2 * kPadH;
    const QRect text = textRect(QFontMetrics(messageFont()), index.data(Qt::DisplayRole).toString(), inner);
    h += 2 * kOuterV + 2 * kPadV + text.height() + kTimeGap + QFontMetrics(smallFont()).height();
    return QSize(width, h);
}

void ConversationDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect;
    const QString day = index.data(ConversationRowsModel::DayLabelRole).toString();
    if (!day.isEmpty()) {
        p->setFont(smallFont());
        p->setPen(colors.textTertiary);
        p->drawText(QRect(r.left(), r.top(), r.width(), kDayLabelHeight), Qt::AlignCenter, day);
        r.setTop(r.top() + kDayLabelHeight);
    }
    if (index.data(ConversationRowsModel::KindRole).toInt() == ConversationRowsModel::Header) {
        // The system pill under the day label.
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics fm(smallFont());
        const QRect pill(r.center().x() - (fm.horizontalAdvance(text) + 32) / 2, r.top() + 12,
                         fm.horizontalAdvance(text) + 32, fm.height() + 8);
        p->setPen(Qt::NoPen);
        p->setBrush(colors.bubbleSystem);
        p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p->setFont(smallFont());
        p->setPen(colors.bubbleSystemText);
        p->drawText(pill, Qt::AlignCenter, text);
        p->restore();
        return;
    }
    const bool mine = index.data(ConversationRowsModel::MineRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString footer = index.data(Qt::ToolTipRole).toString();
    const int inner = bubbleOuterWidth(option.rect.width()) - kOpenSide - kEdgeSide - 2 * kPadH;
    const QFontMetrics fm(messageFont());
    const QFontMetrics small(smallFont());
    const QRect t = textRect(fm, text, inner);
    const int contentW = std::max(t.width(), small.horizontalAdvance(footer));
    const int bw = contentW + 2 * kPadH;
    const int bh = t.height() + kTimeGap + small.height() + 2 * kPadV;
    const int x = mine ? r.right() - kEdgeSide - bw + 1 : r.left() + kEdgeSide;
    const QRect bubble(x, r.top() + kOuterV, bw, bh);

    // Corners of 18 except the bottom one on the bubble's own side.
    QPainterPath path;
    const qreal big = 18, tail = 5;
    const QRectF b = QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal bl = mine ? big : tail, br = mine ? tail : big;
    path.moveTo(b.left() + big, b.top());
    path.lineTo(b.right() - big, b.top());
    path.arcTo(QRectF(b.right() - 2 * big, b.top(), 2 * big, 2 * big), 90, -90);
    path.lineTo(b.right(), b.bottom() - br);
    path.arcTo(QRectF(b.right() - 2 * br, b.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(b.left() + bl, b.bottom());
    path.arcTo(QRectF(b.left(), b.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(b.left(), b.top() + big);
    path.arcTo(QRectF(b.left(), b.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    if (mine) {
        p->setPen(Qt::NoPen);
        p->setBrush(colors.bubbleMine);
    } else {
        p->setPen(QPen(colors.border, 1));
        p->setBrush(colors.bubbleTheirs);
    }
    p->drawPath(path);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(colors.accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
    }
    const QColor textColor = mine ? colors.bubbleMineText : colors.bubbleTheirsText;
    p->setFont(messageFont());
    p->setPen(textColor);
    const QRect textArea(bubble.left() + kPadH, bubble.top() + kPadV, contentW, t.height());
    p->drawText(textArea, Qt::TextWordWrap | Qt::TextWrapAnywhere | (mine ? Qt::AlignRight : Qt::AlignLeft), text);
    QColor muted = textColor;
    muted.setAlphaF(0.6);
    p->setFont(smallFont());
    p->setPen(muted);
    p->drawText(QRect(textArea.left(), textArea.bottom() + 1 + kTimeGap, contentW, small.height()),
                mine ? Qt::AlignRight : Qt::AlignLeft, footer);
    p->restore();
}

// --- compose field

ComposeEdit::ComposeEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("메시지"));
    setAccessibleName(QStringLiteral("메시지"));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_quiet)
            emit fullTextChanged(fullText());
    });
}

QSize ComposeEdit::sizeHint() const
{
    const int lines = std::clamp(document()->lineCount(), 1, 5);
    return QSize(200, fontMetrics().lineSpacing() * lines + 16);
}

QString ComposeEdit::fullText() const
{
    QString text = toPlainText();
    if (!m_preedit.isEmpty())
        text.insert(std::clamp(textCursor().position(), 0, int(text.size())), m_preedit);
    return text;
}

void ComposeEdit::replaceText(const QString &text)
{
    if (!m_preedit.isEmpty()) {
        m_preedit.clear();
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->reset();
    }
    m_quiet = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_quiet = false;
    updateGeometry();
}

void ComposeEdit::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // Commit the unfinished syllable ourselves, then tell the input method to drop it,
    // so it is neither lost nor typed a second time.
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    m_preedit.clear();
    m_quiet = true;
    QPlainTextEdit::inputMethodEvent(&commit);
    m_quiet = false;
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
}

void ComposeEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
    emit fullTextChanged(fullText());
    updateGeometry();
}

void ComposeEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        commitPreedit();
        emit sendRequested();
        event->accept();
        return;
    }
    if (enter && mods == Qt::ShiftModifier) {
        commitPreedit();
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("\n")); // replaces the selection
        setTextCursor(cursor);
        event->accept();
        updateGeometry();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    updateGeometry();
}

// --- screen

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
