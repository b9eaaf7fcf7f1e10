/*
 * Builds the archived-conversations page: a back bar over a stack that switches between a loading
 * skeleton, an error label, an empty state and a scrolling list of ArchivedRow widgets. rebuild
 * rereads the conversation list, the local archive state, the aliases and a map of cached last
 * messages, then recreates every row; it runs once at construction and again whenever any of those
 * four sources signals a change. Each row opens its conversation when clicked or on Return, Enter
 * or Space. Rows archived on this device carry an unarchive button that calls the local store; the
 * other rows carry a server-archived label instead. The back button closes the screen's own page,
 * found by its page key.
 */
#include "messaging/ui/archived_conversations_screen.h"

#include "core/core_providers.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "messaging/conversation_aliases.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "ui/widgets/velto_glyphs.h"
#include "messaging/ui/chat_list_logic.h"
#include "messaging/ui/chat_list_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

ArchivedRow::ArchivedRow(const ConversationListItem &item, const QString &label, const QString &preview,
                         const QString &time, bool archivedLocally, QWidget *parent)
    : QWidget(parent), m_id(item.conversationId), m_label(new QLabel(this)), m_preview(new QLabel(this)),
      m_time(new QLabel(time, this))
{
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The accessible name joins label and preview, so a screen reader announces the whole row as
    // one button.
    markAccessibleButton(this, label + QStringLiteral(", ") + preview);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(new VeltoAvatar(item.conversationId, label, 40, this));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch();
    column->addWidget(m_label);
    column->addWidget(m_preview);
    column->addStretch();
    row->addLayout(column, 1);
    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    trailing->addStretch();
    trailing->addWidget(m_time, 0, Qt::AlignRight);
    // Only one of the two trailing controls is created: rows archived on this device can be
    // unarchived here, and all others are only marked as archived on the server.
    if (archivedLocally) {
        m_unarchive = new QPushButton(chat_list_text::unarchive(), this);
        setButtonVariant(m_unarchive, "outlined");
        m_unarchive->setAccessibleName(chat_list_text::unarchive());
        // The row only reports its id; the screen decides what unarchiving does.
        connect(m_unarchive, &QPushButton::clicked, this, [this] { emit unarchiveRequested(m_id); });
        trailing->addWidget(m_unarchive, 0, Qt::AlignRight);
    } else {
        m_server = new QLabel(chat_list_text::serverArchived(), this);
        m_server->setToolTip(chat_list_text::serverArchivedTip());
        m_server->setAccessibleName(chat_list_text::serverArchived());
        m_server->setAccessibleDescription(chat_list_text::serverArchivedTip());
        trailing->addWidget(m_server, 0, Qt::AlignRight);
    }
    trailing->addStretch();
    row->addLayout(trailing);
    m_time->setAccessibleName(time);
    // label and preview are captured by value, so the callback can set the texts again without
    // keeping the item.
    onThemeChanged(this, [this, label, preview] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_label, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(m_preview, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(m_time, VeltoTextStyles::labelSm(), c.textTertiary);
        if (m_server)
            styleLabel(m_server, VeltoTextStyles::labelSm(), c.textTertiary);
        // Elided to the width the labels get.
        m_label->setText(label);
        m_preview->setText(preview);
    });
    // A zero minimum width and the Ignored horizontal policy let long titles and previews shrink
    // to the text column instead of widening the row past the screen.
    m_label->setMinimumWidth(0);
    m_preview->setMinimumWidth(0);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setAccessibleName(label);
    m_preview->setAccessibleName(preview);
}

void ArchivedRow::paintEvent(QPaintEvent *)
{
    // Only a focused row paints anything itself, a 2-px accent ring for keyboard focus; child
    // widgets paint the rest.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setPen(QPen(veltoColors().accent, 2));
    // The 1-px inset keeps the 2-px pen, which is centred on the path, inside the widget, so no
    // part of the ring is clipped.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void ArchivedRow::mouseReleaseEvent(QMouseEvent *e)
{
    // The click counts only if the button is released inside the row, so a press dragged off the
    // row opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit openRequested(m_id);
}

void ArchivedRow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        emit openRequested(m_id);
        return;
    }
    // Other keys go to the base class, which leaves them for the parent, for example for focus
    // movement.
    QWidget::keyPressEvent(e);
}

