/*
 * Shows the conversation list as a stack of three pages (a loading skeleton, an error page with a
 * retry button, and the content), where the content holds a header, the rows or one of two empty
 * states, and an archive entry row. Changes from the shared providers (the list, local state,
 * folders, aliases, contacts, focus and colorblind mode) flow into ConversationListModel, and its
 * signals drive updateContent. For each direct conversation, a coroutine asks the service for the
 * other member, one question at a time, and the answers are named from the contacts. Pin, mute,
 * archive and folder actions come from swipes, the context menu or the action sheet, and each
 * checks again that the row still exists before it acts.
 */
#include "messaging/ui/chat_list_screen.h"

#include "core/colorblind_mode.h"
#include "core/core_providers.h"
#include "core/login_scope.h"
#include "foundation/failure_reporter.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "messaging/chat_folders.h"
#include "messaging/conversation_aliases.h"
#include "messaging/conversations_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"
#include "messaging/ui/archived_conversations_screen.h"
#include "messaging/ui/chat_folder_widgets.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "messaging/ui/chat_list_logic.h"
#include "messaging/ui/chat_list_texts.h"
#include "messaging/ui/conversation_list_model.h"
#include "messaging/ui/conversation_list_view.h"
#include "messaging/ui/conversation_row_delegate.h"
#include "messaging/ui/focus_window_stripe.h"
#include "messaging/ui/people_screen.h"
#include "messaging/ui/people_text.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

// ---- archived entry row

ArchivedEntryRow::ArchivedEntryRow(QWidget *parent) : QWidget(parent)
{
    // kHeight fixes the row's height, and paintEvent centres the circle and glyphs on half of it.
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Starts with the bare label; setCount later adds the number, so a screen reader hears the
    // same count that is painted.
    markAccessibleButton(this, chat_list_text::archivedEntry());
    onThemeChanged(this, [this] { update(); });
}

void ArchivedEntryRow::setCount(int count)
{
    m_count = count;
    // For example, a count of 3 gives the name "<archivedEntry> 3", which matches the number drawn
    // at the right.
    setAccessibleName(chat_list_text::archivedEntry() + QStringLiteral(" ") + QString::number(count));
    update();
}

