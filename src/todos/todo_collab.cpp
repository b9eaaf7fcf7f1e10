/*
 * Reads the collaboration records a to-do carries (hand-off, review, review notice, comment) from
 * the service's JSON, and builds the request bodies sent back. Each reader first requires a JSON
 * object, then reads its keys through a JsonReader, so a wrong type fails the record. Sealed texts
 * come in already opened by the caller; the reader still type-checks the sealed keys and keeps
 * none of them. A review notice alone keeps its texts sealed, and `toJson` writes the same shape
 * its `fromJson` reads.
 */
#include "todos/todo_collab.h"

#include "foundation/errors.h"
#include "todos/work_todo.h"

namespace velto {

namespace {

// Null for an absent key, so the time reader can tell absent from present.
const Json *collabKey(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// A time that is text but does not parse reads as none; any other non-null type fails.
std::optional<QDateTime> collabTime(const JsonReader &r, const char *key)
{
    (void)r.optString(key);
    // `optString` above rejects a non-text time before this reader sees the raw value.
    return readTodoTime(collabKey(r.raw(), key));
}

void requireObject(const Json &json, const char *record)
{
    // Checked before any key is read, so the error names the record rather than a key.
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(record)));
}

// What a review and the notice of one both carry.
template <class Review>
void readReviewFields(const JsonReader &r, Review &out)
{
    out.id = r.reqString("id");
    out.todoId = r.reqString("todo_id");
    out.reviewerAccountId = r.reqString("reviewer_account_id");
    // An absent status reads as "pending", as the struct's default does.
    out.status = r.stringOr("status", QStringLiteral("pending"));
}

} // namespace

std::optional<QString> sealedField(const Json &json, const char *key, const char *record)
{
    // An object is required even though only one key is read.
    requireObject(json, record);
    return JsonReader(json, record).optString(key);
}

TodoHandoff TodoHandoff::fromJson(const Json &json, std::optional<QString> memo, const QDateTime &now)
{
    requireObject(json, "TodoHandoff");
    const JsonReader r(json, "TodoHandoff");
    TodoHandoff h;
    h.id = r.reqString("id");
    h.todoId = r.reqString("todo_id");
    h.toAccountId = r.reqString("to_account_id");
    h.status = r.optString("status");
    (void)r.optString("memo_ciphertext");
    h.memo = std::move(memo);
    h.isExternal = r.optBool("is_external");
    // With no readable "created_at", the caller's `now` is used instead.
    h.createdAt = collabTime(r, "created_at").value_or(now);
    return h;
}

TodoReview TodoReview::fromJson(const Json &json, std::optional<QString> memo, std::optional<QString> opinion)
{
    requireObject(json, "TodoReview");
    const JsonReader r(json, "TodoReview");
    TodoReview v;
    readReviewFields(r, v);
    (void)r.optString("memo_ciphertext");
    (void)r.optString("opinion_ciphertext");
    v.memo = std::move(memo);
    v.opinion = std::move(opinion);
    return v;
}

TodoReviewNotice TodoReviewNotice::fromJson(const Json &review, const Json *todo)
{
    requireObject(review, "TodoReviewNotice");
    const JsonReader r(review, "TodoReviewNotice");
    TodoReviewNotice n;
    readReviewFields(r, n);
    n.memoSealed = r.optString("memo_ciphertext");
    n.opinionSealed = r.optString("opinion_ciphertext");
    // With the limit at 16 * 1024 = 16384, a memo of 16385 characters fails the whole notice.
    for (const std::optional<QString> *sealed : {&n.memoSealed, &n.opinionSealed})
        if (*sealed && (*sealed)->size() > kSealedLimit)
            throw FormatError(QStringLiteral("TodoReviewNotice: a sealed text is too long"));
    if (todo && !todo->is_null()) {
        // Read as the to-do list reads it; a record of another to-do is refused.
        const WorkTodo record = WorkTodo::fromJson(*todo, QString());
        if (record.id != n.todoId)
            throw FormatError(QStringLiteral("TodoReviewNotice: the to-do record is not the review's"));
        const std::optional<QString> title = JsonReader(*todo, "TodoReviewNotice").optString("title_ciphertext");
        if (title && title->size() > kSealedLimit)
            throw FormatError(QStringLiteral("TodoReviewNotice: a sealed text is too long"));
        // The raw record is kept, so its title stays sealed on the device.
        n.todo = *todo;
    }
    return n;
}

Json TodoReviewNotice::toJson() const
{
    Json review = Json::object();
    review["id"] = ss(id);
    review["todo_id"] = ss(todoId);
    review["reviewer_account_id"] = ss(reviewerAccountId);
    review["status"] = ss(status);
    // An absent text is written as null, which `fromJson` reads back as none.
    review["memo_ciphertext"] = memoSealed ? Json(ss(*memoSealed)) : Json();
    review["opinion_ciphertext"] = opinionSealed ? Json(ss(*opinionSealed)) : Json();
    Json out = Json::object();
    out["review"] = std::move(review);
    out["todo"] = todo ? *todo : Json();
    return out;
}

TodoComment TodoComment::fromJson(const Json &json, const QString &body, const QDateTime &now)
{
    requireObject(json, "TodoComment");
    const JsonReader r(json, "TodoComment");
    TodoComment c;
    c.id = r.reqString("id");
    (void)r.reqString("todo_id");
    c.authorAccountId = r.reqString("author_account_id");
    (void)r.reqString("body_ciphertext");
    c.body = body;
    c.createdAt = collabTime(r, "created_at").value_or(now);
    // None when absent or unreadable, which `isDeleted` reports as not deleted.
    c.deletedAt = collabTime(r, "deleted_at");
    return c;
}

Json handoffBody(const QString &toAccountId, const std::optional<QString> &sealedMemo, bool isExternal)
{
    Json body = Json::object();
    body["to_account_id"] = ss(toAccountId);
    // Without a memo the key is left out, not sent as null.
    if (sealedMemo)
        body["memo_ciphertext"] = ss(*sealedMemo);
    body["is_external"] = isExternal;
    return body;
}

Json reviewRequestBody(const QString &reviewerAccountId, const std::optional<QString> &sealedMemo)
{
    Json body = Json::object();
    body["reviewer_account_id"] = ss(reviewerAccountId);
    if (sealedMemo)
        body["memo_ciphertext"] = ss(*sealedMemo);
    return body;
}

Json rejectBody(const std::optional<QString> &sealedReason)
{
    Json body = Json::object();
    if (sealedReason)
        body["reason_ciphertext"] = ss(*sealedReason);
    return body;
}

Json commentBody(const QString &sealedBody)
{
    Json body = Json::object();
    body["body_ciphertext"] = ss(sealedBody);
    return body;
}

} // namespace velto
