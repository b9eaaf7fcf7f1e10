#pragma once
// An indeterminate circular progress indicator. It turns only while shown.
#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace velto {

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 20, qreal strokeWidth = 2, QWidget *parent = nullptr);
    bool isAnimating() const;
    // A fixed colour in place of the theme's accent (screens with a palette of their own).
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    qreal m_stroke;
    qreal m_phase = 0;
    QVariantAnimation *m_anim;
    QColor m_color; // invalid: the theme's accent
};

} // namespace velto
