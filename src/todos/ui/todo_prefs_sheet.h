#pragma once
// The view settings sheet of the to-do panel: view mode, density, font size and the
// three display switches, each stored the moment it changes.
#include "foundation/app_container.h"

#include <QWidget>

class QAbstractButton;
class QSlider;

namespace velto {

class TodoPrefsNotifier;
class VeltoBottomSheet;

class TodoPrefsSheet : public QWidget {
    Q_OBJECT
public:
    explicit TodoPrefsSheet(AppContainer &c, QWidget *parent = nullptr);

    // 0 outline, 1 flat, 2 board.
    QAbstractButton *viewSegment(int index) const { return m_views.value(index); }
    // 0 comfortable, 1 compact.
    QAbstractButton *densityOption(int index) const { return m_densities.value(index); }
    QSlider *fontSlider() const { return m_font; }
    // 0 category, 1 assignee, 2 status.
    QAbstractButton *showSwitch(int index) const { return m_switches.value(index); }
    QAbstractButton *closeButton() const { return m_close; }
    // Whether the window is too narrow for the board.
    bool narrow() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();

    TodoPrefsNotifier &m_prefs;
    QList<QAbstractButton *> m_views;
    QList<QAbstractButton *> m_densities;
    QSlider *m_font;
    QList<QAbstractButton *> m_switches;
    QAbstractButton *m_close;
};

// Opens the sheet over the window of `anchor`; answers the sheet.
VeltoBottomSheet *showTodoPrefsSheet(QWidget *anchor, AppContainer &c);

} // namespace velto