ArchivedConversationsScreen::ArchivedConversationsScreen(AppContainer &c, NavigatorModel &nav, quint64 pageKey,
                                                         QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_pageKey(pageKey), m_back(new QPushButton(this)),
      m_stack(new QStackedWidget(this)), m_skeleton(new ChatListSkeleton(6)),
      m_error(new QLabel(chat_list_text::loadFailed())), m_empty(new QWidget), m_listPage(new QWidget),
      m_listLayout(new QVBoxLayout)
{
    setAccessibleName(chat_list_text::archivedTitle());
    // Read once each time the screen opens; it goes with the screen.
    std::shared_ptr<LastMessageCache> cache = lastMessageCacheProvider(c);
    // The lambda holds the shared cache pointer, so the cache lives as long as the provider, which
    // is owned by the screen.
    m_lastMessages = new AsyncProvider<QHash<QString, LastMessage>>([cache] { return cache->getAll(); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    m_back->setAccessibleName(chat_list_text::back());
    m_back->setToolTip(chat_list_text::back());
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(44, 44);
    // Alt+Left works as a keyboard shortcut for back.
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    setButtonVariant(m_back, "text");
    auto *title = new QLabel(chat_list_text::archivedTitle(), this);
    title->setAccessibleName(title->text());
    bar->addWidget(m_back);
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    layout->addWidget(m_stack, 1);

    m_error->setAlignment(Qt::AlignCenter);
    m_error->setAccessibleName(m_error->text());
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    auto *emptyIcon = new QLabel(m_empty);
    auto *emptyText = new QLabel(chat_list_text::archiveEmpty(), m_empty);
    emptyText->setAccessibleName(emptyText->text());
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    auto *listHolder = new QVBoxLayout(m_listPage);
    listHolder->setContentsMargins(0, 0, 0, 0);
    listHolder->addLayout(m_listLayout);
    listHolder->addStretch();
    scroll->setWidget(m_listPage);
    // The order of the pages matters: rebuild selects the list by index 3, which is the scroll
    // area added fourth.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);

    onThemeChanged(this, [this, title, emptyIcon, emptyText] {
        const VeltoColors &col = veltoColors();
        m_back->setIcon(veltoGlyphIcon(VeltoGlyph::Back, 24, col.textPrimary, devicePixelRatioF(), GlyphWeight::Bold));
        styleLabel(title, VeltoTextStyles::titleMd(), col.textPrimary);
        styleLabel(m_error, VeltoTextStyles::bodyMd(), col.textSecondary);
        styleLabel(emptyText, VeltoTextStyles::bodyMd(), col.textSecondary);
        emptyIcon->setPixmap(
            veltoGlyphIcon(VeltoGlyph::Archive, 48, col.textTertiary, devicePixelRatioF(), GlyphWeight::Bold)
                .pixmap(48, 48));
    });
    // The screen closes the page with its own key instead of whatever page is on top.
    connect(m_back, &QPushButton::clicked, this, [this] { m_nav.closePage(m_pageKey); });

    auto rebuildSoon = [this] { rebuild(); };
    connect(&conversationsListProvider(c), &ChangeNotifier::changed, this, rebuildSoon);
    connect(&localConvProvider(c), &ChangeNotifier::changed, this, rebuildSoon);
    connect(&aliasProvider(c), &ChangeNotifier::changed, this, rebuildSoon);
    connect(m_lastMessages, &ChangeNotifier::changed, this, rebuildSoon);
    // The previews are requested before the first rebuild; until they arrive, rows show the
    // preview text for no cached message.
    m_lastMessages->value();
    rebuild();
}

QWidget *ArchivedConversationsScreen::currentState() const { return m_stack->currentWidget(); }

void ArchivedConversationsScreen::rebuild()
{
    const AsyncValue<QList<ConversationListItem>> &list = conversationsListProvider(m_c).value();
    if (list.isLoading())
        return; // the skeleton on the first load; a reload keeps what is shown
    if (list.hasError()) {
        m_stack->setCurrentWidget(m_error);
        return;
    }
    const LocalConvState local = localConvProvider(m_c).value();
    const QHash<QString, QString> aliases = aliasProvider(m_c).value();
    const AsyncValue<QHash<QString, LastMessage>> &lm = m_lastMessages->value();
    // When the previews are still loading or have failed, an empty map is used, so every row gets
    // previewText(std::nullopt).
    const QHash<QString, LastMessage> previews = lm.hasValue() ? *lm.value : QHash<QString, LastMessage>();
    // The clock's UTC time is converted to local time, so relative times are measured in the
    // user's time zone.
    const QDateTime now = clockProvider(m_c)->nowUtc().toLocalTime();

    // Later: a rebuild can start inside a row's own button handler.
    for (ArchivedRow *r : std::as_const(m_rows)) {
        m_listLayout->removeWidget(r);
        // The row is hidden at once so it vanishes this turn, while deleteLater holds off
        // destruction until the current handler returns.
        r->hide();
        r->deleteLater();
    }
    m_rows.clear();
    for (const ConversationListItem &item : *list.value) {
        // Items that isArchivedItem rejects for this local state are skipped, so active
        // conversations never get a row.
        if (!isArchivedItem(item, local))
            continue;
        const auto it = previews.constFind(item.conversationId);
        const std::optional<LastMessage> cached =
            it == previews.constEnd() ? std::nullopt : std::optional<LastMessage>(*it);
        auto *row = new ArchivedRow(item, archiveConvLabel(item, aliases), previewText(cached),
                                    formatRelativeTime(item.lastActivityAt, now),
                                    local.archived.contains(item.conversationId), m_listPage);
        connect(row, &ArchivedRow::openRequested, this, [this](const QString &id) {
            // The list's base path: a work-space user stays in the work shell.
            m_nav.go(conversationPath(activeSpaceProvider(m_c).value(), id));
        });
        connect(row, &ArchivedRow::unarchiveRequested, this, [this](const QString &id) {
            // The unarchive runs as a detached task tagged "messaging.local". The row is not
            // removed here; the list changes only through the rebuild that the local store's
            // change signal starts.
            detach(localConvProvider(m_c).unarchive(id), QStringLiteral("messaging.local"));
        });
        m_listLayout->addWidget(row);
        m_rows << row;
    }
    // With no archived items the empty state shows; otherwise the scroll area does. A reload that
    // is still loading never reaches this line and keeps the earlier page.
    m_stack->setCurrentIndex(m_rows.isEmpty() ? m_stack->indexOf(m_empty) : 3);
}

} // namespace velto
