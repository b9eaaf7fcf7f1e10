/*
 * Lists the press action first only while the widget is enabled and ignores it when disabled;
 * every other action goes to QAccessibleWidget.
 */
#include "ui/widgets/pressable_accessible.h"

#include <QWidget>

namespace velto {

QStringList PressableAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void PressableAccessible::doAction(const QString &action)
{
    if (action != pressAction()) {
        QAccessibleWidget::doAction(action);
        return;
    }
    if (widget()->isEnabled())
        press();
}

} // namespace velto
