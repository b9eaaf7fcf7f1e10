#include "ui/widgets/velto_glyphs.h"

#include "ui/widgets/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace velto {

namespace {

// Draws on a 24 × 24 grid with the pen already set; `color` fills the solid glyphs.
void drawGlyph(QPainter &p, VeltoGlyph glyph, const QColor &color)
{
    auto filled = [&] { p.setBrush(color); };
    switch (glyph) {
    case VeltoGlyph::CallVoice:
        p.drawPath([] {
            QPainterPath h;
            h.moveTo(6, 3);
            h.lineTo(9.5, 3);
            h.lineTo(11, 8);
            h.lineTo(8.5, 10);
            h.cubicTo(9.8, 12.8, 11.2, 14.2, 14, 15.5);
            h.lineTo(16, 13);
            h.lineTo(21, 14.5);
            h.lineTo(21, 18);
            h.cubicTo(21, 19.7, 19.7, 21, 18, 21);
            h.cubicTo(10, 20.5, 3.5, 14, 3, 6);
            h.cubicTo(3, 4.3, 4.3, 3, 6, 3);
            return h;
        }());
        break;
    case VeltoGlyph::CallVideo:
        p.drawRoundedRect(QRectF(2.5, 6, 13, 12), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
        break;
    case VeltoGlyph::Timer:
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        p.drawLine(QPointF(18.5, 6), QPointF(20, 4.5));
        break;
    case VeltoGlyph::Reply:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(3, 11), QPointF(9, 17)}));
        p.drawPath([] {
            QPainterPath h;
            h.moveTo(3, 11);
            h.lineTo(14, 11);
            h.cubicTo(18.5, 11, 21, 14, 21, 19);
            return h;
        }());
        break;
    case VeltoGlyph::ForwardArrow:
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(21, 11), QPointF(15, 17)}));
        p.drawPath([] {
            QPainterPath h;
            h.moveTo(21, 11);
            h.lineTo(10, 11);
            h.cubicTo(5.5, 11, 3, 14, 3, 19);
            return h;
        }());
        break;
    case VeltoGlyph::Flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        p.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(19, 4), QPointF(16, 8.5), QPointF(19, 13), QPointF(5, 13)}));
        break;
    case VeltoGlyph::BlockSign:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        break;
    case VeltoGlyph::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(12, 7.5), 0.8, 0.8);
        break;
    case VeltoGlyph::Smile:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawArc(QRectF(7.5, 8, 9, 8), 200 * 16, 140 * 16);
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(9, 9.5), 0.8, 0.8);
        p.drawEllipse(QPointF(15, 9.5), 0.8, 0.8);
        break;
    case VeltoGlyph::Image:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawEllipse(QPointF(8.5, 9.5), 1.8, 1.8);
        p.drawPolyline(
            QPolygonF({QPointF(3.5, 18), QPointF(10, 12), QPointF(14, 16), QPointF(16.5, 13.5), QPointF(20.5, 17.5)}));
        break;
    case VeltoGlyph::RequestQuote:
        p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(15, 3), QPointF(19, 7), QPointF(19, 21), QPointF(5, 21)}));
        p.drawLine(QPointF(9, 11), QPointF(15, 11));
        p.drawLine(QPointF(9, 15), QPointF(15, 15));
        p.drawLine(QPointF(12, 8), QPointF(12, 18));
        break;
    case VeltoGlyph::ChatBubble:
        p.drawPolygon(QPolygonF({QPointF(4, 4), QPointF(20, 4), QPointF(20, 16), QPointF(9, 16), QPointF(4, 20)}));
        break;
    case VeltoGlyph::ArrowUpRight:
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(18, 6), QPointF(18, 15)}));
        break;
    case VeltoGlyph::ArrowDownLeft:
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(6, 18), QPointF(15, 18)}));
        break;
    case VeltoGlyph::PersonAdd:
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        p.drawArc(QRectF(2.5, 14, 13, 10), 0, 180 * 16);
        p.drawLine(QPointF(19, 7), QPointF(19, 15));
        p.drawLine(QPointF(15, 11), QPointF(23, 11));
        break;
    case VeltoGlyph::Link:
        p.drawRoundedRect(QRectF(2, 8, 11, 8), 4, 4);
        p.drawRoundedRect(QRectF(11, 8, 11, 8), 4, 4);
        break;
    case VeltoGlyph::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
        break;
    case VeltoGlyph::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    case VeltoGlyph::More:
        filled();
        for (qreal y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 1.2, 1.2);
        break;
    case VeltoGlyph::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case VeltoGlyph::ArrowUp:
        p.drawLine(QPointF(12, 20), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(12, 4), QPointF(19, 11)}));
        break;
    case VeltoGlyph::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
        break;
    case VeltoGlyph::BrokenImage:
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(3, 3), QPointF(21, 3), QPointF(21, 10), QPointF(17, 13),
                                  QPointF(13, 10), QPointF(9, 13), QPointF(3, 12)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(3, 21), QPointF(21, 21), QPointF(21, 15), QPointF(17, 18),
                                  QPointF(13, 15), QPointF(9, 18), QPointF(3, 16)}));
        break;
    case VeltoGlyph::AddPhoto:
        p.drawRoundedRect(QRectF(3, 6, 15, 14), 2, 2);
        p.drawEllipse(QPointF(10.5, 13), 3, 3);
        p.drawLine(QPointF(20, 2), QPointF(20, 8));
        p.drawLine(QPointF(17, 5), QPointF(23, 5));
        break;
    case VeltoGlyph::PhotoLibrary:
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(9, 14), QPointF(12, 10), QPointF(15, 13), QPointF(19, 8)}));
        break;
    case VeltoGlyph::Chevron:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case VeltoGlyph::Group:
        p.drawEllipse(QPointF(8, 8), 3, 3);
        p.drawEllipse(QPointF(16, 8), 3, 3);
        p.drawArc(QRectF(2, 14, 12, 9), 0, 180 * 16);
        p.drawArc(QRectF(10, 14, 12, 9), 0, 180 * 16);
        break;
    case VeltoGlyph::WifiOff:
        p.drawArc(QRectF(2, 6, 20, 20), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6, 10, 12, 12), 45 * 16, 90 * 16);
        p.drawEllipse(QPointF(12, 19), 1, 1);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case VeltoGlyph::Bookmark:
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(12, 16), QPointF(6, 21)}));
        break;
    case VeltoGlyph::Check:
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(10, 18), QPointF(20, 6)}));
        break;
    case VeltoGlyph::Share:
        p.drawEllipse(QPointF(18, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 19), 2.5, 2.5);
        p.drawLine(QPointF(8, 11), QPointF(16, 6));
        p.drawLine(QPointF(8, 13), QPointF(16, 18));
        break;
    case VeltoGlyph::PinFilled:
        filled();
        [[fallthrough]];
    case VeltoGlyph::PinOutlined: {
        QPainterPath head;
        head.moveTo(8, 3);
        head.lineTo(16, 3);
        head.lineTo(15, 10);
        head.lineTo(18, 14);
        head.lineTo(6, 14);
        head.lineTo(9, 10);
        head.closeSubpath();
        p.drawPath(head);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    }
    case VeltoGlyph::MuteFilled:
        filled();
        [[fallthrough]];
    case VeltoGlyph::MuteOutlined: {
        QPainterPath speaker;
        speaker.moveTo(4, 9);
        speaker.lineTo(8, 9);
        speaker.lineTo(13, 4);
        speaker.lineTo(13, 20);
        speaker.lineTo(8, 15);
        speaker.lineTo(4, 15);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.drawLine(QPointF(16, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(16, 15));
        break;
    }
    case VeltoGlyph::Folder:
    case VeltoGlyph::FolderOpen: {
        QPainterPath f;
        f.moveTo(3, 6);
        f.lineTo(9, 6);
        f.lineTo(11, 8);
        f.lineTo(21, 8);
        f.lineTo(21, 19);
        f.lineTo(3, 19);
        f.closeSubpath();
        p.drawPath(f);
        if (glyph == VeltoGlyph::FolderOpen)
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    }
    case VeltoGlyph::Archive:
        p.drawRect(QRectF(3, 4, 18, 5));
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    case VeltoGlyph::MoreHorizontal:
        p.setPen(Qt::NoPen);
        filled();
        for (qreal x : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(x, 12), 2, 2);
        break;
    case VeltoGlyph::Pencil:
        p.drawLine(QPointF(4, 20), QPointF(6, 14));
        p.drawLine(QPointF(6, 14), QPointF(16, 4));
        p.drawLine(QPointF(16, 4), QPointF(20, 8));
        p.drawLine(QPointF(20, 8), QPointF(10, 18));
        p.drawLine(QPointF(10, 18), QPointF(4, 20));
        break;
    case VeltoGlyph::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case VeltoGlyph::Trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        p.drawLine(QPointF(14, 3), QPointF(15, 6));
        p.drawRect(QRectF(6, 6, 12, 15));
        break;
    case VeltoGlyph::Forum:
        p.drawRoundedRect(QRectF(2, 3, 14, 10), 2, 2);
        p.drawRoundedRect(QRectF(8, 9, 14, 10), 2, 2);
        break;
    case VeltoGlyph::Back:
        p.drawLine(QPointF(15, 5), QPointF(8, 12));
        p.drawLine(QPointF(8, 12), QPointF(15, 19));
        break;
    case VeltoGlyph::Rocket: {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16.5, 6, 16.5, 12, 15, 16);
        body.lineTo(9, 16);
        body.cubicTo(7.5, 12, 7.5, 6, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.8, 1.8);
        p.drawLine(QPointF(9, 13), QPointF(6, 17));
        p.drawLine(QPointF(15, 13), QPointF(18, 17));
        p.drawLine(QPointF(10.5, 19), QPointF(10.5, 21.5));
        p.drawLine(QPointF(13.5, 19), QPointF(13.5, 21.5));
        break;
    }
    case VeltoGlyph::Shield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.cubicTo(19.5, 13, 16.5, 18.5, 12, 21);
        shield.cubicTo(7.5, 18.5, 4.5, 13, 4.5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        break;
    }
    }
}

} // namespace

void paintVeltoGlyph(QPainter &p, const QRectF &box, VeltoGlyph glyph, const QColor &color, GlyphWeight weight)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    const qreal s = std::min(box.width(), box.height());
    p.scale(s / 24.0, s / 24.0);
    p.setPen(QPen(color, weight == GlyphWeight::Bold ? 2.0 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawGlyph(p, glyph, color);
    p.restore();
}

QPixmap veltoGlyph(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio, GlyphWeight weight)
{
    QPixmap canvas = iconCanvas(size, devicePixelRatio);
    QPainter p;
    beginIconPainting(p, canvas);
    paintVeltoGlyph(p, QRectF(0, 0, size, size), glyph, color, weight);
    p.end();
    return canvas;
}

QIcon veltoGlyphIcon(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio, GlyphWeight weight)
{
    return QIcon(veltoGlyph(glyph, size, color, devicePixelRatio, weight));
}

} // namespace velto
