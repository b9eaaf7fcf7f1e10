/*
 * ListShimmer fills the rounded boxes a subclass returns from boxes() as one path. It then paints
 * a horizontal gradient over that same path, shifted by a ShimmerClock's value. ChatListSkeleton
 * places an avatar and text boxes for each placeholder row; ConversationSkeleton stacks four
 * bubbles on alternating sides. Both compute their boxes from the present width on every paint, so
 * they follow resizes.
 */
#include "ui/widgets/shimmer.h"

#include "ui/widgets/shimmer_clock.h"
#include "ui/widgets/skeleton.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velto {

ListShimmer::ListShimmer(QWidget *parent) : QWidget(parent), m_clock(new ShimmerClock(this, kPeriodMs, false))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(loadingAnnouncement());
    onThemeChanged(this, [this] { update(); });
}

bool ListShimmer::isAnimating() const { return m_clock->isRunning(); }
double ListShimmer::phase() const { return m_clock->value(); }
// Maps phase 0..1 to -width..+width: at phase 0.25 and width 400 the gradient starts at -200.
qreal ListShimmer::sheenShift(double phase, qreal width) { return (phase * 2 - 1) * width; }

void ListShimmer::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    for (const Box &box : boxes())
        shape.addRoundedRect(box.rect, box.radius, box.radius);
    // The sheen covers the boxes only: painted over their fill, clipped to their shape.
    p.fillPath(shape, argb(kBoxFill));
    const qreal w = width();
    const qreal shift = sheenShift(m_clock->value(), w);
    // The gradient spans one widget width from the shift, with its highlight at the middle, so
    // over one period the highlight travels from -w/2 to 1.5w.
    QLinearGradient sheen(QPointF(shift, 0), QPointF(shift + w, 0));
    sheen.setColorAt(0.2, c.accentSubtle);
    sheen.setColorAt(0.5, c.goldLight);
    sheen.setColorAt(0.8, c.accentSubtle);
    p.fillPath(shape, sheen);
}

ChatListSkeleton::ChatListSkeleton(int rowCount, QWidget *parent)
    : ListShimmer(parent), m_rowCount(std::max(0, rowCount))
{}

QSize ChatListSkeleton::sizeHint() const { return QSize(360, 8 + m_rowCount * kRowHeight + 8); }

QList<ListShimmer::Box> ChatListSkeleton::boxes() const
{
    QList<Box> out;
    const qreal w = width();
    for (int i = 0; i < m_rowCount; ++i) {
        const qreal top = 8 + i * kRowHeight + 12;
        const qreal left = 16;
        const qreal right = w - 16;
        out.append({QRectF(left, top, 44, 44), 9999});
        const qreal columnLeft = left + 44 + 12;
        // The two text lines, 14 and 11 tall with 8 between, take 33 pixels and are centred on the
        // 44-pixel avatar, 5.5 from its top.
        out.append({QRectF(columnLeft, top + (44 - 33) / 2.0, 160, 14), 4});
        out.append({QRectF(columnLeft, top + (44 - 33) / 2.0 + 14 + 8, 100, 11), 4});
        out.append({QRectF(right - 36, top + (44 - 11) / 2.0, 36, 11), 4});
    }
    return out;
}

ConversationSkeleton::ConversationSkeleton(QWidget *parent) : ListShimmer(parent) {}

// 16 at the top, the four bubble heights (172), 8 above and below each bubble (4 × 16), and 16 at
// the bottom: 268.
QSize ConversationSkeleton::sizeHint() const { return QSize(360, 16 + (42 + 36 + 58 + 36) + 4 * 16 + 16); }

QList<ListShimmer::Box> ConversationSkeleton::boxes() const
{
    struct Bubble {
        qreal w, h;
        bool left;
    };
    static constexpr Bubble bubbles[] = {{180, 42, true}, {140, 36, false}, {220, 58, true}, {120, 36, false}};
    QList<Box> out;
    qreal y = 16;
    for (const Bubble &b : bubbles) {
        y += 8;
        // Left bubbles start 16 from the left edge; right ones end 16 from the right edge.
        const qreal x = b.left ? 16 : width() - 16 - b.w;
        out.append({QRectF(x, y, b.w, b.h), 16});
        y += b.h + 8;
    }
    return out;
}

} // namespace velto
