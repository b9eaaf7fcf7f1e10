#pragma once
// The vendor-neutral chat model every piece of the assistant speaks, and the
// abstract vendor client that each back end implements.
#include "ai/chat_delta.h"
#include "foundation/abort_signal.h"
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velto {

enum class ChatRole { user, assistant, tool };

struct TextBlock {
    QString text;
    bool operator==(const TextBlock &) const = default;
};

// The assistant's request to run a tool.
struct ToolUseBlock {
    QString id;   // the vendor's call id
    QString name; // the tool's name
    Json input;   // the parsed arguments, an object
    bool operator==(const ToolUseBlock &) const = default;
};

// The outcome of one tool call, sent back in a `tool` message.
struct ToolResultBlock {
    QString toolUseId;
    QString content; // a JSON text or a plain message
    bool isError = false;
    bool operator==(const ToolResultBlock &) const = default;
};

using ContentBlock = std::variant<TextBlock, ToolUseBlock, ToolResultBlock>;

// One turn of the conversation. When `blocks` is not empty they are the content
// and `text` is not sent.
//
// It lives in its own namespace: the conversation area's message record carries the
// same name, and one program links both.
namespace ai {
struct ChatMessage {
    ChatRole role = ChatRole::user;
    QString text;
    std::vector<ContentBlock> blocks;
    bool operator==(const ChatMessage &) const = default;
};
} // namespace ai

// One callable tool as the vendor sees it.
struct ToolSpec {
    QString name;
    QString description;
    Json inputSchema = Json::object(); // passed to the vendor unchanged
    bool operator==(const ToolSpec &) const = default;
};

struct ChatRequest {
    QString model;
    std::vector<ai::ChatMessage> messages; // oldest first
    std::optional<std::vector<ToolSpec>> tools;
    int maxTokens = 2048;
    // Fired, it closes the request's connection at once and the stream ends there,
    // without an error (a stop, a closed chat). None: only destroying the stream ends it.
    std::shared_ptr<AbortSignal> abort;

    // Whether the back end sends a tools field: only for a present, non-empty list.
    bool hasTools() const { return tools && !tools->empty(); }
};

struct ProviderCreds {
    std::optional<QString> apiKey; // absent for the local host
    QString baseUrl;               // request paths are appended to it
};

// The time-outs of one vendor call: connection set-up, then the wait for the
// answer's status and headers. A streamed body may take as long as it needs.
struct AiTimeouts {
    int connectMs = 15000;
    int receiveMs = 120000;
};

// What a back end is, as the screens list it.
struct AiProviderInfo {
    QString id; // stable, lower case; the key of stored credentials and threads
    QString displayName;
    QStringList models;
    QString defaultBaseUrl;
    bool requiresKey = true;
    bool usesHost = false;
    // The key goes only to an https origin (every build but a development one); a
    // plain-http origin is refused before anything is sent.
    bool httpsOnly = false;
};

// A vendor client. Stateless between calls: every stream and probe makes its own
// HTTP client.
class AiProvider {
public:
    AiProvider(AiProviderInfo info, AiTimeouts timeouts) : m_info(std::move(info)), m_timeouts(timeouts) {}
    virtual ~AiProvider() = default;
    AiProvider(const AiProvider &) = delete;
    AiProvider &operator=(const AiProvider &) = delete;

    const AiProviderInfo &info() const { return m_info; }
    const QString &id() const { return m_info.id; }
    const QString &displayName() const { return m_info.displayName; }
    const QStringList &models() const { return m_info.models; }
    const QString &defaultBaseUrl() const { return m_info.defaultBaseUrl; }
    bool requiresKey() const { return m_info.requiresKey; }
    bool usesHost() const { return m_info.usesHost; }
    bool httpsOnly() const { return m_info.httpsOnly; }
    void setHttpsOnly(bool on) { m_info.httpsOnly = on; }
    const AiTimeouts &timeouts() const { return m_timeouts; }

    // The reply as it streams in. Nothing is sent until the first item is asked
    // for; destroying the generator aborts the request. A failure is the last item,
    // a StreamError; the stream never throws.
    virtual QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest request, ProviderCreds creds) const = 0;
    // None when the credentials work, else a short text to show under the field.
    virtual QCoro::Task<std::optional<QString>> validate(ProviderCreds creds) const = 0;

private:
    AiProviderInfo m_info;
    AiTimeouts m_timeouts;
};

using AiProviderList = std::vector<std::shared_ptr<const AiProvider>>;

// The four back ends in the order every screen lists them (anthropic, openai,
// google, ollama), built once per container from the settings' vendor origins. The
// three vendors take a key only over https unless the settings allow plain http (a
// development build); the user's own host keeps its own rule.
VELTO_PROVIDER_KEY(kAiProviders, AiProviderList);
std::shared_ptr<AiProviderList> kAiProviders(AppContainer &c);
// The list for these settings (what the container keeps, and what tests build).
AiProviderList makeAiProviders(const AppSettings &settings, AiTimeouts vendorTimeouts = {},
                               AiTimeouts hostTimeouts = {10000, 120000});

// What one answer keeps, in UTF-16 code units: of its text and of its reasoning,
// across every request of a turn. The model is asked for at most 2048 tokens a
// request and five requests a turn; a reply that runs past this is cut there and its
// request ended.
inline constexpr qsizetype kMaxAnswerChars = 64 * 1024;
inline constexpr qsizetype kMaxThinkingChars = 64 * 1024;

// The first provider whose id equals `id` exactly; null when none does.
std::shared_ptr<const AiProvider> aiProviderById(const AiProviderList &providers, const QString &id);
std::shared_ptr<const AiProvider> aiProviderById(AppContainer &c, const QString &id);

} // namespace velto
