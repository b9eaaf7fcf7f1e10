/*
 * Shared building blocks for the linking screens: vector icons painted into pixmaps that respect
 * the device pixel ratio, a hook that re-applies a widget's look on theme change or reparenting,
 * label and button factories with style-sheet tints, an app bar, a stacked widget that fades views
 * in, and a yes/no dialog a coroutine can await. Icons are plain pixmaps in a fixed colour, so
 * each widget that shows one registers a callback through onLookChanged that paints it again in
 * the current colours; OutlinedBox uses the same hook, and LinkAppBar repaints its icons in
 * setColors. CrossFadeStack tracks one fade animation at a time, and askToConfirm suspends the
 * calling coroutine until the dialog finishes.
 */
#include "onboarding/ui/link_ui.h"

#include "foundation/signal_wait.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/icon_canvas.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/widget_support.h"

#include <memory>
#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

namespace velto {

namespace {

void drawPhone(QPainter &p, const QRectF &r)
{
    p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
    p.drawLine(QPointF(r.center().x() - r.width() * 0.15, r.bottom() - r.height() * 0.1),
               QPointF(r.center().x() + r.width() * 0.15, r.bottom() - r.height() * 0.1));
}

void drawMonitor(QPainter &p, const QRectF &r)
{
    // The screen takes the top 68 % of the box; the stand runs from its bottom centre to the box
    // bottom, and the base spans the middle 44 % of the width.
    const QRectF screen(r.left(), r.top(), r.width(), r.height() * 0.68);
    p.drawRoundedRect(screen, r.width() * 0.05, r.width() * 0.05);
    p.drawLine(QPointF(r.center().x(), screen.bottom()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left() + r.width() * 0.28, r.bottom()), QPointF(r.right() - r.width() * 0.28, r.bottom()));
}

// A diagonal from 12 % to 88 % of the icon that crosses out whatever was drawn before it
// (TimerOff, EyeOff).
void drawSlash(QPainter &p, double s) { p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88)); }

// The linking icons that are line glyphs of the shared set.
constexpr std::pair<LinkIcon, VeltoGlyph> kLinkSharedGlyphs[] = {{LinkIcon::Copy, VeltoGlyph::Copy},
                                                                 {LinkIcon::CloudOff, VeltoGlyph::CloudOff},
                                                                 {LinkIcon::Shield, VeltoGlyph::Shield},
                                                                 {LinkIcon::Plus, VeltoGlyph::Plus}};

} // namespace

