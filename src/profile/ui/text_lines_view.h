#pragma once
// A long read-only text shown a line at a time. Its lines are the rows of a list whose
// rows all have one size, so only the rows in view are ever measured or drawn and a
// text of a few hundred thousand lines shows as soon as a short one. Whole lines are
// selected (mouse, Shift with the arrow and page keys, Ctrl+A) and Ctrl+C copies them.
#include <QList>
#include <QListView>
#include <QString>

namespace velto {

// A text cut into lines; long texts are cut on a worker thread.
struct TextLines {
    QString text;
    // Where each line starts in `text`; a text ending in a line break has no empty last line.
    QList<qsizetype> starts;
    // The line with the most columns (a wide character counts two), which sets the width.
    qsizetype widest = -1;

    static TextLines of(QString text);
    qsizetype count() const { return starts.size(); }
    QString line(qsizetype index) const;
    // Where a line ends, before its line break.
    qsizetype lineEnd(qsizetype index) const;
};

class TextLinesView : public QListView {
    Q_OBJECT
public:
    explicit TextLinesView(QWidget *parent = nullptr);

    void setLines(TextLines lines);
    const QString &text() const;
    qsizetype lineCount() const;
    // The selected lines in their order, joined by line breaks.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class LinesModel;
    LinesModel *m_model;
};

} // namespace velto
