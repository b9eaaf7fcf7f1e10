#pragma once
// A pill that tells how to get to the next person. Shown, it stays for three
// seconds and then fades out; shown again later, it fades in and out again. It
// takes no clicks.
#include "foundation/clock.h"

#include <QWidget>
#include <memory>

class QVariantAnimation;

namespace velto {

class SwipeHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 500;
    static constexpr qint64 kHideAfterMs = 3000;

    SwipeHint(bool visible, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    static QString text() { return QStringLiteral("↓ 아래로 밀면 다음 사람"); }
    void setHintVisible(bool visible);
    bool hintVisible() const { return m_visible; }
    // 0 to 1: what is painted.
    qreal opacity() const { return m_opacity; }
    bool hideScheduled() const { return m_hide.isActive(); }
    bool isFading() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void runTo(qreal target);
    void scheduleHide();

    std::shared_ptr<Clock> m_clock;
    bool m_visible;
    qreal m_opacity;
    QVariantAnimation *m_ctrl;
    ClockTimer m_hide;
};

} // namespace velto
