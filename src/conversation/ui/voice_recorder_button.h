#pragma once
// The composer's voice button: records the microphone into a temporary .m4a file and
// hands the file and its length over. A tap starts and a tap stops (tap-to-toggle),
// or a long press records until release, where sliding more than 80 px up discards.
// Recordings shorter than half a second, discarded ones and ones abandoned by closing
// the button are deleted. With transcription asked for, the container's transcriber
// listens along: a take is handed over only with its transcript (announced first),
// and nothing is recorded while the transcriber is unavailable, as it is here.
#include "foundation/app_container.h"
#include "foundation/clock.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;

namespace velto {

class AudioRecorder;
class VoiceLetterTranscriber;

class VoiceRecorderButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 200;
    static constexpr qint64 kMinimumMs = 500;
    static constexpr int kCancelDistancePx = 80;
    static constexpr int kLongPressMs = 500;

    struct Options {
        bool enabled = true;
        bool tapToToggle = false;
        bool transcribe = false;
        std::optional<QString> semanticLabel;
        QString tempDir; // empty: the platform's temporary folder
    };

    VoiceRecorderButton(AppContainer &container, Options options, QWidget *parent = nullptr);
    ~VoiceRecorderButton() override;

    void setEnabledForRecording(bool enabled);
    bool isRecording() const { return m_recording; }
    bool isCancelArmed() const { return m_cancelArmed; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The label assistive technology reads (and the tooltip in tap-to-toggle mode).
    QString label() const;
    // The pill above the button while recording: its text, or empty.
    QString pillText() const;
    QWidget *pill() const { return m_pill; }

    // "m:ss", minutes without a leading zero.
    static QString elapsedText(qint64 ms);

signals:
    void recorded(const QString &path, qint64 durationMs);
    void permissionDenied();
    void transcribed(const QString &text); // just before `recorded` of the same take
    void transcriptionUnavailable();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void hideEvent(QHideEvent *) override;
    QSize sizeHint() const override { return {44, 44}; }

private:
    QCoro::Task<> start();
    QCoro::Task<> finish(bool cancelled);
    void onLongPress();
    void tick();
    void refresh();
    void placePill();

    Options m_options;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AudioRecorder> m_recorder;             // shared with a step in flight
    std::shared_ptr<VoiceLetterTranscriber> m_transcriber; // shared with a step in flight
    bool m_recording = false;
    bool m_starting = false;
    bool m_cancelArmed = false;
    bool m_pressed = false; // the long press (or key) is still held
    qint64 m_elapsedMs = 0;
    qint64 m_startMs = 0;
    ClockTimer m_tick;
    QTimer m_longPress;
    QPoint m_pressAt;
    QString m_path;
    QPointer<QWidget> m_pill;
    QLabel *m_pillText = nullptr;
};

} // namespace velto
