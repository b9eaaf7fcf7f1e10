#pragma once
// What a screen shows, read off its labels.
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

namespace velto::test {

// What a label shows, rich text or not.
inline QString shown(const QLabel *label)
{
    return label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                               : label->text();
}

// Every visible text of a widget tree, in creation order.
inline QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root) && !shown(l).isEmpty())
            out << shown(l);
    return out;
}

} // namespace velto::test
