#pragma once
// One work to-do: its state, title and dates, the review asked for it in this run,
// its comments, and the actions hand-off, review request and completion. It reads
// the to-do out of the to-do list; there is no request for one to-do. A colleague's
// to-do that this member was asked to review is not in that list: it shows from the
// record the review came with, with the review's decision and the comments, and
// without the owner's actions.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "todos/todo_collab.h"
#include "todos/work_todo.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class ReviewCard;
class TodoCommentThread;

// The short text a failure shows: a connection problem, a login to renew, or the
// generic apology.
QString detailFriendly(const QString &errorText);
QString detailFriendly(std::exception_ptr error);
// "2025.03.07" from the time's own calendar fields.
QString detailDate(const QDateTime &time);
// The status badge's text and colour.
QString detailBadgeText(TodoStatus status);
QColor detailBadgeColour(TodoStatus status);

class WorkTodoDetailScreen : public QWidget {
    Q_OBJECT
public:
    WorkTodoDetailScreen(AppContainer &c, NavigatorModel *nav, QString todoId, QWidget *parent = nullptr);
    ~WorkTodoDetailScreen() override;

    // "loading", "error" or "content".
    QString face() const;
    bool busy() const { return m_busy; }
    const std::optional<TodoReview> &heldReview() const { return m_review; }
    // The review of this to-do asked of this member, opened, while it waits for the decision.
    const std::optional<TodoReview> &askedReview() const { return m_askedReview; }
    // A colleague's to-do, shown for a review asked of this member.
    bool isColleaguesTodo() const { return m_foreign; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *badge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *dueLabel() const { return m_due; }
    QLabel *createdLabel() const { return m_created; }
    QPushButton *reviewButton() const { return m_reviewButton; }
    ReviewCard *reviewCard() const;
    TodoCommentThread *commentThread() const { return m_thread; }
    QPushButton *handoffButton() const { return m_handoff; }
    QPushButton *completeButton() const { return m_complete; }

    void complete();
    void handoff();
    void requestReview();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void present();
    void showTodo(const WorkTodo &todo);
    void showReview();
    // The reviews of the run changed: what the review area shows follows.
    void reviewsChanged();
    QCoro::Task<> loadAsked();
    bool reviewWaits() const;
    void setBusy(bool busy);
    QCoro::Task<> runComplete();
    // Hand-off and review both pick a colleague first and share the busy gate.
    enum class ColleagueAction { Handoff, Review };
    QCoro::Task<> runWithColleague(QString title, ColleagueAction action);
    void snack(const QString &text);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_todoId;
    QString m_me;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<WorkTodo>>>> m_watch;
    std::optional<WorkTodo> m_todo;
    std::optional<TodoReview> m_review;
    std::optional<TodoReviewNotice> m_asked;
    std::optional<TodoReview> m_askedReview;
    std::optional<WorkTodo> m_askedTodo;
    bool m_opening = false;
    bool m_foreign = false;
    bool m_busy = false;

    QStackedWidget *m_faces;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QWidget *m_content;
    QLabel *m_badge;
    QLabel *m_title;
    QWidget *m_dueRow;
    QLabel *m_due;
    QLabel *m_created;
    QWidget *m_reviewArea;
    QVBoxLayout *m_reviewLayout;
    QPushButton *m_reviewButton;
    QPointer<ReviewCard> m_reviewCard;
    TodoCommentThread *m_thread = nullptr;
    QVBoxLayout *m_threadSlot;
    QPushButton *m_handoff;
    QPushButton *m_complete;
};

} // namespace velto
