#pragma once
// The assistant's AI vendors, each under its own path prefix of the fake service
// (tests point the vendor origins at it), each speaking its own wire format:
//   POST /openai/v1/chat/completions         "authorization: Bearer <key>"; with
//                                             "stream": true server-sent chunks ending
//                                             in "data: [DONE]", else one whole answer
//   POST /google/v1beta/models/:call          ":call" is "<model>:streamGenerateContent"
//                                             (with ?alt=sse: server-sent chunks) or
//                                             "<model>:generateContent" (whole);
//                                             "x-goog-api-key: <key>"
//   POST /ollama/api/chat                     one JSON object per line, no key
//   GET  /ollama/api/tags                     the installed models
// A key answers as `keys` says (an unknown key: 401), with the vendor's error body.
// Every request body is recorded. Streamed answers come from `scripts` (the first
// is taken by the next streamed request), else a short default reply; a script may
// pause, split its bytes anywhere, break off, or never answer.
// Tests reach the state through `service.state<FakeAiVendors>()`.
#include "fake_service.h"
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velto::test {

struct FakeAiVendor {
    // Key -> the status its requests get (200 works).
    QHash<QString, int> keys;
    QList<Json> bodies;        // every request body, in order
    QList<FakeStream> scripts; // the next streamed answers
    // Answers the next request (streamed or whole) with this status and error body.
    std::optional<int> failNextStatus;

    // The script for the next streamed answer.
    FakeStream takeScript(const FakeStream &fallback);

    // A model answering from the request itself when no script is queued (none: the
    // fallback); see fake_tool_model.h.
    std::function<std::optional<FakeStream>(const Json &body)> model;
    // The next streamed answer to `body`: a queued script, else the model's, else `fallback`.
    FakeStream answer(const Json &body, const FakeStream &fallback);
};

struct FakeAiVendors {
    FakeAiVendor openAi;
    FakeAiVendor google;
    FakeAiVendor ollama;

    static constexpr const char *kOpenAiKey = "sk-fake-openai";
    static constexpr const char *kGoogleKey = "fake-google-key";
};

// One server-sent event line of a JSON payload, with its blank line.
QByteArray sseData(const Json &payload);
// One NDJSON line.
QByteArray ndjsonLine(const Json &object);
// Splits `bytes` into pieces of `size` bytes (the last may be shorter).
QList<QByteArray> splitEvery(const QByteArray &bytes, int size);

} // namespace velto::test
