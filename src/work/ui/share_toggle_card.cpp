/*
 * Builds a card that holds a fixed question, a consequence line, a state label and a switch.
 * describe keeps both labels and the switch's accessible name in step with the switch. A flip by
 * the user goes through the toggled connection, which re-describes the card and emits changed.
 * setShared sets the value with the switch's signals blocked, so only user flips emit changed.
 */
#include "work/ui/share_toggle_card.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

ShareToggleCard::ShareToggleCard(bool shared, const QString &managerName, QWidget *parent)
    : QFrame(parent), m_manager(managerName)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 16, 16);
    column->setSpacing(6);
    column->addWidget(wpLabel(wt::kShareQuestion, this, VeltoTextStyles::labelMd(), wp::primaryText()));
    m_consequence = wpLabel(QString(), this, VeltoTextStyles::bodySm(), wp::tertiaryText());
    column->addWidget(m_consequence);
    auto *row = new QHBoxLayout;
    m_state = wpLabel(QString(), this, VeltoTextStyles::labelSm(), wp::lightText());
    row->addWidget(m_state, 1);
    m_switch = new WpSwitch(this);
    m_switch->setChecked(shared);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(row);
    describe();
    // describe runs before the emit, so listeners of changed already see the updated text.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        describe();
        emit changed(on);
    });
}

bool ShareToggleCard::shared() const { return m_switch->isChecked(); }

void ShareToggleCard::setShared(bool shared)
{
    // Blocks toggled for this scope, so neither the lambda nor changed fires, and describe must be
    // called by hand.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(shared);
    describe();
    m_switch->update();
}

void ShareToggleCard::describe()
{
    const bool on = m_switch->isChecked();
    // The manager's name appears only in the line shown when sharing is on.
    m_consequence->setText(on ? wt::shareOnLine(m_manager) : wt::kShareOffLine);
    m_state->setText(on ? wt::kShareOn : wt::kShareOff);
    m_switch->setAccessibleName(wt::kShareSays + (on ? wt::kShared : wt::kNotShared));
}

void ShareToggleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::surface());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setBrush(wp::teal());
    // A teal strip 2 px wide on the left edge, inset 6 px top and bottom. A 100 px tall card gets
    // a strip from y=6 to y=94.
    p.drawRect(QRectF(0, 6, 2, height() - 12));
}

} // namespace velto
