#pragma once
// OpenAI's chat-completions API, streamed as server-sent events ending in "[DONE]".
#include "ai/ai_provider.h"
#include "ai/providers/provider_common.h"

#include <QHash>
#include <QStringList>

namespace velto {

// One response's chunks: the call id first seen at each tool-call index, in the
// order the calls started.
class OpenAiLineMapper : public DeltaMapper {
public:
    void map(const QString &line, std::vector<ChatDelta> &out) override;
    bool ended() const override { return m_done; }
    bool complete() const override { return m_done || m_finished; }

private:
    QHash<qint64, QString> m_callAt;
    QStringList m_started;
    bool m_done = false;
    bool m_finished = false; // a finish reason came
};

class OpenAiProvider : public AiProvider {
public:
    // `baseUrl`: the vendor's API with its "/v1" prefix.
    explicit OpenAiProvider(QString baseUrl, AiTimeouts timeouts = {});

    QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest request, ProviderCreds creds) const override;
    QCoro::Task<std::optional<QString>> validate(ProviderCreds creds) const override;

    static Json requestBody(const ChatRequest &request);
    // Zero, one or several wire messages of one message.
    static void appendWireMessages(const ai::ChatMessage &message, Json &messages);

private:
    RestOptions options(const ProviderCreds &creds) const;
};

} // namespace velto
