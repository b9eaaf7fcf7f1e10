#pragma once
// One tab of a row of tabs: a checkable push button in the "tab" look (a pill,
// highlighted while checked). Assistive technology announces it as a page tab,
// selected while it is checked, and its press action clicks it as a pointer would.
// Put the tabs of one row in an exclusive QButtonGroup.
#include <QPushButton>

namespace velto {

class VeltoTabButton : public QPushButton {
    Q_OBJECT
public:
    explicit VeltoTabButton(const QString &text, QWidget *parent = nullptr);
};

} // namespace velto
