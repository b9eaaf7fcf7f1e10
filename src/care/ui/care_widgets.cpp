/*
 * Shared helpers for the care screens. Some build theme-following widgets: chips, headings, sheet
 * title rows and event previews. Others paint kind icons, stars, glows and cards for the other
 * care files' paint code. Each painter helper saves and restores the painter, so the caller's pen,
 * brush and hints come back unchanged. careFailureText and careServiceWord turn errors into user
 * text, with care's network error as the words for other failures.
 */
#include "care/ui/care_widgets.h"

#include "care/care_format.h"
#include "care/care_texts.h"
#include "foundation/api_exception.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velto {

// Starts at the content's parent, walks up to the nearest bottom sheet, and finishes it with the
// result. A null content or a chain with no sheet does nothing.
void finishEnclosingSheet(QWidget *content, const QVariant &result)
{
    for (QWidget *w = content ? content->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<VeltoBottomSheet *>(w)) {
            sheet->finish(result);
            return;
        }
    }
}

QLabel *careHeading(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
}

QAbstractButton *careChip(const QString &text, QWidget *parent)
{
    auto *chip = new QPushButton(text, parent);
    // Chips are checkable; the checked state takes the accent fill, and focus shows a 2-pixel
    // accent border.
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(32);
    onThemeChanged(chip, [chip] {
        const VeltoColors &c = veltoColors();
        chip->setFont(VeltoTextStyles::labelMd().font());
        // Colours are written as HexArgb so their alpha reaches the style sheet.
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:16px;padding:4px 14px;}"
                "QPushButton:checked{background:%4;color:%5;border-color:%4;}"
                "QPushButton:focus{border:2px solid %6;}")
                .arg(c.surfaceRaised.name(QColor::HexArgb), c.textPrimary.name(QColor::HexArgb),
                     c.border.name(QColor::HexArgb), c.accent.name(QColor::HexArgb), c.onAccent.name(QColor::HexArgb),
                     c.borderAccent.name(QColor::HexArgb)));
    });
    return chip;
}

void paintCareKindIcon(QPainter &p, const QRectF &box, CareEventKind kind, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Drawing stays inside a 2-pixel inset so the 1.6 pen does not spill past the box: a 22 box
    // leaves 18 to draw in.
    const QRectF r = box.adjusted(2, 2, -2, -2);
    const qreal w = r.width();
    const qreal h = r.height();
    switch (kind) {
    case CareEventKind::Birthday: { // a cake with one candle
        // The cake body fills the lower 55%, with a layer line at 70%, a candle from 45% up to
        // 15%, and a flame dot at 5%.
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.45, w, h * 0.55), 2, 2);
        p.drawLine(QPointF(r.left(), r.top() + h * 0.7), QPointF(r.right(), r.top() + h * 0.7));
        p.drawLine(QPointF(r.center().x(), r.top() + h * 0.45), QPointF(r.center().x(), r.top() + h * 0.15));
        p.drawPoint(QPointF(r.center().x(), r.top() + h * 0.05));
        break;
    }
    case CareEventKind::Anniversary:
        // The heart glyph gets the full box, not the inset one.
        paintVeltoGlyph(p, box, VeltoGlyph::Heart, color);
        break;
    case CareEventKind::Founding: { // a briefcase
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w, h * 0.65), 2, 2);
        p.drawRect(QRectF(r.left() + w * 0.35, r.top() + h * 0.1, w * 0.3, h * 0.2));
        break;
    }
    case CareEventKind::Custom: { // a star
        QPolygonF star;
        // Ten points alternate between the outer radius, half the width, and 0.42 of it. They
        // start at the top (−90°) and step 36° each.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 ? 0.42 : 1.0) * w / 2;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            star << r.center() + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        p.drawPolygon(star);
        break;
    }
    }
    p.restore();
}

QIcon careStarOutlineIcon(const QColor &color)
{
    // The 48-pixel transparent pixmap receives the star over its whole area, minus the 2-pixel
    // inset above.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintCareKindIcon(p, QRectF(0, 0, 48, 48), CareEventKind::Custom, color);
    return QIcon(pixmap);
}

QHBoxLayout *careSheetTitle(const QString &title, QWidget *parent, QLabel **titleLabel, QPushButton **close)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 12, 4);
    QLabel *label = themedLabel(title, parent, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary);
    row->addWidget(label, 1);
    auto *button = new QPushButton(parent);
    button->setAccessibleName(care_text::kClose);
    button->setToolTip(care_text::kClose);
    button->setFlat(true);
    button->setFixedSize(36, 36);
    onThemeChanged(button, [button] {
        button->setIcon(
            veltoGlyphIcon(VeltoGlyph::Close, 20, veltoColors().textSecondary, button->devicePixelRatioF()));
    });
    row->addWidget(button);
    // titleLabel is optional, but close is always written, so the caller must pass a valid
    // pointer.
    if (titleLabel)
        *titleLabel = label;
    *close = button;
    return row;
}

