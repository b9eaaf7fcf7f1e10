#include "work/ui/wp_scroll_page.h"

#include "router/navigator_model.h"
#include "ui/widgets/velto_app_bar.h"
#include "work/ui/work_palette.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

WpScrollPage buildWpScrollPage(QWidget *screen, const QString &title, QPointer<NavigatorModel> nav,
                               const QString &bodyName, QMargins margins, int spacing)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(title, screen);
    bar->addBackButton([nav] {
        if (nav && nav->canPop())
            nav->pop();
    });
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    body->setObjectName(bodyName);
    body->setStyleSheet(QStringLiteral("#%1{background:%2;}").arg(bodyName, wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return {bar, scroll, body, column};
}

} // namespace velto
