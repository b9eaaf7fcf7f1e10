/*
 * Shows an icon and a label in one colour inside a rounded, lightly filled outline of the same
 * colour. Assistive technology hears only the semantic label. On each theme change the icon is
 * re-tinted for the current device pixel ratio and the label is restyled.
 */
#include "ui/widgets/velto_connection_badge.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velto {

VeltoConnectionBadge::VeltoConnectionBadge(const QString &label, const QIcon &icon, const QColor &color,
                                           const QString &semanticLabel, QWidget *parent)
    : QWidget(parent), m_color(color), m_label(new QLabel(label, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto *iconLabel = new QLabel(this);
    iconLabel->setFixedSize(12, 12);
    row->addWidget(iconLabel);
    row->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One element for assistive technology: the parts are not announced on their own.
    setAccessibleName(semanticLabel);
    iconLabel->setAccessibleName(QString());
    onThemeChanged(this, [this, iconLabel, icon] {
        iconLabel->setPixmap(tintedIconPixmap(icon, 12, m_color, devicePixelRatioF()));
        styleLabel(m_label, VeltoTextStyles::labelSm(), m_color);
    });
}

void VeltoConnectionBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlpha(30);
    p.setBrush(fill);
    p.setPen(QPen(m_color, 1));
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline is not clipped at
    // the widget's edges; the fill is the colour at alpha 30 of 255.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace velto
