#pragma once
// Anthropic's messages API, streamed as server-sent events.
#include "ai/ai_provider.h"
#include "ai/providers/provider_common.h"
#include "core/anthropic_client.h"

#include <QHash>

namespace velto {

// One response's events: remembers which tool call started at which content index.
class AnthropicLineMapper : public DeltaMapper {
public:
    void map(const QString &line, std::vector<ChatDelta> &out) override;
    bool complete() const override { return m_complete; }

private:
    QHash<qint64, QString> m_callAt;
    bool m_complete = false; // a stop reason or the message's end came
};

class AnthropicProvider : public AiProvider {
public:
    // `baseUrl`: the vendor's API with its "/v1" prefix.
    explicit AnthropicProvider(QString baseUrl, AiTimeouts timeouts = {});

    QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest request, ProviderCreds creds) const override;
    QCoro::Task<std::optional<QString>> validate(ProviderCreds creds) const override;

    static Json requestBody(const ChatRequest &request);
    static Json wireMessage(const ai::ChatMessage &message);

private:
    AnthropicClient client(const ProviderCreds &creds) const;
};

} // namespace velto