void ArchivedEntryRow::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceMuted);
    // The circle spans x 16 to 56; the 22-px glyph is inset by 9 px, so it sits centred (9 + 22 +
    // 9 = 40).
    p.drawEllipse(QRectF(16, mid - 20, 40, 40));
    paintVeltoGlyph(p, QRectF(16 + 9, mid - 11, 22, 22), VeltoGlyph::Archive, c.textSecondary, GlyphWeight::Bold);
    QFont f = VeltoTextStyles::bodyMd().font();
    p.setFont(f);
    p.setPen(c.textPrimary);
    // The label starts at x 68 (circle 16 + 40, plus a 12-px gap), and its width of width() - 140
    // keeps it clear of the count and the chevron on the right.
    p.drawText(QRectF(16 + 40 + 12, 0, width() - 140, height()), Qt::AlignVCenter | Qt::AlignLeft,
               chat_list_text::archivedEntry());
    p.setPen(c.textSecondary);
    // The count box runs from width() - 100 to width() - 44, right-aligned, which leaves 8 px
    // before the chevron at width() - 36.
    p.drawText(QRectF(width() - 16 - 24 - 60, 0, 56, height()), Qt::AlignVCenter | Qt::AlignRight,
               QString::number(m_count));
    paintVeltoGlyph(p, QRectF(width() - 16 - 20, mid - 10, 20, 20), VeltoGlyph::Chevron, c.textTertiary,
                    GlyphWeight::Bold);
    // The row paints itself, so the focus ring is drawn by hand, inset by 1 px so that the 2-px
    // pen stays inside the widget.
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ArchivedEntryRow::mouseReleaseEvent(QMouseEvent *e)
{
    // Counts as a click only when the left button is released inside the row, so dragging off the
    // row cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void ArchivedEntryRow::keyPressEvent(QKeyEvent *e)
{
    // Return, Enter and Space activate the row as they would a button; any other key goes to the
    // base class so that focus traversal keeps working.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- screen

namespace {

// Gives the title bar's buttons a common look, with a 44-px square hit area and 24-px icons.
QToolButton *iconButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(44, 44);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

// Widgets created here without a parent (skeleton, error, content, etc.) take a parent when they
// are added to a stack or layout in the builders below.
ChatListScreen::ChatListScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_saved(iconButton(this, chat_list_text::savedMessages())),
      m_search(iconButton(this, chat_list_text::searchSoon())), m_fab(new QToolButton(this)),
      m_stripe(new FocusWindowStripe(this)), m_folderBar(new FolderTabBar(chatFoldersProvider(c), this)),
      m_stack(new QStackedWidget(this)), m_skeleton(new ChatListSkeleton(6)), m_error(new QWidget),
      m_retry(new QPushButton(chat_list_text::retry())), m_content(new QWidget),
      m_header(new VeltoSectionHeader(chat_list_text::sectionConversations())), m_contentStack(new QStackedWidget),
      m_view(new ConversationListView), m_addContact(new QPushButton(chat_list_text::addContact())),
      m_folderEmpty(new FolderEmptyState), m_archivedEntry(new ArchivedEntryRow)
{
    setAccessibleName(chat_list_text::title());
    // Read once when the screen opens and after each refresh; it goes with the screen.
    std::shared_ptr<LastMessageCache> cache = lastMessageCacheProvider(c);
    // The lambda holds the shared cache, so the cache lives as long as this provider, which is
    // itself a child of the screen.
    m_lastMessages = new AsyncProvider<QHash<QString, LastMessage>>([cache] { return cache->getAll(); }, this);

    std::shared_ptr<ReadMarkerStore> markers = readMarkerStoreProvider(c);
    std::shared_ptr<Clock> clock = clockProvider(c);
    // The model gets two functions: one that loads a row's markers per id, awaiting lastOpened and
    // then lastReadSeq one after the other, and one that gives the local time used for relative
    // times.
    m_model = new ConversationListModel(
        [markers](QString id) -> QCoro::Task<RowMarkers> {
            RowMarkers out;
            out.lastOpened = co_await markers->lastOpened(id);
            out.lastReadSeq = co_await markers->lastReadSeq(id);
            co_return out;
        },
        [clock] { return clock->nowUtc().toLocalTime(); }, this);
    m_view->setListModel(m_model);

    // The page, top to bottom; then what keeps it current, and its first state.
    QLabel *title = buildTitleBar();
    QLabel *errorIcon = nullptr;
    QLabel *errorText = nullptr;
    buildErrorState(&errorIcon, &errorText);
    // buildTitleBar must run first: it creates the screen's top-level layout and adds m_stack,
    // which buildContent then fills.
    buildContent();
    buildFab();
    applyThemeTo(title, errorIcon, errorText);
    // The wiring comes before showFirstState, because the reload that showFirstState may start
    // reports back only through the connections made here.
    wireControls();
    wireModel(cache, markers);
    showFirstState();
}

QLabel *ChatListScreen::buildTitleBar()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    auto *title = new QLabel(chat_list_text::title(), this);
    title->setAccessibleName(title->text());
    bar->addWidget(title, 1);
    bar->addWidget(m_saved);
    bar->addWidget(m_search);
    // Search stays disabled; the theme callback gives it the disabled text colour to match.
    m_search->setEnabled(false);
    layout->addLayout(bar);
    layout->addWidget(m_stripe);
    layout->addWidget(m_folderBar);
    // The stack takes a stretch of 1, so it gets all the height the bars leave.
    layout->addWidget(m_stack, 1);
    return title;
}

void ChatListScreen::buildErrorState(QLabel **icon, QLabel **text)
{
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->addStretch();
    auto *errorIcon = new QLabel(m_error);
    auto *errorText = new QLabel(chat_list_text::loadFailed(), m_error);
    *icon = errorIcon;
    *text = errorText;
    errorText->setAccessibleName(errorText->text());
    errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorLayout->addSpacing(12);
    errorLayout->addWidget(errorText, 0, Qt::AlignHCenter);
    errorLayout->addSpacing(16);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    applyVeltoButton(m_retry, VeltoButtonKind::Outlined);
}

// Content: header, rows or an empty state, the archive entry.
void ChatListScreen::buildContent()
{
    applyVeltoButton(m_addContact, VeltoButtonKind::Outlined);
    m_addContact->setIconSize(QSize(18, 18));
    m_empty =
        new VeltoEmptyState(veltoGlyphIcon(VeltoGlyph::Forum, 48, veltoColors().textTertiary, 1.0, GlyphWeight::Bold),
                            chat_list_text::emptyTitle(), chat_list_text::emptyMessage(), m_addContact);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_header);
    contentLayout->addWidget(m_contentStack, 1);
    contentLayout->addWidget(m_archivedEntry);
    // updateContent picks these pages by pointer, so the order in which they are added does not
    // matter.
    m_contentStack->addWidget(m_view);
    m_contentStack->addWidget(m_empty);
    m_contentStack->addWidget(m_folderEmpty);
    m_header->setContentsMargins(16, 8, 16, 4);

    // applyListState switches between these three pages.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_content);
}

// The new-conversation button floats over the list.
void ChatListScreen::buildFab()
{
    m_fab->setToolTip(chat_list_text::newConversation());
    m_fab->setAccessibleName(chat_list_text::newConversation());
    m_fab->setFixedSize(56, 56);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setFocusPolicy(Qt::StrongFocus);
    // The button is in no layout: it is raised above its siblings here, and
    // placeNewConversationButton gives it a position on every resize.
    m_fab->raise();
}

void ChatListScreen::applyThemeTo(QLabel *title, QLabel *errorIcon, QLabel *errorText)
{
    // Every colour and icon that depends on the theme or the device pixel ratio is set in this one
    // callback, so a theme change restyles them all together.
    onThemeChanged(this, [this, title, errorIcon, errorText] {
        const VeltoColors &col = veltoColors();
        const qreal dpr = devicePixelRatioF();
        styleLabel(title, VeltoTextStyles::titleLg(), col.textPrimary);
        styleLabel(errorText, VeltoTextStyles::bodyMd(), col.textSecondary);
        errorIcon->setPixmap(
            veltoGlyphIcon(VeltoGlyph::WifiOff, 48, col.textTertiary, dpr, GlyphWeight::Bold).pixmap(48, 48));
        m_saved->setIcon(veltoGlyphIcon(VeltoGlyph::Bookmark, 24, col.textPrimary, dpr, GlyphWeight::Bold));
        m_search->setIcon(veltoGlyphIcon(VeltoGlyph::Search, 24, col.textDisabled, dpr, GlyphWeight::Bold));
        m_fab->setIcon(veltoGlyphIcon(VeltoGlyph::Pencil, 24, col.onAccent, dpr, GlyphWeight::Bold));
        m_fab->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 16px; }"
                                            "QToolButton:focus { border: 2px solid %2; }")
                                 .arg(col.accent.name(), col.textPrimary.name()));
        m_addContact->setIcon(veltoGlyphIcon(VeltoGlyph::PersonAdd, 18, col.textPrimary, dpr, GlyphWeight::Bold));
        // Rows are drawn by the delegate, so the viewport is repainted for them to pick up the new
        // colours.
        m_view->viewport()->update();
    });
}

