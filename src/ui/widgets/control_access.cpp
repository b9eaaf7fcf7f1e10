#include "ui/widgets/control_access.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace velto {

namespace {

QMenu *menuOf(QAbstractButton *b)
{
    if (auto *push = qobject_cast<QPushButton *>(b))
        return push->menu();
    if (auto *tool = qobject_cast<QToolButton *>(b))
        return tool->menu();
    return nullptr;
}

// A button as assistive technology sees it. Qt's own press action clicks a moment
// later and its toggle action only flips the mark, so a tab, chip or selectable card
// "ticked" by a screen reader never ran what its click runs: here both click it.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton *b) : QAccessibleWidget(b, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        QAbstractButton *b = button();
        if (qobject_cast<QCheckBox *>(b))
            return QAccessible::CheckBox;
        if (qobject_cast<QRadioButton *>(b))
            return QAccessible::RadioButton;
        if (menuOf(b))
            return QAccessible::ButtonMenu;
        if (b->isCheckable())
            return b->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        QAbstractButton *b = button();
        st.checkable = b->isCheckable();
        st.checked = b->isChecked();
        if (auto *box = qobject_cast<QCheckBox *>(b); box && box->checkState() == Qt::PartiallyChecked)
            st.checkStateMixed = true;
        st.pressed = b->isDown();
        if (auto *push = qobject_cast<QPushButton *>(b))
            st.defaultButton = push->isDefault();
        st.hasPopup = menuOf(b) != nullptr;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty()) {
            own = button()->text();
            own.remove(QLatin1Char('&'));
            if (own.isEmpty())
                own = button()->toolTip();
        }
        return own;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            if (button()->isCheckable())
                names << toggleAction();
            names << pressAction();
            if (menuOf(button()))
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        QAbstractButton *b = button();
        if (action != pressAction() && action != toggleAction() && action != showMenuAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!b->isEnabled())
            return;
        if (auto *push = qobject_cast<QPushButton *>(b); push && push->menu())
            push->showMenu();
        else if (auto *tool = qobject_cast<QToolButton *>(b); tool && tool->menu() && action == showMenuAction())
            tool->showMenu();
        else
            b->click();
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Answers for Qt's own button classes (and buttons that name no class of their own);
// a button class with an interface of its own (a tab) keeps it, as its name comes first.
QAccessibleInterface *buttonAccessible(const QString &className, QObject *object)
{
    static const QStringList handled = {QStringLiteral("QAbstractButton"), QStringLiteral("QPushButton"),
                                        QStringLiteral("QToolButton"), QStringLiteral("QCheckBox"),
                                        QStringLiteral("QRadioButton")};
    if (!object || !object->isWidgetType() || !handled.contains(className))
        return nullptr;
    auto *b = qobject_cast<QAbstractButton *>(object);
    return b ? new ButtonAccessible(b) : nullptr;
}

class ControlAccess : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            pageScrollTakesNoTab(watched);
        } else if (event->type() == QEvent::Show) {
            if (auto *menu = qobject_cast<QMenu *>(watched))
                connect(menu, &QMenu::triggered, this, &ControlAccess::closeMenus, Qt::UniqueConnection);
        } else if (event->type() == QEvent::KeyPress) {
            if (enterOnButton(watched, static_cast<QKeyEvent *>(event)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A scrolling page is no control: as a Tab stop it is an unnamed stop on every
    // screen. Tab reaches the controls inside it, and scrolls to each; a click on the
    // page still lets the arrow and page keys scroll it. Lists and text fields are
    // controls and keep their stop, and so does a scrolling text that is read as a
    // whole (a legal document) and says so with a name of its own.
    static void pageScrollTakesNoTab(QObject *watched)
    {
        auto *area = qobject_cast<QScrollArea *>(watched);
        if (area && area->accessibleName().isEmpty() && (area->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            area->setFocusPolicy(Qt::ClickFocus);
    }

    // A key press climbs from the focused widget to its parents while nobody takes
    // it: Enter reaching a parent of the button it was first given to means the
    // button ignored it (a push button outside a dialog only clicks on Space), so
    // click it here. Only that press: an Enter a text field answered (and then let
    // climb) may have moved the focus to a button of what it opened, which it must
    // not press as well.
    bool enterOnButton(QObject *watched, QKeyEvent *key)
    {
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat() ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !watched->isWidgetType())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && button == watched) {
            m_enterPress = key;
            m_enterButton = button;
            return false;
        }
        if (!button || key != m_enterPress || button != m_enterButton || qobject_cast<QCheckBox *>(button) ||
            qobject_cast<QRadioButton *>(button) || !static_cast<QWidget *>(watched)->isAncestorOf(button) ||
            !button->isEnabled() || !button->isVisible())
            return false;
        m_enterPress = nullptr;
        button->click();
        return true;
    }

    // The Enter press last given to a focused button, and that button.
    const QKeyEvent *m_enterPress = nullptr;
    QPointer<QAbstractButton> m_enterButton;

    // A pointer's click closes the menu before its entry runs; an entry triggered any
    // other way (a screen reader's action) leaves it open, with the keys still going to
    // it. Close it and the menus it opened from.
    void closeMenus()
    {
        for (QWidget *w = qobject_cast<QWidget *>(sender()); auto *menu = qobject_cast<QMenu *>(w);
             w = w->parentWidget())
            menu->hide();
    }
};

void installControlAccessNow()
{
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    installed = true;
    QAccessible::installFactory(buttonAccessible);
    qApp->installEventFilter(new ControlAccess(qApp));
}

// Qt installs its own interfaces for its widgets as the application finishes
// starting; installed after them, the button interface above is the one asked first.
void installControlAccessSoon()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &installControlAccessNow, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(installControlAccessSoon)

} // namespace

void installControlAccess() { installControlAccessNow(); }

} // namespace velto
