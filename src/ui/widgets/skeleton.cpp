/*
 * Paints the card-family loading placeholders, with paintShimmerBox as the one routine that draws
 * a box, either flat in surfaceMuted or under the sliding sheen. ShimmerBox fills its own rect
 * with it. SkeletonCard::paintCard lays out a frame, an optional leading box and the line boxes
 * from a SkeletonCardShape and calls it for each. SkeletonCard and SkeletonList each own a
 * ShimmerClock and pass its value() and isStill() into paintCard, so every box in one widget
 * shares one phase.
 */
#include "ui/widgets/skeleton.h"

#include "ui/widgets/shimmer_clock.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velto {

QString loadingAnnouncement() { return QStringLiteral("불러오는 중"); }

void paintShimmerBox(QPainter &p, const QRectF &box, qreal radius, double value, bool still)
{
    const VeltoColors &c = veltoColors();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (still) {
        p.fillPath(path, c.surfaceMuted);
        return;
    }
    // As value goes 0→1 the band's centre moves from -0.3 to 1.3 of the width, so it enters and
    // leaves beyond the edges. At value 0.5 the stops sit at 0.2, 0.5 and 0.8, each clamped into
    // the gradient's 0..1 range.
    const double pos = value * 1.6 - 0.3;
    QLinearGradient g(box.topLeft(), box.topRight());
    g.setColorAt(std::clamp(pos - 0.3, 0.0, 1.0), c.surfaceMuted);
    g.setColorAt(std::clamp(pos, 0.0, 1.0), c.border);
    g.setColorAt(std::clamp(pos + 0.3, 0.0, 1.0), c.surfaceMuted);
    p.fillPath(path, c.surfaceMuted);
    p.fillPath(path, g);
}

// ---- ShimmerBox

ShimmerBox::ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_clock(new ShimmerClock(this, kPeriodMs, true))
{
    // With a width the box is fixed in both directions; without one it keeps the height and
    // stretches across the layout.
    if (width)
        setFixedSize(*width, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    onThemeChanged(this, [this] { update(); });
}

bool ShimmerBox::isAnimating() const { return m_clock->isRunning(); }

void ShimmerBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintShimmerBox(p, rect(), m_radius, m_clock->value(), m_clock->isStill());
}

