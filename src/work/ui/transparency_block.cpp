/*
 * Draws a rounded low-surface card that holds three titled lists: what the manager sees, what the
 * manager cannot see and what the service cannot see. addSection builds each list as a header
 * label followed by indented, word-wrapped bullet labels. The caller supplies the first two
 * titles; the third is fixed text. Only the first list uses the gold header colour.
 */
#include "work/ui/transparency_block.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

namespace {
// Adds labels straight into the caller's column, so the caller sets the spacing between sections.
// Plain-text format stops markup in any line from being rendered. An empty list yields just the
// header.
void addSection(QVBoxLayout *column, QWidget *parent, const QString &header, const QColor &headerColour,
                const QStringList &lines, const QColor &lineColour)
{
    auto *head = new QLabel(header, parent);
    head->setTextFormat(Qt::PlainText);
    styleLabel(head, VeltoTextStyles::labelMd(), headerColour);
    column->addWidget(head);
    for (const QString &line : lines) {
        auto *item = new QLabel(QStringLiteral("· ") + line, parent);
        item->setTextFormat(Qt::PlainText);
        item->setWordWrap(true);
        // The 12 px left margin indents each item under its header.
        item->setContentsMargins(12, 2, 0, 0);
        styleLabel(item, VeltoTextStyles::bodySm(), lineColour);
        column->addWidget(item);
    }
}
} // namespace

TransparencyBlock::TransparencyBlock(const QStringList &managerSees, const QStringList &managerCannotSee,
                                     const QStringList &serviceCannotSee, const QString &seesTitle,
                                     const QString &cannotSeeTitle, QWidget *parent)
    : QFrame(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    // Zero spacing here; the 12 px gaps are added only between sections.
    column->setSpacing(0);
    addSection(column, this, QStringLiteral("✓ ") + seesTitle, wp::gold(), managerSees, wp::secondaryText());
    column->addSpacing(12);
    addSection(column, this, QStringLiteral("✗ ") + cannotSeeTitle, wp::secondaryText(), managerCannotSee,
               wp::tertiaryText());
    column->addSpacing(12);
    addSection(column, this, QStringLiteral("✗ ") + wt::kServiceCannotSee, wp::secondaryText(), serviceCannotSee,
               wp::tertiaryText());
}

void TransparencyBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::lowSurface());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace velto
