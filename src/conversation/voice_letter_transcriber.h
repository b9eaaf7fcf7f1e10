#pragma once
// Live transcription of a voice recording, taken while it records. No on-device
// speech recogniser is available on this platform, so the program's transcriber
// never is: `initialize` answers false and stopping yields no transcript. The
// container hands out transcribers, so a platform (or a test) with a recogniser
// installs its own.
#include "foundation/app_container.h"

#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

struct VoiceTranscriptOutcome {
    bool transcribed = false;
    std::optional<QString> transcript;

    bool operator==(const VoiceTranscriptOutcome &) const = default;
};

class VoiceLetterTranscriber {
public:
    virtual ~VoiceLetterTranscriber() = default;
    // Whether transcription can be used now.
    virtual QCoro::Task<bool> initialize() = 0;
    // Begins listening alongside a recording that has just started.
    virtual void start() = 0;
    // Ends listening; the transcript of what was heard, if any.
    virtual QCoro::Task<VoiceTranscriptOutcome> stop() = 0;
    virtual void dispose() = 0;
};

// The transcriber of this platform: never available.
class UnavailableVoiceLetterTranscriber final : public VoiceLetterTranscriber {
public:
    QCoro::Task<bool> initialize() override;
    void start() override {}
    QCoro::Task<VoiceTranscriptOutcome> stop() override;
    void dispose() override {}
};

// A fresh transcriber for each recorder or screen that asks.
using VoiceLetterTranscriberFactory = std::function<std::unique_ptr<VoiceLetterTranscriber>()>;
VELTO_PROVIDER_KEY(voiceLetterTranscriberProvider, VoiceLetterTranscriberFactory);
VoiceLetterTranscriberFactory voiceLetterTranscriberProvider(AppContainer &c);

} // namespace velto
