#pragma once
// The design system's push buttons, made in one place: every screen builds its
// buttons here instead of styling its own.
//
//   Filled    the primary action: accent fill, 52 high, label in labelLg
//   Outlined  the second action: accent outline, 52 high, label in labelLg
//   Text      a quiet action: no fill, at least 44 high, label in labelMd
//
// Every kind is named to assistive technology by its label, is reached by Tab and
// by click, never acts as the dialog's default button and shows a pointing hand.
// A screen whose buttons are drawn in a colour of their own (the work space's
// teal, a status colour) passes a tint; a screen that needs another height passes
// it in the look. Neither makes a copy of the kind.
#include <QColor>
#include <QPushButton>

#include <optional>

namespace velto {

class VeltoBusyButton;

enum class VeltoButtonKind { Filled, Outlined, Text };

// The colours of a button drawn outside the app theme.
struct VeltoButtonTint {
    QColor colour;    // the fill of a filled button; the label (and outline) of the others
    QColor onColour;  // the label on a filled button
    QColor muted;     // the fill (filled) or label and outline (others) of a disabled button
    QColor mutedText; // the label of a disabled filled button
    QColor focus;     // the ring around the focused button
    QColor edge = {}; // an outline in another colour than the label (outlined); invalid: the colour
};

struct VeltoButtonLook {
    int height = 0;         // 0: the kind's own height
    bool fullWidth = false; // a bar across its row: a fixed height and a width that fills the row
    std::optional<VeltoButtonTint> tint;
};

// The kind's height: 52 for filled and outlined, 44 for text.
int veltoButtonHeight(VeltoButtonKind kind);
// The theme's name of the kind ("filled", "outlined", "text"), kept in the button's
// veltoButton property.
const char *veltoButtonVariant(VeltoButtonKind kind);

// Makes an existing push button (a subclass, a button with a layout inside) one of
// the kinds; its accessible name is its text unless it already has one.
void applyVeltoButton(QPushButton *button, VeltoButtonKind kind, const VeltoButtonLook &look = {});
QPushButton *veltoButton(VeltoButtonKind kind, const QString &label, QWidget *parent, const VeltoButtonLook &look = {});
// The kind with a spinner in place of its label while its request runs.
VeltoBusyButton *veltoBusyButton(VeltoButtonKind kind, const QString &label, QWidget *parent,
                                 const VeltoButtonLook &look = {});

} // namespace velto
