/*
 * Builds a rounded note card with a 16-pixel gold lock glyph, pinned to the top, beside a wrapping
 * plain-text label, and paints the card's own low-surface background.
 */
#include "work/ui/honest_caveat.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velto {

HonestCaveat::HonestCaveat(const QString &text, QWidget *parent) : QFrame(parent)
{
    // The whole text is also the frame's accessible name, so a screen reader reads the note as one
    // item.
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto *shield = new QLabel(this);
    shield->setPixmap(veltoGlyph(VeltoGlyph::Lock, 16, wp::gold(), devicePixelRatioF()));
    row->addWidget(shield, 0, Qt::AlignTop);
    auto *label = new QLabel(text, this);
    // Plain text keeps any tag-like characters in the note literal instead of being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, VeltoTextStyles::bodyXs(), wp::tertiaryText());
    row->addWidget(label, 1);
}

// This override replaces QFrame's own painting, so no frame line is drawn, only the fill with
// radius 8.
void HonestCaveat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::lowSurface());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace velto
