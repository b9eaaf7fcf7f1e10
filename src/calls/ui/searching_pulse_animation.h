#pragma once
// Three rings that swell outwards from a dot while a partner is being looked for.
// With fewer animations asked for, three still rings instead. Drawn only: nothing
// here is read aloud.
#include <QWidget>

class QVariantAnimation;

namespace velto {

class SearchingPulseAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1500;
    static constexpr int kSide = 240;

    explicit SearchingPulseAnimation(QWidget *parent = nullptr);

    bool isAnimating() const;
    // Where each ring is at the controller's value `t`: radius and opacity.
    struct Ring {
        qreal radius;
        qreal opacity;
    };
    static QList<Ring> ringsAt(qreal t);
    static QList<Ring> stillRings();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void follow();

    QVariantAnimation *m_ctrl;
    qreal m_t = 0;
};

} // namespace velto
