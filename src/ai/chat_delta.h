#pragma once
// The items of a vendor's streamed reply, in one vocabulary for every back end.
#include <QString>
#include <optional>
#include <variant>

namespace velto {

// Why the model stopped. `endTurn` also stands for any reason a back end does not know.
enum class StopReason { endTurn, toolUse, maxTokens, refusal };

// A piece of the visible reply, to be appended.
struct TextDelta {
    QString text;
    bool operator==(const TextDelta &) const = default;
};

// A piece of the model's reasoning, shown apart from the reply.
struct ThinkingDelta {
    QString text;
    bool operator==(const ThinkingDelta &) const = default;
};

// A tool call begins; `name` may be empty when the vendor left it out.
struct ToolCallStart {
    QString id;
    QString name;
    bool operator==(const ToolCallStart &) const = default;
};

// The next piece of the JSON text of that call's arguments.
struct ToolCallDelta {
    QString id;
    QString argumentsFragment;
    bool operator==(const ToolCallDelta &) const = default;
};

// Every piece of that call's arguments has been sent.
struct ToolCallEnd {
    QString id;
    bool operator==(const ToolCallEnd &) const = default;
};

// Token counts as the vendor reports them; either may be absent.
struct UsageDelta {
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    bool operator==(const UsageDelta &) const = default;
};

struct Stop {
    StopReason reason = StopReason::endTurn;
    bool operator==(const Stop &) const = default;
};

// The request or the stream failed; `message` is a fixed Korean text, ready to show.
struct StreamError {
    QString message;
    bool operator==(const StreamError &) const = default;
};

using ChatDelta =
    std::variant<TextDelta, ThinkingDelta, ToolCallStart, ToolCallDelta, ToolCallEnd, UsageDelta, Stop, StreamError>;

// One line for test output and debugging; it holds the reply's text, so it is never logged.
QString describeDelta(const ChatDelta &delta);

} // namespace velto
