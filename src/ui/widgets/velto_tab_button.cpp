/*
 * Makes a checkable push button that assistive technology reads as a page tab. The first
 * construction installs a factory that hands Qt a `TabAccessible` for every object of this class.
 * That interface reports the tab's name, whether it is selected, and a press action that clicks
 * the button.
 */
#include "ui/widgets/velto_tab_button.h"

#include "ui/widgets/pressable_accessible.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>

namespace velto {

namespace {

class TabAccessible : public PressableAccessible {
public:
    explicit TabAccessible(VeltoTabButton *b) : PressableAccessible(b, QAccessible::PageTab) {}

    // When no accessible name has been set, the button's visible text is used instead, so a tab
    // never goes unnamed.
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button()->text() : own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectable = true;
        // The selected state follows the checked state live, so no accessibility event is needed
        // when the tab changes.
        st.selected = button()->isChecked();
        return st;
    }

protected:
    void press() override { button()->click(); }

private:
    VeltoTabButton *button() const { return static_cast<VeltoTabButton *>(widget()); }
};

QAccessibleInterface *tabAccessible(const QString &className, QObject *object)
{
    // The class name must include the namespace, as Qt passes it from the meta-object. For any
    // other class the factory returns null, so Qt falls back to its other factories.
    if (className == QLatin1String("velto::VeltoTabButton") && object && object->isWidgetType())
        return new TabAccessible(static_cast<VeltoTabButton *>(object));
    return nullptr;
}

} // namespace

VeltoTabButton::VeltoTabButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // The function-local static runs the installation once per process, however many tabs are
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(tabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setCheckable(true);
    setAutoDefault(false);
    setAccessibleName(text);
    setButtonVariant(this, "tab");
}

} // namespace velto
