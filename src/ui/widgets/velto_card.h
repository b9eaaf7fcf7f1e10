#pragma once
// The theme's card: the surface colour on a rounded rectangle of radius 12, lifted
// by an elevation-2 shadow in the palette's shadow colour, with padding around one
// child. The shadow is drawn inside the widget's margins (kShadowExtent around the
// card, more below), so neighbouring widgets never cover it.
#include <QImage>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace velto {

class VeltoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultPadding = 16;
    // Elevation 2: the shadow falls 2 pixels down and spreads 4 pixels.
    static constexpr int kShadowOffsetY = 2;
    static constexpr int kShadowBlur = 4;
    static constexpr int kShadowExtent = kShadowBlur;

    explicit VeltoCard(QWidget *child = nullptr, QMargins padding = QMargins(16, 16, 16, 16),
                       QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // Where the card itself is drawn, inside the shadow's margins.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QImage shadowImage(const QColor &color);

    QVBoxLayout *m_layout;
    QWidget *m_child = nullptr;
    QImage m_shadow;
    QColor m_shadowColor;
    QSize m_shadowSize;
};

} // namespace velto
