#pragma once
// A row of bars that follows audio levels (0 to 1), easing towards them: quickly
// while active, slowly while not. Drawn only: nothing here is read aloud, the
// caller names the row when it means something.
#include <QTimer>
#include <QWidget>

namespace velto {

enum class WaveformSize { small, large };

class VoiceWaveform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 16;
    // The height of a bar with no sound, as a share of the full height.
    static constexpr qreal kRestLevel = 0.05;

    VoiceWaveform(QList<qreal> levels, bool active, WaveformSize size, QWidget *parent = nullptr);

    void setLevels(QList<qreal> levels);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // One animation step: the shown values move towards the levels.
    void tick();
    const QList<qreal> &shown() const { return m_shown; }
    // The bars as they are drawn now, in widget coordinates.
    QList<QRectF> bars() const;
    QColor barColour() const;
    bool isTicking() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int restingCount() const { return m_size == WaveformSize::large ? 16 : 8; }
    qreal barRoom() const { return m_size == WaveformSize::large ? 40 : 16; }
    void wake();

    QList<qreal> m_levels;
    bool m_active;
    WaveformSize m_size;
    QList<qreal> m_shown;
    QTimer m_timer;
};

} // namespace velto
