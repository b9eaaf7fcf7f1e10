#pragma once
// The two shells that frame the main areas of the spaces: a navigation rail on the
// left from 720 logical pixels of width, a bottom bar below that. The content (one
// stack per branch) stays in place across a change of layout.
#include "router/route_table.h"
#include "foundation/app_container.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class SpaceMarkerStrip;
class SpaceToggleChip;

// The shells' own icons (resources under ":/velto/icons/"), by base name such as
// "chat_bubble": `name` + "_outlined" / "_filled", and "close".
QString shellIconPath(const QString &name);
// The icon drawn at size × size logical pixels in one colour; null when the
// resource is missing or does not parse.
QPixmap shellIconPixmap(const QString &path, int size, const QColor &color, qreal devicePixelRatio = 1.0);

// One rail item or bar item: icon and label, one tappable area announced as a
// button (checked when selected). The selected item shows the filled icon, the
// others the outlined one. Arrow keys move between the items of one rail or bar;
// Enter, Return and Space select.
class ShellNavItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Rail, LifeBar, WorkBar };

    ShellNavItem(int index, Kind kind, QWidget *parent = nullptr);
    int index() const { return m_index; }
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;
    // accent: selected icon and fill; idle: icon and label when not selected;
    // selectedText: label when selected; fillAlpha: alpha of the selection fill (0: none).
    void setAccent(const QColor &accent, const QColor &idle, const QColor &selectedText, int fillAlpha);
    // The icon pair by base name (see shellIconPath).
    void setIconName(const QString &name);

    // What the item shows now: the filled icon in the accent when selected, the
    // outlined one in the idle colour otherwise.
    QString iconPath() const;
    QColor iconColor() const;
    int iconSize() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void drawIcon(QPainter &p, const QPointF &topLeft);

    int m_index;
    Kind m_kind;
    QString m_iconName;
    QColor m_accent;
    QColor m_idle;
    QColor m_selectedText;
    int m_fillAlpha = 31;
};

// The painted emblem of the rail's header.
class RailEmblem : public QWidget {
public:
    explicit RailEmblem(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override;
};

class ShellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesktopMinWidth = 720;
    static constexpr int kRailWidth = 160;

    ShellView(ShellId id, AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    ShellId shellId() const { return m_id; }
    // Where the navigator view puts one stack per branch.
    QStackedWidget *content() const { return m_content; }
    // Holds the update banner above the content, in both layouts.
    QWidget *bannerSlot() const { return m_bannerSlot; }
    void setBanner(QWidget *banner);
    // Puts a wrapper around the content, in both layouts: `wrap` takes the content
    // into a widget of its own and returns that widget (the incoming-call listener
    // wraps every shell's content this way).
    void wrapContent(const std::function<QWidget *(QWidget *content)> &wrap);
    QWidget *contentFrame() const;

    bool isDesktopLayout() const { return m_desktop; }
    QWidget *rail() const { return m_rail; }
    QWidget *bottomBar() const { return m_bar; }
    const QList<ShellNavItem *> &railItems() const { return m_railItems; }
    const QList<ShellNavItem *> &barItems() const { return m_barItems; }
    SpaceToggleChip *spaceChip() const { return m_chip; }
    SpaceMarkerStrip *markerStrip() const { return m_strip; }

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int branchCount() const;

    // The labels of the rail and of the bar for the text table in force.
    QStringList railLabels() const;
    QStringList barLabels() const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void applyLayout();
    void retranslate();
    void refreshSpace();
    void select(int index);

    ShellId m_id;
    AppContainer &m_c;
    NavigatorModel &m_nav;
    bool m_desktop = true;
    int m_current = 0;
    QWidget *m_rail = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_bannerSlot = nullptr;
    QVBoxLayout *m_bannerLayout = nullptr;
    QStackedWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_contentFrame;
    SpaceToggleChip *m_chip = nullptr;
    QWidget *m_chipGap = nullptr;
    SpaceMarkerStrip *m_strip = nullptr;
    QList<ShellNavItem *> m_railItems;
    QList<ShellNavItem *> m_barItems;
};

// The life space's shell: messages, open chats, store, people, me.
class AppShell : public ShellView {
    Q_OBJECT
public:
    AppShell(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr)
        : ShellView(ShellId::Life, container, navigator, parent)
    {
        setObjectName(QStringLiteral("AppShell"));
    }
};

// The work space's shell: messages, my goals, to-dos, me.
class WorkAppShell : public ShellView {
    Q_OBJECT
public:
    WorkAppShell(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr)
        : ShellView(ShellId::Work, container, navigator, parent)
    {
        setObjectName(QStringLiteral("WorkAppShell"));
    }
};

} // namespace velto
