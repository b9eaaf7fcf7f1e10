#pragma once
// Wraps a match view for a swipe to the next person. Both match screens place it
// switched off: then it shows its child unchanged and takes no touch or drag (the
// "다음 >" button skips). No swipe is defined for it switched on, so it does
// nothing more then either.
#include <QWidget>

class QVariantAnimation;

namespace velto {

class SkipGestureLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 300;

    SkipGestureLayer(QWidget *child, bool enabled, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool gestureEnabled() const { return m_enabled; }

private:
    QWidget *m_child;
    bool m_enabled;
    QVariantAnimation *m_slide; // kept for the slide a switched-on layer would run
};

} // namespace velto
