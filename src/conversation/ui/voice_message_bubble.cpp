#include "conversation/ui/voice_message_bubble.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_crypto_service.h"
#include "platform/media/audio_player.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cmath>
#include <random>

namespace velto {

namespace {

constexpr int kPad = 12;
constexpr int kPlaySize = 36;
constexpr int kWaveWidth = 140;
constexpr int kWaveHeight = 28;
constexpr double kBarWidth = 2.5;
constexpr int kMaxWidth = 600;

QString minutesSeconds(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The round play control: a progress ring while the audio is fetched, else play or pause.
class PlayControl : public QAbstractButton {
public:
    PlayControl(VoiceMessageBubble *bubble) : QAbstractButton(bubble), m_bubble(bubble)
    {
        setObjectName(QStringLiteral("voicePlayControl"));
        setFixedSize(kPlaySize, kPlaySize);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_ring = new ProgressRing(20, 2, this);
        m_ring->move((kPlaySize - 20) / 2, (kPlaySize - 20) / 2);
        m_ring->hide();
    }
    void sync()
    {
        m_ring->setVisible(m_bubble->isLoading());
        setAccessibleName(m_bubble->isPlaying() ? QStringLiteral("일시정지") : QStringLiteral("재생"));
        update();
    }

protected:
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
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(c.textPrimary, 1.5) : Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        if (m_bubble->isLoading())
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(c.onAccent);
        if (m_bubble->isPlaying()) {
            p.drawRect(QRectF(12, 11, 4, 14));
            p.drawRect(QRectF(20, 11, 4, 14));
        } else {
            p.drawPolygon(QPolygonF({QPointF(14, 10), QPointF(26, 18), QPointF(14, 26)}));
        }
    }

private:
    VoiceMessageBubble *m_bubble;
    ProgressRing *m_ring;
};

QSet<QString> &cleanedDirs()
{
    static QSet<QString> dirs;
    return dirs;
}

} // namespace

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

QString VoiceMessageBubble::fileNameFor(const MediaRef &media)
{
    // The id comes from the peer: it names a file only when it cannot leave the folder.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id =
        safe.match(media.mediaId).hasMatch()
            ? media.mediaId
            : QString::fromLatin1(QCryptographicHash::hash(media.mediaId.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString ext = media.mime.contains(QLatin1String("opus")) ? QStringLiteral("opus") : QStringLiteral("m4a");
    return QStringLiteral("voice_play_") + id + QLatin1Char('.') + ext;
}

void VoiceMessageBubble::removeLeftovers(const QString &dir)
{
    const QDir d(dir);
    for (const QString &name : d.entryList({QStringLiteral("voice_play_*")}, QDir::Files))
        QFile::remove(d.filePath(name));
}

VoiceMessageBubble::VoiceMessageBubble(MediaRef media, std::shared_ptr<MediaCryptoService> crypto, qint64 durationMs,
                                       QString displayTime, bool isMine, MediaSettings settings, Options options,
                                       QWidget *parent)
    : QWidget(parent), m_media(std::move(media)), m_crypto(std::move(crypto)), m_displayTime(std::move(displayTime)),
      m_isMine(isMine), m_tempDir(options.tempDir.isEmpty() ? QDir::tempPath() : options.tempDir),
      m_player(std::make_unique<AudioPlayer>(std::move(settings))), m_bars(genBars(m_media.mediaId)),
      m_totalMs(durationMs)
{
    setObjectName(QStringLiteral("VoiceMessageBubble"));
    // Files a previous run could not delete go the first time this folder is used.
    if (!cleanedDirs().contains(m_tempDir)) {
        cleanedDirs().insert(m_tempDir);
        removeLeftovers(m_tempDir);
    }
    auto *play = new PlayControl(this);
    m_play = play;
    connect(play, &QAbstractButton::clicked, this, [this] { detach(toggle(), QStringLiteral("voice.play")); });
    connect(m_player.get(), &AudioPlayer::playingChanged, this, [this, play](bool playing) {
        m_playing = playing;
        play->sync();
        update();
    });
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        update();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms != 0) {
            m_totalMs = ms;
            update();
        }
    });
    connect(m_player.get(), &AudioPlayer::completed, this, [this, play] {
        m_playing = false;
        m_positionMs = 0;
        play->sync();
        update();
    });
    setAccessibleName(QStringLiteral("음성 메시지 ") + minutesSeconds(durationMs));
    play->sync();
    onThemeChanged(this, [this] { update(); });
}

