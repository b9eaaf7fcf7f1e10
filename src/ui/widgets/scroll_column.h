#pragma once
// The scrolling body of a form screen: a frameless scroll area that takes no focus
// of its own (its fields and buttons do) around a column of content.
#include <QMargins>

class QColor;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velto {

struct ScrollColumn {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};

// The scroll area is a child of `parent`; the caller places it in a layout.
ScrollColumn makeScrollColumn(QWidget *parent, const QMargins &margins, int spacing);

// Paints `page` and the scroll area's viewport in `background`; call it again when
// the theme changes.
void paintPageBackground(QWidget *page, QScrollArea *scroll, const QColor &background);

} // namespace velto
