#pragma once
// Live transcription of a voice recording. No on-device speech recogniser is
// available on this platform, so the transcriber never is: `initialize` answers
// false and stopping yields no transcript.
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

struct VoiceTranscriptOutcome {
    bool transcribed = false;
    std::optional<QString> transcript;

    bool operator==(const VoiceTranscriptOutcome &) const = default;
};

class VoiceLetterTranscriber {
public:
    QCoro::Task<bool> initialize();
    void start() {}
    QCoro::Task<VoiceTranscriptOutcome> stop();
    void dispose() { m_available = false; }
    bool isAvailable() const { return m_available; }

private:
    bool m_available = false;
};

} // namespace velto
