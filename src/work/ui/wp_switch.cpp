/*
 * Paints a checkable two-state switch from its checked flag and focus. A click or Space flips the
 * state through QAbstractButton's own handling.
 */
#include "work/ui/wp_switch.h"

#include "work/ui/work_palette.h"

#include <QPainter>

namespace velto {

WpSwitch::WpSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // StrongFocus lets both Tab and a click give it focus, which the focus ring below shows.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WpSwitch::sizeHint() const { return {44, 26}; }

void WpSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 44×26 the track is 40×16 at (2, 5), with fully round ends.
    const QRectF track = QRectF(rect()).adjusted(2, 5, -2, -5);
    const bool on = isChecked();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? wp::faded(wp::teal(), 0.4) : wp::surface());
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = height() - 6.0;
    // The thumb diameter is height - 6, which is 20 at the hinted size. It sits at x = 3 when off
    // and at 44 - 20 - 3 = 21 when on.
    const QRectF thumb(on ? width() - d - 3 : 3, 3, d, d);
    p.setBrush(on ? wp::teal() : wp::secondaryText());
    p.drawEllipse(thumb);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(wp::primaryText(), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

} // namespace velto
