/*
 * Draws a rounded box in the palette's muted surface colour behind a centred, word-wrapped label.
 */
#include "ui/widgets/velto_disclosure_banner.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

VeltoDisclosureBanner::VeltoDisclosureBanner(const QString &text, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(text, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    // paintEvent reads the colour at paint time, so update() alone repaints the box in the new
    // theme.
    onThemeChanged(this, [this] {
        styleLabel(m_label, VeltoTextStyles::bodyXs(), veltoColors().textSecondary);
        update();
    });
}

void VeltoDisclosureBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(veltoColors().surfaceMuted);
    p.drawRoundedRect(rect(), 8, 8);
}

} // namespace velto
