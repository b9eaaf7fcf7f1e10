/*
 * Paints a fixed 56-pixel seal: an outlined circle with a gold check when earned, or a muted "?"
 * when locked. The constructor fixes the size, and sizeHint reports the same 56 by 56.
 */
#include "work/ui/milestone_seal.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QPainter>

namespace velto {

MilestoneSeal::MilestoneSeal(bool earned, const QString &name, const QString &description, QWidget *parent)
    : QWidget(parent), m_earned(earned)
{
    setFixedSize(56, 56);
    setAccessibleName(name + QStringLiteral(": ") + (earned ? wt::kSealEarned : wt::kSealLocked) +
                      QStringLiteral(". ") + description);
}

void MilestoneSeal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2.5 pen is centred on the path, so insetting by half of it (1.25) keeps the outer edge
    // of the stroke exactly on the 0 to 56 bounds.
    const QRectF circle = QRectF(0, 0, 56, 56).adjusted(1.25, 1.25, -1.25, -1.25);
    p.setPen(QPen(m_earned ? wp::deepGold() : wp::muted(), 2.5));
    p.setBrush(m_earned ? wp::page() : wp::surface());
    p.drawEllipse(circle);
    if (m_earned) {
        // 14 + 28 + 14 = 56, so the check sits centred in the circle.
        paintVeltoGlyph(p, QRectF(14, 14, 28, 28), VeltoGlyph::Check, wp::gold());
        return;
    }
    QFont f = VeltoTextStyles::labelMd().font();
    // The pixel size replaces the style's size, so the mark is 14 pixels whatever the label style
    // says.
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(wp::muted());
    p.drawText(QRectF(0, 0, 56, 56), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace velto
