#pragma once
// The caller seal badge: a circle in the seal's colour with a white star; green
// breathes, amber turns slowly, red stands still. No state moves while the platform
// asks for no animations.
#include "calls/call_state.h"

#include <QVariantAnimation>
#include <QWidget>

namespace velto {

class CallSealWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultSize = 64;

    explicit CallSealWidget(CallSealState state, double size = kDefaultSize, QWidget *parent = nullptr);

    CallSealState state() const { return m_state; }
    void setState(CallSealState state);
    double sealSize() const { return m_size; }

    // What the animation shows now: the green badge's scale and the amber badge's turn.
    double scale() const;
    double rotationRadians() const;
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    // The spoken label of a state.
    static QString label(CallSealState state);
    // The text under the star ("검증됨", "발신자 확인 불가"; amber has none).
    static QString caption(CallSealState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void restartAnimation();

    CallSealState m_state;
    double m_size;
    QVariantAnimation m_animation;
};

} // namespace velto