void ChatListScreen::wireControls()
{
    connect(m_saved, &QToolButton::clicked, this,
            [this] { detach(openSavedMessages(), QStringLiteral("messaging.saved")); });
    connect(m_fab, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("/people")); });
    connect(m_addContact, &QPushButton::clicked, this, &ChatListScreen::addContact);
    // After an error, m_loadedOnce is already true, so while the retry loads, the error page stays
    // shown (no skeleton) until the result arrives.
    connect(m_retry, &QPushButton::clicked, this, [this] { conversationsListProvider(m_c).reload(); });
    connect(m_archivedEntry, &ArchivedEntryRow::clicked, this, [this] { openArchive(); });
    // The filter sees the archive entry move, resize, show and hide, so the floating button
    // follows it.
    m_archivedEntry->installEventFilter(this);
    connect(m_view, &ConversationListView::openRequested, this,
            [this](const QString &id) { detach(openConversation(id), QStringLiteral("messaging.open")); });
    connect(m_view, &ConversationListView::moreRequested, this, [this](const QString &id) { showActionSheet(id); });
    connect(m_view, &ConversationListView::contextMenuRequested, this,
            [this](const QString &id, const QPoint &pos) { showContextMenu(id, pos); });
    connect(m_view, &ConversationListView::pinSwipeRequested, this, [this](const QString &id) { togglePin(id); });
    connect(m_view, &ConversationListView::archiveSwipeRequested, this, [this](const QString &id) { archive(id); });
    connect(m_view, &ConversationListView::refreshRequested, this, [this] { refresh(); });
    // Window-wide while the list is shown: an empty list has nothing that takes focus.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });
    auto *newKey = new QShortcut(QKeySequence(QKeySequence::New), this);
    newKey->setContext(Qt::WindowShortcut);
    // Ctrl+N (QKeySequence::New) acts exactly like pressing the button and goes to "/people".
    connect(newKey, &QShortcut::activated, m_fab, &QToolButton::click);
}

