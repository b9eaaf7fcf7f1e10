#pragma once
// A picture of a widget's previous look laid over its place, for the old look to
// fade out while the new one is already there beneath. It takes no input and no
// focus, so nothing of the old look can be pressed while it goes.
#include <QPixmap>
#include <QWidget>

namespace velto {

class FadingSnapshot : public QWidget {
    Q_OBJECT
public:
    // Shown over `geometry` of `parent`, above its other children, at full opacity.
    FadingSnapshot(QPixmap picture, const QRect &geometry, QWidget *parent);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};

} // namespace velto
