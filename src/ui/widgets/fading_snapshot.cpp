/*
 * Paints a stored picture over a given rectangle of its parent at an adjustable opacity. The
 * constructor places it on top and shows it at once, and each setOpacity repaints it.
 */
#include "ui/widgets/fading_snapshot.h"

#include <QPainter>

namespace velto {

FadingSnapshot::FadingSnapshot(QPixmap picture, const QRect &geometry, QWidget *parent)
    : QWidget(parent), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    raise();
    show();
}

void FadingSnapshot::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void FadingSnapshot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(rect(), m_picture);
}

} // namespace velto
