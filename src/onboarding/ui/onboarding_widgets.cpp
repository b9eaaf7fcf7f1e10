/*
 * Gives the onboarding screens shared widgets and helpers. Korean/English text pairs are stored as
 * dynamic properties on each label or button so that retranslateTextPairs can walk a widget tree
 * and re-pick the language later. Theme-dependent colours and icons are set inside onThemeChanged
 * callbacks, so each repaint or restyle reads the current palette. The file also holds a step
 * progress bar painted through an event filter, an app bar with an optional icon button, icons
 * drawn by hand on a device-pixel-ratio canvas, a hoverable check row, and a push button that
 * swaps its text for a progress ring while busy.
 */
#include "onboarding/ui/onboarding_widgets.h"

#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/icon_canvas.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Names of the dynamic properties that hold each widget's text pair and accessible-name pair;
// applyPair reads them back, so renaming one orphans every pair already stored.
constexpr const char *kKo = "veltoTextKo";
constexpr const char *kEn = "veltoTextEn";
constexpr const char *kAccessibleKo = "veltoAccessibleKo";
constexpr const char *kAccessibleEn = "veltoAccessibleEn";

// Re-picks the visible text and accessible name of one widget from its stored pairs. A widget with
// no stored pair is left untouched. A widget that is neither a QLabel nor a QAbstractButton only
// gets its accessible name updated.
void applyPair(QWidget *w)
{
    const QVariant ko = w->property(kKo);
    // A property that was set to an empty string is still valid, so the test is whether a pair was
    // ever stored, not whether it has content.
    if (ko.isValid()) {
        const QString text = koEn(ko.toString(), w->property(kEn).toString());
        if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(text);
        // The visible text doubles as the accessible name only when no separate accessible pair
        // exists; otherwise the block below wins.
        if (!w->property(kAccessibleKo).isValid())
            w->setAccessibleName(text);
    }
    const QVariant aKo = w->property(kAccessibleKo);
    if (aKo.isValid())
        w->setAccessibleName(koEn(aKo.toString(), w->property(kAccessibleEn).toString()));
}

} // namespace

bool isKoreanUi()
{
    // With no localisation installed the UI counts as Korean, so koEn falls back to the Korean
    // string.
    const AppLocalizations *l10n = AppLocalizations::current();
    return !l10n || l10n->isKorean();
}

QString koEn(const QString &korean, const QString &english) { return isKoreanUi() ? korean : english; }

void setTextPair(QLabel *label, const QString &korean, const QString &english)
{
    // Both strings are stored before applying, so the first language change already has the pair
    // to work from.
    label->setProperty(kKo, korean);
    label->setProperty(kEn, english);
    applyPair(label);
}

void setTextPair(QAbstractButton *button, const QString &korean, const QString &english)
{
    button->setProperty(kKo, korean);
    button->setProperty(kEn, english);
    applyPair(button);
}

// Works on any QWidget, because only the accessible name is set. For a QLabel or button that also
// has a text pair, this replaces the name taken from its text.
void setAccessiblePair(QWidget *widget, const QString &korean, const QString &english)
{
    widget->setProperty(kAccessibleKo, korean);
    widget->setProperty(kAccessibleEn, english);
    applyPair(widget);
}

void retranslateTextPairs(QWidget *root)
{
    // findChildren is recursive by default, so every descendant is re-applied, not just direct
    // children.
    applyPair(root);
    for (QWidget *w : root->findChildren<QWidget *>())
        applyPair(w);
}

// Each getter reads the theme at call time, which lets styledLabel store it as a std::function and
// pick up the new colour after a theme switch.
QColor textPrimaryColor() { return veltoColors().textPrimary; }
QColor textSecondaryColor() { return veltoColors().textSecondary; }
QColor textTertiaryColor() { return veltoColors().textTertiary; }
QColor cautionColor() { return veltoColors().caution; }
QColor dangerColor() { return veltoColors().danger; }
QColor accentTextColor() { return veltoColors().accentText; }

QLabel *styledLabel(QWidget *parent, const VeltoTextStyle &style, std::function<QColor()> color,
                    Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    // Plain text and no text interaction mean markup in a translation is shown literally and the
    // label never takes mouse selection or focus.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // The lambda keeps its own copy of the style: it outlives the caller's.
    onThemeChanged(label, [label, style, color] { styleLabel(label, style, color()); });
    return label;
}

// --- progress bar -------------------------------------------------------------------

