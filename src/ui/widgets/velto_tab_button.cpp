#include "ui/widgets/velto_tab_button.h"

#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace velto {

namespace {

class TabAccessible : public QAccessibleWidget {
public:
    explicit TabAccessible(VeltoTabButton *b) : QAccessibleWidget(b, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button()->text() : own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectable = true;
        st.selected = button()->isChecked();
        return st;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (widget()->isEnabled())
            button()->click();
    }

private:
    VeltoTabButton *button() const { return static_cast<VeltoTabButton *>(widget()); }
};

QAccessibleInterface *tabAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("velto::VeltoTabButton") && object && object->isWidgetType())
        return new TabAccessible(static_cast<VeltoTabButton *>(object));
    return nullptr;
}

} // namespace

VeltoTabButton::VeltoTabButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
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
