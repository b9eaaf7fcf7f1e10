/*
 * Lays out a section heading as one row: the title, an optional caption 8 pixels after it, then a
 * stretch that pushes both to the left. A theme hook restyles the labels whenever the theme
 * changes and keeps the caption's baseline level with the title's.
 */
#include "ui/widgets/velto_section_header.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velto {

VeltoSectionHeader::VeltoSectionHeader(const QString &title, std::optional<QString> caption, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    auto *row = new QHBoxLayout(this);
    // These margins give 20 pixels above the heading and 8 below it, with 16 on each side.
    row->setContentsMargins(16, 20, 16, 8);
    row->setSpacing(0);
    row->addWidget(m_title, 0, Qt::AlignBottom);
    if (caption) {
        m_caption = new QLabel(*caption, this);
        row->addSpacing(8);
        row->addWidget(m_caption, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    setAccessibleName(title);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleMd(), c.textPrimary);
        if (m_caption) {
            styleLabel(m_caption, VeltoTextStyles::bodyXs(), c.textTertiary);
            // Both labels sit on the row's bottom edge; lift the caption so the baselines meet.
            const int lift = m_title->fontMetrics().descent() - m_caption->fontMetrics().descent();
            m_caption->setContentsMargins(0, 0, 0, std::max(0, lift));
        }
    });
}

} // namespace velto
