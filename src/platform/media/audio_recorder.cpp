#include "platform/media/audio_recorder.h"

#include "platform/media/media_device_monitor.h"
#include "platform/media/media_module.h"

#include <QDebug>

namespace velto {

AudioRecorder::AudioRecorder(MediaSettings settings, std::shared_ptr<MediaDeviceMonitor> devices, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_devices(std::move(devices))
{}

AudioRecorder::~AudioRecorder() { abandon(); }

QCoro::Task<AudioRecorderBackend *> AudioRecorder::backend()
{
    if (!m_backend) {
        const std::shared_ptr<MediaDeviceMonitor> devices = m_devices;
        co_await devices->start();
        if (!m_backend)
            m_backend = MediaModule::shared().createAudioRecorder(m_settings);
    }
    co_return m_backend.get();
}

QCoro::Task<bool> AudioRecorder::hasPermission()
{
    try {
        co_await backend();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[AudioRecorder] no microphone without the media module:" << e.what();
        co_return false;
    }
    const std::shared_ptr<AudioRecorderBackend> recorder = m_backend;
    co_return co_await recorder->hasPermission();
}

QCoro::Task<> AudioRecorder::start(QString path)
{
    co_await backend();
    const std::shared_ptr<AudioRecorderBackend> recorder = m_backend;
    co_await recorder->start(std::move(path));
}

bool AudioRecorder::isRecording() const { return m_backend && m_backend->isRecording(); }

QCoro::Task<std::optional<QString>> AudioRecorder::stop()
{
    const std::shared_ptr<AudioRecorderBackend> recorder = m_backend;
    if (!recorder)
        co_return std::nullopt;
    co_return co_await recorder->stop();
}

void AudioRecorder::abandon()
{
    if (m_backend)
        m_backend->abandon();
}

} // namespace velto
