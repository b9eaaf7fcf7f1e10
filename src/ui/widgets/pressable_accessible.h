#pragma once
// What assistive technology sees of a widget that acts when pressed: a press action,
// offered while the widget is enabled, that calls press().
#include <QAccessibleWidget>

namespace velto {

class PressableAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override;
    void doAction(const QString &action) override;

protected:
    virtual void press() = 0;
};

} // namespace velto
