/*
 * Shows one open-chat room: an app bar with members, trust panel and a role-dependent menu, then
 * the server-encryption strip and banners, a topic row, the message timeline and a composer. The
 * constructor builds these parts top to bottom. wireSignals then connects the RoomState's
 * notifiers (messages, detail, subchannels, members) to refresh methods, which re-read the current
 * value each time they fire. Server actions run as detached coroutines holding a QPointer to the
 * screen, and steps after an await check that pointer before touching the screen. Sheets and
 * dialogs opened from one another are chained through a zero-delay timer or a queued finished
 * signal, so one shows at a time.
 */
#include "rooms/ui/openchat_room_screen.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "rooms/room_state.h"
#include "rooms/ui/meta_blind_banner.h"
#include "rooms/ui/room_moderation_screen.h"
#include "rooms/ui/room_polls.h"
#include "rooms/ui/room_sheets.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/room_timeline.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QClipboard>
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
// Builds a full-width strip label with small text on the server-encrypted surface colour.
QLabel *strip(const QString &text, QWidget *parent)
{
    auto *label = themedLabel(text, parent, VeltoTextStyles::bodyXs(), &VeltoColors::serverEncryptedText);
    label->setContentsMargins(16, 6, 16, 6);
    // Without autofill, the Window colour set in the palette below would not be painted behind the
    // text.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, veltoColors().serverEncryptedSurface);
    label->setPalette(pal);
    return label;
}
} // namespace

