/*
 * A consent card: two word-wrapped plain-text labels beside a switch on a rounded raised
 * background. The switch holds the value. A user flip refreshes the switch's spoken name and emits
 * `changed`. `setValue` changes the switch with its signals blocked, so a value pushed in by the
 * caller is never echoed back as `changed`.
 */
#include "work/ui/consent_toggle.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

ConsentToggle::ConsentToggle(const QString &title, const QString &description, bool value, QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(title, this);
    // Plain text keeps any markup-like characters in the title from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    styleLabel(m_title, VeltoTextStyles::labelMd(), wp::primaryText());
    m_description = new QLabel(description, this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    styleLabel(m_description, VeltoTextStyles::bodySm(), wp::tertiaryText());
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_switch = new WpSwitch(this);
    m_switch->setChecked(value);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Sets the spoken name before any flip, so it matches the starting value.
    describe();
    // Fires on user flips, and also on programmatic ones that are not blocked; the spoken name is
    // refreshed before listeners hear of the change.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        describe();
        emit changed(on);
    });
}

QString ConsentToggle::title() const { return m_title->text(); }

bool ConsentToggle::value() const { return m_switch->isChecked(); }

void ConsentToggle::setValue(bool value)
{
    // The blocker stops `toggled`, so the handler above does not run: `changed` is not emitted and
    // `describe` has to be called by hand.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(value);
    describe();
    m_switch->update();
}

void ConsentToggle::describe()
{
    // Spoken as the title, then the joining text, then on or off, so a screen reader hears both
    // what the switch is for and its state.
    m_switch->setAccessibleName(m_title->text() + wt::kToggleSays + (m_switch->isChecked() ? wt::kOn : wt::kOff));
}

void ConsentToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::raisedSurface());
    // Only the rounded fill is drawn; this override replaces QFrame's own painting, so no frame
    // line appears.
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace velto
