#pragma once
// Pieces the device, number and recovery screens share: an app bar, icons drawn in
// code, a confirmation dialog the caller awaits, a body that cross-fades between
// views, and the icon of a device platform.
#include "ui/widgets/velto_button.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace velto {

enum class LinkIcon {
    Phone,
    Desktop,
    Laptop,
    Devices,
    Copy,
    CheckCircle,
    TimerOff,
    QrScanner,
    CloudOff,
    Star,
    Shield,
    Eye,
    EyeOff,
    Error,
    Plus,
    Back,
    Share,
};

// Runs `apply` now, whenever the theme changes, and again when the screen `owner`
// belongs to is moved under a new parent: the style sheet's re-polish there drops the
// fonts set on labels inside scroll areas.
void onLookChanged(QWidget *owner, std::function<void()> apply);

// The icon drawn at size × size logical pixels in `color`.
QPixmap paintLinkIcon(LinkIcon icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);

// The icon of a device platform ("ios", "android": a phone; "windows": a desktop;
// "macos": a laptop; anything else: devices), compared in lower case.
LinkIcon platformIcon(const QString &platform);

// A label that shows an icon and draws it again when the theme changes; the colour
// comes from `color` at each change.
QLabel *iconLabel(LinkIcon icon, int size, std::function<QColor()> color, QWidget *parent);

// A plain, word-wrapped text label (never rich text: texts may come from outside).
QLabel *plainLabel(const QString &text, QWidget *parent);

// A themed push button ("filled", "outlined" or "text") named `objectName`, spoken
// as its text, that Enter in a field never presses.
QPushButton *linkButton(const QString &text, VeltoButtonKind kind, QWidget *parent, const char *objectName);

// Recolours a themed button over the application's style sheet: its text only, or
// (filled) its fill and text, or (outlined) its text and outline.
void tintButtonText(QPushButton *button, const QColor &text);
void tintFilledButton(QPushButton *button, const QColor &fill, const QColor &text);
void tintOutlinedButton(QPushButton *button, const QColor &text, const QColor &outline);

// A rounded box with a 1-px outline, painted in the fill and outline `colors` gives
// at each paint (and again when the theme changes).
class OutlinedBox : public QWidget {
public:
    struct Colors {
        QColor fill;
        QColor outline;
    };
    OutlinedBox(qreal radius, std::function<Colors()> colors, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_radius;
    std::function<Colors()> m_colors;
};

// The bar above a screen: an optional back button (a left arrow, "뒤로"), the title
// and room for actions at the end.
class LinkAppBar : public QWidget {
    Q_OBJECT
public:
    LinkAppBar(const QString &title, QWidget *parent = nullptr);
    QLabel *title() const { return m_title; }
    QToolButton *backButton() const { return m_back; }
    void setBackVisible(bool visible);
    // Adds an icon button at the end with a tooltip and accessible name.
    QToolButton *addAction(LinkIcon icon, const QString &tooltip);
    // Colours of the bar (the surface and text of the screen's look).
    void setColors(const QColor &background, const QColor &text);

signals:
    void backClicked();

private:
    QLabel *m_title;
    QToolButton *m_back;
    QHBoxLayout *m_row;
    QColor m_text;
    QList<QPair<QToolButton *, LinkIcon>> m_actions;
};

// A stack of views whose newly shown view fades in (`durationMs`, none when the
// platform asks for no animations).
class CrossFadeStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit CrossFadeStack(int durationMs, QWidget *parent = nullptr);
    void showView(QWidget *view);

private:
    int m_duration;
    QPointer<QVariantAnimation> m_fade;
};

// Asks a question with two answers in the shared alert dialog over `anchor`'s window
// (opened with `open()`, no nested event loop) and answers true only for the
// confirming button; any other way out, the anchor going included, is no.
QCoro::Task<bool> askToConfirm(QWidget *anchor, const QString &title, const QString &text, const QString &cancelLabel,
                               const QString &confirmLabel, bool confirmIsDanger);

} // namespace velto
