/*
 * Helpers shared by the widgets: label styling, tinted icon pixmaps, re-running styling on theme
 * changes, and button variants. It also gives widgets custom accessible roles. The
 * `markAccessible…` functions store a role string in a dynamic property and install a factory
 * once. That factory then builds a button, dialog or document interface for any widget that
 * carries the property. A role must be set before Qt caches an interface for the widget;
 * `markAccessibleRole` throws away a cached one that has the wrong role.
 */
#include "ui/widgets/widget_support.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/pressable_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace velto {

void styleLabel(QLabel *label, const VeltoTextStyle &style, const QColor &color)
{
    label->setFont(style.font());
    QPalette p = label->palette();
    // Both colour roles are set so that the colour holds whether the label paints its text with
    // `WindowText` or with `Text`.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

QPixmap tintedIconPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    // Size 24 at ratio 2 gives a 48-pixel bitmap, which the ratio set at the end shows as 24
    // logical pixels. The `max` keeps size 0 from making an empty pixmap.
    const int px = std::max(1, static_cast<int>(size * devicePixelRatio));
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter p(&out);
        icon.paint(&p, QRect(0, 0, px, px));
        // Source-in keeps the icon's alpha and replaces every colour with `color`, which is why
        // this suits single-colour icons. A null icon leaves the pixmap fully transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

void onThemeChanged(QObject *owner, const std::function<void()> &apply)
{
    apply();
    // Passing `owner` as the context object makes Qt drop the connection when `owner` is
    // destroyed. This is what limits the calls to the owner's lifetime.
    QObject::connect(veltoThemeNotifier(), &VeltoThemeNotifier::changed, owner, apply);
}

void setButtonVariant(QWidget *button, const char *variant)
{
    button->setProperty(kButtonVariantProperty, QString::fromLatin1(variant));
    // Style sheets that select on the variant property are matched only when the widget is
    // polished, so changing the property needs an unpolish and a polish to show.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

namespace {

constexpr const char *kRoleProperty = "veltoAccessibleRole";

// A painted widget that acts on a click: assistive technology's press action clicks
// it in its middle, as a pointer would.
class ClickableAccessible : public PressableAccessible {
public:
    explicit ClickableAccessible(QWidget *w) : PressableAccessible(w, QAccessible::Button) {}

protected:
    // A synthetic press and release at the centre drive the widget's own mouse handlers. For
    // `VeltoQuietCard`, the release lands inside the card after a press and so calls `activate`.
    void press() override
    {
        QWidget *w = widget();
        const QPointF at = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
};

// The class name is ignored; only the role property counts. A widget without a known role gets
// null, which leaves it to Qt's other factories.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QString role = object->property(kRoleProperty).toString();
    if (role == QLatin1String("button"))
        return new ClickableAccessible(static_cast<QWidget *>(object));
    if (role == QLatin1String("dialog"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
    if (role == QLatin1String("document"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Document);
    return nullptr;
}

} // namespace

namespace {

void markAccessibleRole(QWidget *widget, const QString &role, QAccessible::Role expected, const QString &name)
{
    // The factory is installed once per process, on the first mark of any role.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, role);
    // Setting a name (or any change announced before) makes and keeps the widget's
    // interface: one made before the mark would go on reading it as a plain pane.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget); made && made->role() != expected)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    widget->setAccessibleName(name);
}

} // namespace

void markAccessibleButton(QWidget *widget, const QString &name)
{
    markAccessibleRole(widget, QStringLiteral("button"), QAccessible::Button, name);
}

void markAccessibleDialog(QWidget *widget, const QString &name)
{
    markAccessibleRole(widget, QStringLiteral("dialog"), QAccessible::Dialog, name);
}

void markAccessibleDocument(QWidget *widget, const QString &name)
{
    markAccessibleRole(widget, QStringLiteral("document"), QAccessible::Document, name);
}

// Plain text keeps markup in outside strings from being interpreted. The hook is owned by the
// label, so restyling stops when the label is destroyed.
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
