#pragma once
// The work screens' two full-width buttons, 52 high: the teal primary button that
// shows a spinner in place of its label while busy, and the quiet ghost button.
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

} // namespace velto