QPixmap paintLinkIcon(LinkIcon icon, int size, const QColor &color, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    // The stroke scales with the icon, 8 % of its size, but never drops below 1.5 px: at 24 px it
    // is 1.92, at 16 px it stays 1.5.
    QPen pen(color, qMax(1.5, s * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Icons mapped to the shared glyph set are painted from that set in bold and returned at once,
    // so the switch below never sees them.
    for (const auto &[own, shared] : kLinkSharedGlyphs) {
        if (own == icon) {
            paintVeltoGlyph(p, QRectF(0, 0, s, s), shared, color, GlyphWeight::Bold);
            return out;
        }
    }
    switch (icon) {
    case LinkIcon::Phone:
        drawPhone(p, QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.84));
        break;
    case LinkIcon::Desktop:
        drawMonitor(p, QRectF(s * 0.1, s * 0.14, s * 0.8, s * 0.72));
        break;
    case LinkIcon::Laptop:
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.22, s * 0.6, s * 0.42), s * 0.04, s * 0.04);
        p.drawLine(QPointF(s * 0.06, s * 0.76), QPointF(s * 0.94, s * 0.76));
        break;
    case LinkIcon::Devices:
        drawMonitor(p, QRectF(s * 0.06, s * 0.14, s * 0.58, s * 0.56));
        // The phone overlaps the monitor's right edge; filling it with the surface colour hides
        // the monitor lines behind it.
        p.setBrush(veltoColors().surface);
        drawPhone(p, QRectF(s * 0.62, s * 0.36, s * 0.3, s * 0.54));
        break;
    case LinkIcon::CheckCircle:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
        // Clear mode makes the tick stroke erase the filled disc, leaving a transparent check
        // mark; only the pen's coverage matters, not its colour.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            QPolygonF({QPointF(s * 0.29, s * 0.51), QPointF(s * 0.44, s * 0.65), QPointF(s * 0.72, s * 0.36)}));
        break;
    case LinkIcon::TimerOff:
        p.drawEllipse(QRectF(s * 0.16, s * 0.2, s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.4, s * 0.08), QPointF(s * 0.6, s * 0.08));
        p.drawLine(QPointF(s * 0.5, s * 0.54), QPointF(s * 0.5, s * 0.36));
        drawSlash(p, s);
        break;
    case LinkIcon::QrScanner: {
        const double a = s * 0.1, b = s * 0.9, l = s * 0.25;
        p.drawPolyline(QPolygonF({QPointF(a, a + l), QPointF(a, a), QPointF(a + l, a)}));
        p.drawPolyline(QPolygonF({QPointF(b - l, a), QPointF(b, a), QPointF(b, a + l)}));
        p.drawPolyline(QPolygonF({QPointF(a, b - l), QPointF(a, b), QPointF(a + l, b)}));
        p.drawPolyline(QPolygonF({QPointF(b - l, b), QPointF(b, b), QPointF(b, b - l)}));
        p.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
        break;
    }
    case LinkIcon::Star: {
        QPolygonF star;
        // Ten vertices alternate between the outer radius (46 % of the size) and the inner one (20
        // %), starting straight up at −90° and stepping 36°, which gives a filled five-pointed
        // star centred slightly below the middle.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? s * 0.46 : s * 0.2;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(s * 0.5 + r * std::cos(angle), s * 0.52 + r * std::sin(angle));
        }
        p.setBrush(color);
        p.drawPolygon(star);
        break;
    }
    case LinkIcon::Eye:
    case LinkIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(s * 0.06, s * 0.5);
        eye.quadTo(s * 0.5, s * 0.08, s * 0.94, s * 0.5);
        eye.quadTo(s * 0.5, s * 0.92, s * 0.06, s * 0.5);
        p.drawPath(eye);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
        if (icon == LinkIcon::EyeOff)
            drawSlash(p, s);
        break;
    }
    case LinkIcon::Error:
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.56));
        // With the round-capped pen the point becomes a dot as wide as the stroke.
        p.drawPoint(QPointF(s * 0.5, s * 0.72));
        break;
    case LinkIcon::Back:
        p.drawLine(QPointF(s * 0.16, s * 0.5), QPointF(s * 0.84, s * 0.5));
        p.drawPolyline(QPolygonF({QPointF(s * 0.46, s * 0.2), QPointF(s * 0.16, s * 0.5), QPointF(s * 0.46, s * 0.8)}));
        break;
    case LinkIcon::Share:
        p.drawLine(QPointF(s * 0.7, s * 0.22), QPointF(s * 0.28, s * 0.5));
        p.drawLine(QPointF(s * 0.28, s * 0.5), QPointF(s * 0.7, s * 0.78));
        p.setBrush(color);
        for (const QPointF &c : {QPointF(s * 0.72, s * 0.2), QPointF(s * 0.26, s * 0.5), QPointF(s * 0.72, s * 0.8)})
            p.drawEllipse(c, s * 0.1, s * 0.1);
        break;
    default: // a shared glyph, painted above
        break;
    }
    return out;
}

