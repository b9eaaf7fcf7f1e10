#include "work/ui/wp_buttons.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

namespace velto {

namespace {
QString buttonSheet(const QColor &fill, const QColor &text)
{
    const QString bg = fill.alpha() == 0 ? QStringLiteral("transparent") : fill.name();
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}"
                          "QPushButton:disabled{background:%3;color:%4;}"
                          "QPushButton:focus{border:1px solid %5;}")
        .arg(bg, text.name(), fill.alpha() == 0 ? QStringLiteral("transparent") : wp::muted().name(),
             wp::secondaryText().name(), wp::primaryText().name());
}
} // namespace

WpPrimaryButton::WpPrimaryButton(const QString &label, QWidget *parent) : VeltoBusyButton(label, "filled", parent)
{
    setFixedHeight(52);
    setFont(VeltoTextStyles::labelLg().font());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(buttonSheet(wp::teal(), Qt::white));
}

WpGhostButton::WpGhostButton(const QString &label, QWidget *parent) : QPushButton(label, parent)
{
    setFixedHeight(52);
    setFont(VeltoTextStyles::labelLg().font());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(buttonSheet(Qt::transparent, wp::secondaryText()));
    setAccessibleName(label);
}

WpTextButton::WpTextButton(const QString &label, QWidget *parent) : QPushButton(label, parent)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFont(VeltoTextStyles::labelMd().font());
    setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:8px;}"
                                 "QPushButton:focus{border:1px solid %1;border-radius:8px;}")
                      .arg(wp::teal().name()));
}

} // namespace velto
