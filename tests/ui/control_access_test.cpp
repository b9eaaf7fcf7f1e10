// What every button and menu does for a screen reader and a keyboard, whatever screen
// it stands on: press and toggle actions click, Enter clicks a focused button, and a
// menu entry triggered by an action closes its menu.
#include "ui/widgets/control_access.h"
#include "ui/widgets/velto_tab_button.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;

namespace {

QAccessibleActionInterface *actionsOf(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->actionInterface() : nullptr;
}

} // namespace

// A chip, a check box, a plain and a tool button: whichever action a screen reader
// takes, the click's handlers run at once and the mark ends as a click leaves it.
TEST(ControlAccess, PressAndToggleActionsClickEveryKindOfButton)
{
    installControlAccess();
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *chip = new QPushButton(QStringLiteral("태그"), &window);
    chip->setCheckable(true);
    auto *box = new QCheckBox(QStringLiteral("공개"), &window);
    auto *plain = new QPushButton(QStringLiteral("보내기"), &window);
    auto *tool = new QToolButton(&window);
    tool->setToolTip(QStringLiteral("더보기"));
    for (QWidget *w : {static_cast<QWidget *>(chip), static_cast<QWidget *>(box), static_cast<QWidget *>(plain),
                       static_cast<QWidget *>(tool)})
        row->addWidget(w);
    window.show();

    struct Case {
        QAbstractButton *button;
        QString action;
        QAccessible::Role role;
    };
    const QList<Case> cases = {{chip, QAccessibleActionInterface::toggleAction(), QAccessible::CheckBox},
                               {chip, QAccessibleActionInterface::pressAction(), QAccessible::CheckBox},
                               {box, QAccessibleActionInterface::toggleAction(), QAccessible::CheckBox},
                               {plain, QAccessibleActionInterface::pressAction(), QAccessible::Button},
                               {tool, QAccessibleActionInterface::pressAction(), QAccessible::Button}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->metaObject()->className() + (" " + c.action.toStdString()));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c.button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
        QAccessibleActionInterface *actions = actionsOf(c.button);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(c.action));
        const bool before = c.button->isChecked();
        QSignalSpy clicked(c.button, &QAbstractButton::clicked);
        actions->doAction(c.action);
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(c.button->isChecked(), c.button->isCheckable() ? !before : false);
        EXPECT_EQ(iface->state().checked, c.button->isChecked());
    }
    // A disabled button offers nothing to press.
    plain->setEnabled(false);
    EXPECT_FALSE(actionsOf(plain)->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// Enter on a focused button clicks it, as Space does, outside a dialog and in one;
// a tab keeps its own interface.
TEST(ControlAccess, EnterClicksAFocusedButton)
{
    installControlAccess();
    for (bool inDialog : {false, true}) {
        SCOPED_TRACE(inDialog ? "dialog" : "page");
        std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
        auto *row = new QHBoxLayout(window.get());
        auto *first = new VeltoTabButton(QStringLiteral("코드 입력"), window.get());
        auto *second = new QPushButton(QStringLiteral("확인"), window.get());
        second->setAutoDefault(false);
        row->addWidget(first);
        row->addWidget(second);
        window->show();
        QApplication::setActiveWindow(window.get());
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(first), static_cast<QAbstractButton *>(second)}) {
            b->setFocus();
            QSignalSpy clicked(b, &QAbstractButton::clicked);
            QTest::keyClick(b, Qt::Key_Return);
            EXPECT_EQ(clicked.count(), 1) << b->text().toStdString();
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->role(), QAccessible::PageTab);
    }
}

// An entry that a screen reader triggers closes its menu and the menu it opened
// from, as a click does.
TEST(ControlAccess, AMenuClosesWhenAnEntryIsTriggeredByAnAction)
{
    installControlAccess();
    QWidget window;
    window.show();
    auto *menu = new QMenu(&window);
    auto *sub = menu->addMenu(QStringLiteral("정렬"));
    int ran = 0;
    menu->addAction(QStringLiteral("완료로 표시"), &window, [&ran] { ++ran; });
    sub->addAction(QStringLiteral("마감순"), &window, [&ran] { ++ran; });
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(iface, nullptr);
    QAccessibleInterface *entry = nullptr;
    for (int i = 0; i < iface->childCount(); ++i)
        if (iface->child(i)->text(QAccessible::Name) == QStringLiteral("완료로 표시"))
            entry = iface->child(i);
    ASSERT_NE(entry, nullptr);
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(menu->isVisible());

    menu->popup(QPoint(10, 10));
    sub->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    QAccessibleInterface *subIface = QAccessible::queryAccessibleInterface(sub);
    subIface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(menu->isVisible());
}

// A scrolling page is no Tab stop of its own (the controls in it are); a list is.
TEST(ControlAccess, AScrollingPageTakesNoTabStop)
{
    installControlAccess();
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *page = new QScrollArea(&window);
    auto *inside = new QPushButton(QStringLiteral("저장"));
    page->setWidget(inside);
    auto *list = new QListView(&window);
    row->addWidget(page);
    row->addWidget(list);
    window.show();
    EXPECT_FALSE(page->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(inside->focusPolicy() & Qt::TabFocus);
}
