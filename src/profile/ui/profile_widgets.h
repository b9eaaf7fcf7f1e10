#pragma once
// The pieces the profile area's pages share: a glyph view, list rows that act as
// buttons, titled cards of rows, a switch, and the page frame with its back path.
#include "core/failure_text.h"
#include "ui/theme/velto_colors.h"
#include "ui/widgets/velto_glyphs.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace velto {

class VeltoAppBar;

// A glyph of the shared set whose colour is read at each paint (it follows the theme).
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(VeltoGlyph icon, int size, std::function<QColor()> color, QWidget *parent = nullptr);
    void set(VeltoGlyph icon, std::function<QColor()> color);
    VeltoGlyph icon() const { return m_icon; }
    QColor color() const { return m_color(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    VeltoGlyph m_icon;
    int m_size;
    std::function<QColor()> m_color;
};

// One row of a list: icon, title, optional subtitle, optional trailing widget and
// chevron. With an action it is one button (mouse, Enter, Space); without one it
// takes no focus.
class TileRow : public QWidget {
    Q_OBJECT
public:
    TileRow(VeltoGlyph icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
            QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    IconView *iconView() const { return m_icon; }
    bool isTappable() const { return bool(m_onTap); }
    // A widget at the end of the row, before the chevron.
    void setTrailing(QWidget *widget);
    void setChevron(bool shown);
    void setTitleColor(QColor VeltoColors::*role);
    void setSubtitleColor(QColor VeltoColors::*role);
    void setSubtitle(const QString &subtitle);
    // Drawn entirely muted, not tappable.
    void setMuted(bool muted);
    void setOnTap(std::function<void()> onTap);
    void activate();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void restyle();

    IconView *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_trailingHost;
    IconView *m_chevron;
    std::function<void()> m_onTap;
    QColor VeltoColors::*m_titleRole = &VeltoColors::textPrimary;
    QColor VeltoColors::*m_subtitleRole = &VeltoColors::textSecondary;
    bool m_muted = false;
    bool m_hover = false;
};

// A rounded card with a thin border that stacks rows with hairlines between them.
class RowsCard : public QWidget {
    Q_OBJECT
public:
    explicit RowsCard(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    const QList<QWidget *> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_column;
    QList<QWidget *> m_rows;
};

// A thin horizontal line in the border colour.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// An on/off switch: Space toggles it, assistive technology reads it as a check box.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &accessibleName, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &) const override { return true; }
};

// A small label over a group ("계정").
QLabel *groupLabel(const QString &text, QWidget *parent);

// A page's bar with a back button that runs `onBack`; Escape runs it too.
VeltoAppBar *pageBar(QWidget *page, const QString &title, std::function<void()> onBack);

// The words of a failed save on the profile pages: the one refusal the page knows,
// else "저장 실패 (" with the status, or "네트워크 오류" when no answer came, else the
// generic line.
FailureWords profileSaveFailureWords(FailureDetailText known);

} // namespace velto
