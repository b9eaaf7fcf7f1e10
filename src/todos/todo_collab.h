#pragma once
// The records of a to-do's collaboration (a hand-off, a review request, a comment)
// as the collaboration client hands them out, with their memos, reasons and bodies
// already opened on this device, and the request bodies it sends. The readers are
// strict: a required key that is missing or of the wrong type, or an optional key
// of the wrong type, fails the record with a FormatError.
#include "foundation/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

namespace velto {

struct TodoHandoff {
    QString id;
    QString todoId;
    QString toAccountId;
    std::optional<QString> status;
    std::optional<QString> memo;
    std::optional<bool> isExternal;
    QDateTime createdAt;

    // `memo` is the opened "memo_ciphertext" (none when it was null or absent);
    // `now` stands in for a missing or unreadable "created_at".
    static TodoHandoff fromJson(const Json &json, std::optional<QString> memo, const QDateTime &now);
    bool operator==(const TodoHandoff &) const = default;
};

struct TodoReview {
    QString id;
    QString todoId;
    // Who may decide: the screens offer the decision to that account alone.
    QString reviewerAccountId;
    QString status = QStringLiteral("pending");
    std::optional<QString> memo;
    std::optional<QString> opinion;

    static TodoReview fromJson(const Json &json, std::optional<QString> memo, std::optional<QString> opinion);
    bool operator==(const TodoReview &) const = default;
};

// A review as the service announces it over the websocket: to the reviewer when it
// is asked ("todo_assigned"), with the to-do's own record, and to the one who asked
// when it is decided ("todo_reviewed"). Its texts stay sealed as they came: they are
// opened only to be shown, and kept on the device only in this form.
struct TodoReviewNotice {
    // A sealed text longer than this fails the notice.
    static constexpr qsizetype kSealedLimit = 16 * 1024;

    QString id;
    QString todoId;
    QString reviewerAccountId;
    QString status = QStringLiteral("pending");
    std::optional<QString> memoSealed;
    std::optional<QString> opinionSealed;
    // The to-do's record as the service keeps it (its title sealed); only the
    // reviewer is sent one, and only for the review's own to-do.
    std::optional<Json> todo;

    // The review record and, when present, the to-do record ("todo": object or null).
    static TodoReviewNotice fromJson(const Json &review, const Json *todo);
    // {"review": {...}, "todo": {...}}, as `fromJson` reads it back.
    Json toJson() const;
    bool operator==(const TodoReviewNotice &) const = default;
};

struct TodoComment {
    QString id;
    QString authorAccountId;
    QString body;
    QDateTime createdAt;
    // Set for a comment the service still lists after its deletion.
    std::optional<QDateTime> deletedAt;

    bool isDeleted() const { return deletedAt.has_value(); }
    static TodoComment fromJson(const Json &json, const QString &body, const QDateTime &now);
    bool operator==(const TodoComment &) const = default;
};

// The sealed value a record carries under `key`: the text, none for null or absent,
// a FormatError for anything else.
std::optional<QString> sealedField(const Json &json, const char *key, const char *record);

// Request bodies, keys in the order the service reads them.
Json handoffBody(const QString &toAccountId, const std::optional<QString> &sealedMemo, bool isExternal);
Json reviewRequestBody(const QString &reviewerAccountId, const std::optional<QString> &sealedMemo);
// "{}" without a reason: the service expects an object even then.
Json rejectBody(const std::optional<QString> &sealedReason);
Json commentBody(const QString &sealedBody);

} // namespace velto

Q_DECLARE_METATYPE(velto::TodoReview)
Q_DECLARE_METATYPE(velto::TodoReviewNotice)
Q_DECLARE_METATYPE(velto::TodoComment)
