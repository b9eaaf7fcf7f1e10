#pragma once
// Start-up is over once the first screen after the splash has been drawn: what only
// start-up needed (the program's relocation table and static initialisers, the heap's
// freed blocks, the font pages the first screens' glyphs came from) goes back to the
// system then, once per window (the program has one). Whether it has happened is the
// window's own to know, not the process's: a later window starts over.
#include <QObject>

namespace velto {

class NavigatorModel;

class StartupMemoryRelease : public QObject {
public:
    explicit StartupMemoryRelease(NavigatorModel &navigator, QObject *parent = nullptr);
    ~StartupMemoryRelease() override;

    // Whether this window's start-up is over and its memory handed back.
    bool released() const { return m_released; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void locationChanged();
    void release();

    NavigatorModel &m_nav;
    bool m_watching = false;
    bool m_released = false;
};

} // namespace velto
