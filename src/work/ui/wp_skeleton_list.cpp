/*
 * Paints the loading placeholder as evenly spaced rounded bars. Its fixed height is worked out
 * once from the bar count and bar height.
 */
#include "work/ui/wp_skeleton_list.h"

#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QPainter>

namespace velto {

WpSkeletonList::WpSkeletonList(int bars, int barHeight, QWidget *parent)
    : QWidget(parent), m_bars(std::max(0, bars)), m_barHeight(barHeight)
{
    setAccessibleName(wt::kLoading);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize WpSkeletonList::sizeHint() const
{
    // For 3 bars 48 high: 3 × 48 + 2 gaps × 12 = 168, plus 16 of inset above and below gives 200.
    const int content = m_bars * m_barHeight + std::max(0, m_bars - 1) * 12;
    return {200, content + 32};
}

void WpSkeletonList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::surface());
    for (int i = 0; i < m_bars; ++i)
        p.drawRoundedRect(QRectF(16, 16 + i * (m_barHeight + 12), width() - 32, m_barHeight), 12, 12);
}

} // namespace velto
