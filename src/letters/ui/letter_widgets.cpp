/*
 * Builds the letter widgets the screens share: a plain-text field that cuts input past its limit,
 * its counter, the bordered box and send bar that hold them, header rows, tag chips, back
 * shortcuts and the envelope drawings. After each edit the field reacts to the document's
 * contentsChange and removes the overflow it just received. The counter restyles on every
 * textChanged and every theme change. EnvelopeIcon::paintEnvelope is the one drawing routine;
 * BobbingEnvelope calls it with a vertical offset driven by a back-and-forth QVariantAnimation
 * that stops while animations are disabled.
 */
#include "letters/ui/letter_widgets.h"

#include "letters/ui/letters_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVariantAnimation>

namespace velto {

LetterTextEdit::LetterTextEdit(int maxLength, const QString &hint, const QString &accessibleName, int minLines,
                               QWidget *parent)
    : QPlainTextEdit(parent), m_max(maxLength), m_minLines(minLines)
{
    setPlaceholderText(hint);
    setAccessibleName(accessibleName);
    // Tab moves focus instead of inserting a tab character, so keyboard users can leave the field.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    // contentsChange reports the edit position and the counts removed and added; only position and
    // added are needed, because a deletion can never go over the limit.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { enforceLimit(position, added); });
    onThemeChanged(this, [this] {
        setFont(VeltoTextStyles::bodyMd().font());
        // The minimum height is line spacing times minLines plus 12: a spacing of 20 with 3 lines
        // gives 72.
        setMinimumHeight(fontMetrics().lineSpacing() * m_minLines + 12);
    });
}

void LetterTextEdit::enforceLimit(int position, int added)
{
    // m_trimming stops re-entry, because removeSelectedText below fires contentsChange again.
    if (m_trimming || added <= 0)
        return;
    const QString text = toPlainText();
    int excess = int(text.size()) - m_max;
    if (excess <= 0)
        return;
    // Drop the end of what was just inserted, never half of a surrogate pair.
    int end = std::min<int>(position + added, int(text.size()));
    int start = std::max(position, end - excess);
    // If start falls on a low surrogate, stepping back one removes the whole pair, one unit more
    // than the excess.
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate())
        --start;
    m_trimming = true;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_trimming = false;
    // The caret is put at the cut point, just after the part of the insert that was kept.
    QTextCursor caret = textCursor();
    caret.setPosition(start);
    setTextCursor(caret);
}

void styleLetterCounter(QLabel *counter, int length, int maxLength)
{
    // The text reads "length/max", e.g. "140/140"; the caution colour applies once length reaches
    // max.
    counter->setText(QStringLiteral("%1/%2").arg(length).arg(maxLength));
    styleLabel(counter, VeltoTextStyles::bodyXs(),
               length >= maxLength ? veltoColors().caution : veltoColors().textTertiary);
}

QLabel *LetterTextEdit::makeCounter(QWidget *parent)
{
    auto *counter = new QLabel(parent);
    counter->setObjectName(QStringLiteral("letterCounter"));
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The length is QString::size, in UTF-16 units, the same measure the field's limit uses.
    // Connecting with the counter as context ends the updates when the counter is destroyed.
    const auto update = [this, counter] { styleLetterCounter(counter, int(toPlainText().size()), m_max); };
    connect(this, &QPlainTextEdit::textChanged, counter, update);
    onThemeChanged(counter, update);
    return counter;
}

LetterBox addLetterBox(QWidget *parent, QLayout *column, const QString &hint, const QString &accessibleName,
                       int minLines, int minHeight)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("letterBox"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setMinimumHeight(minHeight);
    auto *boxColumn = new QVBoxLayout(box);
    // Every box uses kMaxLetterLength as its limit; only the hint, name and sizes vary.
    auto *field = new LetterTextEdit(letters_text::kMaxLetterLength, hint, accessibleName, minLines, box);
    boxColumn->addWidget(field, 1);
    QLabel *counter = field->makeCounter(box);
    boxColumn->addWidget(counter);
    column->addWidget(box);
    return {box, field, counter};
}

VeltoBusyButton *addSendBar(QWidget *screen, QLayout *outer, const QString &label)
{
    auto *bar = new QWidget(screen);
    bar->setFixedHeight(68);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    auto *button = veltoBusyButton(VeltoButtonKind::Filled, label, bar, {48});
    row->addWidget(button);
    outer->addWidget(bar);
    return button;
}

QWidget *letterHeader(const QString &title, const QString &leadingText, std::function<void()> onLeading,
                      QWidget *parent)
{
    auto *bar = new VeltoAppBar(title, parent);
    // An empty leadingText gives the app bar's own back button instead of a text button.
    if (leadingText.isEmpty()) {
        bar->addBackButton(std::move(onLeading));
        return bar;
    }
    auto *leading = veltoButton(VeltoButtonKind::Text, leadingText, bar);
    leading->setMinimumWidth(56);
    QObject::connect(leading, &QPushButton::clicked, bar, std::move(onLeading));
    // The leading button goes first in the row only when the bar's layout is a horizontal box.
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
        row->insertWidget(0, leading);
    return bar;
}

