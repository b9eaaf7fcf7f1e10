/*
 * Shows a long text as one list row per line. TextLines::of splits the text once into line start
 * offsets and notes the line with the most columns. LinesModel then cuts each row's text from
 * those offsets on request, and gives every row one size hint taken from that widest line, so the
 * view measures nothing else. A font change re-measures that one line, and copying joins the
 * selected row ranges back into the text as it was.
 */
#include "profile/ui/text_lines_view.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace velto {

// Walks the text once, recording where each line starts and which line is widest. For "ab\n가\n",
// the first line has 2 columns and the line starts become [0, 3]. The second line also has 2
// columns, and since ties keep the earlier line, widest stays 0.
TextLines TextLines::of(QString text)
{
    TextLines out;
    out.text = std::move(text);
    const QChar *data = out.text.constData();
    const qsizetype size = out.text.size();
    qsizetype start = 0;
    qsizetype columns = 0;
    qsizetype mostColumns = -1;
    // Ends the current line. Only a strictly larger column count moves widest, and it moves to
    // this line's index, which is starts.size() before the append.
    const auto endLine = [&] {
        if (columns > mostColumns) {
            mostColumns = columns;
            out.widest = out.starts.size();
        }
        out.starts.append(start);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            endLine();
            start = i + 1;
            columns = 0;
        } else {
            // Hangul, CJK and most symbols past U+1100 take two columns in a fixed-width font.
            columns += c >= 0x1100 ? 2 : 1;
        }
    }
    // Adds a last line that has no closing break. An empty text still gets one empty line at
    // offset 0, so count() is at least 1 and widest is 0.
    if (start < size || out.starts.isEmpty())
        endLine();
    return out;
}

QString TextLines::line(qsizetype index) const
{
    if (index < 0 || index >= starts.size())
        return {};
    // The length is lineEnd minus the start, so the line break is never part of the result.
    return text.mid(starts[index], lineEnd(index) - starts[index]);
}

qsizetype TextLines::lineEnd(qsizetype index) const
{
    // A line ends one before the next line's start, where its break sits. The last line ends at
    // the text's end, less a closing break if there is one.
    if (index + 1 < starts.size())
        return starts[index + 1] - 1;
    return text.endsWith(QLatin1Char('\n')) ? text.size() - 1 : text.size();
}

class TextLinesView::LinesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const TextLines &lines() const { return m_lines; }

    void setLines(TextLines lines, QSize rowSize)
    {
        beginResetModel();
        m_lines = std::move(lines);
        m_rowSize = rowSize;
        endResetModel();
    }

    void setRowSize(QSize rowSize)
    {
        // Only the size hint changes, so rows keep their text and the selection survives. The
        // dataChanged signal covers every row and names the one role that moved.
        m_rowSize = rowSize;
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::SizeHintRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The row count is clamped to INT_MAX, because the model's row numbers are ints while the
        // line count is a qsizetype.
        return parent.isValid() ? 0 : int(std::min<qsizetype>(m_lines.count(), INT_MAX));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Text is cut from the stored offsets on each request, so no per-line strings are
            // kept.
            return m_lines.line(index.row());
        case Qt::SizeHintRole:
            return m_rowSize;
        default:
            return {};
        }
    }

private:
    TextLines m_lines;
    QSize m_rowSize;
};

namespace {

// Every row as wide as the widest line, so the horizontal scroll bar reaches its end.
QSize linesRowSize(const QFontMetrics &metrics, const TextLines &lines)
{
    // The widest line is chosen by columns, so only that one line is measured in pixels. Four
    // average character widths are added as slack, and 2 px to the font height. A 300 px line with
    // 7 px average characters gives rows 328 px wide.
    const int widest = metrics.horizontalAdvance(lines.line(lines.widest));
    return {widest + 4 * metrics.averageCharWidth(), metrics.height() + 2};
}

} // namespace

TextLinesView::TextLinesView(QWidget *parent) : QListView(parent), m_model(new LinesModel(this))
{
    setModel(m_model);
    // With uniform sizes the view asks only one row for its size hint, which is why every row
    // reports the same m_rowSize.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
}

void TextLinesView::setLines(TextLines lines)
{
    // The size is measured with the view's font before the model is reset, so the new rows arrive
    // with their final size.
    const QSize rowSize = linesRowSize(fontMetrics(), lines);
    m_model->setLines(std::move(lines), rowSize);
    // The keys start from the first line, with nothing selected yet.
    if (m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
}

const QString &TextLinesView::text() const { return m_model->lines().text; }

qsizetype TextLinesView::lineCount() const { return m_model->lines().count(); }

QString TextLinesView::selectedText() const
{
    QList<std::pair<int, int>> spans;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        spans.append({range.top(), range.bottom()});
    std::sort(spans.begin(), spans.end());
    QStringList out;
    const TextLines &lines = m_model->lines();
    for (const auto &[top, bottom] : spans) {
        const qsizetype start = lines.starts[top];
        out << lines.text.mid(start, lines.lineEnd(bottom) - start);
    }
    return out.join(QLatin1Char('\n'));
}

void TextLinesView::keyPressEvent(QKeyEvent *event)
{
    // The view's own copy takes the current line only; the selection is what was asked for.
    if (event == QKeySequence::Copy) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TextLinesView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    // The base handler runs first. On a font change the single row size is recomputed and the
    // items laid out again, because the rows are sized uniformly from that one hint.
    if (event->type() == QEvent::FontChange && m_model->rowCount() > 0) {
        m_model->setRowSize(linesRowSize(fontMetrics(), m_model->lines()));
        doItemsLayout();
    }
}

} // namespace velto
