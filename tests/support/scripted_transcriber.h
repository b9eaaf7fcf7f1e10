#pragma once
// A voice-letter transcriber that is there and hears a fixed text in every take (or,
// with no text, hears nothing): what tests install where the program has none.
#include "conversation/voice_letter_transcriber.h"

#include <optional>

namespace velto::test {

class ScriptedTranscriber final : public VoiceLetterTranscriber {
public:
    explicit ScriptedTranscriber(std::optional<QString> text) : m_text(std::move(text)) {}
    QCoro::Task<bool> initialize() override { co_return true; }
    void start() override {}
    QCoro::Task<VoiceTranscriptOutcome> stop() override { co_return VoiceTranscriptOutcome{bool(m_text), m_text}; }
    void dispose() override {}

private:
    std::optional<QString> m_text;
};

// Makes the container's recorders and screens hear `text`.
inline void installScriptedTranscriber(AppContainer &c, std::optional<QString> text)
{
    c.override(voiceLetterTranscriberProviderKey, std::make_shared<VoiceLetterTranscriberFactory>(
                                                      [text] { return std::make_unique<ScriptedTranscriber>(text); }));
}

} // namespace velto::test
