#pragma once
// A voice message in a conversation: a play control, a waveform that fills as it
// plays, and the time left. The first tap has the media content service fetch and
// decrypt the audio into a temporary file that serves every later tap; the file is
// deleted once no bubble of that audio holds it any more.
#include "messaging/media_ref.h"
#include "platform/media/media_types.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AudioPlayer;
class MediaContentService;
class MediaTempFile;

// What one voice message holds while it is shown: its bars, its hold on the
// decrypted file (fetched on the first play) and the player. The bubble widget and
// the conversation list's painter both draw from it.
class VoiceMessageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kBars = 28;

    VoiceMessageState(MediaRef media, std::shared_ptr<MediaContentService> content, qint64 durationMs,
                      MediaSettings settings, QObject *parent = nullptr);
    ~VoiceMessageState() override;

    // Plays, or pauses while playing.
    QCoro::Task<> toggle();

    const MediaRef &media() const { return m_media; }
    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 totalMs() const { return m_totalMs; }
    std::optional<QString> decryptedFile() const;
    const QList<double> &bars() const { return m_bars; }
    // Bars drawn in the full colour: 28 x the played share, rounded.
    int playedBars() const;
    // What the time line shows: the time left while playing or once started, else the length.
    QString remainingText() const;

    // The content's size: play control, waveform and the times beside it.
    static QSize contentSize();
    // Draws the content into `rect` (at least contentSize() high is best): the play
    // control (a still ring while fetching), the bars, the time left and, when not
    // empty, `displayTime` under it, in the ink of a sent or received bubble.
    // `drawPlay` false leaves the control's place empty (a widget draws it).
    static void paintContent(QPainter &p, const QRect &rect, const VoiceMessageState &state, bool mine,
                             const QString &displayTime, bool drawPlay = true);
    // Where paintContent puts the play control.
    static QRect playRect(const QRect &rect);
    // Draws the round play control into `circle`.
    static void paintPlayControl(QPainter &p, const QRectF &circle, bool loading, bool playing, bool focused);

signals:
    // Anything drawn changed (loading, playing, position, length).
    void changed();

private:
    MediaRef m_media;
    std::shared_ptr<MediaContentService> m_content;
    MediaSettings m_settings;
    std::unique_ptr<AudioPlayer> m_player;
    QList<double> m_bars;
    bool m_loading = false;
    bool m_playing = false;
    std::shared_ptr<const MediaTempFile> m_file;
    qint64 m_positionMs = 0;
    qint64 m_totalMs = 0;
};

class VoiceMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = VoiceMessageState::kBars;

    VoiceMessageBubble(MediaRef media, std::shared_ptr<MediaContentService> content, qint64 durationMs,
                       QString displayTime, bool isMine, MediaSettings settings, QWidget *parent = nullptr);
    ~VoiceMessageBubble() override;

    // Plays, or pauses while playing.
    QCoro::Task<> toggle();

    VoiceMessageState &state() const { return *m_state; }
    bool isLoading() const { return m_state->isLoading(); }
    bool isPlaying() const { return m_state->isPlaying(); }
    qint64 positionMs() const { return m_state->positionMs(); }
    qint64 totalMs() const { return m_state->totalMs(); }
    std::optional<QString> decryptedFile() const { return m_state->decryptedFile(); }
    const QList<double> &bars() const { return m_state->bars(); }
    int playedBars() const { return m_state->playedBars(); }
    QString remainingText() const { return m_state->remainingText(); }
    QWidget *playControl() const { return m_play; }

    // 28 heights in [0.25, 1) from a generator seeded by the media id: the same
    // message always shows the same bars.
    static QList<double> genBars(const QString &mediaId);
    // The decrypted file's name: "voice_play_" + the media id (only letters, digits,
    // "-" and "_", at most 64; any other id by its hash) + ".opus" or ".m4a".
    static QString fileNameFor(const MediaRef &media);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRect bubbleRect() const;

    std::unique_ptr<VoiceMessageState> m_state;
    QString m_displayTime;
    bool m_isMine;
    QWidget *m_play;
};

} // namespace velto
