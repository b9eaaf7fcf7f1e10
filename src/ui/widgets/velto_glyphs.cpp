#include "ui/widgets/velto_glyphs.h"

#include "ui/widgets/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace velto {

namespace {

// An open line through `points`.
void polyline(QPainter &p, std::initializer_list<QPointF> points) { p.drawPolyline(QPolygonF(QList<QPointF>(points))); }

// A path from `start` along `segments`: one point is a straight edge to it, three are
// a curve (two control points, then the end).
QPainterPath pathAlong(QPointF start, std::initializer_list<std::initializer_list<QPointF>> segments,
                       bool closed = true)
{
    QPainterPath path(start);
    for (const auto &segment : segments) {
        const QPointF *pt = segment.begin();
        if (segment.size() == 3)
            path.cubicTo(pt[0], pt[1], pt[2]);
        else
            path.lineTo(pt[0]);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// A closed outline of straight edges through `points`.
QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The check inside a seal or a circle, in `color`.
void innerCheck(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, p.pen().widthF(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    polyline(p, {{8, 12}, {11, 15}, {16, 9}});
}

// A person's head and shoulders.
void person(QPainter &p)
{
    p.drawEllipse(QPointF(12, 8), 4, 4);
    p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
}

// A microphone: a capsule in a cup on a stand.
void microphone(QPainter &p)
{
    p.drawRoundedRect(QRectF(8, 2, 8, 12), 4, 4);
    p.drawArc(QRectF(5, 5, 14, 12), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 17), QPointF(12, 21));
    p.drawLine(QPointF(8, 21), QPointF(16, 21));
}

// The "off" glyphs: the plain one with a stroke from top left to bottom right.
bool struckThrough(VeltoGlyph glyph)
{
    return glyph == VeltoGlyph::WifiOff || glyph == VeltoGlyph::PersonOff || glyph == VeltoGlyph::CloudOff ||
           glyph == VeltoGlyph::MicrophoneOff;
}

// A padlock's body; the shackle is drawn by the caller, closed or open.
void lockBody(QPainter &p) { p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2); }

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
        lockBody(p);
        p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
        break;
    case VeltoGlyph::LockOpen:
        lockBody(p);
        p.drawArc(QRectF(8, 3, 8, 12), 45 * 16, 135 * 16);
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
    case VeltoGlyph::PinOutlined:
        p.drawPath(closedPath({{8, 3}, {16, 3}, {15, 10}, {18, 14}, {6, 14}, {9, 10}}));
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    case VeltoGlyph::MuteFilled:
        filled();
        [[fallthrough]];
    case VeltoGlyph::MuteOutlined:
        p.drawPath(closedPath({{4, 9}, {8, 9}, {13, 4}, {13, 20}, {8, 15}, {4, 15}}));
        p.drawLine(QPointF(16, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(16, 15));
        break;
    case VeltoGlyph::Folder:
    case VeltoGlyph::FolderOpen:
        p.drawPath(closedPath({{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}}));
        if (glyph == VeltoGlyph::FolderOpen)
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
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
    case VeltoGlyph::Shield:
    case VeltoGlyph::VerifiedUser:
        p.drawPath(pathAlong({12, 3},
                             {{{19.5, 6}}, {{19.5, 13}, {16.5, 18.5}, {12, 21}}, {{7.5, 18.5}, {4.5, 13}, {4.5, 6}}}));
        if (glyph == VeltoGlyph::VerifiedUser)
            polyline(p, {{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
        break;
    case VeltoGlyph::Settings:
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case VeltoGlyph::Heart:
        p.drawPath(pathAlong({12, 20}, {{{2, 13}, {3, 4}, {8.5, 4.5}},
                                        {{10.5, 4.7}, {11.5, 6}, {12, 7.5}},
                                        {{12.5, 6}, {13.5, 4.7}, {15.5, 4.5}},
                                        {{21, 4}, {22, 13}, {12, 20}}}));
        break;
    case VeltoGlyph::Badge:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawEllipse(QPointF(9, 12), 2, 2);
        p.drawLines({QLineF(6, 17, 12, 17), QLineF(14, 11, 18, 11), QLineF(14, 15, 18, 15)});
        p.drawRect(QRectF(10, 3, 4, 3));
        break;
    case VeltoGlyph::Payments:
        p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case VeltoGlyph::Checklist:
        polyline(p, {{3, 7}, {5, 9}, {8, 5}});
        polyline(p, {{3, 16}, {5, 18}, {8, 14}});
        p.drawLine(QPointF(11, 7), QPointF(21, 7));
        p.drawLine(QPointF(11, 16), QPointF(21, 16));
        break;
    case VeltoGlyph::Gavel:
        p.save();
        p.translate(12, 10);
        p.rotate(-45);
        p.drawRect(QRectF(-5, -3, 10, 6));
        p.drawLine(QPointF(0, 3), QPointF(0, 12));
        p.restore();
        p.drawLine(QPointF(4, 21), QPointF(14, 21));
        break;
    case VeltoGlyph::Verified:
    case VeltoGlyph::VerifiedFilled: {
        QPolygonF seal;
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * M_PI / 8 - M_PI / 2;
            const qreal r = i % 2 ? 8 : 10;
            seal << QPointF(12 + r * qCos(a), 12 + r * qSin(a));
        }
        if (glyph == VeltoGlyph::VerifiedFilled)
            filled();
        p.drawPolygon(seal);
        innerCheck(p, glyph == VeltoGlyph::VerifiedFilled ? QColor(Qt::white) : color);
        break;
    }
    case VeltoGlyph::Restore:
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -300 * 16);
        polyline(p, {{3, 9}, {4.5, 12.5}, {8, 11}});
        polyline(p, {{12, 8}, {12, 12}, {15, 14}});
        break;
    case VeltoGlyph::Devices:
        p.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(1, 18), QPointF(15, 18));
        p.drawRoundedRect(QRectF(17, 9, 5, 10), 1, 1);
        break;
    case VeltoGlyph::Person:
    case VeltoGlyph::PersonOff:
        person(p);
        break;
    case VeltoGlyph::FactCheck:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawLine(QPointF(6, 9), QPointF(11, 9));
        p.drawLine(QPointF(6, 14), QPointF(11, 14));
        polyline(p, {{13, 12}, {15, 14}, {19, 9}});
        break;
    case VeltoGlyph::Download:
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        polyline(p, {{7, 10}, {12, 15}, {17, 10}});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case VeltoGlyph::Explicit:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        polyline(p, {{15, 7}, {9, 7}, {9, 17}, {15, 17}});
        p.drawLine(QPointF(9, 12), QPointF(14, 12));
        break;
    case VeltoGlyph::Wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawRoundedRect(QRectF(14, 10, 7, 6), 1, 1);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        break;
    case VeltoGlyph::Contrast: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath half;
        half.moveTo(12, 3);
        half.arcTo(QRectF(3, 3, 18, 18), 90, -180);
        half.closeSubpath();
        p.fillPath(half, color);
        break;
    }
    case VeltoGlyph::Bell:
    case VeltoGlyph::BellRinging:
        p.drawPath(pathAlong(
            {5, 17},
            {{{19, 17}}, {{17, 14}}, {{17, 10}}, {{17, 6}, {15, 4}, {12, 4}}, {{9, 4}, {7, 6}, {7, 10}}, {{7, 14}}}));
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        if (glyph == VeltoGlyph::BellRinging) {
            p.drawArc(QRectF(1, 4, 6, 10), 100 * 16, 80 * 16);
            p.drawArc(QRectF(17, 4, 6, 10), 0, 80 * 16);
        }
        break;
    case VeltoGlyph::Swap:
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        polyline(p, {{15, 4}, {19, 8}, {15, 12}});
        p.drawLine(QPointF(5, 16), QPointF(20, 16));
        polyline(p, {{9, 12}, {5, 16}, {9, 20}});
        break;
    case VeltoGlyph::Leaf:
        p.drawPath(pathAlong({5, 19}, {{{3, 9}, {10, 4}, {20, 4}}, {{20, 14}, {15, 20}, {5, 19}}}, false));
        p.drawLine(QPointF(5, 19), QPointF(14, 10));
        break;
    case VeltoGlyph::Logout:
        polyline(p, {{10, 4}, {4, 4}, {4, 20}, {10, 20}});
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        polyline(p, {{16, 8}, {20, 12}, {16, 16}});
        break;
    case VeltoGlyph::Moon: {
        QPainterPath m;
        m.moveTo(15, 3.5);
        m.arcTo(QRectF(3, 3, 18, 18), 60, 250);
        m.cubicTo(14, 21, 9, 13, 15, 3.5);
        p.drawPath(m);
        break;
    }
    case VeltoGlyph::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{12, 7}, {12, 12}, {15.5, 14}});
        break;
    case VeltoGlyph::Hourglass:
        p.drawLine(QPointF(6, 3), QPointF(18, 3));
        p.drawLine(QPointF(6, 21), QPointF(18, 21));
        polyline(p, {{7, 3}, {7, 7}, {12, 12}, {7, 17}, {7, 21}});
        polyline(p, {{17, 3}, {17, 7}, {12, 12}, {17, 17}, {17, 21}});
        break;
    case VeltoGlyph::Question:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawArc(QRectF(9, 6, 6, 6), 180 * 16, -240 * 16);
        p.drawLine(QPointF(12, 12), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case VeltoGlyph::Warning:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20), QPointF(2, 20)}));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case VeltoGlyph::Diamond:
        p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(18, 4), QPointF(22, 9), QPointF(12, 21), QPointF(2, 9)}));
        p.drawLine(QPointF(2, 9), QPointF(22, 9));
        break;
    case VeltoGlyph::CloudOff:
        p.drawPath(pathAlong(
            {7, 18}, {{{2, 18}, {2, 11}, {7, 11}}, {{8, 6}, {15, 5}, {17, 10}}, {{22, 10}, {22, 18}, {17, 18}}}));
        break;
    case VeltoGlyph::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        innerCheck(p, color);
        break;
    case VeltoGlyph::Dialpad:
        filled();
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                p.drawEllipse(QPointF(6 + col * 6, 5 + r * 6), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 21), 1.2, 1.2);
        break;
    case VeltoGlyph::Dot:
        p.setPen(Qt::NoPen);
        filled();
        p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    case VeltoGlyph::Calendar:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2.5, 2.5);
        p.drawLines({QLineF(3, 9.5, 21, 9.5), QLineF(8, 2.5, 8, 6.5), QLineF(16, 2.5, 16, 6.5)});
        break;
    case VeltoGlyph::Microphone:
    case VeltoGlyph::MicrophoneOff:
        microphone(p);
        break;
    }
    if (struckThrough(glyph))
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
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
