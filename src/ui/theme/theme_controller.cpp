/*
 * Chooses a theme from the colour-blind, space and system-dark inputs and pushes its palette, font
 * and style sheet into the application. It then publishes the theme through setCurrentVeltoTheme
 * and themeChanged. Construction records what was in force, and the destructor restores it. A
 * theme change made through a setter covers each shown top-level window with a snapshot of the old
 * look and fades that snapshot out over kAnimationMs. finishFade ends any running fade and deletes
 * the overlays.
 */
#include "ui/theme/theme_controller.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/fading_snapshot.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace velto {

ThemeController::ThemeController(QObject *parent) : QObject(parent)
{
    // These are captured before apply(true) below replaces them, so the destructor can put them
    // back.
    m_found.palette = QGuiApplication::palette();
    m_found.font = QGuiApplication::font();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_found.styleSheet = app->styleSheet();
    m_found.textScale = VeltoTextStyles::textScale();
    m_found.theme = currentVeltoTheme();
    // The system starts out treated as dark exactly when the palette looks dark, until
    // setSystemDark says otherwise.
    m_paletteDark = paletteLooksDark(QGuiApplication::palette());
    m_systemDark = m_paletteDark;
    m_textScale = VeltoTextStyles::textScale();
    apply(true);
}

ThemeController::~ThemeController()
{
    // The fade is ended first so no overlay outlives the controller on a window.
    finishFade();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (app->styleSheet() != m_found.styleSheet)
            app->setStyleSheet(m_found.styleSheet);
        QApplication::setPalette(m_found.palette);
        QApplication::setFont(m_found.font);
    }
    VeltoTextStyles::setTextScale(m_found.textScale);
    setCurrentVeltoTheme(m_found.theme);
}

bool ThemeController::paletteLooksDark(const QPalette &palette)
{
    // A window colour less light than its text counts as dark: a black window with white text
    // gives 0 < 255, so true.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

VeltoTheme ThemeController::themeFor(bool colorblind, VeltoSpace space, bool systemDark)
{
    // Work is always dark. Life is dark only when the system is: Life with systemDark false gives
    // the light theme.
    const bool dark = space == VeltoSpace::Work || systemDark;
    return dark ? veltoDarkTheme(colorblind) : veltoLightTheme(colorblind);
}

Brightness ThemeController::brightness() const { return m_theme.brightness; }

bool ThemeController::isAnimating() const { return !m_fade.isNull(); }

void ThemeController::setColorblind(bool on)
{
    if (on == m_colorblind)
        return;
    m_colorblind = on;
    apply(false);
}

void ThemeController::setActiveSpace(VeltoSpace space)
{
    if (space == m_space)
        return;
    m_space = space;
    apply(false);
}

void ThemeController::setSystemDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    apply(false);
}

void ThemeController::setTextScale(double systemFactor)
{
    // Two inputs that clamp to the same value change nothing. apply is forced because the font and
    // sheet depend on the scale even when the theme is unchanged; forcing also means no fade runs.
    const double clamped = clampTextScale(systemFactor);
    if (clamped == m_textScale)
        return;
    m_textScale = clamped;
    VeltoTextStyles::setTextScale(clamped);
    apply(true);
}

void ThemeController::apply(bool force)
{
    const VeltoTheme next = themeFor(m_colorblind, m_space, m_systemDark);
    const bool themeChangedNow = next != m_theme;
    if (!themeChangedNow && !force)
        return;
    // The fade must start before m_theme and the palette change, so that grab() captures the old
    // look.
    if (themeChangedNow && !force)
        startFade();
    m_theme = next;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(m_theme.palette());
        QApplication::setFont(m_theme.font(m_textScale));
        const QString sheet = m_theme.styleSheet(m_textScale);
        if (sheet != m_appliedStyleSheet) {
            app->setStyleSheet(sheet);
            m_appliedStyleSheet = sheet;
        }
    }
    setCurrentVeltoTheme(m_theme);
    emit themeChanged();
}

void ThemeController::startFade()
{
    // A new fade first ends a running one, so overlays never stack.
    finishFade();
    if (animationsDisabled())
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Hidden, minimized or empty windows get no snapshot, since there is nothing visible to
        // fade.
        if (!window->isVisible() || window->isMinimized() || window->size().isEmpty())
            continue;
        m_overlays.append(new FadingSnapshot(window->grab(), window->rect(), window));
    }
    // With no overlay there is no timer: the change is immediate.
    if (m_overlays.isEmpty())
        return;
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(kAnimationMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        for (const auto &overlay : std::as_const(m_overlays)) {
            // The QPointer is null once the window has deleted its overlay child.
            if (overlay)
                static_cast<FadingSnapshot *>(overlay.data())->setOpacity(v.toDouble());
        }
    });
    connect(anim, &QVariantAnimation::finished, this, &ThemeController::finishFade);
    m_fade = anim;
    anim->start();
}

void ThemeController::finishFade()
{
    if (m_fade) {
        QVariantAnimation *anim = m_fade;
        // m_fade is cleared before stop so that isAnimating reports false, and a re-entry finds
        // nothing to stop. deleteLater is used because this can run from the animation's own
        // finished signal.
        m_fade = nullptr;
        anim->stop();
        anim->deleteLater();
    }
    for (const auto &overlay : std::as_const(m_overlays))
        delete overlay.data();
    m_overlays.clear();
}

} // namespace velto
