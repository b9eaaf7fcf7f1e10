#pragma once
// A word-wrapped plain-text label in one of the design system's text styles and a
// colour of the work palette (texts may come from outside: never rich text).
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>

namespace velto {

inline QLabel *wpLabel(const QString &text, QWidget *parent, const VeltoTextStyle &style, const QColor &colour,
                       Qt::Alignment align = Qt::AlignLeft)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align);
    styleLabel(label, style, colour);
    return label;
}

} // namespace velto
