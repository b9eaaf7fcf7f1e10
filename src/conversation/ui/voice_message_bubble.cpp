/*
 * Shows one voice message and plays it. VoiceMessageState owns the message's bars, its hold on the
 * decrypted temporary file and an AudioPlayer that is made lazily. Its toggle coroutine fetches
 * the file through the media content service on the first play, then mirrors the player's signals
 * into fields and emits changed(). The static paint helpers draw only from a state, so the bubble
 * widget and a list painter render the same thing. VoiceMessageBubble wraps one state together
 * with a PlayControl child button. It draws the rest of the content with drawPlay false and
 * repaints on every changed().
 */
#include "conversation/ui/voice_message_bubble.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_content_service.h"
#include "platform/media/audio_player.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <random>

namespace velto {

namespace {

constexpr int kPad = 12;
constexpr int kPlaySize = 36;
constexpr int kWaveWidth = 140;
constexpr int kWaveHeight = 28;
constexpr double kBarWidth = 2.5;
// This is one of three caps on the bubble's width in bubbleRect, next to sizeHint and 72% of the
// widget's width.
constexpr int kMaxWidth = 600;

// Negative input counts as zero, and milliseconds are truncated. For example, 75 500 ms reads
// "1:15".
QString minutesSeconds(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The round play control of the widget: a progress ring while the audio is
// fetched, else play or pause.
class PlayControl : public QAbstractButton {
public:
    // A real child button, so it can take keyboard focus and give screen readers a name, which a
    // list painter's drawn control cannot.
    PlayControl(VoiceMessageBubble *bubble) : QAbstractButton(bubble), m_bubble(bubble)
    {
        setObjectName(QStringLiteral("voicePlayControl"));
        setFixedSize(kPlaySize, kPlaySize);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_ring = new ProgressRing(20, 2, this);
        // Centres the 20 px ring in the 36 px control: an offset of 8 px on both axes.
        m_ring->move((kPlaySize - 20) / 2, (kPlaySize - 20) / 2);
        m_ring->hide();
    }
    // Called on each changed() of the state, so the ring and the name follow loading and playing.
    void sync()
    {
        m_ring->setVisible(m_bubble->isLoading());
        setAccessibleName(m_bubble->isPlaying() ? QStringLiteral("일시정지") : QStringLiteral("재생"));
        update();
    }

protected:
    // Return and Enter click the button. Every other key, Space included, goes to
    // QAbstractButton's own handling.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_bubble->isLoading()) {
            // The ring child turns over a plain disc.
            const VeltoColors &c = veltoColors();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(hasFocus() ? QPen(c.textPrimary, 1.5) : Qt::NoPen);
            p.setBrush(c.accent);
            p.drawEllipse(rect().adjusted(1, 1, -1, -1));
            return;
        }
        // Loading is passed as false because the branch above already covers that case with the
        // live ring.
        VoiceMessageState::paintPlayControl(p, QRectF(rect()), false, m_bubble->isPlaying(), hasFocus());
    }

private:
    VoiceMessageBubble *m_bubble;
    ProgressRing *m_ring;
};

} // namespace

// Depends only on the id's UTF-8 bytes, so two bubbles of one message draw identical waveforms.
QList<double> VoiceMessageBubble::genBars(const QString &mediaId)
{
    // FNV-1a of the id: the same on every run and platform.
    quint64 seed = 1469598103934665603ull;
    for (const char ch : mediaId.toUtf8()) {
        seed ^= quint8(ch);
        seed *= 1099511628211ull;
    }
    std::mt19937_64 rng(seed);
    QList<double> bars;
    for (int i = 0; i < kBars; ++i)
        bars << 0.25 + 0.75 * (double(rng() >> 11) * 0x1.0p-53);
    return bars;
}

QString VoiceMessageBubble::fileNameFor(const MediaRef &media) { return MediaContentService::tempFileName(media); }

// --- the state ------------------------------------------------------------------------

VoiceMessageState::VoiceMessageState(MediaRef media, std::shared_ptr<MediaContentService> content, qint64 durationMs,
                                     MediaSettings settings, QObject *parent)
    : QObject(parent), m_media(std::move(media)), m_content(std::move(content)), m_settings(std::move(settings)),
      m_bars(VoiceMessageBubble::genBars(m_media.mediaId)), m_totalMs(durationMs)
{
    // What a previous run left in the temporary folder goes before anything is written.
    m_content->prepareTempDir();
}

// Members are destroyed in reverse order, which would drop m_file before m_player. Resetting the
// player first frees the file before this object's hold on it ends.
VoiceMessageState::~VoiceMessageState()
{
    // The player lets go of the file first; the file goes with its last holder.
    m_player.reset();
}

std::optional<QString> VoiceMessageState::decryptedFile() const
{
    // Empty until a fetch has succeeded. A failed fetch leaves it empty.
    if (!m_file)
        return std::nullopt;
    return m_file->path();
}