void ChatListScreen::wireModel(const std::shared_ptr<LastMessageCache> &cache,
                               const std::shared_ptr<ReadMarkerStore> &markers)
{
    // Both model signals lead to updateContent, which picks the content page and sets the archive
    // entry's count and visibility.
    connect(m_model, &ConversationListModel::rowsChanged, this, [this] { updateContent(); });
    connect(m_model, &ConversationListModel::archivedCountChanged, this, [this] { updateContent(); });

    ConversationsListNotifier &list = conversationsListProvider(m_c);
    connect(&list, &ChangeNotifier::changed, this, [this] { applyListState(); });
    connect(m_lastMessages, &ChangeNotifier::changed, this, [this] {
        const AsyncValue<QHash<QString, LastMessage>> &v = m_lastMessages->value();
        // While loading, the model keeps the previews it already has; only a value or an error
        // replaces them.
        if (v.hasValue())
            m_model->setLastMessages(*v.value);
        else if (v.hasError())
            m_model->setLastMessages({}); // no previews; the rows show their defaults
    });
    // What an open conversation writes, and its close, show at once.
    connect(cache.get(), &LastMessageCache::written, this,
            [this](const QString &id, const LastMessage &message) { m_model->setLastMessage(id, message); });
    connect(markers.get(), &ReadMarkerStore::markersWritten, this,
            [this](const QString &id, const RowMarkers &written) { m_model->setMarkers(id, written); });
    LocalConvNotifier &local = localConvProvider(m_c);
    // Each change reads the current value from the provider, not a copy captured at connect time.
    connect(&local, &ChangeNotifier::changed, this, [this] { m_model->setLocalState(localConvProvider(m_c).value()); });
    ChatFoldersNotifier &folders = chatFoldersProvider(m_c);
    connect(&folders, &ChangeNotifier::changed, this, [this] {
        // updateContent is also called directly because the folder-empty page and the archive
        // entry's visibility depend on the selected folder, not only on the model's rows.
        m_model->setSelectedFolder(chatFoldersProvider(m_c).value().selectedFolder());
        updateContent();
    });
    AliasNotifier &aliases = aliasProvider(m_c);
    connect(&aliases, &ChangeNotifier::changed, this, [this] { m_model->setAliases(aliasProvider(m_c).value()); });
    // A contact change can bring a username, so the peers already known are named again.
    connect(&contactsListProvider(m_c), &ChangeNotifier::changed, this, [this] { namePeers(); });
    StateHolder<bool> &focus = focusActiveNowProvider(m_c);
    connect(&focus, &ChangeNotifier::changed, this,
            [this] { m_stripe->setActive(focusActiveNowProvider(m_c).value()); });
    ColorblindModeNotifier &colorblind = colorblindModeProvider(m_c);
    connect(&colorblind, &ColorblindModeNotifier::changed, this, [this](bool on) {
        // rowDelegate gives null when the view's delegate is of another type; then only the
        // repaint happens.
        if (auto *d = rowDelegate())
            d->setColorblind(on);
        m_view->viewport()->update();
    });
}

void ChatListScreen::showFirstState()
{
    ConversationsListNotifier &list = conversationsListProvider(m_c);
    StateHolder<bool> &focus = focusActiveNowProvider(m_c);
    ColorblindModeNotifier &colorblind = colorblindModeProvider(m_c);
    LocalConvNotifier &local = localConvProvider(m_c);
    AliasNotifier &aliases = aliasProvider(m_c);
    ChatFoldersNotifier &folders = chatFoldersProvider(m_c);
    // The connections catch only later changes, so the current values are pushed into the stripe,
    // the delegate and the model once here.
    m_stripe->setActive(focus.value());
    if (auto *d = rowDelegate())
        d->setColorblind(colorblind.value());
    m_model->setLocalState(local.value());
    m_model->setAliases(aliases.value());
    m_model->setSelectedFolder(folders.value().selectedFolder());
    m_lastMessages->value();
    // A list kept from an earlier screen is shown and reloaded in place, so a list
    // shown anew is current without a skeleton.
    const bool kept = !list.value().isLoading();
    applyListState();
    if (kept)
        list.reload();
}

