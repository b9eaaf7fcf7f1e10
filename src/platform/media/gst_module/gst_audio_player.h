#pragma once
// Plays an audio file (MPEG-4 audio, Ogg Opus, anything GStreamer decodes), or a
// stream at an http(s) address, to the audio output, reporting whether it plays, its
// position, its length and its end. A stream is decoded as it arrives and never
// written to a file.
#include "platform/media/gst_module/gst_support.h"
#include "platform/media/media_module.h"
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QCoroTask>
#include <memory>

namespace velto {

class GstAudioPlayer final : public AudioPlayerBackend {
    Q_OBJECT
public:
    explicit GstAudioPlayer(MediaSettings settings, QObject *parent = nullptr);
    ~GstAudioPlayer() override;

    // Plays the file from its start; the same file while paused goes on where it stopped.
    QCoro::Task<> play(QString path) override;
    // Streams the address from its start; the same address while paused goes on where
    // it stopped. Anything but http and https is refused with an ArgumentError.
    QCoro::Task<> playStream(QUrl address) override;
    void pause() override;
    void resume() override;
    // Stops and forgets the position.
    void stop() override;

    bool isPlaying() const override { return m_playing; }
    qint64 positionMs() const override { return m_positionMs; }
    qint64 durationMs() const override { return m_durationMs; }
    QString source() const override { return m_path; }

private:
    QCoro::Task<> open(QString source, QString uri);
    void setPlaying(bool playing);
    void poll();
    void onEnd();
    void onError(const QString &error);
    void release();

    MediaSettings m_settings;
    std::shared_ptr<UiMailbox> m_mailbox;
    GstElement *m_playbin = nullptr;
    quint64 m_generation = 0; // of the current playbin: late messages of an earlier one are dropped
    QString m_path;
    bool m_playing = false;
    bool m_paused = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    QTimer m_poll;
};

} // namespace velto
