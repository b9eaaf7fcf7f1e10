#pragma once
// The assistant's entry: the chats kept on this computer, newest first, a new chat
// after the user picks a provider and a model, and the way to connect an AI when
// none is connected yet.
#include "ai/ai_conversation_store.h"
#include "ai/ai_provider.h"
#include "foundation/app_container.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velto {

class AiKeyStore;
class NavigatorModel;
class VeltoPullToRefresh;
class WpSkeletonList;

// The threads as the list shows them: title, then provider name and model.
class AiThreadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, ThreadIdRole };
    explicit AiThreadListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setThreads(QList<AiThreadMeta> threads, std::shared_ptr<const AiProviderList> providers);
    const QList<AiThreadMeta> &threads() const { return m_threads; }
    // The second line: the provider's display name (its raw id when no provider has
    // it), " · ", the model.
    static QString subtitle(const AiThreadMeta &thread, const AiProviderList &providers);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AiThreadMeta> m_threads;
    QStringList m_subtitles;
};

// A thread tile: a card with the title on one line, the muted second line, and a
// delete button at its end.
class AiThreadTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 72;
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the delete button sits in a tile's rectangle.
    static QRect deleteRect(const QRect &tile);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void deleteClicked(int row);
    void openClicked(int row);
};

class AiChatListScreen : public QWidget {
    Q_OBJECT
public:
    AiChatListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    AiThreadListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    QLabel *noThreadsLabel() const { return m_noThreads; }
    QPushButton *newChatButton() const { return m_newChat; }
    QPushButton *connectButton() const { return m_connect; }
    QToolButton *providersAction() const { return m_providersAction; }
    QToolButton *agentAction() const { return m_agentAction; }
    QToolButton *mcpAction() const { return m_mcpAction; }
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }
    const AiProviderList &connectedProviders() const { return m_connected; }

    QCoro::Task<> refresh();
    QCoro::Task<> newChat();
    QCoro::Task<> deleteThread(int row);
    QCoro::Task<> openThread(int row);

signals:
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runRefresh(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store,
                                    std::shared_ptr<AiKeyStore> keys);
    static QCoro::Task<> runNewChat(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store);
    static QCoro::Task<> runDelete(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store,
                                   QString threadId);
    static QCoro::Task<> pushThenRefresh(QPointer<AiChatListScreen> self, QString location);
    void render();
    void placeNewChatButton();
    void openRowMenu(int row, const QPoint &globalPos);

    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AiConversationStore> m_store;
    std::shared_ptr<AiKeyStore> m_keys;
    std::shared_ptr<const AiProviderList> m_providers;
    AiProviderList m_connected;
    bool m_loading = true;

    QStackedWidget *m_stack;
    WpSkeletonList *m_skeleton;
    QWidget *m_empty;
    QPushButton *m_connect;
    QListView *m_list;
    AiThreadListModel *m_model;
    AiThreadTileDelegate *m_delegate;
    QLabel *m_noThreads;
    QPushButton *m_newChat;
    VeltoPullToRefresh *m_pull;
    QToolButton *m_providersAction;
    QToolButton *m_agentAction;
    QToolButton *m_mcpAction;
};

} // namespace velto
