#pragma once
// The frame of a work screen that scrolls: the app bar with the title and a back
// button that pops the navigator, then one scrolling column on the page colour.
// The screen fills the column and hands the body to the scroll area when done.
#include <QMargins>
#include <QPointer>
#include <QString>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace velto {

class NavigatorModel;
class VeltoAppBar;
class WpSkeletonList;

struct WpScrollPage {
    VeltoAppBar *bar;
    QScrollArea *scroll;
    QWidget *body; // named `bodyName`, not yet in the scroll area
    QVBoxLayout *column;
};

// Lays `screen` out as a work page; `bodyName` names the body for its style sheet.
WpScrollPage buildWpScrollPage(QWidget *screen, const QString &title, QPointer<NavigatorModel> nav,
                               const QString &bodyName, QMargins margins, int spacing);

// The frame of a work screen that swaps faces (loading, error, content): the same
// app bar, then a stack on the page colour whose first face is a skeleton of
// `bars` bars `barHeight` high.
struct WpStackPage {
    VeltoAppBar *bar;
    QStackedWidget *faces;
    WpSkeletonList *skeleton;
};

WpStackPage buildWpStackPage(QWidget *screen, const QString &title, QPointer<NavigatorModel> nav, int bars,
                             int barHeight);

} // namespace velto
