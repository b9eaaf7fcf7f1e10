#pragma once
// The work screens' two full-width buttons, 52 high: the teal primary button that
// shows a spinner in place of its label while busy, and the quiet ghost button;
// and the teal text button of "다시 시도" and going back.
#include "ui/widgets/velto_busy_button.h"

#include <QPushButton>

namespace velto {

class WpPrimaryButton : public VeltoBusyButton {
    Q_OBJECT
public:
    explicit WpPrimaryButton(const QString &label, QWidget *parent = nullptr);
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