QCoro::Task<> VoiceMessageState::toggle()
{
    // The checks run in a fixed order. A tap while playing only pauses. A tap while the fetch is
    // in progress is ignored, so one fetch runs at a time.
    if (m_playing) {
        m_player->pause();
        co_return;
    }
    if (m_loading)
        co_return;
    // Tracks whether this state is deleted during the await below.
    QPointer<VoiceMessageState> self(this);
    if (!m_file) {
        m_loading = true;
        emit changed();
        // A local copy keeps the service alive for the await even if this state is destroyed
        // meanwhile.
        const std::shared_ptr<MediaContentService> content = m_content;
        std::shared_ptr<const MediaTempFile> file;
        try {
            file = co_await content->tempFile(m_media);
        } catch (...) {
            // A failed fetch is only logged. The file stays null and the loading flag is cleared
            // below.
            qDebug().noquote() << "[VoiceMessageBubble] audio not fetched:" << errorText(std::current_exception());
        }
        if (!self)
            co_return; // closed meanwhile: its hold on the file goes with this frame
        m_file = file;
        m_loading = false;
        emit changed();
        if (!m_file)
            co_return; // no message; a later tap tries again
    }
    if (!m_player) {
        // Made on the first play: a list of many voice messages holds no players.
        m_player = std::make_unique<AudioPlayer>(m_settings);
        // From here on, the player's signals are the only source of m_playing, m_positionMs and,
        // when non-zero, m_totalMs.
        connect(m_player.get(), &AudioPlayer::playingChanged, this, [this](bool playing) {
            m_playing = playing;
            emit changed();
        });
        connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
            m_positionMs = ms;
            emit changed();
        });
        connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
            // A zero duration from the player keeps the length that the message carried.
            if (ms != 0) {
                m_totalMs = ms;
                emit changed();
            }
        });
        // Resetting the position to 0 makes remainingText show the full length again.
        connect(m_player.get(), &AudioPlayer::completed, this, [this] {
            m_playing = false;
            m_positionMs = 0;
            emit changed();
        });
    }
    co_await m_player->play(m_file->path());
}

int VoiceMessageState::playedBars() const
{
    // With no known length, no bar is filled. For example, 3000 ms of 12 000 ms is a share of
    // 0.25, which gives 7 of 28 bars.
    const double share = m_totalMs > 0 ? std::clamp(double(m_positionMs) / double(m_totalMs), 0.0, 1.0) : 0.0;
    return int(std::lround(kBars * share));
}

QString VoiceMessageState::remainingText() const
{
    // Before any play, it shows the length. Once started, even if paused, it shows what is left.
    // For example, 12 000 ms total with 4500 ms played reads "0:07".
    return minutesSeconds(m_playing || m_positionMs > 0 ? m_totalMs - m_positionMs : m_totalMs);
}

// The width is 36 (play) + 10 + 140 (wave) + 10 + 48 (times) = 244, and the height is 36.
QSize VoiceMessageState::contentSize() { return {kPlaySize + 10 + kWaveWidth + 10 + 48, kPlaySize}; }

QRect VoiceMessageState::playRect(const QRect &rect)
{
    // The control sits at the left edge, centred vertically in rect.
    return QRect(rect.left(), rect.top() + (rect.height() - kPlaySize) / 2, kPlaySize, kPlaySize);
}

