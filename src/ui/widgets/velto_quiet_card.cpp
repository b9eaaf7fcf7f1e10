/*
 * Draws a rounded card around one child widget and, when given a tap callback, makes the whole
 * card act as one button. The constructor sets the padding and the focus, cursor and accessibility
 * setup that only a tappable card gets, then hands the child to `setChild`. Mouse, key, hover and
 * focus handlers keep the pressed and hovered flags up to date and repaint. `paintEvent` reads
 * those flags through `isInkShown` to draw the highlight. A completed press or a key goes through
 * `activate`, which emits `tapped` and then runs the callback.
 */
#include "ui/widgets/velto_quiet_card.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velto {

// Without `padding`, every side gets `kDefaultPadding` (16). A tappable card is marked as a button
// with an empty name, so that `setChild` can then give it the child's accessible name.
VeltoQuietCard::VeltoQuietCard(QWidget *child, std::optional<QMargins> padding, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_onTap(std::move(onTap))
{
    const int d = kDefaultPadding;
    m_layout->setContentsMargins(padding.value_or(QMargins(d, d, d, d)));
    m_layout->setSpacing(0);
    if (m_onTap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        markAccessibleButton(this, QString());
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    setChild(child);
    onThemeChanged(this, [this] { update(); });
}

// Setting the same child again does nothing. The old child is taken out of the layout and deleted
// later rather than at once, so it is still valid if it is the widget whose event handler led
// here.
void VeltoQuietCard::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        m_layout->addWidget(child);
        // The child's name is copied only while the card has none, so a later child does not
        // replace a name that is already set.
        if (m_onTap && accessibleName().isEmpty())
            markAccessibleButton(this, child->accessibleName());
    }
}

// This is always false without a tap callback. Focus counts as well, so a card reached with Tab
// shows the same ink as one under the pointer.
bool VeltoQuietCard::isInkShown() const { return m_onTap && (m_hovered || m_pressed || hasFocus()); }

void VeltoQuietCard::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels inside the widget, so it is not
    // split over two pixels and cut off at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    p.fillPath(path, c.surface);
    if (isInkShown())
        p.fillPath(path, m_pressed ? c.accentSubtle : c.accentOverlay);
    p.setPen(QPen(c.border, 1));
    p.drawPath(path);
}

void VeltoQuietCard::activate()
{
    if (!m_onTap)
        return;
    emit tapped();
    m_onTap();
}

void VeltoQuietCard::mousePressEvent(QMouseEvent *e)
{
    if (!m_onTap || e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // A press only records the state and repaints. The card acts on the release.
    m_pressed = true;
    update();
}

void VeltoQuietCard::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_onTap || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // A tap needs the press to have started on the card and the release to land inside it.
    // `leaveEvent` clears `m_pressed`, so pressing and then dragging off the card cancels the tap
    // even if the pointer comes back before release.
    if (wasPressed && rect().contains(e->position().toPoint()))
        activate();
}

void VeltoQuietCard::keyPressEvent(QKeyEvent *e)
{
    // The card activates as soon as the key goes down and swallows the key. Any other key, or any
    // key on a card without a callback, goes on to `QWidget`.
    if (m_onTap && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void VeltoQuietCard::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(e);
}

void VeltoQuietCard::leaveEvent(QEvent *e)
{
    m_hovered = false;
    // Leaving also ends a press in progress; this is how dragging off the card cancels a tap.
    m_pressed = false;
    update();
    QWidget::leaveEvent(e);
}

void VeltoQuietCard::focusInEvent(QFocusEvent *e)
{
    // A focus change alone causes no repaint here, yet focus is part of `isInkShown`, so both
    // focus handlers ask for one.
    update();
    QWidget::focusInEvent(e);
}

void VeltoQuietCard::focusOutEvent(QFocusEvent *e)
{
    update();
    QWidget::focusOutEvent(e);
}

} // namespace velto