// The RoomState is created in the initialiser list with the screen as its parent. It therefore
// exists before any build step reads it, such as the timeline model's message source and isMine
// predicate.
OpenChatRoomScreen::OpenChatRoomScreen(AppContainer &c, NavigatorModel *nav, QString roomId, QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav), m_roomId(std::move(roomId)),
      m_state(new RoomState(c, m_roomId, this))
{
    setAccessibleName(QStringLiteral("오픈채팅 방"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each build step appends to the same column, so this call order is the on-screen order.
    // wireSignals comes last because its first refreshes write to widgets the build steps create.
    buildAppBar(column);
    buildBanners(column);
    buildTopicRow(column);
    buildTimeline(column);
    buildComposer(column);
    wireSignals();
}

void OpenChatRoomScreen::buildAppBar(QVBoxLayout *column)
{
    m_appBar = new VeltoAppBar(RT::loadingTitle, this);
    m_appBar->addBackButton([this] {
        if (m_nav)
            m_nav->pop();
    });
    m_appBar->addAction(QIcon(), RT::members, [this] { showMemberList(); })->setText(QStringLiteral("👥"));
    auto *trust = veltoButton(VeltoButtonKind::Text, RT::trust, m_appBar);
    connect(trust, &QPushButton::clicked, this, &OpenChatRoomScreen::showTrustPanel);
    m_appBar->layout()->addWidget(trust);
    // The menu is rebuilt on every click from menuEntries, so it follows the current host role.
    // The labels table fixes the order, and any key that menuEntries does not return is left out.
    m_menuButton = m_appBar->addAction(QIcon(), RT::roomMenu, [this] {
        QMenu menu(this);
        menu.setAccessibleName(RT::roomMenu);
        const std::pair<QString, QString> labels[] = {{QStringLiteral("my_alias"), RT::entryMyAlias},
                                                      {QStringLiteral("announcement"), RT::entryAnnouncement},
                                                      {QStringLiteral("slow_mode"), RT::entrySlowMode},
                                                      {QStringLiteral("moderation"), RT::entryModeration},
                                                      {QStringLiteral("join_requests"), RT::entryJoinRequests},
                                                      {QStringLiteral("leave"), RT::entryLeave}};
        const QStringList shown = menuEntries();
        for (const auto &[value, label] : labels)
            if (shown.contains(value))
                menu.addAction(label, this, [this, value = value] { runMenuEntry(value); });
        // exec blocks until the menu closes. The menu is placed just below the menu button, mapped
        // to global coordinates.
        menu.exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    m_menuButton->setText(QStringLiteral("⋮"));
    column->addWidget(m_appBar);
}

void OpenChatRoomScreen::buildBanners(QVBoxLayout *column)
{
    auto *encrypted = strip(QStringLiteral("▪ ") + RT::serverEncrypted, this);
    encrypted->setAccessibleName(RT::serverEncrypted);
    column->addWidget(encrypted);

    auto *bannerBox = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(16, 8, 16, 0);
    m_metaBlind = new MetaBlindBanner(bannerBox);
    bannerLayout->addWidget(m_metaBlind);
    column->addWidget(bannerBox);

    // Stays hidden until refreshDetail finds non-blank announcement text.
    m_announcement = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary);
    m_announcement->setContentsMargins(16, 8, 16, 8);
    m_announcement->hide();
    column->addWidget(m_announcement);
}

// Holds only the + button and a stretch at first. refreshTopics inserts chips from index 0, so the
// chips come first, the + button follows them, and the stretch pushes everything left.
void OpenChatRoomScreen::buildTopicRow(QVBoxLayout *column)
{
    m_topicRow = new QWidget(this);
    m_topicLayout = new QHBoxLayout(m_topicRow);
    m_topicLayout->setContentsMargins(16, 6, 16, 6);
    m_topicLayout->setSpacing(6);
    m_addTopic = new QToolButton(m_topicRow);
    m_addTopic->setText(QStringLiteral("+"));
    m_addTopic->setToolTip(RT::topicCreateTitle);
    m_addTopic->setAccessibleName(RT::topicCreateTitle);
    m_addTopic->setFocusPolicy(Qt::StrongFocus);
    connect(m_addTopic, &QToolButton::clicked, this, &OpenChatRoomScreen::showCreateTopic);
    m_topicLayout->addWidget(m_addTopic);
    m_topicLayout->addStretch(1);
    column->addWidget(m_topicRow);
}

// Page one of the stack is a state label for loading, error and empty cases; page two is the
// message list. refreshTimelineState chooses between them.
void OpenChatRoomScreen::buildTimeline(QVBoxLayout *column)
{
    m_body = new QStackedWidget(this);
    m_stateLabel =
        themedLabel(QString(), m_body, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    m_body->addWidget(m_stateLabel);
    m_list = new MessageListView(m_body);
    m_list->setAccessibleName(QStringLiteral("메시지"));
    // The model reads the messages notifier directly and asks RoomState whether each message is
    // the user's own, so ownership is decided in one place.
    m_model = new RoomTimelineModel(
        &m_state->messages(), [this](const RoomMessage &m) { return m_state->isMine(m); }, this);
    m_delegate = new RoomTimelineDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // A row menu request, by mouse or keyboard, goes to openMessageMenu, which decides whether
    // that row has a menu at all.
    connect(m_list, &MessageListView::rowMenuRequested, this,
            [this](int row, const QPoint &) { openMessageMenu(row); });
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
}

void OpenChatRoomScreen::buildComposer(QVBoxLayout *column)
{
    // The composer: the text, then send (or progress, or the microphone that does nothing).
    auto *composerRow = new QWidget(this);
    auto *composerLayout = new QHBoxLayout(composerRow);
    composerLayout->setContentsMargins(12, 8, 12, 8);
    m_pollButton = new QToolButton(composerRow);
    m_pollButton->setText(QStringLiteral("📊"));
    m_pollButton->setToolTip(RT::pollTooltip);
    m_pollButton->setAccessibleName(RT::pollTooltip);
    m_pollButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_pollButton, &QToolButton::clicked, this, &OpenChatRoomScreen::showPolls);
    composerLayout->addWidget(m_pollButton);
    m_composer = new QPlainTextEdit(composerRow);
    m_composer->setPlaceholderText(RT::composerHint);
    m_composer->setAccessibleName(RT::composerHint);
    m_composer->setTabChangesFocus(true);
    // Fixes the editor at four text lines plus 12 px, whatever the font.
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

    // Exactly one of the three controls shows. While sending, it is progress. Otherwise it is send
    // when there is non-blank text, and the microphone when the text is empty or whitespace only.
    const auto syncComposer = [this] {
        const bool hasText = !m_composer->toPlainText().trimmed().isEmpty();
        m_progress->setVisible(m_sending);
        m_send->setVisible(!m_sending && hasText);
        m_mic->setVisible(!m_sending && !hasText);
    };
    connect(m_composer, &QPlainTextEdit::textChanged, this, syncComposer);
    connect(m_send, &QToolButton::clicked, this, &OpenChatRoomScreen::sendNow);
    // Sets the first state, because no textChanged has fired yet.
    syncComposer();
}

void OpenChatRoomScreen::wireSignals()
{
    // The connections are made before start() below, so loading and reset signals from the first
    // load are not missed.
    RoomMessagesNotifier *messages = &m_state->messages();
    connect(messages, &RoomMessagesNotifier::loadingChanged, this, &OpenChatRoomScreen::refreshTimelineState);
    connect(messages, &RoomMessagesNotifier::reset, this, [this] {
        refreshTimelineState();
        m_list->scrollToBottom();
    });
    connect(messages, &RoomMessagesNotifier::rowsInserted, this, &OpenChatRoomScreen::refreshTimelineState);
    // The oldest end is at the top: within 200 px of it, ask for an older page.
    connect(m_list, &MessageListView::scrolled, this, [this](bool) {
        // The rowCount check keeps an empty timeline from requesting older pages while its scroll
        // bar sits at 0.
        if (m_list->verticalScrollBar()->value() <= 200 && m_model->rowCount() > 0)
            m_state->messages().loadOlder();
    });
    connect(&m_state->detail(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshDetail);
    connect(&m_state->subchannels(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshTopics);
    // My role comes with the member list: it decides the host controls.
    connect(&m_state->members(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshTopics);
    // The members also name the senders: a member's room alias heads their messages.
    connect(&m_state->members(), &ChangeNotifier::changed, this, &OpenChatRoomScreen::refreshSenderNames);
    // Initial refreshes show whatever the notifiers already hold, because their changed signals
    // may not fire again.
    refreshDetail();
    refreshTopics();
    m_state->members().value();
    refreshSenderNames();
    // Starts the message load only after every handler above is connected.
    messages->start();
    // Brings the stack in line with the loading state that start() may have just set.
    refreshTimelineState();

    // The entry disclosure, at every opening, once the screen is on screen.
    QTimer::singleShot(0, this, &OpenChatRoomScreen::showDisclosure);
}

OpenChatRoomScreen::~OpenChatRoomScreen() = default;

// Does nothing once the user has acknowledged, or while m_disclosure still points to an open
// dialog.
void OpenChatRoomScreen::showDisclosure()
{
    if (m_acknowledged || m_disclosure)
        return;
    // One dialog at a time: a dialog already over the window (a new room's invite
    // link and admin code) is read and closed before the disclosure opens.
    if (VeltoAlertDialog *before = VeltoAlertDialog::current(this)) {
        // Queued, so the retry runs after the earlier dialog has finished closing. showDisclosure
        // then checks again, in case yet another dialog is up.
        connect(before, &QDialog::finished, this, &OpenChatRoomScreen::showDisclosure, Qt::QueuedConnection);
        return;
    }
    // Deletes itself when closed. The guard above also stops a second disclosure while this one is
    // open.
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
    // accept() does not emit rejected, so the leave handler below never runs on this path even
    // though m_acknowledged is set afterwards.
    connect(ok, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        m_acknowledged = true;
        m_composer->setFocus();
    });
    // Only the button closes it: Escape leaves the room instead of skipping it.
    connect(dialog, &QDialog::rejected, this, [this] {
        // Any rejection before acknowledgement pops the room. Once the button has been used, a
        // rejection changes nothing.
        if (!m_acknowledged && m_nav)
            m_nav->pop();
    });
    // open() returns at once and leaves the dialog window-modal; the button takes focus so Enter
    // acknowledges.
    dialog->open();
    ok->setFocus();
}

// With a loaded detail, the title comes from it and the announcement shows only when its trimmed
// text is non-empty. On failure the room id stands in as the title; while loading, the loading
// title shows.
void OpenChatRoomScreen::refreshDetail()
{
    const AsyncValue<RoomResponse> &detail = m_state->detail().value();
    if (detail.hasValue()) {
        m_appBar->setTitle(detail.value->title);
        const QString text = detail.value->announcement.value_or(QString()).trimmed();
        // The visible text carries the megaphone prefix, while the accessible name is only the
        // announcement itself.
        m_announcement->setText(QStringLiteral("📣 ") + text);
        m_announcement->setAccessibleName(text);
        m_announcement->setVisible(!text.isEmpty());
    } else {
        m_appBar->setTitle(detail.hasError() ? m_roomId : RT::loadingTitle);
        m_announcement->hide();
    }
}

// Only a loaded member list reaches the model. While members load or after a failure, the model
// keeps the names it had.
void OpenChatRoomScreen::refreshSenderNames()
{
    const AsyncValue<QList<RoomMember>> &members = m_state->members().value();
    if (members.hasValue())
        m_model->setMembers(*members.value);
}

// Rebuilds every chip on each call, from the subchannel list and the host role, which is why both
// the subchannels and members notifiers trigger it.
void OpenChatRoomScreen::refreshTopics()
{
    // deleteLater rather than delete: a chip's own click can lead here through selectTopic, and
    // deleting it inside its clicked signal would be unsafe.
    for (QPushButton *b : std::as_const(m_topicButtons))
        b->deleteLater();
    m_topicButtons.clear();
    // The first entry has no id and stands for all topics. It is the checked one whenever m_topic
    // is also empty.
    std::vector<std::pair<std::optional<QString>, QString>> topics{{std::nullopt, RT::allTopics}};
    const AsyncValue<QList<RoomSubchannel>> &list = m_state->subchannels().value();
    const bool host = m_state->amHost();
    // While loading, after a failure, and for members of a room without topics, the row takes no space.
    m_topicRow->setVisible(list.hasValue() && (host || !list.value->isEmpty()));
    m_addTopic->setVisible(host);
    if (list.hasValue())
        for (const RoomSubchannel &t : *list.value)
            topics.emplace_back(t.subchannelId, t.name);
    // Insert indices rise from 0, so the chips keep list order and all land before the + button.
    int at = 0;
    for (const auto &[id, name] : topics) {
        auto *b = new QPushButton(name, m_topicRow);
        setButtonVariant(b, "tab");
        b->setCheckable(true);
        // Optional comparison: nullopt equals nullopt, and an id matches only the same id.
        b->setChecked(id == m_topic);
        b->setAccessibleName(name);
        connect(b, &QPushButton::clicked, this, [this, id = id] { selectTopic(id); });
        // A host deletes a topic by a long press, a right click or the menu key on its chip.
        if (id && host) {
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(b, &QWidget::customContextMenuRequested, this,
                    [this, id = *id, name = name] { confirmDeleteTopic(id, name); });
        }
        m_topicLayout->insertWidget(at++, b);
        m_topicButtons.append(b);
    }
}

// Choosing the current topic again does nothing, so the filter is not reset for no reason.
void OpenChatRoomScreen::selectTopic(const std::optional<QString> &topicId)
{
    if (topicId == m_topic)
        return;
    m_topic = topicId;
    for (QPushButton *b : std::as_const(m_topicButtons))
        b->setChecked(false);
    refreshTopics();
    // The message filter changes after the chips, with nullopt meaning every topic.
    m_state->messages().setSubchannelFilter(topicId);
}

void OpenChatRoomScreen::showCreateTopic()
{
    // Opens a text-field dialog; the result comes back through its confirmed signal.
    auto *dialog = VeltoAlertDialog::openTextField(this, RT::topicCreateTitle, QString(), RT::topicCreateHint, 30,
                                                   RT::cancel, RT::topicCreate, VeltoAlertDialog::Tone::Accent);
    connect(dialog, &VeltoAlertDialog::confirmed, this, [this](const QString &text) {
        const QString name = text.trimmed();
        // A name that is blank after trimming is dropped without a message.
        if (name.isEmpty())
            return;
        detach([](QPointer<OpenChatRoomScreen> self, QString name) -> QCoro::Task<> {
            try {
                // Success shows nothing here. Only a failure reaches the user, as a four-second
                // toast if the screen still exists.
                co_await self->m_state->createSubchannel(name);
            } catch (...) {
                if (self)
                    self->showToast(RT::topicCreateFailed + errorText(std::current_exception()), 4000);
            }
        }(this, name));
    });
}

void OpenChatRoomScreen::confirmDeleteTopic(const QString &topicId, const QString &name)
{
    // Checks the host role at the moment of the request, not only when the chip's menu was wired.
    if (!m_state->amHost())
        return;
    detach([](QPointer<OpenChatRoomScreen> self, QString id, QString name) -> QCoro::Task<> {
        // Awaits the user's answer. The title is the topic name in quotes followed by the delete
        // suffix.
        const bool yes = co_await VeltoAlertDialog::askMessage(
            self, QStringLiteral("\"") + name + QStringLiteral("\"") + RT::topicDeleteSuffix, RT::topicDeleteText,
            RT::cancel, RT::topicDelete, VeltoAlertDialog::Tone::Danger);
        // A no, or a screen closed while the question was open, ends the task without a request.
        if (!yes || !self)
            co_return;
        try {
            co_await self->m_state->deleteSubchannel(id);
            // If the deleted topic was the selected one, the view falls back to all topics.
            if (self && self->m_topic == id)
                self->selectTopic(std::nullopt);
        } catch (...) {
            if (self)
                self->showToast(RT::topicDeleteFailed + errorText(std::current_exception()), 4000);
        }
    }(this, topicId, name));
}

// A non-host gets three entries (alias, announcement, leave). A host gets six, with slow mode,
// moderation and join requests placed before leave.
QStringList OpenChatRoomScreen::menuEntries()
{
    QStringList entries{QStringLiteral("my_alias"), QStringLiteral("announcement")};
    if (m_state->amHost())
        entries << QStringLiteral("slow_mode") << QStringLiteral("moderation") << QStringLiteral("join_requests");
    entries << QStringLiteral("leave");
    return entries;
}

void OpenChatRoomScreen::runMenuEntry(const QString &value)
{
    // Keys not offered to the current role are ignored; for example, a non-host asking for
    // moderation gets nothing.
    if (!menuEntries().contains(value))
        return;
    if (value == QLatin1String("my_alias"))
        editMyAlias();
    else if (value == QLatin1String("announcement"))
        editAnnouncement();
    else if (value == QLatin1String("slow_mode"))
        editSlowMode();
    else if (value == QLatin1String("moderation"))
        openModeration();
    else if (value == QLatin1String("join_requests"))
        showJoinRequests();
    else if (value == QLatin1String("leave"))
        leave();
}

void OpenChatRoomScreen::openModeration()
{
    if (!m_nav)
        return;
    // The task holds only QPointers to the screen, the navigator and the state, so each can be
    // checked after the long wait.
    detach([](QPointer<OpenChatRoomScreen> self, QPointer<NavigatorModel> nav,
              QPointer<RoomState> state) -> QCoro::Task<> {
        // A named maker: a temporary lambda in the awaited call would be destroyed twice.
        NavigatorModel::PageMaker make = [nav, state](quint64 key) -> QWidget * {
            return new RoomModerationScreen(state, nav, key);
        };
        // The task resumes only when the awaited page push completes.
        co_await nav->pushPageAndWait(std::move(make));
        // Back in the room: what the hosts changed shows.
        if (self && state) {
            // Both reloads run only if the screen and the state are still alive at that point.
            state->detail().reload();
            state->members().reload();
        }
    }(this, m_nav, m_state));
}

VeltoBottomSheet *OpenChatRoomScreen::showMemberList()
{
    // Returns the sheet so callers can act on it, for example to dismiss it.
    auto *sheet = VeltoBottomSheet::open(this, new MemberListSheet(m_state), RT::members);
    sheet->setExtent(0.6, 0.92, 0.4);
    return sheet;
}

VeltoBottomSheet *OpenChatRoomScreen::showJoinRequests()
{
    // Each opening asks for the pending requests afresh.
    m_state->joinRequests().reload();
    // A failed decision is told over the window, which outlives the sheet.
    QPointer<QWidget> anchor = window();
    // If the window is gone by the time a decision fails, the message is dropped.
    auto *content = new JoinRequestsSheet(m_state, [anchor](const QString &text) {
        if (anchor)
            VeltoToast::show(anchor, text, std::chrono::milliseconds(4000));
    });
    auto *sheet = VeltoBottomSheet::open(this, content, QStringLiteral("입장 승인 대기"));
    sheet->setExtent(0.6, 0.92, 0.4);
    return sheet;
}

VeltoBottomSheet *OpenChatRoomScreen::showPolls()
{
    auto *content = new PollsSheet(m_state);
    auto *sheet = VeltoBottomSheet::open(this, content, RT::pollTooltip);
    sheet->setExtent(0.6, 0.92, 0.4);
    connect(content, &PollsSheet::createRequested, this, [this, sheet] {
        // The create sheet opens on the next event-loop turn, after this dismissal has been
        // processed.
        sheet->dismiss();
        // After the polls sheet has gone, so that one sheet shows at a time.
        QTimer::singleShot(0, this, &OpenChatRoomScreen::showCreatePoll);
    });
    return sheet;
}

VeltoBottomSheet *OpenChatRoomScreen::showCreatePoll()
{
    auto *content = new CreatePollSheet(m_state);
    auto *sheet = VeltoBottomSheet::open(this, content, QStringLiteral("투표 만들기"));
    sheet->setExtent(0.75, 0.92, 0.5);
    // The poll sheet closes itself when its content reports done.
    connect(content, &CreatePollSheet::done, sheet, &VeltoBottomSheet::dismiss);
    return sheet;
}

VeltoBottomSheet *OpenChatRoomScreen::showTrustPanel()
{
    // The shares as they are now; the panel does not follow later changes.
    const AsyncValue<RoomResponse> &detail = m_state->detail().value();
    // While the detail is loading or has failed, the panel receives nullopt.
    auto *content = new TrustPanelSheet(detail.hasValue() ? detail.value->trustBreakdown : std::nullopt);
    auto *sheet = VeltoBottomSheet::open(this, content, QStringLiteral("이 방의 신뢰 패널"));
    sheet->setExtent(0.7, 0.92);
    connect(content, &TrustPanelSheet::closeRequested, sheet, &VeltoBottomSheet::dismiss);
    return sheet;
}

void OpenChatRoomScreen::editMyAlias()
{
    // Prefills the dialog with the user's own room alias. The field is empty if members are not
    // loaded or no alias is set.
    QString current;
    const AsyncValue<QList<RoomMember>> &members = m_state->members().value();
    if (members.hasValue())
        for (const RoomMember &m : *members.value)
            if (m.isSelf) {
                current = m.roomAlias.value_or(QString());
                break;
            }
    auto *dialog = VeltoAlertDialog::openTextField(this, RT::aliasTitle, current, RT::aliasHint, 20, RT::cancel,
                                                   RT::change, VeltoAlertDialog::Tone::Accent);
    connect(dialog, &VeltoAlertDialog::confirmed, this, [this](const QString &text) {
        detach([](QPointer<OpenChatRoomScreen> self, QString alias) -> QCoro::Task<> {
            // The success note is chosen before the call: an alias blank after trimming gives the
            // reset text, anything else the changed text. A failure replaces the note with the
            // error.
            QString note = alias.isEmpty() ? RT::aliasReset : RT::aliasChanged;
            try {
                const std::shared_ptr<RoomsApiService> api = self->m_state->api();
                // After success, the members reload; their changed signal reaches
                // refreshSenderNames, so the new alias heads the user's messages.
                co_await api->updateRoomAlias(self->m_roomId, alias);
                if (self)
                    self->m_state->members().reload();
            } catch (...) {
                note = RT::aliasFailed + errorText(std::current_exception());
            }
            if (self)
                self->showToast(note, 4000);
        }(this, text.trimmed()));
    });
}

void OpenChatRoomScreen::editAnnouncement()
{
    const AsyncValue<RoomResponse> &detail = m_state->detail().value();
    // Prefills with the stored announcement, or empty while the detail is not loaded.
    const QString current = detail.hasValue() ? detail.value->announcement.value_or(QString()) : QString();
    auto *dialog = VeltoAlertDialog::openTextField(this, RT::announcementTitle, current, RT::announcementHint, 2000,
                                                   RT::cancel, RT::save, VeltoAlertDialog::Tone::Accent);
    connect(dialog, &VeltoAlertDialog::confirmed, this, [this](const QString &text) {
        const QString trimmed = text.trimmed();
        // Blank text after trimming is sent as nullopt rather than an empty string.
        const std::optional<QString> announcement = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
        detach([](QPointer<OpenChatRoomScreen> self, std::optional<QString> announcement) -> QCoro::Task<> {
            QString note = RT::announcementSaved;
            try {
                const std::shared_ptr<RoomsApiService> api = self->m_state->api();
                co_await api->setAnnouncement(self->m_roomId, announcement);
                // The detail reload reaches refreshDetail, which redraws the banner.
                if (self)
                    self->m_state->detail().reload();
            } catch (...) {
                note = RT::announcementFailed + errorText(std::current_exception());
            }
            if (self)
                self->showToast(note, 4000);
        }(this, announcement));
    });
}

void OpenChatRoomScreen::editSlowMode()
{
    const AsyncValue<RoomResponse> &detail = m_state->detail().value();
    // The room's current slow-mode value in seconds, or 0 while the detail is not loaded.
    const int current = detail.hasValue() ? int(detail.value->slowModeSeconds) : 0;
    auto *dialog = new QDialog(this);
    m_slowModeDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(RT::slowModeTitle);
    dialog->setAccessibleName(RT::slowModeTitle);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(themedLabel(RT::slowModeTitle, dialog, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    // Five choices. Example: with a current value of 10, the "10초" button is checked and gets a
    // tick. A server value outside this list marks no button.
    const std::pair<const char *, int> choices[] = {{"끄기", 0}, {"5초", 5}, {"10초", 10}, {"30초", 30}, {"60초", 60}};
    for (const auto &[label, seconds] : choices) {
        auto *b = new QPushButton(QString::fromUtf8(label), dialog);
        setButtonVariant(b, "text");
        b->setCheckable(true);
        b->setChecked(seconds == current);
        if (seconds == current)
            b->setText(b->text() + QStringLiteral("  ✓"));
        b->setAccessibleName(QString::fromUtf8(label));
        b->setProperty("seconds", seconds);
        // Every button closes the dialog. A request goes out only when the choice differs from the
        // current value, so picking the ticked one sends nothing.
        connect(b, &QPushButton::clicked, dialog, [this, dialog, seconds = seconds, current] {
            dialog->accept();
            if (seconds != current)
                setSlowMode(seconds);
        });
        layout->addWidget(b);
    }
    dialog->open();
}

void OpenChatRoomScreen::setSlowMode(int seconds)
{
    detach([](QPointer<OpenChatRoomScreen> self, int seconds) -> QCoro::Task<> {
        // The note is built before the request. Example: 30 gives prefix + "30" + suffix, and 0
        // gives the off text. A failure replaces the note with the error.
        QString note =
            seconds == 0 ? RT::slowModeOff : RT::slowModeSetPrefix + QString::number(seconds) + RT::slowModeSetSuffix;
        try {
            const std::shared_ptr<RoomsApiService> api = self->m_state->api();
            co_await api->setSlowMode(self->m_roomId, seconds);
            if (self)
                self->m_state->detail().reload();
        } catch (...) {
            note = RT::settingFailed + errorText(std::current_exception());
        }
        if (self)
            self->showToast(note, 4000);
    }(this, seconds));
}

void OpenChatRoomScreen::leave()
{
    // On failure the user stays in the room and sees the error. Only success pops, and only when
    // the navigator can pop.
    detach([](QPointer<OpenChatRoomScreen> self) -> QCoro::Task<> {
        try {
            const std::shared_ptr<RoomsApiService> api = self->m_state->api();
            co_await api->leaveRoom(self->m_roomId);
        } catch (...) {
            if (self)
                self->showToast(RT::leaveFailed + errorText(std::current_exception()), 4000);
            co_return;
        }
        if (self && self->m_nav && self->m_nav->canPop())
            self->m_nav->pop();
    }(this));
}

// Priority runs loading, then error, then empty, then the list. Loading shows the label with no
// text.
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

// The m_sending guard stops a second send while one is running. The composer is cleared at once so
// the text cannot be sent twice.
void OpenChatRoomScreen::sendNow()
{
    const QString text = m_composer->toPlainText().trimmed();
    if (text.isEmpty() || m_sending)
        return;
    m_sending = true;
    m_composer->clear();
    detach([](QPointer<OpenChatRoomScreen> self, QString text) -> QCoro::Task<> {
        QString failure;
        int showMs = 4000;
        try {
            co_await self->m_state->messages().sendMessage(text);
        } catch (const SlowModeException &e) {
            // The toast lasts retryAfter seconds, clamped to 2..10. Example: 25 shows "25" for 10
            // s, and 1 shows it for 2 s.
            failure = RT::slowModePrefix + QString::number(e.retryAfter()) + RT::slowModeSuffix;
            showMs = std::clamp(e.retryAfter(), 2, 10) * 1000;
        } catch (...) {
            failure = RT::sendFailed + errorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            self->showToast(failure, showMs);
            // The unsent text comes back only if the composer is still empty, so anything typed
            // meanwhile is kept.
            if (self->m_composer->toPlainText().isEmpty())
                self->m_composer->setPlainText(text);
        }
        // The flag is cleared before textChanged is emitted, so syncComposer shows send or the
        // microphone again.
        self->m_sending = false;
        emit self->m_composer->textChanged();
    }(this, text));
    // Runs syncComposer with m_sending as it stands after starting the task.
    emit m_composer->textChanged();
}

VeltoBottomSheet *OpenChatRoomScreen::openMessageMenu(int row)
{
    // Rows outside the model give no menu and a null return.
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // The message is copied, so the handler below acts on this message even if rows shift while
    // the menu is open.
    const RoomMessage m = m_model->messageAt(row);
    // Own and moderated messages have no menu.
    if (m.isModerated || m_state->isMine(m))
        return nullptr;
    // The sheet is told whether the user is host, which decides whether it offers host actions.
    auto *content = new MessageMenuSheet(m_state->amHost());
    auto *sheet = VeltoBottomSheet::open(this, content, QStringLiteral("메시지 메뉴"));
    connect(content, &MessageMenuSheet::chosen, sheet, [sheet](const QString &value) { sheet->finish(value); });
    connect(sheet, &VeltoBottomSheet::finished, this, [this, m](const QVariant &result) {
        const QString value = result.toString();
        if (value == QLatin1String("reply")) {
            // "답장" quotes the sender and the text into the composer.
            QString quote;
            // Example: content "hi\nthere" from sender A gives "> A:\n> hi\n> there\n", with the
            // cursor placed at the end.
            for (const QString &line : m.content.split(QLatin1Char('\n')))
                quote += QStringLiteral("> ") + line + QLatin1Char('\n');
            m_composer->setPlainText(QStringLiteral("> ") + m_model->senderName(m) + QStringLiteral(":\n") + quote);
            m_composer->moveCursor(QTextCursor::End);
            m_composer->setFocus();
        } else if (value == QLatin1String("copy")) {
            QApplication::clipboard()->setText(m.content);
        } else if (value == QLatin1String("report")) {
            // After the menu has gone, so that one sheet shows at a time.
            QTimer::singleShot(0, this, [this, id = m.messageId] { showReportReasons(id); });
        } else if (!value.isEmpty() && m_state->amHost()) {
            // Any other non-empty choice goes to hostAction, but only if the user is still host
            // when the choice arrives.
            hostAction(value, m.messageId, m.senderSpaceId);
        }
    });
    return sheet;
}

VeltoBottomSheet *OpenChatRoomScreen::showReportReasons(const QString &messageId)
{
    auto *content = new ReportReasonSheet;
    auto *sheet = VeltoBottomSheet::open(this, content, RT::reportHeading);
    connect(content, &ReportReasonSheet::chosen, sheet, [sheet](const QString &reason) { sheet->finish(reason); });
    // A null result sends no report.
    connect(sheet, &VeltoBottomSheet::finished, this, [this, messageId](const QVariant &result) {
        if (!result.isNull())
            report(messageId, result.toString());
    });
    return sheet;
}

void OpenChatRoomScreen::report(const QString &messageId, const QString &reason)
{
    // The room id is copied into the task before it starts.
    detach([](QPointer<OpenChatRoomScreen> self, QString roomId, QString id, QString reason) -> QCoro::Task<> {
        QString text = RT::reportDone;
        try {
            const std::shared_ptr<RoomsApiService> api = self->m_state->api();
            co_await api->reportMessage(roomId, id, reason);
        } catch (...) {
            text = RT::reportFailed + errorText(std::current_exception());
        }
        if (self)
            self->showToast(text, 4000);
    }(this, m_roomId, messageId, reason));
}

void OpenChatRoomScreen::hostAction(const QString &action, const QString &messageId, const QString &senderSpaceId)
{
    // A takedown goes through RoomState. mute, warn and ban go to the rooms API for the message's
    // sender, using the state's room id.
    detach([](QPointer<OpenChatRoomScreen> self, QString action, QString messageId, QString sender) -> QCoro::Task<> {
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
            // After any action succeeds, the member list reloads.
            if (self)
                self->m_state->members().reload();
        } catch (...) {
            text = RT::actionFailed + errorText(std::current_exception());
        }
        if (self)
            self->showToast(text, 4000);
    }(this, action, messageId, senderSpaceId));
}

void OpenChatRoomScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape always leaves the room when a navigator is set.
    if (event->key() == Qt::Key_Escape && m_nav) {
        m_nav->pop();
        return;
    }
    // Ctrl+Enter sends the composer text, once the event reaches the screen.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        sendNow();
        return;
    }
    // Enter on a focused message opens its menu, as the Menu key does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && focusWidget() == m_list &&
        m_list->currentIndex().isValid()) {
        // The keypad modifier is masked out above, so keypad Enter counts as plain Enter here.
        openMessageMenu(m_list->currentIndex().row());
        return;
    }
    // Every other key goes to QWidget's default handling.
    QWidget::keyPressEvent(event);
}

} // namespace velto
