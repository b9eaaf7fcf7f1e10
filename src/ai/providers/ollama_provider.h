#pragma once
// A local (or user-named) Ollama host: a chat answered as one JSON object per line.
#include "ai/ai_provider.h"
#include "ai/providers/provider_common.h"

namespace velto {

// One response's lines: whether a tool call has come yet.
class OllamaLineMapper : public DeltaMapper {
public:
    void map(const QString &line, std::vector<ChatDelta> &out) override;
    bool complete() const override { return m_done; }

private:
    bool m_calledTool = false;
    bool m_done = false; // the host said "done"
    int m_calls = 0;     // calls of this reply so far: the next one's id
};

class OllamaProvider : public AiProvider {
public:
    static constexpr const char *kDefaultBaseUrl = "http://127.0.0.1:11434";

    explicit OllamaProvider(QString baseUrl = QString::fromLatin1(kDefaultBaseUrl),
                            AiTimeouts timeouts = {10000, 120000});

    QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest request, ProviderCreds creds) const override;
    QCoro::Task<std::optional<QString>> validate(ProviderCreds creds) const override;

    static Json requestBody(const ChatRequest &request);
    static void appendWireMessages(const ai::ChatMessage &message, Json &messages);

private:
    RestOptions options(const ProviderCreds &creds) const;
};

} // namespace velto
