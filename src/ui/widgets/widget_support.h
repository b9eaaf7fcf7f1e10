#pragma once
// Small helpers shared by the design system's widgets.
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QObject;
class QWidget;

namespace velto {

// Sets the label's font to the style and its text colour to `color`.
void styleLabel(QLabel *label, const VeltoTextStyle &style, const QColor &color);
// The icon drawn at size × size logical pixels, recoloured to `color` (for single-colour icons).
QPixmap tintedIconPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);
// Calls `apply` now and again whenever the theme in force or the text scale changes,
// for as long as `owner` lives.
void onThemeChanged(QObject *owner, const std::function<void()> &apply);
// A word-wrapped plain-text label (texts may come from outside) in `style` and the
// theme's `color`, restyled whenever the theme or the text scale changes.
QLabel *themedLabel(const QString &text, QWidget *parent, const VeltoTextStyle &style, QColor VeltoColors::*color,
                    Qt::Alignment align = Qt::AlignLeft);
// Marks a push button with one of the themed looks: "filled", "outlined", "text" or
// "tab" (a pill, highlighted while checked).
void setButtonVariant(QWidget *button, const char *variant);
// Makes assistive technology announce the widget as one button with `name`, whose
// press action clicks it (call before the widget is first shown).
void markAccessibleButton(QWidget *widget, const QString &name);
// Makes assistive technology announce the widget as a dialog named `name` (a panel
// that opens over the page and may hold the focus itself).
void markAccessibleDialog(QWidget *widget, const QString &name);
// Makes assistive technology announce the widget as a document named `name` (a
// scrolling text that is read as a whole and keeps its Tab stop, such as the terms).
void markAccessibleDocument(QWidget *widget, const QString &name);

} // namespace velto
