#pragma once
// The peer's avatar in a voice match: a round avatar, blurred under a warm tint
// within its circle, with a caption,
// for the first thirty seconds, then it clears over half a second. A caller that
// wants it shown at once says so, also while the thirty seconds run. Every frame of
// the clearing is painted from one cached picture of the child.
#include "foundation/clock.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QVariantAnimation;

namespace velto {

class AvatarBlurWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRevealAfterMs = 30'000;
    static constexpr int kClearMs = 500;
    static constexpr qreal kStartSigma = 10;
    static constexpr qreal kStartTint = 0.3;

    AvatarBlurWidget(QWidget *child, bool revealImmediately, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    static QString caption() { return QStringLiteral("연결 중... 잠시 후 아바타가 나타납니다"); }
    void setRevealImmediately(bool reveal);

    QWidget *child() const { return m_child; }
    bool isRevealed() const { return m_revealed; }
    // The clearing's progress, 0 to 1.
    qreal progress() const { return m_progress; }
    qreal blurSigma() const;
    qreal tintOpacity() const;
    bool captionShown() const { return !m_revealed; }
    // The child alone, with nothing painted over it.
    bool isClear() const { return m_revealed && m_progress >= 1; }
    bool revealPending() const { return m_timer.isActive(); }
    bool isClearing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void reveal();
    void setProgress(qreal value);
    void place();
    const QImage &cached();

    QWidget *m_child;
    bool m_revealImmediately;
    std::shared_ptr<Clock> m_clock;
    QVariantAnimation *m_ctrl;
    ClockTimer m_timer;
    QImage m_cache;
    qreal m_progress = 0;
    bool m_revealed = false;
};

} // namespace velto
