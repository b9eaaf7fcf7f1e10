#pragma once
// Anthropic's Messages API under its own path prefix (tests point the vendor origin
// at "<fake origin>/anthropic"):
//   POST /anthropic/v1/messages   "x-api-key" must be one of `keys` (an unknown or
//                                 missing key: 401 authentication_error) and
//                                 "anthropic-version" must be "2023-06-01" (else 400);
//                                 a key's status other than 200 answers that status with
//                                 the vendor's error body. A body that is not JSON: 400.
// Accepted requests answer from `script`, first entry first; with the script empty, a
// default by the request's shape: a structured reply to a body with "output_config",
// a one-token reply to "max_tokens" 1 (the key test), a document otherwise.
// Tests reach the state through `service.state<FakeAnthropicVendor>()`.
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto::test {

class FakeService;

// Keys the fake knows, each answering with its status.
inline const QString kFakeAnthropicKey = QStringLiteral("sk-ant-api03-velto-fake-key-200");
inline const QString kFakeAnthropicKey401 = QStringLiteral("sk-ant-api03-velto-fake-key-401");
inline const QString kFakeAnthropicKey403 = QStringLiteral("sk-ant-api03-velto-fake-key-403");
inline const QString kFakeAnthropicKey429 = QStringLiteral("sk-ant-api03-velto-fake-key-429");

// The version header the fake insists on.
inline constexpr const char *kFakeAnthropicVersion = "2023-06-01";

// Every `stop_reason` the vendor gives a whole reply.
inline const QStringList kFakeAnthropicStopReasons = {QStringLiteral("end_turn"),      QStringLiteral("max_tokens"),
                                                      QStringLiteral("stop_sequence"), QStringLiteral("tool_use"),
                                                      QStringLiteral("pause_turn"),    QStringLiteral("refusal")};

// One scripted answer of the Messages endpoint.
struct FakeAnthropicReply {
    int status = 200;
    std::optional<Json> body; // none: the status with an empty body
    QList<QPair<QByteArray, QByteArray>> headers;

    // A message whose content is `content` (a JSON array of blocks).
    static FakeAnthropicReply message(Json content, const QString &stopReason = QStringLiteral("end_turn"));
    // A structured reply: one text block holding `object` as compact JSON.
    static FakeAnthropicReply structured(const Json &object, const QString &stopReason = QStringLiteral("end_turn"));
    // A document reply: a thinking block, then one text block holding `text`.
    static FakeAnthropicReply document(const QString &text, const QString &stopReason = QStringLiteral("end_turn"));
    // A 200 without a body.
    static FakeAnthropicReply noBody();
    // The vendor's error shape: {"type": "error", "error": {"type", "message"}}.
    static FakeAnthropicReply error(int status, const QString &type, const QString &message);
    // A redirect to `location`.
    static FakeAnthropicReply redirect(int status, const QString &location);
};

struct FakeAnthropicVendor {
    // Key -> the status it answers with.
    QHash<QString, int> keys{{kFakeAnthropicKey, 200},
                             {kFakeAnthropicKey401, 401},
                             {kFakeAnthropicKey403, 403},
                             {kFakeAnthropicKey429, 429}};
    // Answers for the next accepted requests, first entry first.
    QList<FakeAnthropicReply> script;
    // The body of every request that reached the messages endpoint with a known key,
    // in the order they came (a refused key's body is not kept).
    QList<Json> bodies;
    // Requests refused for their key or version header.
    int refused = 0;

    // The default answers when the script is empty.
    static Json defaultSuggestion();
    static QString defaultDocument();
};

} // namespace velto::test