QList<QPushButton *> addTagChips(QWidget *parent, QLayout *column, bool enabled,
                                 std::function<void(const QString &)> onToggle)
{
    column->addWidget(
        themedLabel(letters_text::tagsLabel(), parent, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    QList<QPushButton *> chips;
    for (const QString &tag : letters_text::letterTags()) {
        auto *chip = new QPushButton(tag, parent);
        setButtonVariant(chip, "tab");
        chip->setCheckable(true);
        chip->setAccessibleName(letters_text::tagChipName(tag));
        chip->setEnabled(enabled);
        // Each lambda copies onToggle and its own tag. The chip is checkable, so Qt flips its
        // checked state on each click.
        QObject::connect(chip, &QPushButton::clicked, parent, [onToggle, tag] { onToggle(tag); });
        // Row is index / 4 and column is index % 4: the seven tags fill row 0 with four and row 1
        // with three (index 4 goes to row 1, column 0).
        grid->addWidget(chip, int(chips.size()) / 4, int(chips.size()) % 4);
        chips << chip;
    }
    // A box layout takes the grid through addLayout; any other layout takes it as a generic item.
    if (auto *box = qobject_cast<QBoxLayout *>(column))
        box->addLayout(grid);
    else
        column->addItem(grid);
    return chips;
}

QPushButton *addHeaderLink(QWidget *header, const QString &text, std::function<void()> onClick)
{
    auto *link = veltoButton(VeltoButtonKind::Text, text, header);
    link->setMinimumWidth(56);
    QObject::connect(link, &QPushButton::clicked, header, std::move(onClick));
    if (auto *row = qobject_cast<QHBoxLayout *>(header->layout()))
        row->addWidget(link);
    return link;
}

void bindBackKeys(QWidget *screen, std::function<void()> onBack)
{
    for (const QKeySequence &key :
         {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back), QKeySequence(Qt::Key_Escape)}) {
        auto *shortcut = new QShortcut(key, screen);
        // WidgetWithChildrenShortcut makes each key fire only while focus is inside screen or one
        // of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, screen, onBack);
    }
}

EnvelopeIcon::EnvelopeIcon(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(sizeHint());
    setAccessibleName(QString()); // drawn, not read
}

// 64 × 0.72 = 46.08, rounded to 46.
QSize EnvelopeIcon::sizeHint() const { return {kWidth, qRound(kWidth * kAspect)}; }

void EnvelopeIcon::paintEnvelope(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The 1-px inset keeps the 2-px stroke, centred on the path, inside box.
    const QRectF r = box.adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, 4, 4);
    // at(x, y) turns fractions of the inset rectangle into points: at(0.5, 0.55) is the horizontal
    // centre, 55% down.
    const auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + r.width() * x, r.top() + r.height() * y); };
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(at(0.5, 0.55));
    flap.lineTo(r.topRight());
    p.drawPath(flap);
    // The two lower folds run from the bottom corners to 40% and 60% across, at the flap's depth.
    p.drawLine(r.bottomLeft(), at(0.4, 0.55));
    p.drawLine(r.bottomRight(), at(0.6, 0.55));
    p.restore();
}

QLabel *voiceLetterMark(QWidget *parent)
{
    auto *mark = new QLabel(parent);
    onThemeChanged(
        mark, [mark] { mark->setPixmap(veltoGlyph(VeltoGlyph::Microphone, 16, veltoColors().textSecondary, 2.0)); });
    return mark;
}

void EnvelopeIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintEnvelope(p, rect(), m_color);
}

BobbingEnvelope::BobbingEnvelope(QColor color, qreal opacity, QWidget *parent)
    : QWidget(parent), m_color(color), m_opacity(opacity), m_anim(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    m_anim->setDuration(3000);
    m_anim->setStartValue(-6.0);
    m_anim->setEndValue(6.0);
    m_anim->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_offset = v.toReal();
        update();
    });
    // Forth and back: each run turns the direction round.
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        // Flipping the direction before follow() restarts the animation makes it run from 6 back
        // to -6, then forth again.
        m_anim->setDirection(m_anim->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        follow();
    });
    // Turning animations off or on while the envelope is shown takes effect at once.
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &BobbingEnvelope::follow);
    follow();
}

QSize BobbingEnvelope::sizeHint() const
{
    // The 12 extra pixels give 6 above and 6 below for the ±6 bob: 46 + 12 = 58 high.
    return {EnvelopeIcon::kWidth, qRound(EnvelopeIcon::kWidth * EnvelopeIcon::kAspect) + 12};
}

bool BobbingEnvelope::isBobbing() const { return m_anim->state() == QAbstractAnimation::Running; }

void BobbingEnvelope::follow()
{
    // When animations are disabled the envelope rests at offset 0, centred in its 12 px of room.
    if (animationsDisabled()) {
        m_anim->stop();
        m_offset = 0;
        update();
    } else if (m_anim->state() != QAbstractAnimation::Running) {
        m_anim->start();
    }
}

void BobbingEnvelope::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    const qreal h = EnvelopeIcon::kWidth * EnvelopeIcon::kAspect;
    // The top is 6 + offset, so with offset from -6 to 6 it moves between 0 and 12, always inside
    // the widget.
    EnvelopeIcon::paintEnvelope(p, QRectF(0, 6 + m_offset, EnvelopeIcon::kWidth, h), m_color);
}

} // namespace velto
