#include "calls/ui/voice_waveform.h"

#include "ui/theme/motion_settings.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velto {

namespace {
constexpr qreal kBarWidth = 4;
constexpr qreal kBarGap = 4;
} // namespace

VoiceWaveform::VoiceWaveform(QList<qreal> levels, bool active, WaveformSize size, QWidget *parent)
    : QWidget(parent), m_levels(std::move(levels)), m_active(active), m_size(size)
{
    setObjectName(QStringLiteral("VoiceWaveform"));
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(size == WaveformSize::large ? 48 : 24);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &VoiceWaveform::tick);
    wake();
}

QSize VoiceWaveform::sizeHint() const
{
    const auto n = qreal(std::max<qsizetype>(restingCount(), m_levels.size()));
    return {int(std::ceil(n * kBarWidth + (n - 1) * kBarGap)) + 8, height()};
}

void VoiceWaveform::setLevels(QList<qreal> levels)
{
    m_levels = std::move(levels);
    wake();
}

void VoiceWaveform::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
    wake();
}

void VoiceWaveform::wake()
{
    if (animationsDisabled()) {
        // No easing: the bars stand at their levels at once.
        m_timer.stop();
        m_shown = m_levels.isEmpty() ? QList<qreal>(restingCount(), kRestLevel) : m_levels;
        update();
        return;
    }
    if (!m_timer.isActive())
        m_timer.start();
}

void VoiceWaveform::tick()
{
    if (m_levels.isEmpty()) {
        m_shown = QList<qreal>(restingCount(), kRestLevel);
    } else if (m_shown.size() == m_levels.size()) {
        const qreal rate = m_active ? 0.3 : 0.08;
        bool settled = true;
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            const qreal next = std::clamp(m_shown[i] + (m_levels[i] - m_shown[i]) * rate, 0.0, 1.0);
            settled = settled && std::abs(next - m_shown[i]) < 1e-4;
            m_shown[i] = next;
        }
        // Levels that stand still need no more frames until they change.
        if (settled)
            m_timer.stop();
    } else {
        m_shown = m_levels;
    }
    update();
}

QList<QRectF> VoiceWaveform::bars() const
{
    const QList<qreal> values = m_shown.isEmpty() ? QList<qreal>(restingCount(), kRestLevel) : m_shown;
    const auto n = qreal(values.size());
    const qreal room = barRoom();
    const qreal left = (width() - (kBarWidth * n + kBarGap * (n - 1))) / 2;
    QList<QRectF> out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qreal h = std::clamp(values[i] * (room - 4) + 4, 4.0, room);
        out << QRectF(left + qreal(i) * (kBarWidth + kBarGap), (height() - h) / 2, kBarWidth, h);
    }
    return out;
}

QColor VoiceWaveform::barColour() const { return m_active ? QColor(0x6A, 0x74, 0x90) : QColor(0xCC, 0xCC, 0xCC); }

void VoiceWaveform::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(barColour());
    for (const QRectF &bar : bars())
        p.drawRoundedRect(bar, 4, 4);
}

} // namespace velto
