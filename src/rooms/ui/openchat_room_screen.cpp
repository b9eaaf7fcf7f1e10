#include "rooms/ui/openchat_room_screen.h"

#include "foundation/errors.h"
#include "router/navigator_model.h"
#include "rooms/room_state.h"
#include "rooms/ui/meta_blind_banner.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/room_timeline.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velto {

namespace RT = rooms_texts;

namespace {
QLabel *strip(const QString &text, QWidget *parent)
{
    auto *label = themedLabel(text, parent, VeltoTextStyles::bodyXs(), &VeltoColors::serverEncryptedText);
    label->setContentsMargins(16, 6, 16, 6);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, veltoColors().serverEncryptedSurface);
    label->setPalette(pal);
    return label;
}
} // namespace

OpenChatRoomScreen::OpenChatRoomScreen(AppContainer &c, NavigatorModel *nav, QString roomId, QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav), m_roomId(std::move(roomId)),
      m_state(new RoomState(c, m_roomId, this))
{
    setAccessibleName(QStringLiteral("오픈채팅 방"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new VeltoAppBar(RT::loadingTitle, this);
    m_appBar->addBackButton([this] {
        if (m_nav)
            m_nav->pop();
    });
    column->addWidget(m_appBar);

    auto *encrypted = strip(QStringLiteral("▪ ") + RT::serverEncrypted, this);
    encrypted->setAccessibleName(RT::serverEncrypted);
    column->addWidget(encrypted);

    auto *bannerBox = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(16, 8, 16, 0);
    m_metaBlind = new MetaBlindBanner(bannerBox);
    bannerLayout->addWidget(m_metaBlind);
    column->addWidget(bannerBox);

    m_announcement = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary);
    m_announcement->setContentsMargins(16, 8, 16, 8);
    m_announcement->hide();
    column->addWidget(m_announcement);

    m_topicRow = new QWidget(this);
    m_topicLayout = new QHBoxLayout(m_topicRow);
    m_topicLayout->setContentsMargins(16, 6, 16, 6);
    m_topicLayout->setSpacing(6);
    m_topicLayout->addStretch(1);
    column->addWidget(m_topicRow);

    m_body = new QStackedWidget(this);
    m_stateLabel =
        themedLabel(QString(), m_body, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    m_body->addWidget(m_stateLabel);
    m_list = new MessageListView(m_body);
    m_list->setAccessibleName(QStringLiteral("메시지"));
    m_model = new RoomTimelineModel(
        &m_state->messages(), [this](const RoomMessage &m) { return m_state->isMine(m); }, this);
    m_delegate = new RoomTimelineDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // The composer: the text, then send (or progress, or the microphone that does nothing).
    auto *composerRow = new QWidget(this);
    auto *composerLayout = new QHBoxLayout(composerRow);
    composerLayout->setContentsMargins(12, 8, 12, 8);
    m_composer = new QPlainTextEdit(composerRow);
    m_composer->setPlaceholderText(RT::composerHint);
    m_composer->setAccessibleName(RT::composerHint);
    m_composer->setTabChangesFocus(true);
    m_composer->setFixedHeight(QFontMetrics(m_composer->font()).lineSpacing() * 4 + 12);
    composerLayout->addWidget(m_composer, 1);
    m_send = new QToolButton(composerRow);
    m_send->setText(QStringLiteral("↑"));
    m_send->setToolTip(RT::send);
    m_send->setAccessibleName(RT::send);
    m_send->setFocusPolicy(Qt::StrongFocus);
    composerLayout->addWidget(m_send);
    m_progress = new QLabel(QStringLiteral("…"), composerRow);
    m_progress->setAccessibleName(QStringLiteral("보내는 중"));
    m_progress->hide();
    composerLayout->addWidget(m_progress);
    m_mic = new QToolButton(composerRow);
    m_mic->setText(QStringLiteral("🎤"));
    m_mic->setToolTip(RT::dictation);
    m_mic->setAccessibleName(RT::dictation);
    // Dictation is closed on this platform: the control is shown and does nothing.
    m_mic->setEnabled(false);
    composerLayout->addWidget(m_mic);
    column->addWidget(composerRow);

    const auto syncComposer = [this] {
        const bool hasText = !m_composer->toPlainText().trimmed().isEmpty();
        m_progress->setVisible(m_sending);
        m_send->setVisible(!m_sending && hasText);
        m_mic->setVisible(!m_sending && !hasText);
    };
    connect(m_composer, &QPlainTextEdit::textChanged, this, syncComposer);
    connect(m_send, &QToolButton::clicked, this, &OpenChatRoomScreen::sendNow);
    syncComposer();

    RoomMessagesNotifier *messages = &m_state->messages();
    connect(messages, &RoomMessagesNotifier::loadingChanged, this, &OpenChatRoomScreen::refreshTimelineState);
    connect(messages, &RoomMessagesNotifier::reset, this, [this] {
        refreshTimelineState();
        m_list->scrollToBottom();
    });
    connect(messages, &RoomMessagesNotifier::rowsInserted, this, &OpenChatRoomScreen::refreshTimelineState);
    // The oldest end is at the top: within 200 px of it, ask for an older page.
    connect(m_list, &MessageListView::scrolled, this, [this](bool) {
        if (m_list->verticalScrollBar()->value() <= 200 && m_model->rowCount() > 0)
            m_state->messages().loadOlder();
    });
    connect(&m_state->detail(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshDetail);
    connect(&m_state->subchannels(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshTopics);
    refreshDetail();
    refreshTopics();
    m_state->members().value();
    messages->start();
    refreshTimelineState();

    // The entry disclosure, at every opening, once the screen is on screen.
    QTimer::singleShot(0, this, &OpenChatRoomScreen::showDisclosure);
}

OpenChatRoomScreen::~OpenChatRoomScreen() = default;

void OpenChatRoomScreen::showDisclosure()
{
    if (m_acknowledged || m_disclosure)
        return;
    auto *dialog = new QDialog(this);
    m_disclosure = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(RT::disclosureTitle);
    dialog->setAccessibleName(RT::disclosureTitle);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->addWidget(themedLabel(RT::disclosureTitle, dialog, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    layout->addWidget(themedLabel(RT::disclosureLead, dialog, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    layout->addWidget(themedLabel(RT::disclosureList, dialog, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    for (const QString &item : {RT::disclosureItem1, RT::disclosureItem2, RT::disclosureItem3})
        layout->addWidget(
            themedLabel(QStringLiteral("· ") + item, dialog, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    layout->addWidget(themedLabel(RT::disclosureTail, dialog, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    auto *ok = new QPushButton(RT::disclosureAck, dialog);
    setButtonVariant(ok, "filled");
    ok->setDefault(true);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        m_acknowledged = true;
        m_composer->setFocus();
    });
    // Only the button closes it: Escape leaves the room instead of skipping it.
    connect(dialog, &QDialog::rejected, this, [this] {
        if (!m_acknowledged && m_nav)
            m_nav->pop();
    });
    dialog->open();
    ok->setFocus();
}

void OpenChatRoomScreen::refreshDetail()
{
    const AsyncValue<RoomResponse> &detail = m_state->detail().value();
    if (detail.hasValue()) {
        m_appBar->setTitle(detail.value->title);
        const QString text = detail.value->announcement.value_or(QString()).trimmed();
        m_announcement->setText(QStringLiteral("📣 ") + text);
        m_announcement->setAccessibleName(text);
        m_announcement->setVisible(!text.isEmpty());
    } else {
        m_appBar->setTitle(detail.hasError() ? m_roomId : RT::loadingTitle);
        m_announcement->hide();
    }
}

void OpenChatRoomScreen::refreshTopics()
{
    for (QPushButton *b : std::as_const(m_topicButtons))
        b->deleteLater();
    m_topicButtons.clear();
    std::vector<std::pair<std::optional<QString>, QString>> topics{{std::nullopt, RT::allTopics}};
    const AsyncValue<QList<RoomSubchannel>> &list = m_state->subchannels().value();
    if (list.hasValue())
        for (const RoomSubchannel &t : *list.value)
            topics.emplace_back(t.subchannelId, t.name);
    int at = 0;
    for (const auto &[id, name] : topics) {
        auto *b = new QPushButton(name, m_topicRow);
        setButtonVariant(b, "tab");
        b->setCheckable(true);
        b->setChecked(id == m_topic);
        b->setAccessibleName(name);
        connect(b, &QPushButton::clicked, this, [this, id = id] { selectTopic(id); });
        m_topicLayout->insertWidget(at++, b);
        m_topicButtons.append(b);
    }
}

void OpenChatRoomScreen::selectTopic(const std::optional<QString> &topicId)
{
    if (topicId == m_topic)
        return;
    m_topic = topicId;
    for (QPushButton *b : std::as_const(m_topicButtons))
        b->setChecked(false);
    refreshTopics();
    m_state->messages().setSubchannelFilter(topicId);
}

void OpenChatRoomScreen::refreshTimelineState()
{
    const RoomMessagesNotifier &messages = m_state->messages();
    if (messages.isLoading()) {
        m_stateLabel->setText(QString());
        m_body->setCurrentWidget(m_stateLabel);
    } else if (messages.error()) {
        m_stateLabel->setText(RT::messagesFailed + QLatin1Char('\n') + errorText(messages.error()));
        m_body->setCurrentWidget(m_stateLabel);
    } else if (messages.messages().isEmpty()) {
        m_stateLabel->setText(RT::firstMessage);
        m_body->setCurrentWidget(m_stateLabel);
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

void OpenChatRoomScreen::showToast(const QString &text, int ms)
{
    VeltoToast::show(this, text, std::chrono::milliseconds(ms));
}

void OpenChatRoomScreen::sendNow()
{
    const QString text = m_composer->toPlainText().trimmed();
    if (text.isEmpty() || m_sending)
        return;
    m_sending = true;
    m_composer->clear();
    [](QPointer<OpenChatRoomScreen> self, QString text) -> QCoro::Task<> {
        QString failure;
        int showMs = 4000;
        try {
            co_await self->m_state->messages().sendMessage(text);
        } catch (const SlowModeException &e) {
            failure = RT::slowModePrefix + QString::number(e.retryAfter()) + RT::slowModeSuffix;
            showMs = std::clamp(e.retryAfter(), 2, 10) * 1000;
        } catch (...) {
            failure = RT::sendFailed + errorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            self->showToast(failure, showMs);
            if (self->m_composer->toPlainText().isEmpty())
                self->m_composer->setPlainText(text);
        }
        self->m_sending = false;
        emit self->m_composer->textChanged();
    }(this, text);
    emit m_composer->textChanged();
}

bool OpenChatRoomScreen::openMessageMenu(int row, const QPoint &at)
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    const RoomMessage m = m_model->messageAt(row);
    // Own and moderated messages have no menu.
    if (m.isModerated || m_state->isMine(m))
        return false;
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("메시지 메뉴"));
    // "답장" quotes the sender and the text into the composer.
    menu.addAction(RT::menuReply, this, [this, m] {
        QString quote;
        for (const QString &line : m.content.split(QLatin1Char('\n')))
            quote += QStringLiteral("> ") + line + QLatin1Char('\n');
        m_composer->setPlainText(QStringLiteral("> ") + m.senderShort() + QStringLiteral(":\n") + quote);
        m_composer->moveCursor(QTextCursor::End);
        m_composer->setFocus();
    });
    menu.addAction(RT::menuCopy, this, [m] { QApplication::clipboard()->setText(m.content); });
    menu.addSeparator();
    QMenu *reasons = menu.addMenu(RT::menuReport);
    reasons->setAccessibleName(RT::reportHeading);
    for (const QString &reason : RT::reportReasons)
        reasons->addAction(reason, this, [this, id = m.messageId, reason] { report(id, reason); });
    if (m_state->amHost()) {
        menu.addSection(RT::menuHosts);
        const std::pair<QString, QString> actions[] = {{RT::menuTakedown, QStringLiteral("takedown")},
                                                       {RT::menuMute, QStringLiteral("mute")},
                                                       {RT::menuWarn, QStringLiteral("warn")},
                                                       {RT::menuBan, QStringLiteral("ban")}};
        for (const auto &[label, action] : actions)
            menu.addAction(label, this,
                           [this, action = action, m] { hostAction(action, m.messageId, m.senderSpaceId); });
    }
    menu.exec(at);
    return true;
}

void OpenChatRoomScreen::report(const QString &messageId, const QString &reason)
{
    [](QPointer<OpenChatRoomScreen> self, QString roomId, QString id, QString reason) -> QCoro::Task<> {
        QString text = RT::reportDone;
        try {
            const std::shared_ptr<RoomsApiService> api = self->m_state->api();
            co_await api->reportMessage(roomId, id, reason);
        } catch (...) {
            text = RT::reportFailed + errorText(std::current_exception());
        }
        if (self)
            self->showToast(text, 4000);
    }(this, m_roomId, messageId, reason);
}

void OpenChatRoomScreen::hostAction(const QString &action, const QString &messageId, const QString &senderSpaceId)
{
    [](QPointer<OpenChatRoomScreen> self, QString action, QString messageId, QString sender) -> QCoro::Task<> {
        QString text = RT::actionDone;
        try {
            RoomState *state = self->m_state;
            if (action == QLatin1String("takedown")) {
                co_await state->takedown(messageId);
            } else {
                const std::shared_ptr<RoomsApiService> api = state->api();
                const QString roomId = state->roomId();
                if (action == QLatin1String("mute"))
                    co_await api->muteMember(roomId, sender);
                else if (action == QLatin1String("warn"))
                    co_await api->warnMember(roomId, sender);
                else if (action == QLatin1String("ban"))
                    co_await api->banMember(roomId, sender);
            }
            if (self)
                self->m_state->members().reload();
        } catch (...) {
            text = RT::actionFailed + errorText(std::current_exception());
        }
        if (self)
            self->showToast(text, 4000);
    }(this, action, messageId, senderSpaceId);
}

void OpenChatRoomScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_nav) {
        m_nav->pop();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        sendNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OpenChatRoomScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        const QModelIndex index = m_list->indexAt(e->pos());
        if (index.isValid())
            openMessageMenu(index.row(), e->globalPos());
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        const bool menuKey =
            e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
        if (menuKey && m_list->currentIndex().isValid()) {
            const QRect r = m_list->visualRect(m_list->currentIndex());
            openMessageMenu(m_list->currentIndex().row(), m_list->viewport()->mapToGlobal(r.center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velto
