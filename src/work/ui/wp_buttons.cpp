/*
 * Maps the design system's button kinds onto the work palette. Each builder here takes its colours
 * from wpButtonTint, which pairs the given colour with white and the palette's muted, secondary
 * and primary text colours.
 */
#include "work/ui/wp_buttons.h"

#include "work/ui/work_palette.h"

namespace velto {

VeltoButtonTint wpButtonTint(const QColor &colour)
{
    return {colour, QColor(Qt::white), wp::muted(), wp::secondaryText(), wp::primaryText()};
}

VeltoButtonTint wpQuietTint(const QColor &label)
{
    VeltoButtonTint tint = wpButtonTint(label);
    // Only the edge changes: the label keeps the colour given and is framed by the muted colour
    // instead.
    tint.edge = wp::muted();
    return tint;
}

QPushButton *wpButton(VeltoButtonKind kind, const QString &label, const QColor &colour, QWidget *parent, int height)
{
    return veltoButton(kind, label, parent, {height, false, wpButtonTint(colour)});
}

WpPrimaryButton::WpPrimaryButton(const QString &label, QWidget *parent, int height)
    : VeltoBusyButton(label, "filled", parent)
{
    // The primary button is always teal. A height of 0 is passed through so that the kind's own
    // height applies.
    applyVeltoButton(this, VeltoButtonKind::Filled, {height, true, wpButtonTint(wp::teal())});
}

WpGhostButton::WpGhostButton(const QString &label, QWidget *parent) : QPushButton(label, parent)
{
    // A quiet action that stands as tall as the primary one beside it.
    applyVeltoButton(this, VeltoButtonKind::Text,
                     {veltoButtonHeight(VeltoButtonKind::Filled), true, wpButtonTint(wp::secondaryText())});
}

WpTextButton::WpTextButton(const QString &label, QWidget *parent) : QPushButton(label, parent)
{
    applyVeltoButton(this, VeltoButtonKind::Text, {0, false, wpButtonTint(wp::teal())});
}

} // namespace velto
