#pragma once
// The layout of a text that only grows at its end (an answer as it streams in).
// Lines that can no longer change are laid out once and kept: a new piece of text
// lays out again only from the start of the last line, so the cost of an append
// does not grow with the text. Drawing touches only the lines in the clip.
//
// A long text is laid out a slice at a time: an append or a lazy text lays out at
// most kSliceChars at once, and `layoutMore` takes the next slice, so no single step
// holds the UI thread for long. Until it is complete the layout shows, measures and
// draws the part laid out so far.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;

namespace velto {

class AppendOnlyTextLayout {
public:
    // Code units one step lays out at most.
    static constexpr qsizetype kSliceChars = 2048;

    explicit AppendOnlyTextLayout(const QFont &font = {});

    void setFont(const QFont &font);
    // A new width lays out the text again, from its first slice.
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    // The whole text, laid out now.
    void setText(const QString &text);
    // The text, of which only the first slice is laid out now.
    void setTextLazily(const QString &text);
    // Adds to the end; lays out at most one slice of what waits now.
    void append(QStringView piece);
    // Lays out up to `budget` more code units; answers whether all is laid out.
    bool layoutMore(qsizetype budget = kSliceChars);
    bool isComplete() const { return m_laidOut == m_text.size(); }
    const QString &text() const { return m_text; }
    void clear() { setText({}); }

    // The height laid out, and for a text not yet laid out whole, the rest's height
    // guessed from what is: a new width starts the layout again, and the height must
    // not collapse then (a scroll bar that comes and goes with it changes the width
    // again, and the layout would start over for ever).
    qreal height() const;
    // The widest line laid out.
    qreal naturalWidth() const { return std::max(m_frozenNaturalWidth, m_tailNaturalWidth); }
    int lineCount() const;
    // How many code units the last append laid out again (for tests and benchmarks).
    int lastRelayoutLength() const { return m_lastRelayout; }

    // Draws at `origin`, only what meets `clip` (in the painter's coordinates).
    void draw(QPainter *p, const QPointF &origin, const QRectF &clip) const;

private:
    struct Block {
        std::unique_ptr<QTextLayout> layout;
        qreal top = 0;
        qreal height = 0;
    };
    void layoutTail();
    void layoutPiece(QStringView piece);
    void reset();
    void freeze(const QString &text);
    std::unique_ptr<QTextLayout> makeLayout(const QString &text, qreal *height, qreal *natural) const;

    QFont m_font;
    qreal m_width = 200;
    QString m_text;
    qsizetype m_laidOut = 0;     // code units of m_text laid out
    std::vector<Block> m_frozen; // lines that no longer change, in order
    qreal m_frozenHeight = 0;
    qreal m_frozenNaturalWidth = 0;
    QString m_tail; // the text from the last line's start
    std::unique_ptr<QTextLayout> m_tailLayout;
    qreal m_tailHeight = 0;
    qreal m_tailNaturalWidth = 0;
    int m_lastRelayout = 0;
};

} // namespace velto
