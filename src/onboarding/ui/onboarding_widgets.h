#pragma once
// What the onboarding screens share: their Korean / English texts, the step
// progress bar, the app bar, painted icons and the check row.
#include "ui/theme/velto_text_styles.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QPushButton;

namespace velto {

// The Korean text under the Korean localisation (or none installed), else the English one.
QString koEn(const QString &korean, const QString &english);
bool isKoreanUi();

// Gives `widget` a text pair: set now and again after every change of language
// (a QLabel's or button's text; `accessible` also names it for assistive technology).
void setTextPair(QLabel *label, const QString &korean, const QString &english);
void setTextPair(QAbstractButton *button, const QString &korean, const QString &english);
void setAccessiblePair(QWidget *widget, const QString &korean, const QString &english);
// Re-applies every text pair below `root` (call from changeEvent on LanguageChange).
void retranslateTextPairs(QWidget *root);

// A plain-text label, wrapped, in `style` and the theme colour `color` picks.
QLabel *styledLabel(QWidget *parent, const VeltoTextStyle &style, std::function<QColor()> color,
                    Qt::Alignment alignment = Qt::AlignLeft);

// Theme colours as functions (for the label helper).
QColor textPrimaryColor();
QColor textSecondaryColor();
QColor textTertiaryColor();
QColor cautionColor();
QColor dangerColor();
QColor accentTextColor();

// The wizard's progress: a 4 px bar filled to current / total, and "2 / 4단계" below it.
class OnboardingProgressBar : public QWidget {
    Q_OBJECT
public:
    OnboardingProgressBar(int current, int total, QWidget *parent = nullptr);
    int current() const { return m_current; }
    int total() const { return m_total; }
    QString stepText() const;
    QLabel *label() const { return m_label; }

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_current;
    int m_total;
    QWidget *m_bar;
    QLabel *m_label;
};

// The title bar: surface colour, the title, and optionally a leading button.
class OnboardingAppBar : public QWidget {
    Q_OBJECT
public:
    enum class Leading { None, Back, Close };
    OnboardingAppBar(const QString &korean, const QString &english, Leading leading = Leading::None,
                     QWidget *parent = nullptr);
    QLabel *title() const { return m_title; }
    // The leading button, or null.
    QPushButton *leadingButton() const { return m_leading; }

private:
    QLabel *m_title;
    QPushButton *m_leading = nullptr;
};

enum class OnboardingIcon {
    Back,
    Close,
    Copy,
    Qr,
    Face,
    Camera,
    Person,
    Search,
    Link,
    QrScanner,
    VerifiedUser,
    Chevron,
    Warning,
    Phone,
    PremiumBadge,
    Badge,
};
QPixmap onboardingIcon(OnboardingIcon icon, int size, const QColor &color, qreal dpr);

// A checkbox with a label on one row; a click anywhere on the row flips it.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    CheckRow(const QString &korean, const QString &english, QWidget *parent = nullptr);
    QCheckBox *checkBox() const { return m_box; }
    QLabel *label() const { return m_label; }
    void setChecked(bool on);

signals:
    // The row was tapped (not the box itself): the caller flips the value.
    void rowTapped();
    // The box was toggled by the user.
    void boxToggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QCheckBox *m_box;
    QLabel *m_label;
    bool m_hover = false;
};

// A push button that shows a small progress ring in place of its label while busy
// (and is disabled then).
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString &korean, const QString &english, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QWidget *ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QWidget *m_ring;
    QString m_ko;
    QString m_en;
    bool m_busy = false;
};

} // namespace velto
