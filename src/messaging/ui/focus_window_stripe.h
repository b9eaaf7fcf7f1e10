#pragma once
// The focus stripe of the chat list, shown while focus mode is active now. Collapsed
// it is a 44-px area with a 4-px accent bar at its bottom (opacity 0.6); a tap (or
// Enter / Space) expands it to a 48-px bar at full opacity that says what focus
// mode does and offers "끄기", which collapses it again (focus mode stays on).
// Expanding grows the bar from 4 to 48 px in 200 ms on a decelerating curve;
// collapsing drops it back at once while the opacity fades in 150 ms. Without
// animations the values are set directly.
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velto {

class FocusWindowStripe : public QWidget {
    Q_OBJECT
public:
    static constexpr int kForwardMs = 200;
    static constexpr int kReverseMs = 150;

    explicit FocusWindowStripe(QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    qreal barHeight() const { return m_barHeight; }
    qreal barOpacity() const { return m_opacity; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *offButton() const { return m_off; }
    QVariantAnimation *animation() const { return m_animation; }

    // The easing of the forward run: the cubic Bézier through (0, 0), (0, 1).
    static QEasingCurve expandCurve();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void apply(qreal t, bool forward);
    void settle();

    bool m_active = false;
    bool m_expanded = false;
    qreal m_barHeight;
    qreal m_opacity = 0.6;
    QVariantAnimation *m_animation;
    QLabel *m_message;
    QPushButton *m_off;
};

} // namespace velto
