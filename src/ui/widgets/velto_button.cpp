#include "ui/widgets/velto_button.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/widget_support.h"

namespace velto {

namespace {

// What a style sheet's min-height leaves out of the button's box: the theme's filled and
// outlined kinds draw a 2-pixel border (a filled button's is in its fill), and a tinted
// text button keeps a 1-pixel border for its focus ring.
int borderRoom(VeltoButtonKind kind, bool tinted)
{
    if (kind != VeltoButtonKind::Text)
        return 4;
    return tinted ? 2 : 0;
}

// The box height as style sheet rules: polishing a sheet sets the widget's minimum (and
// maximum) height from its rules, so a height set on the widget alone would not hold.
QString heightRules(VeltoButtonKind kind, bool tinted, int height, bool fixed)
{
    const int content = height - borderRoom(kind, tinted);
    QString rules = QStringLiteral("min-height:%1px;").arg(content);
    if (fixed)
        rules += QStringLiteral("max-height:%1px;").arg(content);
    return rules;
}

QString tintedButtonSheet(VeltoButtonKind kind, const VeltoButtonTint &t, const QString &height)
{
    const QString edge = (t.edge.isValid() ? t.edge : t.colour).name();
    switch (kind) {
    case VeltoButtonKind::Filled:
        return QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid %1;border-radius:%6px;"
                              "padding:0 14px;%7}"
                              "QPushButton:disabled{background:%3;color:%4;border-color:%3;}"
                              "QPushButton:focus{border-color:%5;}")
            .arg(t.colour.name(), t.onColour.name(), t.muted.name(), t.mutedText.name(), t.focus.name())
            .arg(VeltoTheme::kButtonRadius)
            .arg(height);
    case VeltoButtonKind::Outlined:
        return QStringLiteral("QPushButton{background:transparent;color:%1;border:2px solid %2;border-radius:%5px;"
                              "padding:0 14px;%6}"
                              "QPushButton:disabled{color:%3;border-color:%3;}"
                              "QPushButton:focus{border-color:%4;}")
            .arg(t.colour.name(), edge, t.muted.name(), t.focus.name())
            .arg(VeltoTheme::kButtonRadius)
            .arg(height);
    case VeltoButtonKind::Text:
        break;
    }
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid transparent;"
                          "border-radius:%4px;padding:0 10px;%5}"
                          "QPushButton:disabled{color:%2;}"
                          "QPushButton:focus{border-color:%3;}")
        .arg(t.colour.name(), t.muted.name(), t.focus.name())
        .arg(VeltoTheme::kTextButtonRadius)
        .arg(height);
}

} // namespace

int veltoButtonHeight(VeltoButtonKind kind)
{
    return kind == VeltoButtonKind::Text ? VeltoTheme::kTextButtonHeight : VeltoTheme::kButtonHeight;
}

const char *veltoButtonVariant(VeltoButtonKind kind)
{
    // In the order of VeltoButtonKind.
    static constexpr const char *kVariants[] = {"filled", "outlined", "text"};
    return kVariants[static_cast<int>(kind)];
}

void applyVeltoButton(QPushButton *button, VeltoButtonKind kind, const VeltoButtonLook &look)
{
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, veltoButtonVariant(kind));
    const int height = look.height > 0 ? look.height : veltoButtonHeight(kind);
    const QString rules = heightRules(kind, look.tint.has_value(), height, look.fullWidth);
    if (look.tint) {
        button->setFont(
            (kind == VeltoButtonKind::Text ? VeltoTextStyles::labelMd() : VeltoTextStyles::labelLg()).font());
        button->setStyleSheet(tintedButtonSheet(kind, *look.tint, rules));
    } else if (height != veltoButtonHeight(kind) || look.fullWidth) {
        // The theme's sheet gives the kind's own height; another one is the button's own rule.
        button->setStyleSheet(QStringLiteral("QPushButton{%1}").arg(rules));
    }
    // Without the theme's sheet (a test, a screen shown before the theme is in force).
    if (look.fullWidth) {
        button->setFixedHeight(height);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        button->setMinimumHeight(height);
    }
}

QPushButton *veltoButton(VeltoButtonKind kind, const QString &label, QWidget *parent, const VeltoButtonLook &look)
{
    auto *button = new QPushButton(label, parent);
    applyVeltoButton(button, kind, look);
    return button;
}

VeltoBusyButton *veltoBusyButton(VeltoButtonKind kind, const QString &label, QWidget *parent,
                                 const VeltoButtonLook &look)
{
    auto *button = new VeltoBusyButton(label, veltoButtonVariant(kind), parent);
    applyVeltoButton(button, kind, look);
    return button;
}

} // namespace velto