OnboardingProgressBar::OnboardingProgressBar(int current, int total, QWidget *parent)
    : QWidget(parent), m_current(current), m_total(total), m_bar(new QWidget(this)),
      m_label(styledLabel(this, VeltoTextStyles::bodyXs(), textTertiaryColor, Qt::AlignRight))
{
    // The thin bar is a bare child widget whose painting is done by this object's eventFilter; the
    // label under it shows the step text.
    setObjectName(QStringLiteral("OnboardingProgressBar"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    m_bar->setFixedHeight(4);
    m_bar->installEventFilter(this);
    v->addWidget(m_bar);
    v->addWidget(m_label);
    m_label->setText(stepText());
    // The accessible name mirrors the step text so assistive technology reads the same progress.
    setAccessibleName(stepText());
    // The bar's colours come from the theme at paint time, so a theme change only has to schedule
    // a repaint.
    onThemeChanged(this, [this] { m_bar->update(); });
}

QString OnboardingProgressBar::stepText() const
{
    const AppLocalizations *l10n = AppLocalizations::current();
    // Without localisation, the step is formatted directly as current, slash, total followed by a
    // Korean suffix.
    return l10n ? l10n->onboardingProgressStep(m_current, m_total)
                : QStringLiteral("%1 / %2단계").arg(m_current).arg(m_total);
}

void OnboardingProgressBar::changeEvent(QEvent *e)
{
    // Only the text depends on the language; the bar's fill fraction does not, so it is not
    // repainted here.
    if (e->type() == QEvent::LanguageChange) {
        m_label->setText(stepText());
        setAccessibleName(stepText());
    }
    QWidget::changeEvent(e);
}

bool OnboardingProgressBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::Paint) {
        const VeltoColors &c = veltoColors();
        QPainter p(m_bar);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(m_bar->rect());
        p.setBrush(c.backgroundSubtle);
        p.drawRoundedRect(r, 2, 2);
        // Example: step 1 of 4 on a 200 px bar gives 0.25, so a 50 px fill. A total of 0 draws an
        // empty track instead of dividing by zero, and a current value past total is clamped to a
        // full bar.
        const double fraction = m_total > 0 ? std::clamp(double(m_current) / m_total, 0.0, 1.0) : 0.0;
        p.setBrush(c.textPrimary);
        p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * fraction, r.height()), 2, 2);
        // Returning true consumes the paint event, so the bar widget's own paintEvent never draws
        // over this.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- app bar ------------------------------------------------------------------------

OnboardingAppBar::OnboardingAppBar(const QString &korean, const QString &english, Leading leading, QWidget *parent)
    : QWidget(parent), m_title(styledLabel(this, VeltoTextStyles::titleMd(), textPrimaryColor))
{
    setObjectName(QStringLiteral("appBar"));
    setAutoFillBackground(true);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    // Without a leading button the title needs a 16 px inset. With the 48 px button, which has its
    // own padding, 4 px is enough.
    row->setContentsMargins(leading == Leading::None ? 16 : 4, 0, 16, 0);
    row->setSpacing(4);
    if (leading != Leading::None) {
        m_leading = new QPushButton(this);
        m_leading->setObjectName(QStringLiteral("appBarLeading"));
        m_leading->setFixedSize(48, 48);
        m_leading->setFlat(true);
        m_leading->setFocusPolicy(Qt::StrongFocus);
        m_leading->setAutoDefault(false);
        setButtonVariant(m_leading, "text");
        if (leading == Leading::Back) {
            setAccessiblePair(m_leading, QStringLiteral("뒤로"), QStringLiteral("Back"));
            // Only the Back button gets a tooltip, and it is picked once here rather than stored
            // as a pair.
            m_leading->setToolTip(koEn(QStringLiteral("뒤로"), QStringLiteral("Back")));
        } else {
            setAccessiblePair(m_leading, QStringLiteral("닫기"), QStringLiteral("Close"));
        }
        row->addWidget(m_leading);
    }
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    setTextPair(m_title, korean, english);
    row->addWidget(m_title, 1);
    // leading is captured by value because the constructor argument is gone by the time the theme
    // callback runs. The icon is re-rendered with the current text colour and the widget's device
    // pixel ratio.
    onThemeChanged(this, [this, leading] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.surface);
        setPalette(pal);
        if (m_leading) {
            m_leading->setIcon(
                QIcon(onboardingIcon(leading == Leading::Back ? OnboardingIcon::Back : OnboardingIcon::Close, 24,
                                     c.textPrimary, devicePixelRatioF())));
            m_leading->setIconSize(QSize(24, 24));
        }
    });
}

// --- icons --------------------------------------------------------------------------

