/*
 * Records voice messages through a shared AudioRecorder, in one of two modes. In tap-to-toggle
 * mode, a click or key starts and stops a take. In hold mode, a long press or a held key records
 * until it is released. The start coroutine checks permission, optionally readies the transcriber,
 * opens the microphone on a timestamped temporary path, then ticks a clock. The finish coroutine
 * stops the recorder, optionally collects a transcript, then either emits the take or deletes its
 * file. The flags m_starting, m_recording, m_pressed and m_cancelArmed let input events arriving
 * mid-await steer those coroutines. A RecordingPill placed in the window above the button shows
 * the elapsed time and whether a release will discard the take.
 */
#include "conversation/ui/voice_recorder_button.h"

#include "conversation/voice_letter_transcriber.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/media_providers.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velto {

namespace {

// The recording pill: a record dot and the time (and "↑ 취소" while held), or a bin
// and "취소하려면 놓으세요" once a release would discard.
class RecordingPill : public QWidget {
public:
    explicit RecordingPill(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("voiceRecorderPill"));
        // Clicks pass through the pill to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(bool armed, const QString &time, bool holdMode)
    {
        m_armed = armed;
        m_time = time;
        m_hold = holdMode;
        // The text width changes with every tick and with the armed state, so the size is
        // recomputed each time.
        adjustSize();
        update();
    }
    QString text() const
    {
        if (m_armed)
            return QStringLiteral("취소하려면 놓으세요");
        return m_hold ? m_time + QStringLiteral(" ↑ 취소") : m_time;
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // 12 px left padding, 10 px for the dot or bin, 8 px gap, the text and 12 px right
        // padding, at a fixed 32 px height.
        return {12 + 10 + 8 + fm.horizontalAdvance(text()) + 12, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceRaised);
        // A radius of half the height gives the pill its round ends.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const int cy = height() / 2;
        if (m_armed) {
            // A bin.
            p.setPen(QPen(c.danger, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(13, cy - 4, 8, 9));
            p.drawLine(QPointF(11, cy - 5.5), QPointF(23, cy - 5.5));
        } else {
            p.setBrush(c.danger);
            p.drawEllipse(QPointF(17, cy), 5, 5);
        }
        p.setPen(c.textPrimary);
        p.setFont(font());
        // The text starts at x = 30, just past the padding, mark and gap counted in sizeHint.
        p.drawText(rect().adjusted(30, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_armed = false;
    bool m_hold = false;
    QString m_time;
};

} // namespace

// The recorder is shared so that start and finish can keep it alive across awaits after the button
// is gone.
VoiceRecorderButton::VoiceRecorderButton(AppContainer &container, Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_clock(clockProvider(container)),
      m_recorder(
          std::make_shared<AudioRecorder>(*mediaSettingsProvider(container), mediaDeviceMonitorProvider(container)))
{
    setObjectName(QStringLiteral("VoiceRecorderButton"));
    setFixedSize(44, 44);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (m_options.tempDir.isEmpty())
        m_options.tempDir = QDir::tempPath();
    // A transcriber exists only in transcribe mode. Elsewhere m_transcriber stays null, and every
    // use of it is guarded by the same option.
    if (m_options.transcribe)
        m_transcriber = voiceLetterTranscriberProvider(container)();
    // In hold mode, a press starts this one-shot timer, and recording begins only if the press
    // lasts kLongPressMs.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, &VoiceRecorderButton::onLongPress);
    onThemeChanged(this, [this] { update(); });
    refresh();
}

VoiceRecorderButton::~VoiceRecorderButton()
{
    // Cancelling the tick first stops tick() from running on a button that is being destroyed.
    m_tick.cancel();
    // A recording abandoned by closing the button is discarded, not left behind.
    if (m_recording || m_recorder->isRecording()) {
        m_recorder->abandon();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    if (m_transcriber)
        m_transcriber->dispose();
    // The pill's parent is the window, not this button, so it would outlive the button without
    // this call.
    if (m_pill)
        m_pill->deleteLater();
}

void VoiceRecorderButton::setEnabledForRecording(bool enabled)
{
    m_options.enabled = enabled;
    refresh();
}

QString VoiceRecorderButton::elapsedText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    // For example, 65 000 ms reads "1:05". Minutes are taken modulo 60.
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString VoiceRecorderButton::label() const
{
    // A label supplied by the caller replaces every built-in text.
    if (m_options.semanticLabel)
        return *m_options.semanticLabel;
    if (m_options.tapToToggle)
        return m_recording ? QStringLiteral("녹음 중지") : QStringLiteral("음성 메시지 녹음");
    return m_recording ? QStringLiteral("녹음 중, 손을 떼면 종료") : QStringLiteral("음성 메시지 녹음, 길게 눌러 시작");
}

QString VoiceRecorderButton::pillText() const
{
    // Empty while no pill is visible, even if one exists.
    return m_pill && m_pill->isVisible() ? static_cast<RecordingPill *>(m_pill.data())->text() : QString();
}

void VoiceRecorderButton::refresh()
{
    setAccessibleName(label());
    setToolTip(m_options.tapToToggle ? label() : QString());
    if (m_recording) {
        // Created on the first refresh while recording. If the button is itself a window, the pill
        // goes into the button's parent.
        if (!m_pill && window())
            m_pill = new RecordingPill(window() == this ? parentWidget() : window());
        if (m_pill) {
            static_cast<RecordingPill *>(m_pill.data())
                ->set(m_cancelArmed, elapsedText(m_elapsedMs), !m_options.tapToToggle);
            placePill();
            m_pill->show();
            m_pill->raise();
        }
    } else if (m_pill) {
        // Only hidden, so the next recording reuses the same pill.
        m_pill->hide();
    }
    update();
}

void VoiceRecorderButton::placePill()
{
    if (!m_pill || !m_pill->parentWidget())
        return;
    const QSize size = m_pill->sizeHint();
    m_pill->resize(size);
    // Its bottom 52 px above the button's bottom, centred over the button.
    const QPoint bottomCentre = mapTo(m_pill->parentWidget(), QPoint(width() / 2, height() - 52));
    m_pill->move(bottomCentre.x() - size.width() / 2, bottomCentre.y() - size.height());
}

void VoiceRecorderButton::tick()
{
    // Elapsed time comes from the injected clock, measured from the moment the microphone opened.
    m_elapsedMs = m_clock->nowMs() - m_startMs;
    refresh();
}

QCoro::Task<> VoiceRecorderButton::start()
{
    // m_starting blocks a second start while the awaits below are still pending.
    if (m_recording || m_starting)
        co_return;
    m_starting = true;
    QPointer<VoiceRecorderButton> self(this);
    // The recorder outlives a button closed meanwhile, until this step is done with it.
    const std::shared_ptr<AudioRecorder> recorder = m_recorder;
    const bool allowed = co_await recorder->hasPermission();
    // After each await the button may be gone. self is checked before any member is touched.
    if (!self)
        co_return;
    // Clearing m_starting on each failure lets a later attempt start again.
    if (!allowed) {
        m_starting = false;
        emit permissionDenied();
        co_return;
    }
    if (m_options.transcribe) {
        const std::shared_ptr<VoiceLetterTranscriber> transcriber = m_transcriber;
        const bool available = co_await transcriber->initialize();
        if (!self)
            co_return;
        if (!available) {
            m_starting = false;
            emit transcriptionUnavailable();
            co_return;
        }
    }
    // The millisecond timestamp keeps takes in the same folder apart.
    const QString path =
        m_options.tempDir + QStringLiteral("/voice_") + QString::number(m_clock->nowMs()) + QStringLiteral(".m4a");
    m_path = path;
    try {
        co_await recorder->start(path);
    } catch (...) {
        if (self) {
            m_starting = false;
            m_path.clear();
            qDebug().noquote() << "[VoiceRecorderButton] the microphone did not open:"
                               << errorText(std::current_exception());
            emit permissionDenied();
        }
        co_return;
    }
    if (!self) {
        // The button was closed while the microphone opened: nothing of it stays.
        recorder->abandon();
        QFile::remove(path);
        co_return;
    }
    // State is set only now, after the microphone is open. The elapsed time therefore excludes the
    // opening delay.
    m_starting = false;
    if (m_options.transcribe)
        m_transcriber->start();
    m_recording = true;
    m_cancelArmed = false;
    m_startMs = m_clock->nowMs();
    m_elapsedMs = 0;
    // The handle is kept so that finish and the destructor can cancel it.
    m_tick = m_clock->periodic(kTickMs, this, [this] { tick(); });
    refresh();
    // Let go before the microphone opened: the recording ends (and, this short, is dropped).
    if (!m_options.tapToToggle && !m_pressed)
        detach(finish(false), QStringLiteral("voice.record"));
}

// Clearing m_recording before the first await makes a second finish during the stop return at
// once.
QCoro::Task<> VoiceRecorderButton::finish(bool cancelled)
{
    if (!m_recording)
        co_return;
    m_tick.cancel();
    // The length as of the last tick: it lags the recording by up to one tick.
    const qint64 duration = m_elapsedMs;
    m_recording = false;
    const QString remembered = m_path;
    QPointer<VoiceRecorderButton> self(this);
    const std::shared_ptr<AudioRecorder> recorder = m_recorder;
    // Yields the written file's path, or nothing if the recorder wrote none.
    const std::optional<QString> written = co_await recorder->stop();
    // The button was closed during the stop, so the file is deleted and no signal goes out.
    if (!self) {
        if (written)
            QFile::remove(*written);
        co_return;
    }
    VoiceTranscriptOutcome heard;
    if (m_options.transcribe) {
        const std::shared_ptr<VoiceLetterTranscriber> transcriber = m_transcriber;
        heard = co_await transcriber->stop();
    }
    if (!self) {
        if (written)
            QFile::remove(*written);
        co_return;
    }
    m_cancelArmed = false;
    m_path.clear();
    refresh();
    // A recording that could not be finished has no playable stream: nothing is handed over.
    if (!cancelled && written && duration >= kMinimumMs) {
        if (!m_options.transcribe) {
            emit recorded(*written, duration);
        } else if (heard.transcript && !heard.transcript->trimmed().isEmpty()) {
            // The transcript first: a listener binds it to the take that follows.
            emit transcribed(*heard.transcript);
            emit recorded(*written, duration);
        } else {
            // A take that could not be checked is not kept.
            QFile::remove(*written);
            emit transcriptionUnavailable();
        }
        co_return;
    }
    // Cancelled, too-short or unwritten takes are deleted. The path kept at start covers the case
    // where stop returned nothing.
    QFile::remove(written.value_or(remembered));
}

void VoiceRecorderButton::onLongPress()
{
    if (!m_options.enabled)
        return;
    // In hold mode, m_pressed marks a press that is still down. Release, focus loss and hiding all
    // read it.
    m_pressed = true;
    detach(start(), QStringLiteral("voice.record"));
}

void VoiceRecorderButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // The press point is the origin for the upward drag that arms a cancel.
    m_pressAt = e->position().toPoint();
    if (!m_options.tapToToggle && m_options.enabled)
        m_longPress.start();
}

void VoiceRecorderButton::mouseMoveEvent(QMouseEvent *e)
{
    if (m_options.tapToToggle || !m_recording)
        return;
    // Cancel is armed once the pointer is more than kCancelDistancePx above the press point. For
    // example, a press at y 30 moved to y −20 is 50 px up. The pill is refreshed only when the
    // armed state changes.
    const bool armed = m_pressAt.y() - e->position().toPoint().y() > kCancelDistancePx;
    if (armed != m_cancelArmed) {
        m_cancelArmed = armed;
        refresh();
    }
}

void VoiceRecorderButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    if (m_options.tapToToggle) {
        // In tap mode, a release outside the button does nothing.
        if (!m_options.enabled || !rect().contains(e->position().toPoint()))
            return;
        if (m_recording)
            detach(finish(false), QStringLiteral("voice.record"));
        else
            detach(start(), QStringLiteral("voice.record"));
        return;
    }
    // A release before the long press fires stops the timer and leaves m_pressed false, so nothing
    // is recorded.
    m_longPress.stop();
    if (!m_pressed)
        return;
    m_pressed = false;
    // A release while start is still awaiting finds m_recording false. Start then sees m_pressed
    // false once the microphone is open and ends the take itself.
    if (m_options.enabled && m_recording)
        detach(finish(m_cancelArmed), QStringLiteral("voice.record"));
}

void VoiceRecorderButton::keyPressEvent(QKeyEvent *e)
{
    const bool activate = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Escape cancels only a hold-mode recording that is actually running.
    if (e->key() == Qt::Key_Escape && m_recording && !m_options.tapToToggle) {
        m_pressed = false;
        detach(finish(true), QStringLiteral("voice.record"));
        return;
    }
    // Auto-repeats are ignored, so a held key starts one take and not a stream of starts.
    if (!activate || e->isAutoRepeat() || !m_options.enabled)
        return QWidget::keyPressEvent(e);
    if (m_options.tapToToggle) {
        if (m_recording)
            detach(finish(false), QStringLiteral("voice.record"));
        else
            detach(start(), QStringLiteral("voice.record"));
        return;
    }
    // Held key: records while held.
    m_pressed = true;
    detach(start(), QStringLiteral("voice.record"));
}

void VoiceRecorderButton::keyReleaseEvent(QKeyEvent *e)
{
    // Only the release of the key that started a hold-mode take ends it.
    const bool activate = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!activate || e->isAutoRepeat() || m_options.tapToToggle || !m_pressed)
        return QWidget::keyReleaseEvent(e);
    m_pressed = false;
    if (m_recording)
        detach(finish(false), QStringLiteral("voice.record"));
}

void VoiceRecorderButton::focusOutEvent(QFocusEvent *e)
{
    // A press that is interrupted ends the recording as cancelled.
    if (!m_options.tapToToggle && m_pressed) {
        m_pressed = false;
        m_longPress.stop();
        if (m_recording)
            detach(finish(true), QStringLiteral("voice.record"));
    }
    QWidget::focusOutEvent(e);
}

void VoiceRecorderButton::hideEvent(QHideEvent *e)
{
    // Hiding ends a hold-mode take the same way as losing focus. The pill is hidden in every mode.
    if (!m_options.tapToToggle && m_pressed) {
        m_pressed = false;
        m_longPress.stop();
        if (m_recording)
            detach(finish(true), QStringLiteral("voice.record"));
    }
    if (m_pill)
        m_pill->hide();
    QWidget::hideEvent(e);
}

void VoiceRecorderButton::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_recording) {
        // A faint fill marks a running recording behind the icon.
        QColor tint = c.danger;
        tint.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const QColor icon = m_recording ? c.danger : (m_options.enabled ? c.textSecondary : c.textDisabled);
    // A 24 px microphone.
    p.translate(10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(icon);
    p.drawRoundedRect(QRectF(8.5, 2, 7, 12), 3.5, 3.5);
    p.setPen(QPen(icon, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Starts at 9 o'clock and sweeps 180° counter-clockwise through 6 o'clock, drawing the cup
    // under the capsule.
    p.drawArc(QRectF(5, 6, 14, 12), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 18), QPointF(12, 22));
}

} // namespace velto
