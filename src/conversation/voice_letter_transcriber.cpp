#include "conversation/voice_letter_transcriber.h"

namespace velto {

QCoro::Task<bool> VoiceLetterTranscriber::initialize()
{
    m_available = false;
    co_return false;
}

QCoro::Task<VoiceTranscriptOutcome> VoiceLetterTranscriber::stop() { co_return VoiceTranscriptOutcome{}; }

} // namespace velto