namespace {

class KindIcon : public QWidget {
public:
    KindIcon(CareEventKind kind, bool vip, QWidget *parent) : QWidget(parent), m_kind(kind), m_vip(vip)
    {
        // A VIP icon grows to 42 high so the star text fits below the 24-pixel icon, from y 26 to
        // 42.
        setFixedSize(24, vip ? 42 : 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintCareKindIcon(p, QRectF(0, 0, 24, 24), m_kind, veltoColors().textSecondary);
        if (m_vip) {
            p.setPen(veltoEmotion().goldAccent);
            p.setFont(VeltoTextStyles::labelSm().font());
            p.drawText(QRectF(0, 26, 24, 16), Qt::AlignCenter, QStringLiteral("\u2605"));
        }
    }

private:
    CareEventKind m_kind;
    bool m_vip;
};

} // namespace

QWidget *careEventPreview(const CareEvent &event, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("careEventPreview"));
    box->setAccessibleName(event.label + QStringLiteral(", ") + careDateText(event.month, event.day));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new KindIcon(event.kind, event.isVip, box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(event.label, box, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    texts->addWidget(
        themedLabel(careDateText(event.month, event.day), box, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    row->addLayout(texts, 1);
    onThemeChanged(box, [box] {
        const VeltoColors &c = veltoColors();
        box->setStyleSheet(
            QStringLiteral("QFrame#careEventPreview{background:%1;border:1px solid %2;border-radius:12px;}")
                .arg(c.surfaceRaised.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    });
    return box;
}

void paintCareStar(QPainter &p, const QRectF &box, bool filled, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    // The outer radius is 92% of half the shorter side, and the inner radius is 45% of that: a 16
    // box gives 7.36 and 3.31.
    const qreal outer = std::min(box.width(), box.height()) / 2 * 0.92;
    const qreal inner = outer * 0.45;
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    if (filled) {
        p.fillPath(star, color);
    } else {
        // The outline pen is at least 1.2 wide and thickens with size: a 44 box gives outer 20.24
        // and a pen of about 2.02.
        p.setPen(QPen(color, std::max<qreal>(1.2, outer / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(star);
    }
    p.restore();
}

QIcon careStarIcon(const QColor &color, bool filled)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintCareStar(p, QRectF(2, 2, 44, 44), filled, color);
    return QIcon(pixmap);
}

QString careFailureText(std::exception_ptr error, FailureOwnWords own, const QString &prefix)
{
    return failureText(std::move(error), {.other = care_text::kNetworkError, .own = own, .prefix = prefix});
}

QString careServiceWord(const ApiException &e)
{
    // The exception is wrapped in an exception_ptr to reuse careFailureText, taking its detail or
    // message with no prefix.
    return careFailureText(std::make_exception_ptr(e), FailureOwnWords::DetailOrMessage, QString());
}

void paintCareGlow(QPainter &p, QPointF centre, qreal radius, qreal sigma, const QColor &color)
{
    // The gradient reaches 2 sigma past the radius. It holds full colour out to radius − sigma,
    // half alpha at the radius, and is clear at the edge. With radius 10 and sigma 4, outer is 18
    // and the stops fall at 0, 0.33, 0.56 and 1. An outer radius of zero or less draws nothing.
    const qreal outer = radius + 2 * sigma;
    if (outer <= 0)
        return;
    QRadialGradient g(centre, outer);
    QColor clear = color;
    clear.setAlpha(0);
    QColor half = color;
    half.setAlphaF(color.alphaF() * 0.5);
    g.setColorAt(0, color);
    // A sigma larger than the radius would make this stop negative, so it is clamped to 0.
    g.setColorAt(std::max<qreal>(0, radius - sigma) / outer, color);
    g.setColorAt(std::min<qreal>(1, radius / outer), half);
    g.setColorAt(1, clear);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
    p.restore();
}

void paintCareCard(QPainter &p, const QRectF &rect, bool chosen, bool focused)
{
    paintCareCardTinted(p, rect, chosen ? 1.0 : 0.0, focused);
}

void paintCareCardTinted(QPainter &p, const QRectF &rect, qreal chosen, bool focused)
{
    const VeltoColors &c = veltoColors();
    // t is clamped to 0..1. Unfocused, the border widens from 1 to 1.5; focused, it narrows from 2
    // to 1.5, so at t = 1 both are 1.5.
    const qreal t = std::clamp<qreal>(chosen, 0, 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Focus keeps its wider accent ring until the chosen border takes over.
    const qreal width = focused ? 2 - 0.5 * t : 1 + 0.5 * t;
    QPainterPath shape;
    // The shape is inset by half the pen width so the whole stroke stays inside rect.
    shape.addRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
    p.fillPath(shape, lerpColor(c.surface, c.accentSubtle, t));
    // A focused card keeps the accent border throughout; otherwise the border colour blends toward
    // the accent as t rises.
    p.setPen(QPen(focused ? c.borderAccent : lerpColor(c.border, c.borderAccent, t), width));
    p.drawPath(shape);
    p.restore();
}

} // namespace velto