namespace {

// The onboarding icons that are line glyphs of the shared set.
constexpr std::pair<OnboardingIcon, VeltoGlyph> kOnboardingSharedGlyphs[] = {
    {OnboardingIcon::Back, VeltoGlyph::Back},       {OnboardingIcon::Close, VeltoGlyph::Close},
    {OnboardingIcon::Copy, VeltoGlyph::Copy},       {OnboardingIcon::Search, VeltoGlyph::Search},
    {OnboardingIcon::Link, VeltoGlyph::Link},       {OnboardingIcon::VerifiedUser, VeltoGlyph::VerifiedUser},
    {OnboardingIcon::Chevron, VeltoGlyph::Chevron}, {OnboardingIcon::Warning, VeltoGlyph::Warning}};

} // namespace

// Draws the icon on a square canvas of `size` logical pixels. Icons found in the shared glyph
// table are delegated and returned at once; the rest are drawn here in fractions of `size`.
QPixmap onboardingIcon(OnboardingIcon icon, int size, const QColor &color, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    // The stroke scales with the icon but never drops below 1.2 px; for a 24 px icon it is 24 ×
    // 0.085 = 2.04 px.
    const double stroke = std::max(1.2, s * 0.085);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Linear scan of the eight-entry table; a match skips the switch below entirely.
    for (const auto &[own, shared] : kOnboardingSharedGlyphs) {
        if (own == icon) {
            paintVeltoGlyph(p, QRectF(0, 0, s, s), shared, color, GlyphWeight::Bold);
            return out;
        }
    }
    switch (icon) {
    case OnboardingIcon::Qr:
    case OnboardingIcon::QrScanner: {
        // Scanner variant insets the three finder squares further (0.24 against 0.14 of the side)
        // to leave room for its corner brackets. At 24 px the plain QR puts the 5.28 px squares
        // 3.36 px from the edges.
        const double m = icon == OnboardingIcon::QrScanner ? 0.24 : 0.14;
        const double b = 0.22;
        for (const QPointF &o : {QPointF(m, m), QPointF(1 - m - b, m), QPointF(m, 1 - m - b)})
            p.drawRect(QRectF(s * o.x(), s * o.y(), s * b, s * b));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Two small filled squares, 0.09 of the side, sit at opposite corners of the fourth finder
        // position.
        p.drawRect(QRectF(s * (1 - m - b), s * (1 - m - b), s * 0.09, s * 0.09));
        p.drawRect(QRectF(s * (1 - m - 0.09), s * (1 - m - 0.09), s * 0.09, s * 0.09));
        if (icon == OnboardingIcon::QrScanner) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Corner brackets: each arm is 0.16 of the side long and inset 0.08 from the edge.
            // Each polyline is an L whose corner sits at one canvas corner.
            const double e = 0.08, l = 0.16;
            p.drawPolyline(QPolygonF({{s * e, s * (e + l)}, {s * e, s * e}, {s * (e + l), s * e}}));
            p.drawPolyline(QPolygonF({{s * (1 - e - l), s * e}, {s * (1 - e), s * e}, {s * (1 - e), s * (e + l)}}));
            p.drawPolyline(QPolygonF({{s * e, s * (1 - e - l)}, {s * e, s * (1 - e)}, {s * (e + l), s * (1 - e)}}));
            p.drawPolyline(QPolygonF(
                {{s * (1 - e - l), s * (1 - e)}, {s * (1 - e), s * (1 - e)}, {s * (1 - e), s * (1 - e - l)}}));
        }
        break;
    }
    case OnboardingIcon::Face:
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(s * 0.38, s * 0.42), s * 0.05, s * 0.05);
        p.drawEllipse(QPointF(s * 0.62, s * 0.42), s * 0.05, s * 0.05);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 200° and spanning 140° draws the lower arc of the smile.
        p.drawArc(QRectF(s * 0.34, s * 0.40, s * 0.32, s * 0.24), 200 * 16, 140 * 16);
        break;
    case OnboardingIcon::Camera:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        {
            QPainterPath body;
            body.addRoundedRect(QRectF(s * 0.12, s * 0.3, s * 0.76, s * 0.52), s * 0.08, s * 0.08);
            body.addRect(QRectF(s * 0.36, s * 0.2, s * 0.28, s * 0.14));
            QPainterPath lens;
            lens.addEllipse(QPointF(s * 0.5, s * 0.56), s * 0.14, s * 0.14);
            // Subtracting the lens path leaves the lens transparent inside the filled body, not
            // painted over in another colour.
            p.drawPath(body.subtracted(lens));
        }
        break;
    case OnboardingIcon::Person:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.5, s * 0.34), s * 0.17, s * 0.17);
        // The chord from 0° to 180° is the top half of its ellipse, giving the shoulders; the
        // ellipse's lower half would fall past the canvas and is not drawn.
        p.drawChord(QRectF(s * 0.18, s * 0.58, s * 0.64, s * 0.6), 0, 180 * 16);
        break;
    case OnboardingIcon::Phone:
        p.drawRoundedRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.84), s * 0.08, s * 0.08);
        p.drawLine(QPointF(s * 0.44, s * 0.8), QPointF(s * 0.56, s * 0.8));
        break;
    case OnboardingIcon::PremiumBadge:
    case OnboardingIcon::Badge: {
        QPainterPath star;
        // Ten vertices alternate outer radius 0.42 and inner radius 0.3, starting straight up at
        // π/2 and stepping 36°. The sine is subtracted because screen y grows downward.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0 ? 0.42 : 0.3) * s;
            const double a = M_PI / 2 + i * M_PI / 5;
            const QPointF pt(s * 0.5 + r * std::cos(a), s * 0.5 - r * std::sin(a));
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        if (icon == OnboardingIcon::PremiumBadge) {
            p.setBrush(color);
            p.setPen(Qt::NoPen);
            p.drawPath(star);
            p.setPen(QPen(Qt::white, stroke));
            // In Clear mode the check below erases pixels rather than drawing them, so the tick
            // shows as a transparent cut through the filled star; the white pen colour does not
            // show.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
        } else {
            p.drawPath(star);
        }
        p.drawPolyline(QPolygonF({{s * 0.38, s * 0.5}, {s * 0.47, s * 0.58}, {s * 0.63, s * 0.42}}));
        break;
    }
    default: // a shared glyph, painted above
        break;
    }
    return out;
}

