#pragma once
// One agent thread: its stored history of job progress, bot messages and approval
// requests, grown by the live events of this thread, with a card for every step
// that waits for the user's decision. Live events come over the active space's
// websocket, so the view reads the history again whenever the work space becomes
// active again.
#include "ai/agent_bridge_service.h"
#include "foundation/app_container.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace velto {

class AgentItemDelegate;
class AgentThreadModel;
class ApprovalBubble;
class LocalUnlockService;
class MessageListView;
class NavigatorModel;
class WpSkeletonList;
struct AgentThreadItem;

class AgentThreadViewScreen : public QWidget {
    Q_OBJECT
public:
    AgentThreadViewScreen(AppContainer &c, NavigatorModel *nav, QString threadId, std::optional<QString> label,
                          QWidget *parent = nullptr);

    QString threadId() const { return m_threadId; }
    QString title() const;
    bool isLoading() const { return m_loading; }
    AgentThreadModel *model() const { return m_model; }
    MessageListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    // The card of an approval shown in the thread, if any.
    ApprovalBubble *bubble(const QString &approvalId) const;
    // The decision known for an approval (from a decision here or elsewhere).
    std::optional<QString> knownDecision(const QString &approvalId) const;

    QCoro::Task<> load();
    // Sends a decision; answers whether it was stored.
    QCoro::Task<bool> decide(QString jobId, QString approvalId, QString decision);

signals:
    void loaded();
    // A history approval's status arrived (or failed to).
    void approvalFetched(const QString &approvalId);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Fetch {
        enum class State { loading, failed, done } state = State::loading;
        JobApprovalDto approval;
    };

    static QCoro::Task<> runLoad(QPointer<AgentThreadViewScreen> self, std::shared_ptr<AgentBridgeService> bridge,
                                 QString threadId);
    static QCoro::Task<> runFetch(QPointer<AgentThreadViewScreen> self, std::shared_ptr<AgentBridgeService> bridge,
                                  QString jobId, QString approvalId);
    static QCoro::Task<bool> runDecide(QPointer<AgentThreadViewScreen> self, std::shared_ptr<AgentBridgeService> bridge,
                                       QString jobId, QString approvalId, QString decision);
    void subscribe();
    void appendLive(const AgentThreadItem &item);
    void onResolved(const QString &approvalId, const QString &decision);
    // The card of an approval row, made when the row is first measured; null for a
    // row that shows nothing.
    QWidget *ensureCard(int row);
    QWidget *makeCard(int row);
    // Lays the cards of the rows on screen over their rows and hides the others.
    void positionCards();
    void dropCards();
    int approvalHeight(int row, int width);
    void render();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AgentBridgeService> m_bridge;
    std::shared_ptr<LocalUnlockService> m_unlock;
    QString m_threadId;
    std::optional<QString> m_label;
    AgentThreadModel *m_model;
    AgentItemDelegate *m_delegate;
    QStackedWidget *m_stack;
    WpSkeletonList *m_skeleton;
    QLabel *m_empty;
    MessageListView *m_list;
    QHash<QString, QString> m_decisions;       // approval id to decision
    QHash<QString, Fetch> m_fetches;           // history approvals by approval id
    QHash<QString, QPointer<QWidget>> m_cards; // approval id to the row's card holder
    QList<QMetaObject::Connection> m_streams;
    bool m_loading = true;
    bool m_positioning = false;
};

} // namespace velto
