/*
 * Builds the two frames of a work screen onto a given widget. Both put an app bar on top whose
 * back button pops the navigator. Below it comes either a scroll area with a page-coloured body
 * column or a stack whose first face is the loading skeleton. Each one installs a new QVBoxLayout
 * on the screen, which Qt only accepts when the screen has no layout yet.
 */
#include "work/ui/wp_scroll_page.h"

#include "router/navigator_model.h"
#include "ui/widgets/velto_app_bar.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_skeleton_list.h"

#include <QFrame>
#include <QPalette>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

VeltoAppBar *addWpAppBar(QWidget *screen, QVBoxLayout *outer, const QString &title, QPointer<NavigatorModel> nav)
{
    auto *bar = new VeltoAppBar(title, screen);
    bar->addBackButton([nav] {
        // The QPointer reads as null once the navigator is destroyed, and canPop keeps the button
        // from popping the last page. In both cases a tap does nothing.
        if (nav && nav->canPop())
            nav->pop();
    });
    outer->addWidget(bar);
    return bar;
}

} // namespace

WpScrollPage buildWpScrollPage(QWidget *screen, const QString &title, QPointer<NavigatorModel> nav,
                               const QString &bodyName, QMargins margins, int spacing)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    VeltoAppBar *bar = addWpAppBar(screen, outer, title, nav);
    auto *scroll = new QScrollArea(screen);
    // Resizable, so the body takes the viewport's width once the caller sets it as the scroll
    // area's widget.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    body->setObjectName(bodyName);
    // The #name selector limits the background to the body itself; a rule without a selector would
    // also apply to every child widget.
    body->setStyleSheet(QStringLiteral("#%1{background:%2;}").arg(bodyName, wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return {bar, scroll, body, column};
}

WpStackPage buildWpStackPage(QWidget *screen, const QString &title, QPointer<NavigatorModel> nav, int bars,
                             int barHeight)
{
    // Without auto-fill, the palette's window colour would not be painted behind the stack.
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, wp::page());
    screen->setPalette(pal);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    VeltoAppBar *bar = addWpAppBar(screen, outer, title, nav);
    auto *faces = new QStackedWidget(screen);
    outer->addWidget(faces, 1);
    // Added first, so the stack shows it until the screen switches to another face.
    auto *skeleton = new WpSkeletonList(bars, barHeight, faces);
    faces->addWidget(skeleton);
    return {bar, faces, skeleton};
}

} // namespace velto
