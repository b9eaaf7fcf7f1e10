#pragma once
// The work screens' two full-width buttons, 52 high: the teal primary button that
// shows a spinner in place of its label while busy, and the quiet ghost button;
// and the teal text button of "다시 시도" and going back. They are the design
// system's kinds (ui/widgets/velto_button.h) in the work palette.
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"

#include <QPushButton>

namespace velto {

// The work palette's tint of a button kind drawn in `colour`.
VeltoButtonTint wpButtonTint(const QColor &colour);
// The quiet outline of the work palette: a label in `label` inside the muted outline.
VeltoButtonTint wpQuietTint(const QColor &label);
// A button kind in `colour` of the work palette.
QPushButton *wpButton(VeltoButtonKind kind, const QString &label, const QColor &colour, QWidget *parent,
                      int height = 0);

class WpPrimaryButton : public VeltoBusyButton {
    Q_OBJECT
public:
    // `height` 0: the kind's own.
    explicit WpPrimaryButton(const QString &label, QWidget *parent = nullptr, int height = 0);
};

class WpGhostButton : public QPushButton {
    Q_OBJECT
public:
    explicit WpGhostButton(const QString &label, QWidget *parent = nullptr);
};

// Teal label only, no fill; a frame shows where the keyboard focus is.
class WpTextButton : public QPushButton {
    Q_OBJECT
public:
    explicit WpTextButton(const QString &label, QWidget *parent = nullptr);
};

} // namespace velto
