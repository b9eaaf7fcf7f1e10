#pragma once
// The peer-is-typing row under the message list: a received-style bubble with three
// dots that rise and fall in turn. The dots move only while the row is shown and
// motion is not reduced; a hidden row runs no timer.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace velto {

class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1200;
    static constexpr int kFrameMs = 33;

    explicit TypingIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool isAnimating() const { return m_timer.isActive(); }

    // How far a dot with `phase` is raised (0..3 pixels) at `cycle` in [0, 1).
    static double dotLift(double cycle, double phase);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void syncTimer();

    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace velto
