#pragma once
// Google's Gemini API, streamed as server-sent events. Its function calls carry no
// ids: each call of a reply is named by its place in it, and a result goes back
// under its call's function name.
#include "ai/ai_provider.h"
#include "ai/providers/provider_common.h"

#include <QHash>

namespace velto {

// One response's candidates: whether a function call has come yet.
class GoogleLineMapper : public DeltaMapper {
public:
    void map(const QString &line, std::vector<ChatDelta> &out) override;
    bool complete() const override { return m_finished; }

private:
    bool m_calledFunction = false;
    bool m_finished = false; // a finish reason came
    int m_calls = 0;         // calls of this reply so far: the next one's id
};

class GoogleProvider : public AiProvider {
public:
    // `baseUrl`: the vendor's API host, no path.
    explicit GoogleProvider(QString baseUrl, AiTimeouts timeouts = {});

    QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest request, ProviderCreds creds) const override;
    QCoro::Task<std::optional<QString>> validate(ProviderCreds creds) const override;

    static Json requestBody(const ChatRequest &request);
    // `callNames`: the function each call id of the assistant message before this
    // one named, since the vendor matches a result to its call by the function's name.
    static Json wireContent(const ai::ChatMessage &message, const QHash<QString, QString> &callNames = {});
    static StopReason mapStop(const QString &finishReason);
    // "/v1beta/models/<model>:streamGenerateContent?alt=sse", the model as one path segment.
    static QString streamPath(const QString &model);

private:
    RestOptions options(const ProviderCreds &creds) const;
};

} // namespace velto
