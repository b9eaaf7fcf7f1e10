/*
 * Draws a rounded surface card over a soft drop shadow, with one child laid out inside. The
 * widget's rectangle includes margins for the shadow: cardRect() takes them off, and the layout
 * adds them to the padding. shadowImage() builds a blurred, tinted copy of the card shape and
 * caches it until the size or shadow colour changes. paintEvent() draws that image first and the
 * surface on top of it.
 */
#include "ui/widgets/velto_card.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <vector>

namespace velto {

namespace {

// Three passes of a box blur approach a Gaussian; only the alpha channel matters.
void blurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // One buffer holds a copy of the current row or column, so each pixel is averaged from values
    // not yet overwritten in this pass.
    std::vector<int> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) { // rows
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = qAlpha(row[x]);
            // The running sum covers the window from x−r to x+r; pixels beyond the edge count as
            // transparent, so the shadow fades out toward the image border.
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += (x >= 0 && x < w) ? line[size_t(x)] : 0;
            for (int x = 0; x < w; ++x) {
                // With kShadowBlur 4 the radius is 2 and the window is 5 wide. At a sharp edge
                // with two transparent and three opaque pixels in the window, the alpha becomes 3
                // × 255 / 5 = 153.
                row[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                const int out = x - radius;
                const int in = x + radius + 1;
                sum -= (out >= 0) ? line[size_t(out)] : 0;
                sum += (in < w) ? line[size_t(in)] : 0;
            }
        }
        for (int x = 0; x < w; ++x) { // columns
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += (y >= 0 && y < h) ? line[size_t(y)] : 0;
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                const int out = y - radius;
                const int in = y + radius + 1;
                sum -= (out >= 0) ? line[size_t(out)] : 0;
                sum += (in < h) ? line[size_t(in)] : 0;
            }
        }
    }
}

} // namespace

VeltoCard::VeltoCard(QWidget *child, QMargins padding, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    const int e = kShadowExtent;
    // With the default padding of 16 the margins are 20 on the left, top and right and 22 at the
    // bottom, which puts the child 16 pixels inside cardRect().
    m_layout->setContentsMargins(padding + QMargins(e, e, e, e + kShadowOffsetY));
    m_layout->setSpacing(0);
    setChild(child);
    onThemeChanged(this, [this] { update(); });
}

void VeltoCard::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        // deleteLater lets any event the old child is handling finish before it is destroyed.
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

QRect VeltoCard::cardRect() const
{
    const int e = kShadowExtent;
    return rect().adjusted(e, e, -e, -(e + kShadowOffsetY));
}

void VeltoCard::resizeEvent(QResizeEvent *e)
{
    // Clearing the cache here and comparing sizes in shadowImage() both force a rebuild at the new
    // size.
    m_shadow = QImage();
    QWidget::resizeEvent(e);
}

QImage VeltoCard::shadowImage(const QColor &color)
{
    if (!m_shadow.isNull() && m_shadowColor == color && m_shadowSize == size())
        return m_shadow;
    // The card's shape, blurred, then tinted with the shadow colour.
    QImage mask(size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardRect()).translated(0, kShadowOffsetY), VeltoTheme::kCardRadius,
                            VeltoTheme::kCardRadius);
        p.fillPath(path, Qt::black);
    }
    // Converted to straight (non-premultiplied) ARGB so blurAlpha can read alpha with qAlpha and
    // write black pixels of any alpha directly.
    mask = mask.convertToFormat(QImage::Format_ARGB32);
    blurAlpha(mask, kShadowBlur / 2);
    QImage tinted(size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, mask);
        // SourceIn keeps the blurred alpha and replaces the colour with the shadow colour's opaque
        // RGB.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), QColor(color.red(), color.green(), color.blue()));
    }
    // The shadow colour's own alpha sets how dark the shadow is at its darkest.
    QImage out(size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setOpacity(color.alphaF());
        p.drawImage(0, 0, tinted);
    }
    m_shadow = out;
    m_shadowColor = color;
    m_shadowSize = size();
    return m_shadow;
}

void VeltoCard::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.drawImage(0, 0, shadowImage(c.shadow));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(cardRect()), VeltoTheme::kCardRadius, VeltoTheme::kCardRadius);
    p.fillPath(path, c.surface);
}

} // namespace velto
