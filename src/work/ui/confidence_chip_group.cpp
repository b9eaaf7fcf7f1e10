/*
 * Builds and paints the three confidence chips, each a hand-drawn checkable button that carries
 * its wire value, colour and label. The group holds the chosen wire value in `m_selected`, and
 * only `setSelected` changes it. A click first puts the tapped chip back to what `m_selected`
 * says, then emits the choice, so the caller must call `setSelected` before the new state shows.
 */
#include "work/ui/confidence_chip_group.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velto {

ConfidenceChip::ConfidenceChip(QString wire, QString label, QColor colour, QWidget *parent)
    : QAbstractButton(parent), m_wire(std::move(wire)), m_colour(colour)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(VeltoTextStyles::labelMd().font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Width is the label's advance plus 12 px on each side, and the height is fixed at 44; a 40 px
// label gives a 64×44 chip.
QSize ConfidenceChip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 24, 44}; }

void ConfidenceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The half-pixel inset puts the 1 px border on whole pixels, so the widget's edge does not
    // clip it.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(on ? m_colour : wp::muted(), 1));
    p.setBrush(on ? wp::faded(m_colour, 0.15) : QColor(Qt::transparent));
    p.drawRoundedRect(r, 8, 8);
    // The focus ring is dotted and sits 2 px inside the border, so it never covers the coloured
    // outline.
    if (hasFocus()) {
        p.setPen(QPen(wp::primaryText(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
    }
    p.setFont(font());
    p.setPen(on ? m_colour : wp::secondaryText());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ConfidenceChipGroup::ConfidenceChipGroup(const QString &selected, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const struct {
        const char *wire;
        QString label;
        QColor colour;
    } choices[] = {{"on_track", QStringLiteral("순조로움"), wp::green()},
                   {"at_risk", QStringLiteral("위험"), wp::amber()},
                   {"blocked", QStringLiteral("차단됨"), wp::red()}};
    for (const auto &choice : choices) {
        auto *chip = new ConfidenceChip(QString::fromLatin1(choice.wire), choice.label, choice.colour, this);
        m_chips << chip;
        row->addWidget(chip);
        // The chip shows the caller's choice only: a click reports, `setSelected` shows.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // A checkable button has already flipped its own checked state by the time `clicked`
            // fires, so this undoes the flip and keeps showing `m_selected`.
            chip->setChecked(chip->wire() == m_selected);
            // Tapping the chosen chip reports an empty text, and any other chip reports its own
            // value: with "at_risk" chosen, a tap on it gives "" and a tap on "blocked" gives
            // "blocked".
            emit changed(chip->wire() == m_selected ? QString() : chip->wire());
        });
    }
    row->addStretch(1);
    // Runs through `setSelected` so the first state also gets its accessible names; an empty or
    // unknown value leaves every chip unchecked.
    setSelected(selected);
}

void ConfidenceChipGroup::setSelected(const QString &wire)
{
    m_selected = wire;
    for (ConfidenceChip *chip : m_chips) {
        const bool on = chip->wire() == wire;
        chip->setChecked(on);
        // The spoken name adds a selected or not-selected suffix, because the checked state shows
        // only as colour.
        chip->setAccessibleName(chip->text() + (on ? wt::kChipSelected : wt::kChipNotSelected));
        chip->update();
    }
}

} // namespace velto
