#pragma once
// The collaboration client of one work to-do: hand it to another account, ask a
// colleague for a review, decide a review, and list, add and delete comments,
// always as the work login. Memos, comments and rejection reasons leave the device
// only sealed under the work space's key and bound to their to-do's id; what does
// not open here reads "(복호 불가)" and never fails a call.
#include "core/rest_service.h"
#include "core/space_scoped.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "todos/sealed_text_opener.h"
#include "todos/todo_collab.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class Clock;
class TodoReviewBook;
struct TodoReviewEvent;
struct WorkTodo;

class WorkTodoCollabService : public RestService {
public:
    // `scope` is the work space's id, or "work" without a work login; `book` keeps
    // the reviews of the work account (`account`, empty without a login) for the run.
    WorkTodoCollabService(AuthSessionFacade auth, std::shared_ptr<TodoCryptoService> crypto, QString scope,
                          RestOptions options, std::shared_ptr<Clock> clock, std::shared_ptr<TodoReviewBook> book,
                          QString account);

    // POST /todos/{id}/handoff; the memo is sealed before anything is sent.
    QCoro::Task<TodoHandoff> handoff(QString todoId, QString toAccountId, std::optional<QString> memo, bool isExternal);
    // POST /todos/{id}/review; the answer is kept for this run (see `requestedReviews`).
    QCoro::Task<TodoReview> requestReview(QString todoId, QString reviewerAccountId, std::optional<QString> memo);
    // POST .../review/{rid}/approve and .../reject; a decided review is no longer kept.
    QCoro::Task<> approveReview(QString todoId, QString reviewId);
    QCoro::Task<> rejectReview(QString todoId, QString reviewId, std::optional<QString> reason);
    // GET /todos/{id}/comments: every body opens at once; the service's order is kept.
    QCoro::Task<QList<TodoComment>> listComments(QString todoId);
    QCoro::Task<TodoComment> addComment(QString todoId, QString text);
    QCoro::Task<> deleteComment(QString todoId, QString commentId);

    // The reviews of the to-do that this work account asked for and that are not
    // decided yet, oldest first. No endpoint lists them: they are kept for the run
    // (see TodoReviewBook), across a renewal of the work login.
    QList<TodoReview> requestedReviews(const QString &todoId) const;
    // The last outcome heard in this run of a review this account asked for.
    std::optional<TodoReview> reviewOutcome(const QString &todoId) const;
    // The review of the to-do asked of this account that waits for its decision.
    std::optional<TodoReviewNotice> askedReview(const QString &todoId) const;
    QList<TodoReviewNotice> askedReviews() const;
    // A review frame of the websocket: a review asked of this account is kept (its
    // texts sealed); the outcome of one it asked for is opened and kept.
    QCoro::Task<> takeReviewEvent(TodoReviewEvent event);
    // A review asked of this account, its memo and reason opened; and its to-do, the
    // title opened (none when the notice came without the to-do's record).
    QCoro::Task<TodoReview> openNotice(TodoReviewNotice notice) const;
    QCoro::Task<std::optional<WorkTodo>> openNoticeTodo(TodoReviewNotice notice) const;

    const QString &account() const { return m_account; }

    const QString &scope() const { return m_scope; }

    // Seals `text` of `kind` for the to-do, and opens such a value (bound first, then
    // the unbound form of texts written before values were bound to their to-do).
    QCoro::Task<QString> seal(QString text, QString kind, QString todoId) const;
    QCoro::Task<QString> open(QString sealed, QString kind, QString todoId) const;
    // `open` of many values of one kind and to-do, in as few library calls as it takes.
    QCoro::Task<QList<QString>> openMany(QList<QString> sealed, QString kind, QString todoId) const;

private:
    // `seal` of a text that may be absent.
    QCoro::Task<std::optional<QString>> sealOptional(std::optional<QString> text, QString kind, QString todoId) const;
    // Posts a decision on the review; a decided review is no longer kept, nor one
    // the service says is already decided (409).
    QCoro::Task<> decide(QString todoId, QString reviewId, QString action, std::optional<Json> body) const;

    std::shared_ptr<TodoCryptoService> m_crypto;
    SealedTextOpener m_opener;
    QString m_scope;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TodoReviewBook> m_book;
    QString m_account;
};

// Kept; acts as the work login whatever space is active, built again when that
// login appears or changes (never on a space switch).
VELTO_PROVIDER_KEY(workTodoCollabServiceProvider, SpaceScoped<WorkTodoCollabService>);
std::shared_ptr<WorkTodoCollabService> workTodoCollabServiceProvider(AppContainer &c);

// The comments of one to-do, one loader per to-do id, auto-disposed by the thread
// that watches it; each load reads the client anew.
struct TodoCommentsFamily;
VELTO_PROVIDER_KEY(todoCommentsFamily, TodoCommentsFamily);
using TodoCommentsLoader = AsyncProvider<QList<TodoComment>>;
std::shared_ptr<TodoCommentsLoader> todoCommentsProvider(AppContainer &c, const QString &todoId);
// Drops the loader of `todoId` when `held` is the family's and nobody else holds it.
void releaseTodoCommentsProvider(AppContainer &c, const QString &todoId, std::shared_ptr<TodoCommentsLoader> held);
// Reloads the loader of `todoId` where it is watched, keeping what it shows meanwhile.
void invalidateTodoComments(AppContainer &c, const QString &todoId);

} // namespace velto
