/*
 * Implements the widgets the profile pages share: glyph views whose colour is a callback read
 * again at each paint, list rows whose tappability depends only on whether an action is set, cards
 * that stack rows with hairlines between them, a painted check-style switch, and helpers for group
 * labels, page bars and save-failure words. TileRow keeps its title and subtitle colours as
 * pointers to VeltoColors members and looks them up in restyle. restyle runs on theme changes and
 * whenever a role or the muted flag changes. setOnTap is the one place that keeps focus, cursor,
 * chevron and accessible role in step with the action.
 */
#include "profile/ui/profile_widgets.h"
#include "profile/profile_texts.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace velto {

namespace {

// Does nothing for a null label instead of styling it.
void restyleLabel(QLabel *label, const VeltoTextStyle &style, const QColor &color)
{
    if (label)
        styleLabel(label, style, color);
}

} // namespace

IconView::IconView(VeltoGlyph icon, int size, std::function<QColor()> color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
{
    // The fixed square matches the m_size by m_size rect that paintEvent draws into. Mouse events
    // pass through to the parent, so a click on a row's icon still reaches the TileRow.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::set(VeltoGlyph icon, std::function<QColor()> color)
{
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour callback runs on every paint, so a theme change needs only a repaint, not a new
    // IconView.
    paintVeltoGlyph(p, QRectF(0, 0, m_size, m_size), m_icon, m_color());
}

TileRow::TileRow(VeltoGlyph icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                 QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tileRow"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(16, 12, 12, 12);
    h->setSpacing(12);
    // The colour lambda reads m_muted when it paints, so setMuted changes the icon colour on its
    // next paint without rebuilding the icon.
    m_icon = new IconView(
        icon, 22, [this] { return m_muted ? veltoColors().textDisabled : veltoColors().textPrimary; }, this);
    h->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    h->addLayout(texts, 1);
    // The trailing host starts hidden and empty. setTrailing fills and shows it, which keeps its
    // slot between the texts and the chevron.
    m_trailingHost = new QWidget(this);
    auto *t = new QHBoxLayout(m_trailingHost);
    t->setContentsMargins(0, 0, 0, 0);
    m_trailingHost->hide();
    h->addWidget(m_trailingHost, 0, Qt::AlignVCenter);
    m_chevron = new IconView(
        VeltoGlyph::Chevron, 18, [] { return veltoColors().textTertiary; }, this);
    h->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The constructor's action goes through setOnTap so that focus, cursor, chevron and accessible
    // naming are set the same way as for later changes. The parameter is a copy, so passing
    // m_onTap to itself is harmless.
    setOnTap(m_onTap);
    onThemeChanged(this, [this] { restyle(); });
}

void TileRow::restyle()
{
    const VeltoColors &c = veltoColors();
    // Roles are member pointers resolved against the current palette. For example,
    // setTitleColor(&VeltoColors::textSecondary) takes that colour from whichever theme is active.
    // Muting overrides both roles with textDisabled.
    restyleLabel(m_title, VeltoTextStyles::bodyMd(), m_muted ? c.textDisabled : c.*m_titleRole);
    restyleLabel(m_subtitle, VeltoTextStyles::bodySm(), m_muted ? c.textDisabled : c.*m_subtitleRole);
    update();
}

void TileRow::setTrailing(QWidget *widget)
{
    // Each call appends another widget to the host's layout; earlier trailing widgets stay.
    widget->setParent(m_trailingHost);
    m_trailingHost->layout()->addWidget(widget);
    m_trailingHost->show();
}

// A later setOnTap resets chevron visibility to match whether the row is tappable.
void TileRow::setChevron(bool shown) { m_chevron->setVisible(shown); }
void TileRow::setTitleColor(QColor VeltoColors::*role)
{
    m_titleRole = role;
    restyle();
}
void TileRow::setSubtitleColor(QColor VeltoColors::*role)
{
    m_subtitleRole = role;
    restyle();
}
void TileRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Re-applies the button role with the title. A row without an action keeps the plain
    // accessible name that setOnTap gave it.
    if (isTappable())
        markAccessibleButton(this, m_title->text());
    setAccessibleDescription(subtitle);
}

void TileRow::setMuted(bool muted)
{
    m_muted = muted;
    // Muting drops the action. Unmuting does not bring it back, so callers must set the action
    // again.
    if (muted)
        setOnTap({});
    restyle();
}

void TileRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    const bool tappable = bool(m_onTap);
    // With an empty function the row takes no focus, shows the arrow cursor and hides its chevron,
    // so keyboard focus skips rows that do nothing.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_chevron->setVisible(tappable);
    if (tappable)
        markAccessibleButton(this, m_title->text());
    else
        setAccessibleName(m_title->text());
    setAccessibleDescription(m_subtitle->text());
}

