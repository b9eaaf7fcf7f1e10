#pragma once
// The repeating 0..1 clock behind a shimmer. It runs only while its host widget is
// shown (and, when it respects the motion setting, while animations are allowed),
// so a hidden placeholder costs no timer at all.
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace velto {

class ShimmerClock : public QObject {
    Q_OBJECT
public:
    ShimmerClock(QWidget *host, int periodMs, bool respectsMotionSetting);

    double value() const { return m_value; }
    bool isRunning() const;
    int periodMs() const;
    // Whether the host should paint the still look (animations disabled).
    bool isStill() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QWidget *m_host;
    QVariantAnimation *m_anim;
    bool m_respectsMotion;
    double m_value = 0;
};

} // namespace velto
