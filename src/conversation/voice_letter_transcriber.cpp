/*
 * Provides the transcriber that is never available, and the container's factory whose default
 * maker yields one for each call; the provider returns a copy of the factory the container holds.
 */
#include "conversation/voice_letter_transcriber.h"

namespace velto {

QCoro::Task<bool> UnavailableVoiceLetterTranscriber::initialize() { co_return false; }

QCoro::Task<VoiceTranscriptOutcome> UnavailableVoiceLetterTranscriber::stop() { co_return VoiceTranscriptOutcome{}; }

VoiceLetterTranscriberFactory voiceLetterTranscriberProvider(AppContainer &c)
{
    return *c.get(voiceLetterTranscriberProviderKey, [] {
        return std::make_shared<VoiceLetterTranscriberFactory>(
            [] { return std::make_unique<UnavailableVoiceLetterTranscriber>(); });
    });
}

} // namespace velto
