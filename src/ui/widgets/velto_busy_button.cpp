/*
 * Swaps the push button's label for a centred spinner while busy and restores the stored label
 * afterwards. The ring is re-centred each time the busy state changes and on every resize.
 */
#include "ui/widgets/velto_busy_button.h"

#include "ui/widgets/progress_ring.h"
#include "ui/widgets/widget_support.h"

namespace velto {

VeltoBusyButton::VeltoBusyButton(const QString &text, const char *variant, QWidget *parent)
    : QPushButton(text, parent), m_label(text), m_ring(new ProgressRing(18, 2, this))
{
    setButtonVariant(this, variant);
    setAccessibleName(text);
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    m_ring->hide();
}

void VeltoBusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    // The accessible name was set from the label at construction, so clearing the text leaves the
    // announced name unchanged.
    setText(busy ? QString() : m_label);
    m_ring->setVisible(busy);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void VeltoBusyButton::resizeEvent(QResizeEvent *e)
{
    QPushButton::resizeEvent(e);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

} // namespace velto