ConversationRowDelegate *ChatListScreen::rowDelegate() const
{
    // qobject_cast gives null when the delegate is not a ConversationRowDelegate.
    return qobject_cast<ConversationRowDelegate *>(m_view->itemDelegate());
}

QWidget *ChatListScreen::currentState() const { return m_stack->currentWidget(); }
QWidget *ChatListScreen::currentContent() const { return m_contentStack->currentWidget(); }

void ChatListScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeNewConversationButton();
}

void ChatListScreen::applyListState()
{
    const AsyncValue<QList<ConversationListItem>> &v = conversationsListProvider(m_c).value();
    if (v.isLoading()) {
        // The skeleton only before anything was shown; a reload keeps what is there.
        if (!m_loadedOnce)
            m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    // Set on an error too, so a later reload keeps the error page until its result arrives,
    // instead of showing the skeleton.
    m_loadedOnce = true;
    if (v.hasError()) {
        m_stack->setCurrentWidget(m_error);
        return;
    }
    // The items go to the model first; then peers are asked for, the content page is shown and its
    // inner page is chosen.
    m_model->setItems(*v.value);
    askPeers(*v.value);
    m_stack->setCurrentWidget(m_content);
    updateContent();
}

void ChatListScreen::askPeers(const QList<ConversationListItem> &items)
{
    for (const ConversationListItem &item : items) {
        // Only "direct" conversations have a single peer; each id is queued only once per screen,
        // unless a failed question removes it from m_peersAsked.
        if (item.type != QLatin1String("direct") || m_peersAsked.contains(item.conversationId))
            continue;
        m_peersAsked.insert(item.conversationId);
        m_peerQueue.append(item.conversationId);
    }
    // Only one loop runs at a time; ids added while it runs join the queue it is still draining,
    // since the loop checks the queue on each turn.
    if (!m_peerQueue.isEmpty() && !m_askingPeers) {
        m_askingPeers = true;
        detach(askQueuedPeers(QPointer(this)), QStringLiteral("messaging.peers"));
    }
}

// self is a QPointer and is checked after every await, because the screen can be destroyed while a
// request is pending.
QCoro::Task<> ChatListScreen::askQueuedPeers(QPointer<ChatListScreen> self)
{
    // One question at a time, in the list's order (the newest conversations first),
    // so that a long list does not send the service hundreds of requests at once; the
    // rows are named every few answers rather than once per answer.
    constexpr int kNameEvery = 16;
    int answered = 0;
    while (self && !self->m_peerQueue.isEmpty()) {
        const QString conversationId = self->m_peerQueue.takeFirst();
        // The account id is read on each turn, just before the request.
        const QString me = activeLoginProvider(self->m_c).value().accountId;
        const std::shared_ptr<ConversationsApiService> api = conversationsApiServiceProvider(self->m_c);
        QList<QString> members;
        try {
            members = co_await api->fetchMemberAccountIds(conversationId);
        } catch (...) {
            // Unnamed for now: the next list that comes asks again.
            if (self)
                self->m_peersAsked.remove(conversationId);
            continue;
        }
        // The screen may have gone during the await, so self is checked before anything is written
        // to it.
        if (!self)
            co_return;
        QStringList others;
        for (const QString &member : members)
            if (member != me)
                others.append(member);
        // Exactly one other member names the row: [me, a] gives a, while [me] or [me, a, b] are
        // skipped and stay unnamed.
        if (others.size() != 1)
            continue;
        self->m_peers.insert(conversationId, others.first());
        // With 40 answers, namePeers runs after the 16th and the 32nd, and once more when the loop
        // ends.
        if (++answered % kNameEvery == 0)
            self->namePeers();
    }
    if (self) {
        // The flag is cleared before the final naming, so a later askPeers starts a new loop.
        self->m_askingPeers = false;
        self->namePeers();
    }
}

void ChatListScreen::namePeers()
{
    // With no peers known, the model's names are left as they are.
    if (m_peers.isEmpty())
        return;
    QHash<QString, std::optional<QString>> usernames;
    // Before the contacts load, no usernames are known, so every lookup below gives an empty
    // optional.
    if (const AsyncValue<QList<ContactEntry>> &contacts = contactsListProvider(m_c).value(); contacts.hasValue())
        for (const ContactEntry &contact : *contacts.value)
            usernames.insert(contact.accountId, contact.username);
    QHash<QString, QString> names;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it)
        names.insert(it.key(), contactDisplayName(it.value(), usernames.value(it.value())));
    // The model gets the whole name map each time, not only the changes.
    m_model->setPeerNames(std::move(names));
}

