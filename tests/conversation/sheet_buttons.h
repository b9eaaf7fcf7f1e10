#pragma once
// The button of the bottom sheet open over a widget, found by its label.
#include "ui/widgets/velto_bottom_sheet.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velto::test {

inline QPushButton *sheetButton(QWidget *anchor, const QString &label)
{
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(anchor);
    if (!sheet)
        return nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->text() == label)
            return b;
    return nullptr;
}

} // namespace velto::test
