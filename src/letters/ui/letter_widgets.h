#pragma once
// Pieces the letter and thought screens share: the 140-unit text field with its
// counter, the header with a leading "취소" or back button, the envelope drawing
// and its bob, and the keys that leave a screen.
#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QVariantAnimation;

namespace velto {

class VeltoBusyButton;

// A multi-line field that holds at most `maxLength` UTF-16 code units of committed
// text: input past the limit is refused (a surrogate pair is never split). An input
// method's unfinished syllable is not text yet, so it stays visible at the limit.
class LetterTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    LetterTextEdit(int maxLength, const QString &hint, const QString &accessibleName, int minLines,
                   QWidget *parent = nullptr);
    int maxLength() const { return m_max; }
    QString trimmedText() const { return toPlainText().trimmed(); }
    // The counter label that follows this field: "n/140", muted below the limit and
    // in the warning colour at it.
    QLabel *makeCounter(QWidget *parent);

private:
    void enforceLimit(int position, int added);

    int m_max;
    int m_minLines;
    bool m_trimming = false;
};

// The bordered box of a letter's text: the field, growing with its text, and its
// counter under it, added to `column`.
struct LetterBox {
    QWidget *frame;
    LetterTextEdit *field;
    QLabel *counter;
};
LetterBox addLetterBox(QWidget *parent, QLayout *column, const QString &hint, const QString &accessibleName,
                       int minLines, int minHeight);

// The bar at the bottom of a writing screen: one full-width filled button, 48 high,
// that shows a spinner while its send runs.
VeltoBusyButton *addSendBar(QWidget *screen, QLayout *outer, const QString &label);

// The label "관심사 태그 (선택)" and the seven tag toggles under it, four a row, added to
// `column`; a click runs `onToggle` with the tag, which keeps the checked states.
QList<QPushButton *> addTagChips(QWidget *parent, QLayout *column, bool enabled,
                                 std::function<void(const QString &)> onToggle);

// Colours the counter for `length` against `maxLength`.
void styleLetterCounter(QLabel *counter, int length, int maxLength);

// A header row: a leading text button (or a back arrow when `leadingText` is empty)
// that runs `onLeading`, and the centred title.
QWidget *letterHeader(const QString &title, const QString &leadingText, std::function<void()> onLeading,
                      QWidget *parent);

// A trailing text button on a `letterHeader` that runs `onClick`.
QPushButton *addHeaderLink(QWidget *header, const QString &text, std::function<void()> onClick);

// Escape and the platform's Back key run `onBack` anywhere inside `screen`.
void bindBackKeys(QWidget *screen, std::function<void()> onBack);

// The outline envelope: 64 wide, 0.72 as high, strokes of 2 with round joins.
class EnvelopeIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 64;
    static constexpr qreal kAspect = 0.72;

    explicit EnvelopeIcon(QColor color, QWidget *parent = nullptr);
    static void paintEnvelope(QPainter &p, const QRectF &box, const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

// The 16 px microphone that marks a voice letter in a quote or a card, in the
// secondary text colour.
QLabel *voiceLetterMark(QWidget *parent);

// An envelope that bobs 6 px up and down over 3 s, forth and back, easing in and
// out; it stands still while animations are disabled. `offset()` is its current shift.
class BobbingEnvelope : public QWidget {
    Q_OBJECT
public:
    BobbingEnvelope(QColor color, qreal opacity = 1.0, QWidget *parent = nullptr);
    qreal offset() const { return m_offset; }
    bool isBobbing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void follow();

    QColor m_color;
    qreal m_opacity;
    qreal m_offset = 0;
    QVariantAnimation *m_anim;
};

} // namespace velto