void ChatListScreen::updateContent()
{
    const std::optional<ChatFolder> folder = chatFoldersProvider(m_c).value().selectedFolder();
    // Rows win; with none, a selected folder shows its own empty page, and otherwise the general
    // empty state is shown.
    if (m_model->rowCount() > 0) {
        m_contentStack->setCurrentWidget(m_view);
    } else if (folder) {
        m_folderEmpty->setFolderName(folder->name);
        m_contentStack->setCurrentWidget(m_folderEmpty);
    } else {
        // With every conversation archived there are conversations: the text says where.
        const bool allArchived = m_model->archivedCount() > 0;
        m_empty->titleLabel()->setText(allArchived ? chat_list_text::allArchivedTitle() : chat_list_text::emptyTitle());
        m_empty->messageLabel()->setText(allArchived ? chat_list_text::allArchivedMessage()
                                                     : chat_list_text::emptyMessage());
        m_contentStack->setCurrentWidget(m_empty);
    }
    m_archivedEntry->setCount(m_model->archivedCount());
    // Shown only when something is archived and no folder is selected; the show or hide reaches
    // eventFilter, which moves the floating button.
    m_archivedEntry->setVisible(m_model->archivedCount() > 0 && !folder);
}

bool ChatListScreen::eventFilter(QObject *watched, QEvent *e)
{
    // Only the events that change where the archive entry sits or whether it shows move the
    // button.
    if (watched == m_archivedEntry && (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
                                       e->type() == QEvent::Show || e->type() == QEvent::Hide))
        placeNewConversationButton();
    return QWidget::eventFilter(watched, e);
}

// The button floats over the list, above the archive entry while that shows, so
// that it never hides the entry's count and chevron.
void ChatListScreen::placeNewConversationButton()
{
    // Example: at height 800, with the entry's top at y 720, bottom = min(784, 712) = 712, so the
    // 56-px button goes to y 656.
    int bottom = height() - 16;
    // isVisibleTo(this) answers as the screen would show it, even before the screen itself is
    // visible.
    if (m_archivedEntry->isVisibleTo(this))
        bottom = std::min(bottom, m_archivedEntry->mapTo(this, QPoint(0, 0)).y() - 8);
    m_fab->move(width() - m_fab->width() - 16, bottom - m_fab->height());
    m_fab->raise();
}

void ChatListScreen::goTo(const QString &location) { m_nav.go(location); }

void ChatListScreen::addContact()
{
    // The people list lives in the life shell only: in the work space the sheet
    // opens over this list, so that adding a work contact stays in the work shell.
    if (activeSpaceProvider(m_c).value() != VeltoSpace::Work) {
        goTo(QStringLiteral("/people"));
        return;
    }
    // While a sheet from an earlier press is still set, pressing again opens no second one.
    if (m_addContactSheet)
        return;
    auto *content = new AddContactSheet(m_c, this);
    m_addContactSheet = content;
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(this, content, chat_list_text::addContact());
    // When no sheet opens, nothing is connected.
    if (!sheet)
        return;
    // With the sheet as context, the connection ends with the sheet; the screen is held by
    // QPointer because the toast needs it.
    connect(content, &AddContactSheet::redeemed, sheet, [sheet, self = QPointer(this)] {
        sheet->dismiss();
        if (self)
            VeltoToast::show(self, QStringLiteral("연락처에 추가되었습니다"));
    });
}

void ChatListScreen::refresh()
{
    // Both reload in place; nothing waits for them.
    conversationsListProvider(m_c).reload();
    // Previews are read again along with the list.
    m_lastMessages->reload();
}

