#pragma once
#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace velto {

// What a failure means to the person, in the cases every area meets.
enum class FailureKind {
    Slow,      // the transport ran out of time waiting for the service
    Offline,   // the service was not reached, or the connection broke before an answer
    Unusable,  // an answer arrived that carries no status to go by (too large, ...)
    Refused,   // the service answered with a status outside 2xx
    Waited,    // an asynchronous wait of the client ran out of time
    Malformed, // something read (an answer, a record) did not have the expected form
    Other,     // anything else: the client's own failures
};

// What one failure says, read once.
struct FailureFacts {
    FailureKind kind = FailureKind::Other;
    std::optional<int> status; // when the service answered
    QString detail;            // the answer's `detail` code; empty without one
    QString message;           // the transport's message for the service's failures, else the error's text
    bool fromService = false;  // a failure of an HTTP call, time-outs and lost connections included
};

FailureFacts readFailure(std::exception_ptr error);

// A text for one `detail` code the service answers with; with a status, only for that status.
struct FailureDetailText {
    QString code;
    QString text;
    std::optional<int> status = std::nullopt;
};

// Whose words a failure is told in before the table below is asked.
enum class FailureOwnWords {
    None,
    Message,         // the transport's message (the error's text for the client's own failures)
    DetailOrMessage, // the service's `detail`, else as `Message`
};

// One area's texts for failures, written with designated initializers naming only the
// words that are the area's own. An empty word stands for the one it falls back to:
// `slow` and `unusable` to `offline`, the status words to `refused`, and `offline`,
// `refused`, `waited` and `malformed` to `other`. In a status word "%1" is the status.
struct FailureWords {
    QString slow{};
    QString offline{};
    QString unusable{};
    QString waited{};
    QString malformed{};
    QString other{};
    QString unauthorized{}; // 401
    QString forbidden{};    // 403
    QString notFound{};     // 404
    QString conflict{};     // 409
    QString tooLarge{};     // 413
    QString tooMany{};      // 429
    QString server{};       // 500 and above
    QString refused{};      // any other status
    // Statuses the common cases do not name (410, 422, ...); they win over the words above.
    QList<std::pair<int, QString>> statuses{};
    // `detail` codes the area knows; they win over every status.
    QList<FailureDetailText> details{};
    FailureOwnWords own = FailureOwnWords::None;
    // Put before every text (a fixed "... 실패: " of the area).
    QString prefix{};
};

// The texts most screens show: a time-out, an unstable connection, login, permission,
// not found, the service's trouble, and a generic sentence for the rest.
const FailureWords &commonFailureWords();

QString failureText(const FailureFacts &facts, const FailureWords &words);
QString failureText(std::exception_ptr error, const FailureWords &words);

} // namespace velto
