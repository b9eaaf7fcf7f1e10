#include "platform/media/audio_player.h"

#include "foundation/errors.h"
#include "platform/media/media_module.h"

namespace velto {

AudioPlayer::AudioPlayer(MediaSettings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings)) {}

AudioPlayer::~AudioPlayer() = default;

AudioPlayerBackend &AudioPlayer::backend()
{
    if (!m_backend) {
        m_backend = MediaModule::shared().createAudioPlayer(m_settings);
        connect(m_backend.get(), &AudioPlayerBackend::playingChanged, this, &AudioPlayer::playingChanged);
        connect(m_backend.get(), &AudioPlayerBackend::positionChanged, this, &AudioPlayer::positionChanged);
        connect(m_backend.get(), &AudioPlayerBackend::durationChanged, this, &AudioPlayer::durationChanged);
        connect(m_backend.get(), &AudioPlayerBackend::completed, this, &AudioPlayer::completed);
        connect(m_backend.get(), &AudioPlayerBackend::failed, this, &AudioPlayer::failed);
    }
    return *m_backend;
}

QCoro::Task<> AudioPlayer::play(QString path) { co_await backend().play(std::move(path)); }

QCoro::Task<> AudioPlayer::playStream(QUrl address)
{
    const QString scheme = address.scheme().toLower();
    // Refused before the module is opened for it.
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ArgumentError(QStringLiteral("only http(s) addresses are streamed"));
    co_await backend().playStream(std::move(address));
}

void AudioPlayer::pause()
{
    if (m_backend)
        m_backend->pause();
}

void AudioPlayer::resume()
{
    if (m_backend)
        m_backend->resume();
}

void AudioPlayer::stop()
{
    if (m_backend)
        m_backend->stop();
}

bool AudioPlayer::isPlaying() const { return m_backend && m_backend->isPlaying(); }
qint64 AudioPlayer::positionMs() const { return m_backend ? m_backend->positionMs() : 0; }
qint64 AudioPlayer::durationMs() const { return m_backend ? m_backend->durationMs() : 0; }
QString AudioPlayer::source() const { return m_backend ? m_backend->source() : QString(); }

} // namespace velto
