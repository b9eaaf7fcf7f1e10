#pragma once
// The desktop rail's space chip: shows the active space and opens a small menu
// whose other item leads to the space-switch screen. The chip never switches
// spaces itself.
#include "core/auth_session.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velto {

class SpaceDropdownItem;

class SpaceToggleChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 136;
    static constexpr int kHeight = 36;
    static constexpr int kSpaceAnimationMs = 350;
    static constexpr int kTextAnimationMs = 200;
    static constexpr int kArrowAnimationMs = 150;
    static inline const QString kSwitchLocation = QStringLiteral("/profile/space-switch");

    explicit SpaceToggleChip(VeltoSpace activeSpace = VeltoSpace::Life, QWidget *parent = nullptr);

    VeltoSpace activeSpace() const { return m_space; }
    void setActiveSpace(VeltoSpace space);

    bool isOpen() const { return m_open; }
    // Turn of the arrow: 0 pointing down, 1 pointing up.
    qreal arrowTurn() const { return m_arrowTurn; }
    bool isAnimating() const;
    QWidget *menu() const { return m_menu; }
    SpaceDropdownItem *menuItem(VeltoSpace space) const;

    static QString spaceName(VeltoSpace space);
    static QString spokenLabel(VeltoSpace space);
    static QColor fillFor(VeltoSpace space);
    static QColor dotFor(VeltoSpace space);
    static QColor labelColor(VeltoSpace space);
    static QColor arrowColorFor(VeltoSpace space);
    QColor currentFill() const;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

    // Open or close the menu; close it if open; the menu items' action.
    void toggle();
    void close();
    void switchTo(VeltoSpace space);

signals:
    // The chip asks the shell to go to a location (the space-switch screen).
    void navigateRequested(const QString &location);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openMenu();
    void runArrow(bool forward);

    VeltoSpace m_space;
    VeltoSpace m_fromSpace;
    bool m_open = false;
    qreal m_arrowTurn = 0;
    qreal m_spaceProgress = 1;
    QVariantAnimation *m_arrowAnim;
    QVariantAnimation *m_spaceAnim;
    QPointer<QWidget> m_menu;
    QPointer<SpaceDropdownItem> m_lifeItem;
    QPointer<SpaceDropdownItem> m_workItem;
};

// One row of the chip's menu.
class SpaceDropdownItem : public QWidget {
    Q_OBJECT
public:
    SpaceDropdownItem(const QString &title, const QString &subtitle, bool selected, const QColor &marker,
                      QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(SpaceToggleChip::kWidth, 44); }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_title;
    QString m_subtitle;
    bool m_selected;
    QColor m_marker;
    bool m_hovered = false;
};

} // namespace velto