namespace {

class ReparentWatch : public QObject {
public:
    // The watch is a child of owner, so it is destroyed with owner and its event filter is removed
    // with it.
    ReparentWatch(QWidget *owner, QWidget *screen, std::function<void()> apply)
        : QObject(owner), m_apply(std::move(apply))
    {
        screen->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning false lets the parent change still reach the screen and its other filters.
        if (e->type() == QEvent::ParentChange)
            m_apply();
        return false;
    }

private:
    std::function<void()> m_apply;
};

} // namespace

void onLookChanged(QWidget *owner, std::function<void()> apply)
{
    onThemeChanged(owner, apply);
    // window() is taken now: if owner is not yet inside a window, this is its top-most ancestor at
    // the time, and the filter fires when that ancestor is later given a parent.
    if (QWidget *screen = owner->window())
        new ReparentWatch(owner, screen, std::move(apply));
}

LinkIcon platformIcon(const QString &platform)
{
    // Lower-casing first makes "iOS" or "IOS" match "ios".
    const QString p = platform.toLower();
    if (p == QLatin1String("ios") || p == QLatin1String("android"))
        return LinkIcon::Phone;
    if (p == QLatin1String("windows"))
        return LinkIcon::Desktop;
    if (p == QLatin1String("macos"))
        return LinkIcon::Laptop;
    return LinkIcon::Devices;
}

QLabel *iconLabel(LinkIcon icon, int size, std::function<QColor()> color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // An empty accessible name keeps the icon out of what is spoken, as a decoration.
    label->setAccessibleName(QString());
    onLookChanged(label, [label, icon, size, color] {
        // Each callback paints a fresh pixmap at the label's current device pixel ratio and reads
        // the colour function again.
        label->setPixmap(paintLinkIcon(icon, size, color(), label->devicePixelRatioF()));
    });
    return label;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QPushButton *linkButton(const QString &text, VeltoButtonKind kind, QWidget *parent, const char *objectName)
{
    auto *b = veltoButton(kind, text, parent);
    b->setObjectName(QLatin1String(objectName));
    return b;
}

void tintButtonText(QPushButton *button, const QColor &text)
{
    // setStyleSheet replaces the button's own sheet, so the tint helpers do not stack: a later
    // call drops what an earlier one set. The :enabled selector leaves disabled buttons in the
    // application's disabled style.
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(cssColor(text)));
}

void tintFilledButton(QPushButton *button, const QColor &fill, const QColor &text)
{
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; background: %2; border-color: %2; }")
                              .arg(cssColor(text), cssColor(fill)));
}

void tintOutlinedButton(QPushButton *button, const QColor &text, const QColor &outline)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton:enabled { color: %1; border-color: %2; }").arg(cssColor(text), cssColor(outline)));
}

// ---- LinkAppBar

OutlinedBox::OutlinedBox(qreal radius, std::function<Colors()> colors, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_colors(std::move(colors))
{
    // A repaint is enough, because paintEvent asks m_colors afresh each time.
    onLookChanged(this, [this] { update(); });
}

void OutlinedBox::paintEvent(QPaintEvent *)
{
    const Colors colors = m_colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.outline, 1));
    p.setBrush(colors.fill);
    // Insetting by half a pixel puts the 1-px outline on pixel centres, so it is drawn crisp and
    // stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

LinkAppBar::LinkAppBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    setAutoFillBackground(true);
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(4);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setToolTip(QStringLiteral("뒤로"));
    m_back->setAccessibleName(QStringLiteral("뒤로"));
    m_back->setFocusPolicy(Qt::StrongFocus);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &LinkAppBar::backClicked);
    m_row->addWidget(m_back);
    m_row->addSpacing(8);
    m_title = plainLabel(title, this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setAccessibleName(title);
    m_title->setWordWrap(false);
    m_row->addWidget(m_title, 1);
    const VeltoColors &c = veltoColors();
    // Starts in the global surface and text colours; screens with their own look call setColors
    // again.
    setColors(c.surface, c.textPrimary);
}

void LinkAppBar::setBackVisible(bool visible) { m_back->setVisible(visible); }

