/*
 * Paints a section heading: the label centred in the small label font, with a thin muted rule on
 * each side. The label also serves as the widget's accessible name.
 */
#include "work/ui/wp_section_header.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>

namespace velto {

WpSectionHeader::WpSectionHeader(const QString &label, QWidget *parent) : QWidget(parent), m_label(label)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height is the font's line height plus 4. The width of 200 is only a hint, since the header
// expands horizontally.
QSize WpSectionHeader::sizeHint() const { return {200, QFontMetrics(VeltoTextStyles::labelSm().font()).height() + 4}; }

void WpSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = VeltoTextStyles::labelSm().font();
    const QFontMetrics fm(f);
    const double textW = fm.horizontalAdvance(m_label);
    // There is a 12-pixel gap on each side of the text. At width 300 with text 60 wide, rule =
    // (300 - 60 - 24) / 2 = 108, so the text spans 120 to 180. Text wider than the widget clamps
    // the rules to 0.
    const double rule = std::max(0.0, (width() - textW - 24) / 2);
    const double mid = height() / 2.0;
    p.setPen(QPen(wp::muted(), 0.5));
    p.drawLine(QPointF(0, mid), QPointF(rule, mid));
    p.drawLine(QPointF(width() - rule, mid), QPointF(width(), mid));
    p.setFont(f);
    p.drawText(QRectF(rule + 12, 0, textW, height()), Qt::AlignCenter, m_label);
}

} // namespace velto
