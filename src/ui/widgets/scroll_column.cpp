/*
 * makeScrollColumn builds a frameless scroll area whose content widget resizes with it and holds a
 * vertical layout. paintPageBackground sets one Window colour on the page and on the viewport, so
 * both show the same background.
 */
#include "ui/widgets/scroll_column.h"

#include <QColor>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

ScrollColumn makeScrollColumn(QWidget *parent, const QMargins &margins, int spacing)
{
    auto *scroll = new QScrollArea(parent);
    // Resizable, so the content takes the viewport's width and scrolls only vertically unless its
    // minimum width is larger.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return {scroll, content, column};
}

void paintPageBackground(QWidget *page, QScrollArea *scroll, const QColor &background)
{
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, background);
    page->setPalette(pal);
    scroll->viewport()->setPalette(pal);
    scroll->viewport()->setAutoFillBackground(true);
}

} // namespace velto
