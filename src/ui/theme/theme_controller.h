#pragma once
// Applies the theme in force to the application (palette, style sheet, font) and
// animates a change over 200 ms while a window is shown: each shown window fades
// from a picture of the old look to the new one. With no window shown (or with
// animations disabled) the change is immediate and no timer runs. The look it
// found is the application's again once the controller goes, so that a later one
// (a window made again in the same process) reads the toolkit's palette, not ours.
#include "core/auth_session.h"
#include "ui/theme/velto_theme.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace velto {

class ThemeController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    // Reads the system's brightness from the application's palette as it is now (so
    // construct it before anything else sets the application palette) and applies.
    explicit ThemeController(QObject *parent = nullptr);
    ~ThemeController() override;

    void setColorblind(bool on);
    // The work space forces the dark theme; life follows the system.
    void setActiveSpace(VeltoSpace space);
    void setSystemDark(bool dark);
    // The system's text scale factor; clamped to 0.85 .. 1.5.
    void setTextScale(double systemFactor);

    bool colorblind() const { return m_colorblind; }
    VeltoSpace activeSpace() const { return m_space; }
    bool systemDark() const { return m_systemDark; }
    // The brightness of the toolkit's palette when the controller was made: the
    // fallback while the desktop states no colour scheme of its own.
    bool paletteDark() const { return m_paletteDark; }
    double textScale() const { return m_textScale; }
    Brightness brightness() const;
    const VeltoTheme &theme() const { return m_theme; }
    bool isAnimating() const;

    // The theme these settings call for.
    static VeltoTheme themeFor(bool colorblind, VeltoSpace space, bool systemDark);
    // Whether the platform palette looks dark (window colour darker than its text).
    static bool paletteLooksDark(const QPalette &palette);

signals:
    void themeChanged();

private:
    void apply(bool force);
    void startFade();
    void finishFade();

    bool m_colorblind = false;
    VeltoSpace m_space = VeltoSpace::Life;
    bool m_systemDark = false;
    bool m_paletteDark = false;
    double m_textScale = 1.0;
    VeltoTheme m_theme;
    QString m_appliedStyleSheet;
    QPointer<QVariantAnimation> m_fade;
    QList<QPointer<QWidget>> m_overlays;
    // What was in force before the controller applied its theme.
    struct Found {
        QPalette palette;
        QFont font;
        QString styleSheet;
        double textScale = 1.0;
        VeltoTheme theme;
    };
    Found m_found;
};

} // namespace velto
