#pragma once
// The collaboration endpoints of a work to-do in the fake service. Sealed values are
// kept exactly as sent; the service never sees a plain memo, comment or reason.
//   POST   /v1/todos/:id/handoff                 {"to_account_id",["memo_ciphertext"],"is_external"}: 201 the
//                                                hand-off; "todo_assigned" {"todo_id"} to the recipient
//   POST   /v1/todos/:id/review                  {"reviewer_account_id",["memo_ciphertext"]}: 201 the review;
//                                                "todo_assigned" {"todo_id","review","todo"} to the reviewer:
//                                                the review's record and the to-do's as stored
//   POST   /v1/todos/:id/review/:rid/approve     the reviewer only (403 "not_reviewer"); 409 "review_decided"
//   POST   /v1/todos/:id/review/:rid/reject      {} or {"reason_ciphertext"}, kept as "opinion_ciphertext";
//                                                either decision sends "todo_reviewed" {"todo_id","review"}
//                                                to the requester, the review as decided
//   GET    /v1/todos/:id/comments                every comment, deleted ones too, in the order written
//   POST   /v1/todos/:id/comments                {"body_ciphertext"}: 201 the comment
//   DELETE /v1/todos/:id/comments/:cid           the author only (403 "not_author"): sets "deleted_at", 204
// A to-do is reached by its owner and by every account it was handed or sent for
// review to; anyone else gets 404 "todo_not_found". 422 "invalid_body" for a body
// of the wrong shape; 401 without a known token.
#include "foundation/json.h"

#include <QList>
#include <QString>

namespace velto::test {

class FakeService;

struct FakeTodoCollab {
    QList<Json> handoffs; // as answered, plus "from_account_id"
    QList<Json> reviews;  // as answered, plus "requester_account_id"
    QList<Json> comments; // as answered
    int nextId = 1;

    Json *review(const QString &id);
    Json *comment(const QString &id);
    // A service that moves what it stores: the comment, or the review with its
    // memo, now belongs to `toTodoId`.
    void moveComment(const QString &commentId, const QString &toTodoId);
    void moveReview(const QString &reviewId, const QString &toTodoId);
    // A comment put straight into the store, sealed by the test; its id.
    QString seedComment(const QString &todoId, const QString &author, const QString &sealedBody,
                        const QString &createdAt);
};

} // namespace velto::test
