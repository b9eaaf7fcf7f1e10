#pragma once
// Small drawing pieces that the conversation's rows and the content painters of
// every kind share: text laid out once for a row at a width, and line icons.
#include "ui/theme/velto_text_styles.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velto {

// Boxes over marked ranges of a laid-out text (a message's covered spoilers), in the
// text's own coordinates: one per range and line it takes, with the range's number,
// and the same boxes with those side by side on a line joined, to paint in few strokes.
struct TextBoxes {
    QList<QPair<int, QRectF>> each;
    QList<QRectF> joined;
};

// A paragraph laid out at a width, its lines `lineHeight` apart.
struct RowText {
    std::shared_ptr<QTextLayout> layout;
    int width = 0; // the widest line, at most the width it was laid out at
    int height = 0;
    double lineHeight = 0;
    std::shared_ptr<const TextBoxes> boxes; // found with the layout, kept with it
};

// A range of a laid-out text to find boxes for.
struct MarkedRange {
    int number = 0;
    int start = 0;
    int length = 0;
};
// The boxes of `ranges` (in text order) over `text`'s lines, in one pass over both.
TextBoxes boxesOf(const RowText &text, const QList<MarkedRange> &ranges);

// Lays `text` out (line breaks kept); with `maxLines`, what does not fit in them is
// cut with an ellipsis on the last.
RowText layoutRowText(QString text, const QFont &font, double lineHeight, int width, int maxLines = 0,
                      const QList<QTextLayout::FormatRange> &formats = {});
RowText layoutRowText(const QString &text, const VeltoTextStyle &style, int width, int maxLines = 0);
void drawRowText(QPainter *p, const RowText &text, QPoint at, const QColor &color,
                 const QList<QTextLayout::FormatRange> &selections = {});

// Laid-out texts kept for reuse under a bound on the bytes they take, estimated from
// their length, lines and key; a text larger than the whole bound is not kept.
class RowTextCache {
public:
    explicit RowTextCache(qsizetype maxBytes) : m_cache(maxBytes) {}
    std::optional<RowText> find(const QString &key) const;
    void insert(const QString &key, const RowText &text);
    void clear() { m_cache.clear(); }
    qsizetype bytes() const { return m_cache.totalCost(); }
    qsizetype maxBytes() const { return m_cache.maxCost(); }
    int count() const { return int(m_cache.count()); }
    static qsizetype bytesOf(const QString &key, const RowText &text);

private:
    QCache<QString, RowText> m_cache;
};

// A line icon drawn by `draw` on a 24 × 24 grid, scaled into `rect` with round
// 2-unit strokes in `color`.
void drawLineIcon(QPainter *p, const QRectF &rect, const QColor &color, const std::function<void(QPainter &)> &draw);

} // namespace velto