void VoiceMessageState::paintPlayControl(QPainter &p, const QRectF &circle, bool loading, bool playing, bool focused)
{
    const VeltoColors &c = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(circle.topLeft());
    // Drawing happens in a 36-unit space scaled to the circle's width, so one set of coordinates
    // serves any size.
    const qreal k = circle.width() / kPlaySize;
    p.scale(k, k);
    p.setPen(focused ? QPen(c.textPrimary, 1.5) : Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(QRectF(1, 1, kPlaySize - 2, kPlaySize - 2));
    if (loading) {
        // A still arc: the list repaints only while something plays.
        p.setPen(QPen(c.onAccent, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree. The arc starts at 12 o'clock and spans 270°
        // clockwise because the span is negative.
        p.drawArc(QRectF(8, 8, 20, 20), 90 * 16, -270 * 16);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c.onAccent);
        if (playing) {
            p.drawRect(QRectF(12, 11, 4, 14));
            p.drawRect(QRectF(20, 11, 4, 14));
        } else {
            // A right-pointing triangle, the play mark.
            p.drawPolygon(QPolygonF({QPointF(14, 10), QPointF(26, 18), QPointF(14, 26)}));
        }
    }
    p.restore();
}

void VoiceMessageState::paintContent(QPainter &p, const QRect &rect, const VoiceMessageState &state, bool mine,
                                     const QString &displayTime, bool drawPlay)
{
    const VeltoColors &c = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (drawPlay)
        paintPlayControl(p, QRectF(playRect(rect)), state.isLoading(), state.isPlaying(), false);
    const QColor ink = mine ? c.bubbleMineText : c.bubbleTheirsText;

    // The waveform: the played share of bars in the full colour, the rest faded.
    const QRectF wave(rect.left() + kPlaySize + 10, rect.center().y() - kWaveHeight / 2.0, kWaveWidth, kWaveHeight);
    const int played = state.playedBars();
    QColor faded = ink;
    faded.setAlphaF(0.35);
    // Spacing is chosen so the last bar's right edge meets the wave's right edge: (140 − 2.5) / 27
    // ≈ 5.09 px.
    const double step = (kWaveWidth - kBarWidth) / (kBars - 1);
    p.setPen(Qt::NoPen);
    // Also bounded by the stored bars, so a shorter list draws fewer bars.
    for (int i = 0; i < kBars && i < state.bars().size(); ++i) {
        const double h = state.bars()[i] * kWaveHeight;
        p.setBrush(i < played ? ink : faded);
        p.drawRoundedRect(QRectF(wave.left() + i * step, wave.center().y() - h / 2, kBarWidth, h), 1.2, 1.2);
    }

    // The times column runs from 10 px past the wave to the right edge of rect.
    const QRect times(int(wave.right()) + 10, rect.top(), rect.right() - int(wave.right()) - 10, rect.height());
    p.setFont(VeltoTextStyles::labelMd().font());
    p.setPen(ink);
    // With a display time, the remaining time goes to the top and the display time to the bottom.
    // Without one, the remaining time is centred.
    p.drawText(times, Qt::AlignLeft | (displayTime.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop), state.remainingText());
    if (!displayTime.isEmpty()) {
        p.setFont(VeltoTextStyles::chatTimestamp().font());
        QColor dim = ink;
        dim.setAlphaF(0.6);
        p.setPen(dim);
        p.drawText(times, Qt::AlignLeft | Qt::AlignBottom, displayTime);
    }
    p.restore();
}

// --- the widget -----------------------------------------------------------------------

VoiceMessageBubble::VoiceMessageBubble(MediaRef media, std::shared_ptr<MediaContentService> content, qint64 durationMs,
                                       QString displayTime, bool isMine, MediaSettings settings, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<VoiceMessageState>(std::move(media), std::move(content), durationMs,
                                                                   std::move(settings))),
      m_displayTime(std::move(displayTime)), m_isMine(isMine)
{
    setObjectName(QStringLiteral("VoiceMessageBubble"));
    auto *play = new PlayControl(this);
    m_play = play;
    // The returned task is detached, so the click handler does not wait for the fetch or for
    // playback.
    connect(play, &QAbstractButton::clicked, this, [this] { detach(toggle(), QStringLiteral("voice.play")); });
    connect(m_state.get(), &VoiceMessageState::changed, this, [this, play] {
        play->sync();
        update();
    });
    // Built once from the duration passed in. Later length updates from the player do not change
    // it.
    setAccessibleName(QStringLiteral("음성 메시지 ") + minutesSeconds(durationMs));
    play->sync();
    onThemeChanged(this, [this] { update(); });
}

VoiceMessageBubble::~VoiceMessageBubble() = default;

QCoro::Task<> VoiceMessageBubble::toggle() { return m_state->toggle(); }

QSize VoiceMessageBubble::sizeHint() const
{
    const QSize content = VoiceMessageState::contentSize();
    // 12 + 244 + 12 gives 268 × 60.
    return {kPad + content.width() + kPad, kPad + content.height() + kPad};
}

QRect VoiceMessageBubble::bubbleRect() const
{
    // For example, a 300 px wide widget gives min(268, 216, 600) = 216. A sent bubble is aligned
    // to the right edge.
    const int w = std::min({sizeHint().width(), int(width() * 0.72), kMaxWidth});
    return QRect(m_isMine ? width() - w : 0, 0, w, height());
}

void VoiceMessageBubble::resizeEvent(QResizeEvent *)
{
    const QRect box = bubbleRect();
    // Places the child exactly where paintContent would have drawn the control, inside the same 12
    // px padding.
    m_play->move(VoiceMessageState::playRect(box.adjusted(kPad, kPad, -kPad, -kPad)).topLeft());
}

void VoiceMessageBubble::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = bubbleRect();
    p.setPen(Qt::NoPen);
    p.setBrush(m_isMine ? c.bubbleMine : c.bubbleTheirs);
    p.drawRoundedRect(box, 16, 16);
    // drawPlay is false because the PlayControl child draws the control on top of this.
    VoiceMessageState::paintContent(p, box.adjusted(kPad, kPad, -kPad, -kPad), *m_state, m_isMine, m_displayTime,
                                    false);
}

} // namespace velto