VoiceMessageBubble::~VoiceMessageBubble()
{
    m_player.reset();
    // The decrypted audio lives only as long as its bubble.
    if (m_file)
        QFile::remove(*m_file);
}

QCoro::Task<> VoiceMessageBubble::toggle()
{
    if (m_playing) {
        m_player->pause();
        co_return;
    }
    if (m_loading)
        co_return;
    QPointer<VoiceMessageBubble> self(this);
    auto *play = static_cast<PlayControl *>(m_play);
    if (!m_file) {
        m_loading = true;
        play->sync();
        update();
        const std::shared_ptr<MediaCryptoService> crypto = m_crypto;
        const MediaRef media = m_media;
        QByteArray audio;
        bool failed = false;
        try {
            audio = co_await crypto->downloadAndDecrypt(media);
        } catch (...) {
            qDebug().noquote() << "[VoiceMessageBubble] audio not fetched:" << errorText(std::current_exception());
            failed = true;
        }
        if (!self)
            co_return; // closed meanwhile: nothing is written
        if (!failed) {
            const QString path = QDir(m_tempDir).filePath(fileNameFor(m_media));
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(audio) == audio.size() && file.commit())
                m_file = path;
            else
                failed = true;
        }
        m_loading = false;
        play->sync();
        update();
        if (failed)
            co_return; // no message; a later tap tries again
    }
    co_await m_player->play(*m_file);
}

int VoiceMessageBubble::playedBars() const
{
    const double share = m_totalMs > 0 ? std::clamp(double(m_positionMs) / double(m_totalMs), 0.0, 1.0) : 0.0;
    return int(std::lround(kBars * share));
}

QString VoiceMessageBubble::remainingText() const
{
    return minutesSeconds(m_playing || m_positionMs > 0 ? m_totalMs - m_positionMs : m_totalMs);
}

QSize VoiceMessageBubble::sizeHint() const
{
    return {kPad + kPlaySize + 10 + kWaveWidth + 10 + 48 + kPad, kPad + kPlaySize + kPad};
}

QRect VoiceMessageBubble::bubbleRect() const
{
    const int w = std::min({sizeHint().width(), int(width() * 0.72), kMaxWidth});
    return QRect(m_isMine ? width() - w : 0, 0, w, height());
}

void VoiceMessageBubble::resizeEvent(QResizeEvent *)
{
    const QRect box = bubbleRect();
    m_play->move(box.left() + kPad, box.top() + (box.height() - kPlaySize) / 2);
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
    const QColor ink = m_isMine ? c.bubbleMineText : c.bubbleTheirsText;

    // The waveform: the played share of bars in the full colour, the rest faded.
    const QRectF wave(box.left() + kPad + kPlaySize + 10, box.center().y() - kWaveHeight / 2.0, kWaveWidth,
                      kWaveHeight);
    const int played = playedBars();
    QColor faded = ink;
    faded.setAlphaF(0.35);
    const double step = (kWaveWidth - kBarWidth) / (kBars - 1);
    for (int i = 0; i < kBars; ++i) {
        const double h = m_bars[i] * kWaveHeight;
        p.setBrush(i < played ? ink : faded);
        p.drawRoundedRect(QRectF(wave.left() + i * step, wave.center().y() - h / 2, kBarWidth, h), 1.2, 1.2);
    }

    const QRect times(int(wave.right()) + 10, box.top() + kPad, box.right() - kPad - int(wave.right()) - 10,
                      box.height() - 2 * kPad);
    QFont f = VeltoTextStyles::labelMd().font();
    p.setFont(f);
    p.setPen(ink);
    p.drawText(times, Qt::AlignLeft | Qt::AlignTop, remainingText());
    f = VeltoTextStyles::chatTimestamp().font();
    p.setFont(f);
    QColor dim = ink;
    dim.setAlphaF(0.6);
    p.setPen(dim);
    p.drawText(times, Qt::AlignLeft | Qt::AlignBottom, m_displayTime);
}

} // namespace velto
