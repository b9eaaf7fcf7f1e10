#pragma once
// A calm entrance: the child fades in and rises 24 pixels into place over 350 ms
// (80 ms and fade only when animations are disabled). It runs once, when the page is
// first shown; a page hidden mid-way is finished at once.
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace velto {

class CalmPageTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 350;
    static constexpr int kReducedDurationMs = 80;
    static constexpr qreal kRise = 24;

    explicit CalmPageTransition(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int durationMs() const { return m_duration; }
    bool movesChild() const { return m_moves; }
    bool isAnimating() const;
    bool isFinished() const { return m_finished; }
    // Current opacity (0..1) and downward offset of the child.
    qreal opacity() const { return m_opacity; }
    qreal offset() const { return m_offset; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The child's height for a width, so that a scroll area gives a page of wrapping
    // texts the height they wrap to rather than that of one line each.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void setProgress(qreal curved);
    void finish();
    void placeChild();

    QWidget *m_child;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QVariantAnimation *m_anim = nullptr;
    int m_duration;
    bool m_moves;
    bool m_started = false;
    bool m_finished = false;
    qreal m_opacity = 0;
    qreal m_offset = 0;
};

} // namespace velto