void TileRow::activate()
{
    if (m_onTap) {
        auto run = m_onTap; // the action may replace the row
        run();
    }
}

void TileRow::paintEvent(QPaintEvent *)
{
    // Only tappable rows draw a highlight: a wash of the primary text colour, stronger with focus
    // (alpha 22) than with hover alone (alpha 12).
    if (!isTappable() || !(m_hover || hasFocus()))
        return;
    QPainter p(this);
    QColor ink = veltoColors().textPrimary;
    ink.setAlpha(hasFocus() ? 22 : 12);
    p.fillRect(rect(), ink);
}

void TileRow::mouseReleaseEvent(QMouseEvent *e)
{
    // Activates on a left-button release only while the pointer is still inside the row, so
    // dragging off the row cancels the tap.
    if (isTappable() && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton)
        activate();
}

void TileRow::keyPressEvent(QKeyEvent *e)
{
    if (isTappable() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        activate();
        return;
    }
    // Other keys, and every key on a row without an action, go to QWidget and propagate as usual.
    QWidget::keyPressEvent(e);
}

void TileRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}
void TileRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

RowsCard::RowsCard(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void RowsCard::addRow(QWidget *row)
{
    // A hairline goes before every row except the first, so n rows get n-1 separators. m_rows
    // holds only the rows, not the hairlines.
    if (!m_rows.isEmpty())
        m_column->addWidget(new Hairline(this));
    row->setParent(this);
    m_column->addWidget(row);
    m_rows.append(row);
}

void RowsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(veltoColors().border, 1));
    p.setBrush(veltoColors().surface);
    // The half-pixel inset keeps the 1 px border pen inside the widget instead of clipping it at
    // the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

Hairline::Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(veltoColors().border, 0.5));
    // Drawn at y 0.5 so the thin line falls inside the widget's 1 px height.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    // paintEvent never draws this text; it only mirrors the accessible name.
    setText(accessibleName);
}

QSize ToggleSwitch::sizeHint() const { return QSize(46, 28); }

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VeltoColors &c = veltoColors();
    // The geometry assumes the 46x28 size hint: a 40x18 track from x 3 to 43. The knob has radius
    // 8 and its centre sits 9 px in from an end, at x 34 when checked and x 12 when unchecked.
    const QRectF track(3, 5, 40, 18);
    QColor trackColor = isChecked() ? c.accent : c.border;
    // When disabled, the track drops to alpha 90 and the knob uses the muted surface.
    if (!isEnabled())
        trackColor.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 9, 9);
    const qreal x = isChecked() ? track.right() - 9 : track.left() + 9;
    p.setBrush(isEnabled() ? c.surface : c.surfaceMuted);
    p.setPen(QPen(c.border, 1));
    p.drawEllipse(QPointF(x, track.center().y()), 8, 8);
    // The focus ring is drawn around the whole widget, inset 1 px horizontally and 2 px
    // vertically.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.accent, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 12, 12);
    }
}

QLabel *groupLabel(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
}

VeltoAppBar *pageBar(QWidget *page, const QString &title, std::function<void()> onBack)
{
    auto *bar = new VeltoAppBar(title, page);
    // Without onBack the page gets neither a back button nor an Escape shortcut.
    // WidgetWithChildrenShortcut makes Escape fire only while focus is inside this page.
    if (onBack) {
        bar->addBackButton(onBack);
        auto *escape =
            new QShortcut(QKeySequence(Qt::Key_Escape), page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(escape, &QShortcut::activated, page, [onBack] { onBack(); });
    }
    return bar;
}

FailureWords profileSaveFailureWords(FailureDetailText known)
{
    // refused keeps a %1 placeholder for callers to fill with the status. offline fills it at once
    // with the network-error word.
    const QString refused = ptext::saveFailedPrefix + QStringLiteral("%1)");
    return {.offline = refused.arg(ptext::networkError),
            .other = ptext::saveError,
            .refused = refused,
            .details = {std::move(known)}};
}

} // namespace velto
