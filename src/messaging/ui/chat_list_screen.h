#pragma once
// The messaging home: the conversations of the active space with the device's pins,
// mutes, archive and folders, the saved-messages entry, the start of a new
// conversation, the folder bar, the focus stripe and the entry to the archive.
// Shown at "/messages" and, in the work space, at "/work/messages".
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "messaging/last_message_cache.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velto {

class NavigatorModel;
class ConversationListModel;
struct ConversationListItem;
class ConversationListView;
class ConversationRowDelegate;
class FocusWindowStripe;
class FolderTabBar;
class FolderEmptyState;
class VeltoEmptyState;
class VeltoSectionHeader;
class ReadMarkerStore;

// The last entry of the list while conversations are archived and no folder is
// selected: a storage box, "보관된 대화", the count and a chevron.
class ArchivedEntryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit ArchivedEntryRow(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    int m_count = 0;
};

class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    ChatListScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    // Parts, for tests and for the screen's own wiring.
    QToolButton *savedMessagesButton() const { return m_saved; }
    QToolButton *searchButton() const { return m_search; }
    QToolButton *newConversationButton() const { return m_fab; }
    FocusWindowStripe *focusStripe() const { return m_stripe; }
    FolderTabBar *folderBar() const { return m_folderBar; }
    ConversationListView *listView() const { return m_view; }
    ConversationListModel *listModel() const { return m_model; }
    ConversationRowDelegate *rowDelegate() const;
    QWidget *skeleton() const { return m_skeleton; }
    QWidget *errorState() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    VeltoEmptyState *emptyState() const { return m_empty; }
    QPushButton *addContactButton() const { return m_addContact; }
    FolderEmptyState *folderEmptyState() const { return m_folderEmpty; }
    ArchivedEntryRow *archivedEntryRow() const { return m_archivedEntry; }
    VeltoSectionHeader *sectionHeader() const { return m_header; }
    // What the list area shows: the skeleton, the error state or the content.
    QWidget *currentState() const;
    // What the content shows: the rows, the empty state or the folder's empty state.
    QWidget *currentContent() const;
    QMenu *openMenu() const { return m_menu; }

    // The actions of a row, as its menus, swipes and keys reach them.
    QCoro::Task<> openConversation(QString conversationId);
    QCoro::Task<> openSavedMessages();
    void showContextMenu(const QString &conversationId, const QPoint &globalPos);
    void showActionSheet(const QString &conversationId);
    void showFolderPickerFor(const QString &conversationId);
    void togglePin(const QString &conversationId);
    void toggleMute(const QString &conversationId);
    void archive(const QString &conversationId);
    // Reloads the list and the previews in place.
    void refresh();
    void openArchive();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The parts of the list screen, top to bottom, and what keeps them current.
    QLabel *buildTitleBar();
    void buildErrorState(QLabel **icon, QLabel **text);
    void buildContent();
    void buildFab();
    void applyThemeTo(QLabel *title, QLabel *errorIcon, QLabel *errorText);
    void wireControls();
    void wireModel(const std::shared_ptr<LastMessageCache> &cache, const std::shared_ptr<ReadMarkerStore> &markers);
    void showFirstState();
    void applyListState();
    // The other member of each direct conversation, asked of the service once per
    // conversation; named by the contact list.
    void askPeers(const QList<ConversationListItem> &items);
    static QCoro::Task<> askQueuedPeers(QPointer<ChatListScreen> self);
    void namePeers();
    void updateContent();
    void placeNewConversationButton();
    void goTo(const QString &location);
    void addContact();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    AsyncProvider<QHash<QString, LastMessage>> *m_lastMessages;
    ConversationListModel *m_model;
    QToolButton *m_saved;
    QToolButton *m_search;
    QToolButton *m_fab;
    FocusWindowStripe *m_stripe;
    FolderTabBar *m_folderBar;
    QStackedWidget *m_stack;
    QWidget *m_skeleton;
    QWidget *m_error;
    QPushButton *m_retry;
    QWidget *m_content;
    VeltoSectionHeader *m_header;
    QStackedWidget *m_contentStack;
    ConversationListView *m_view;
    VeltoEmptyState *m_empty;
    QPushButton *m_addContact;
    QPointer<QWidget> m_addContactSheet;
    FolderEmptyState *m_folderEmpty;
    ArchivedEntryRow *m_archivedEntry;
    QPointer<QMenu> m_menu;
    QHash<QString, QString> m_peers; // direct conversation id -> the other member's account id
    QSet<QString> m_peersAsked;
    QStringList m_peerQueue; // asked next, in the list's order
    bool m_askingPeers = false;
    bool m_loadedOnce = false;
};

} // namespace velto