SkeletonLine::SkeletonLine(std::optional<int> width, int height, QWidget *parent) : ShimmerBox(width, height, 4, parent)
{
    // Decoration only: nothing for assistive technology to announce.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

// ---- SkeletonCard

std::vector<SkeletonCardShape::Line> SkeletonCardShape::lines() const
{
    std::vector<Line> out;
    for (int i = 0; i < lineCount; ++i) {
        // The first line is the 16-pixel title bar; the rest are 12 pixels tall and start at full
        // width.
        Line line{std::nullopt, i == 0 ? 16.0 : 12.0};
        // Only a card with two or more lines shortens its last line to 120 pixels, so a single
        // line stays full width.
        if (lineCount > 1 && i == lineCount - 1)
            line.width = 120;
        out.push_back(line);
    }
    return out;
}

int SkeletonCardShape::contentHeight() const
{
    int column = 0;
    for (const Line &line : lines())
        column += int(line.height);
    // Gaps of 8 pixels fall only between lines. The default 3 lines give 16+12+12+16 = 56, max(56,
    // 56) = 56 with the 56-pixel leading box, and a total height of 16 + 56 + 16 = 88. Zero lines
    // give 0.
    column += std::max(0, lineCount - 1) * 8;
    return leadingBox ? std::max(column, leadingSize) : column;
}

int SkeletonCardShape::height() const { return innerPadding.top() + contentHeight() + innerPadding.bottom(); }

void SkeletonCard::paintCard(QPainter &p, const QRectF &rect, const SkeletonCardShape &shape, double value, bool still)
{
    const VeltoColors &c = veltoColors();
    if (shape.framed) {
        QPainterPath frame;
        // Insetting by half a pixel keeps the 1-pixel outline inside the rect.
        frame.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(frame, c.surface);
        p.setPen(QPen(c.border, 1));
        p.drawPath(frame);
        p.setPen(Qt::NoPen);
    }
    QRectF content = rect.adjusted(shape.innerPadding.left(), shape.innerPadding.top(), -shape.innerPadding.right(),
                                   -shape.innerPadding.bottom());
    if (shape.leadingBox) {
        paintShimmerBox(p, QRectF(content.left(), content.top(), shape.leadingSize, shape.leadingSize), 14, value,
                        still);
        // The lines start 12 pixels to the right of the leading box.
        content.setLeft(content.left() + shape.leadingSize + 12);
    }
    qreal y = content.top();
    for (const SkeletonCardShape::Line &line : shape.lines()) {
        // A fixed-width line is clamped to the content, so the 120-pixel last line never runs past
        // a narrower card.
        const qreal w = line.width ? std::min<qreal>(*line.width, content.width()) : content.width();
        paintShimmerBox(p, QRectF(content.left(), y, w, line.height), 4, value, still);
        y += line.height + 8;
    }
}

SkeletonCard::SkeletonCard(const SkeletonCardShape &shape, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_clock(new ShimmerClock(this, ShimmerBox::kPeriodMs, true))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(loadingAnnouncement());
    onThemeChanged(this, [this] { update(); });
}

bool SkeletonCard::isAnimating() const { return m_clock->isRunning(); }

QSize SkeletonCard::sizeHint() const
{
    const int leading = m_shape.leadingBox ? m_shape.leadingSize + 12 : 0;
    // 160 is the hinted width of the line column; with the leading box and default padding this
    // gives 16 + 68 + 160 + 16 = 260.
    return QSize(m_shape.innerPadding.left() + leading + 160 + m_shape.innerPadding.right(), m_shape.height());
}

void SkeletonCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, rect(), m_shape, m_clock->value(), m_clock->isStill());
}

// ---- SkeletonList

SkeletonList::SkeletonList(int cardCount, bool leadingBox, QMargins outerPadding, QWidget *parent)
    : QWidget(parent), m_cardCount(std::max(0, cardCount)), m_leadingBox(leadingBox), m_padding(outerPadding),
      m_clock(new ShimmerClock(this, ShimmerBox::kPeriodMs, true))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(loadingAnnouncement());
    onThemeChanged(this, [this] { update(); });
}

SkeletonCardShape SkeletonList::cardShape() const
{
    SkeletonCardShape shape;
    shape.lineCount = 3;
    shape.leadingBox = m_leadingBox;
    shape.leadingSize = 56;
    shape.framed = true;
    shape.innerPadding = QMargins(16, 16, 16, 16);
    return shape;
}

bool SkeletonList::isAnimating() const { return m_clock->isRunning(); }

QSize SkeletonList::sizeHint() const
{
    const int cardHeight = cardShape().height();
    // Gaps fall only between cards. Two 88-pixel cards with the default padding give 16 + 176 + 12
    // + 16 = 220. A negative count was clamped to 0 in the constructor, which leaves just the
    // padding.
    const int h =
        m_padding.top() + m_cardCount * cardHeight + std::max(0, m_cardCount - 1) * kCardGap + m_padding.bottom();
    return QSize(m_padding.left() + 240 + m_padding.right(), h);
}

void SkeletonList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SkeletonCardShape shape = cardShape();
    const int cardHeight = shape.height();
    qreal y = m_padding.top();
    for (int i = 0; i < m_cardCount; ++i) {
        // Each card spans the current width less the side padding, so the cards follow resizes
        // while their height still comes from the shape.
        const QRectF r(m_padding.left(), y, width() - m_padding.left() - m_padding.right(), cardHeight);
        // Every card takes the same clock value, so the sheen crosses all the cards in step.
        SkeletonCard::paintCard(p, r, shape, m_clock->value(), m_clock->isStill());
        y += cardHeight + kCardGap;
    }
}

} // namespace velto
