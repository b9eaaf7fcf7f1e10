/*
 * Builds a dismissible banner from an info glyph, two lines of explanation from the room texts,
 * and a close button that hides the widget. paintEvent draws its rounded background.
 */
#include "rooms/ui/meta_blind_banner.h"

#include "rooms/ui/room_texts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

MetaBlindBanner::MetaBlindBanner(QWidget *parent) : QWidget(parent), m_close(new QToolButton(this))
{
    setAccessibleName(rooms_texts::metaBlindLine1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *info = themedLabel(QStringLiteral("ⓘ"), this, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary);
    // The glyph is decoration; the two lines beside it carry the message.
    info->setAccessibleName(QString());
    row->addWidget(info, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(
        themedLabel(rooms_texts::metaBlindLine1, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    column->addWidget(
        themedLabel(rooms_texts::metaBlindLine2, this, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    row->addLayout(column, 1);
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(rooms_texts::metaBlindClose);
    m_close->setAccessibleName(rooms_texts::metaBlindClose);
    // Strong focus lets the close button be reached by Tab as well as by a click.
    m_close->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_close, 0, Qt::AlignTop);
    // Hidden, it takes no space; nothing remembers it beyond this banner.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
}

// A plain QWidget paints no background of its own, so the muted fill is drawn here, rounded with
// radius 8 and without an outline.
void MetaBlindBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(veltoColors().surfaceMuted);
    p.drawRoundedRect(rect(), 8, 8);
}

} // namespace velto
