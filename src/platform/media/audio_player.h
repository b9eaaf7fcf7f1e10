#pragma once
// Plays an audio file (MPEG-4 audio, Ogg Opus, anything the media module decodes),
// or a stream at an http(s) address, to the audio output, reporting whether it
// plays, its position, its length and its end. A stream is decoded as it arrives
// and never written to a file. Building a player opens nothing: the media module
// is opened by the first `play` or `playStream` (media_module.h).
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <memory>

namespace velto {

class AudioPlayerBackend;

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayer(MediaSettings settings, QObject *parent = nullptr);
    ~AudioPlayer() override;

    // Plays the file from its start; the same file while paused goes on where it
    // stopped. Throws LibraryLoadError when the media module cannot be opened.
    QCoro::Task<> play(QString path);
    // Streams the address from its start; the same address while paused goes on where
    // it stopped. Anything but http and https is refused with an ArgumentError, and a
    // redirect is not followed: it ends the stream as an error.
    QCoro::Task<> playStream(QUrl address);
    void pause();
    void resume();
    // Stops and forgets the position.
    void stop();

    bool isPlaying() const;
    qint64 positionMs() const;
    qint64 durationMs() const;
    QString source() const;

signals:
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    // The end was reached: not playing, position zero.
    void completed();
    void failed(const QString &error);

private:
    AudioPlayerBackend &backend();

    MediaSettings m_settings;
    std::unique_ptr<AudioPlayerBackend> m_backend;
};

} // namespace velto
