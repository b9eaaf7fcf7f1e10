/*
 * Lays out a centred column of an illustrated icon, a title, a message and an optional action
 * widget. Whenever the theme changes, it redraws the icon and restyles the labels.
 */
#include "ui/widgets/velto_empty_state.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

namespace {

// The icon at 34 in the accent, on a 72 × 72 accent-tinted circle.
QPixmap illustratedIcon(const QIcon &icon, qreal dpr)
{
    const VeltoColors &c = veltoColors();
    // The pixmap has 72 × dpr physical pixels and carries dpr, so it draws at 72 logical pixels
    // and stays sharp on high-density screens.
    QPixmap out(QSize(72, 72) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accentSubtle);
    p.drawEllipse(QRectF(0, 0, 72, 72));
    // (72 − 34) / 2 = 19, which centres the 34-pixel icon on the circle.
    p.drawPixmap(QPointF(19, 19), tintedIconPixmap(icon, 34, c.accent, dpr));
    return out;
}

} // namespace

VeltoEmptyState::VeltoEmptyState(const QIcon &icon, const QString &title, const QString &message, QWidget *action,
                                 QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconLabel(new QLabel(this)), m_title(new QLabel(title, this)),
      m_message(new QLabel(message, this)), m_action(action)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // The stretches above and below share free space equally, which keeps the content centred
    // vertically.
    column->addStretch(1);
    m_iconLabel->setFixedSize(72, 72);
    column->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    for (QLabel *l : {m_title, m_message}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_message);
    // A null action adds no widget and no 20-pixel gap.
    if (m_action) {
        column->addSpacing(20);
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        m_iconLabel->setPixmap(illustratedIcon(m_icon, devicePixelRatioF()));
        styleLabel(m_title, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(m_message, VeltoTextStyles::bodySm(), c.textSecondary);
    });
}

} // namespace velto