// --- check row ----------------------------------------------------------------------

CheckRow::CheckRow(const QString &korean, const QString &english, QWidget *parent)
    : QWidget(parent), m_box(new QCheckBox(this)),
      m_label(styledLabel(this, VeltoTextStyles::bodyMd(), textPrimaryColor))
{
    // WA_Hover makes Qt deliver enter and leave events, which drive the hover highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 8, 8);
    row->setSpacing(8);
    m_box->setFocusPolicy(Qt::StrongFocus);
    // The checkbox carries no visible text of its own, so it gets the row's text as its accessible
    // name.
    setAccessiblePair(m_box, korean, english);
    row->addWidget(m_box);
    setTextPair(m_label, korean, english);
    row->addWidget(m_label, 1);
    // clicked fires only on user interaction, never from setChecked, so boxToggled reports user
    // changes only.
    connect(m_box, &QCheckBox::clicked, this, [this](bool on) { emit boxToggled(on); });
}

void CheckRow::setChecked(bool on)
{
    // Blocks the box's signals while setting it, so a programmatic change does not look like a
    // user toggle to anything connected to the box.
    QSignalBlocker block(m_box);
    m_box->setChecked(on);
}

void CheckRow::mouseReleaseEvent(QMouseEvent *e)
{
    // The release must land inside the row, so a press that is dragged out of the row does
    // nothing. The row does not flip the box itself: it only reports the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) {
        emit rowTapped();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void CheckRow::paintEvent(QPaintEvent *)
{
    // The row paints nothing of its own except the rounded accent overlay while hovered and
    // enabled.
    if (!m_hover || !isEnabled())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, veltoColors().accentOverlay);
}

void CheckRow::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    update();
    QWidget::enterEvent(e);
}

void CheckRow::leaveEvent(QEvent *e)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(e);
}

// --- busy button --------------------------------------------------------------------

BusyButton::BusyButton(const QString &korean, const QString &english, QWidget *parent)
    : QPushButton(parent), m_ring(new ProgressRing(20, 2, this)), m_ko(korean), m_en(english)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    m_ring->hide();
    // Clicks pass through the ring to the button underneath.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(koEn(m_ko, m_en));
    setAccessibleName(koEn(m_ko, m_en));
}

void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    // While busy the label is emptied so only the ring shows. Clearing busy restores the pair in
    // the current language but leaves the enabled state as it is, so the caller must re-enable the
    // button.
    setText(busy ? QString() : koEn(m_ko, m_en));
    m_ring->setVisible(busy);
    if (busy)
        setEnabled(false);
    // Called with null to re-centre the ring without running the base resize handling.
    resizeEvent(nullptr);
}

void BusyButton::resizeEvent(QResizeEvent *e)
{
    if (e)
        QPushButton::resizeEvent(e);
    // Centres the ring. For example, a 120×40 button with a 20×20 ring puts it at (50, 10).
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void BusyButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        setAccessibleName(koEn(m_ko, m_en));
        // While busy the text stays empty; the stored pair is used again when setBusy(false) runs.
        if (!m_busy)
            setText(koEn(m_ko, m_en));
    }
    QPushButton::changeEvent(e);
}

} // namespace velto