QCoro::Task<> ChatListScreen::openConversation(QString conversationId)
{
    QPointer<ChatListScreen> self(this);
    // An id whose row has left the model does nothing.
    const int row = m_model->rowOf(conversationId);
    if (row < 0)
        co_return;
    // The sequence number of the row's last message is what gets recorded as opened.
    const qint64 seq = m_model->itemAt(row).lastMessageSeq;
    const std::shared_ptr<ReadMarkerStore> markers = readMarkerStoreProvider(m_c);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(m_c);
    std::exception_ptr failed;
    try {
        // A failed markOpened is reported under "messaging.markOpened", but the conversation still
        // opens.
        co_await markers->markOpened(conversationId, seq);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        reporter->report(failed, QString(), QStringLiteral("messaging.markOpened"));
    // A screen or row gone meanwhile navigates nowhere.
    if (!self || self->m_model->rowOf(conversationId) < 0)
        co_return;
    // The row shows as read at once, stamped with the current time and the sequence, without
    // waiting for the store.
    self->m_model->setMarkers(conversationId,
                              RowMarkers{clockProvider(self->m_c)->nowUtc().toLocalTime(), std::optional<qint64>(seq)});
    self->goTo(conversationPath(activeSpaceProvider(self->m_c).value(), conversationId));
}

QCoro::Task<> ChatListScreen::openSavedMessages()
{
    QPointer<ChatListScreen> self(this);
    const std::shared_ptr<ConversationsApiService> api = conversationsApiServiceProvider(m_c);
    std::optional<QString> id;
    try {
        // Any failure leaves id empty, and the toast below reports it.
        id = (co_await api->getOrCreateSelfConversation()).conversationId;
    } catch (...) {
        // shown below, while the screen is still there
    }
    if (!self)
        co_return;
    // The toast runs only after the check that the screen still exists.
    if (!id) {
        VeltoToast::show(self, chat_list_text::savedMessagesFailed(), VeltoToast::kDefaultDuration);
        co_return;
    }
    self->goTo(conversationPath(activeSpaceProvider(self->m_c).value(), *id));
}

void ChatListScreen::togglePin(const QString &conversationId)
{
    // Closes any row that is swiped open before the pin state changes.
    m_model->clearSwipe();
    detach(localConvProvider(m_c).togglePin(conversationId), QStringLiteral("messaging.local"));
}

void ChatListScreen::toggleMute(const QString &conversationId)
{
    m_model->clearSwipe();
    detach(localConvProvider(m_c).toggleMute(conversationId), QStringLiteral("messaging.local"));
}

void ChatListScreen::archive(const QString &conversationId)
{
    // The row leaves the list when the local-state notifier passes the new state to the model.
    detach(localConvProvider(m_c).archive(conversationId), QStringLiteral("messaging.local"));
}

void ChatListScreen::showFolderPickerFor(const QString &conversationId)
{
    showFolderPicker(this, chatFoldersProvider(m_c), conversationId);
}

void ChatListScreen::showContextMenu(const QString &conversationId, const QPoint &globalPos)
{
    if (m_model->rowOf(conversationId) < 0)
        return;
    // Only one menu at a time: an earlier one is closed, and WA_DeleteOnClose then deletes it.
    if (m_menu)
        m_menu->close();
    // The pin and mute labels and icons show the state at the moment the menu opens.
    const bool pinned = m_model->isPinned(conversationId);
    const bool muted = m_model->isMuted(conversationId);
    const VeltoColors &col = veltoColors();
    const qreal dpr = devicePixelRatioF();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(chat_list_text::conversationActions());
    QPointer<ChatListScreen> self(this);
    const QString id = conversationId;
    // A choice acts only while the screen and the row are still there.
    auto act = [self, id](void (ChatListScreen::*fn)(const QString &)) {
        return [self, id, fn] {
            if (self && self->m_model->rowOf(id) >= 0)
                (self.data()->*fn)(id);
        };
    };
    QAction *pin = menu->addAction(veltoGlyphIcon(pinned ? VeltoGlyph::PinFilled : VeltoGlyph::PinOutlined, 18,
                                                  col.textPrimary, dpr, GlyphWeight::Bold),
                                   pinned ? chat_list_text::unpin() : chat_list_text::pin());
    // Each action gets a fixed key that does not depend on its translated text.
    pin->setData(QStringLiteral("pin"));
    connect(pin, &QAction::triggered, this, act(&ChatListScreen::togglePin));
    QAction *mute = menu->addAction(veltoGlyphIcon(muted ? VeltoGlyph::MuteFilled : VeltoGlyph::MuteOutlined, 18,
                                                   col.textPrimary, dpr, GlyphWeight::Bold),
                                    muted ? chat_list_text::unmute() : chat_list_text::mute());
    mute->setData(QStringLiteral("mute"));
    connect(mute, &QAction::triggered, this, act(&ChatListScreen::toggleMute));
    QAction *folder = menu->addAction(veltoGlyphIcon(VeltoGlyph::Folder, 18, col.textPrimary, dpr, GlyphWeight::Bold),
                                      chat_list_text::addToFolder());
    folder->setData(QStringLiteral("folder"));
    connect(folder, &QAction::triggered, this, act(&ChatListScreen::showFolderPickerFor));
    menu->addSeparator();
    QAction *archiveAction = menu->addAction(
        veltoGlyphIcon(VeltoGlyph::Archive, 18, col.textPrimary, dpr, GlyphWeight::Bold), chat_list_text::archive());
    archiveAction->setData(QStringLiteral("archive"));
    connect(archiveAction, &QAction::triggered, this, act(&ChatListScreen::archive));
    m_menu = menu;
    // Opened at the pointer without a nested event loop.
    menu->popup(globalPos);
}

void ChatListScreen::showActionSheet(const QString &conversationId)
{
    if (m_model->rowOf(conversationId) < 0)
        return;
    // The states of the moment the sheet opens.
    const bool pinned = m_model->isPinned(conversationId);
    const bool muted = m_model->isMuted(conversationId);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    struct Tile {
        VeltoGlyph icon;
        QString text;
        QString value;
    };
    const QList<Tile> tiles{
        {pinned ? VeltoGlyph::PinFilled : VeltoGlyph::PinOutlined,
         pinned ? chat_list_text::unpin() : chat_list_text::pin(), QStringLiteral("pin")},
        {muted ? VeltoGlyph::MuteFilled : VeltoGlyph::MuteOutlined,
         muted ? chat_list_text::unmute() : chat_list_text::mute(), QStringLiteral("mute")},
        {VeltoGlyph::Archive, chat_list_text::archive(), QStringLiteral("archive")},
        {VeltoGlyph::Folder, chat_list_text::addToFolder(), QStringLiteral("folder")},
    };
    QList<QPair<QPushButton *, QString>> buttons;
    for (const Tile &t : tiles) {
        // The object name carries the same key that the button passes to finish.
        QPushButton *b = sheetTile(content, t.icon, t.text);
        b->setObjectName(t.value);
        layout->addWidget(b);
        buttons.append({b, t.value});
    }
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(this, content, chat_list_text::conversationActions());
    sheet->setTopRadius(kSheetTopRadius);
    for (const auto &[button, value] : buttons) {
        const QString v = value;
        // Each tile closes the sheet with its key, which reaches finished as the result.
        connect(button, &QPushButton::clicked, sheet, [sheet, v] { sheet->finish(v); });
    }
    QPointer<ChatListScreen> self(this);
    // The sheet closes first, then its choice acts.
    connect(sheet, &VeltoBottomSheet::finished, this, [self, id = conversationId](const QVariant &result) {
        if (!self || self->m_model->rowOf(id) < 0)
            return;
        const QString v = result.toString();
        // A result matching none of the keys does nothing.
        if (v == QLatin1String("pin"))
            self->togglePin(id);
        else if (v == QLatin1String("mute"))
            self->toggleMute(id);
        else if (v == QLatin1String("archive"))
            self->archive(id);
        else if (v == QLatin1String("folder"))
            self->showFolderPickerFor(id);
    });
}

void ChatListScreen::openArchive()
{
    // The factory captures the container and the navigator, not the screen, so the page it builds
    // depends only on those two.
    AppContainer *c = &m_c;
    NavigatorModel *nav = &m_nav;
    m_nav.pushPage([c, nav](quint64 key) { return new ArchivedConversationsScreen(*c, *nav, key); });
}

} // namespace velto