QToolButton *LinkAppBar::addAction(LinkIcon icon, const QString &tooltip)
{
    auto *b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(40, 40);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setFocusPolicy(Qt::StrongFocus);
    // New actions take the last colour given to setColors and copy the back button's sheet, so
    // they match the current look even when added after setColors.
    b->setIcon(QIcon(paintLinkIcon(icon, 24, m_text, devicePixelRatioF())));
    b->setStyleSheet(m_back->styleSheet());
    m_actions.append({b, icon});
    m_row->addWidget(b);
    return b;
}

void LinkAppBar::setColors(const QColor &background, const QColor &text)
{
    // Remembered for actions added later.
    m_text = text;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    styleLabel(m_title, VeltoTextStyles::titleMd(), text);
    QColor hover = text;
    // Hover and focus backgrounds are the text colour at 10 % alpha; the 20 px radius on the 40 px
    // buttons makes them circles.
    hover.setAlphaF(0.1);
    const QString look = QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 20px; }"
                                        " QToolButton:hover, QToolButton:focus { background: %1; }")
                             .arg(hover.name(QColor::HexArgb));
    m_back->setStyleSheet(look);
    for (const auto &action : m_actions)
        action.first->setStyleSheet(look);
    // Icons are pixmaps in a fixed colour, so every colour change repaints the back arrow and each
    // action icon.
    m_back->setIcon(QIcon(paintLinkIcon(LinkIcon::Back, 24, text, devicePixelRatioF())));
    for (const auto &[button, icon] : m_actions)
        button->setIcon(QIcon(paintLinkIcon(icon, 24, text, devicePixelRatioF())));
}

// ---- CrossFadeStack

CrossFadeStack::CrossFadeStack(int durationMs, QWidget *parent) : QStackedWidget(parent), m_duration(durationMs) {}

void CrossFadeStack::showView(QWidget *view)
{
    // A view not yet in the stack is added first, so callers can pass any widget.
    if (indexOf(view) < 0)
        addWidget(view);
    if (currentWidget() == view)
        return;
    // A running fade is stopped before switching; started with DeleteWhenStopped, it deletes
    // itself, and m_fade, a QPointer, then reads null.
    if (m_fade)
        m_fade->stop();
    setCurrentWidget(view);
    // With animations off, a duration of zero or less, or the stack hidden, the view is shown at
    // once and any earlier opacity effect is removed so it is not left partly transparent.
    if (animationsDisabled() || m_duration <= 0 || !isVisible()) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    // The effect is owned by the view and replaced if another effect is set on it later.
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0);
    view->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(m_duration);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(view);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    // When the fade completes the effect is dropped so the view paints normally again; the
    // QPointer skips this if the view was deleted meanwhile.
    connect(fade, &QVariantAnimation::finished, this, [target] {
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Confirmation

QCoro::Task<bool> askToConfirm(QWidget *anchor, const QString &title, const QString &text, const QString &cancelLabel,
                               const QString &confirmLabel, bool confirmIsDanger)
{
    VeltoAlertDialog *dialog = VeltoAlertDialog::openMessage(anchor, title, text, cancelLabel, confirmLabel,
                                                             confirmIsDanger ? VeltoAlertDialog::Tone::Danger
                                                                             : VeltoAlertDialog::Tone::Accent);
    // The answer is noted as the dialog confirms; the wait resumes from the event loop,
    // also when the dialog goes without an answer (a no).
    auto confirmed = std::make_shared<bool>(false);
    // The shared flag outlives both the lambda, which lives as long as the dialog it is connected
    // through, and the suspended coroutine, whichever ends first.
    QObject::connect(dialog, &VeltoAlertDialog::confirmed, dialog, [confirmed] { *confirmed = true; });
    co_await nextEmission(static_cast<QDialog *>(dialog), &QDialog::finished);
    const bool answer = *confirmed;
    co_return answer;
}

} // namespace velto
