#include "ui/widgets/widget_support.h"

#include "ui/theme/velto_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace velto {

void styleLabel(QLabel *label, const VeltoTextStyle &style, const QColor &color)
{
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

QPixmap tintedIconPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    const int px = std::max(1, static_cast<int>(size * devicePixelRatio));
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter p(&out);
        icon.paint(&p, QRect(0, 0, px, px));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

void onThemeChanged(QObject *owner, const std::function<void()> &apply)
{
    apply();
    QObject::connect(veltoThemeNotifier(), &VeltoThemeNotifier::changed, owner, apply);
}

void setButtonVariant(QWidget *button, const char *variant)
{
    button->setProperty(kButtonVariantProperty, QString::fromLatin1(variant));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

namespace {

constexpr const char *kRoleProperty = "veltoAccessibleRole";

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (object->property(kRoleProperty).toString() == QLatin1String("button"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Button);
    return nullptr;
}

} // namespace

void markAccessibleButton(QWidget *widget, const QString &name)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, QStringLiteral("button"));
    widget->setAccessibleName(name);
}

QLabel *themedLabel(const QString &text, QWidget *parent, const VeltoTextStyle &style, QColor VeltoColors::*color,
                    Qt::Alignment align)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(align);
    onThemeChanged(l, [l, &style, color] { styleLabel(l, style, veltoColors().*color); });
    return l;
}

} // namespace velto
