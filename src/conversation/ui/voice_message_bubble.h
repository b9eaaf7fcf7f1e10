#pragma once
// A voice message in a conversation: a play control, a waveform that fills as it
// plays, and the time left. The first tap fetches and decrypts the audio into a
// temporary file that serves every later tap and is deleted when the bubble goes.
#include "messaging/media_ref.h"
#include "platform/media/media_types.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AudioPlayer;
class MediaCryptoService;

class VoiceMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = 28;

    struct Options {
        QString tempDir; // empty: the platform's temporary folder
    };

    VoiceMessageBubble(MediaRef media, std::shared_ptr<MediaCryptoService> crypto, qint64 durationMs,
                       QString displayTime, bool isMine, MediaSettings settings, Options options = {},
                       QWidget *parent = nullptr);
    ~VoiceMessageBubble() override;

    // Plays, or pauses while playing.
    QCoro::Task<> toggle();

    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 totalMs() const { return m_totalMs; }
    std::optional<QString> decryptedFile() const { return m_file; }
    const QList<double> &bars() const { return m_bars; }
    // Bars drawn in the full colour: 28 x the played share, rounded.
    int playedBars() const;
    // What the time line shows: the time left while playing or once started, else the length.
    QString remainingText() const;
    QWidget *playControl() const { return m_play; }

    // 28 heights in [0.25, 1) from a generator seeded by the media id: the same
    // message always shows the same bars.
    static QList<double> genBars(const QString &mediaId);
    // The decrypted file's name: "voice_play_" + the media id (only letters, digits,
    // "-" and "_", at most 64; any other id by its hash) + ".opus" or ".m4a".
    static QString fileNameFor(const MediaRef &media);
    // Deletes decrypted voice files a previous run left in `dir`.
    static void removeLeftovers(const QString &dir);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRect bubbleRect() const;

    MediaRef m_media;
    std::shared_ptr<MediaCryptoService> m_crypto;
    QString m_displayTime;
    bool m_isMine;
    QString m_tempDir;
    std::unique_ptr<AudioPlayer> m_player;
    QList<double> m_bars;
    bool m_loading = false;
    bool m_playing = false;
    std::optional<QString> m_file;
    qint64 m_positionMs = 0;
    qint64 m_totalMs = 0;
    QWidget *m_play;
};

} // namespace velto
