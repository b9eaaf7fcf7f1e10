#pragma once
// A small stand-in for the app's navigator view in call tests: it shows the screen
// of the navigator's current page (built through the screen registry, like the app)
// inside a `CallListener`, as the shells do.
#include "calls/calls_module.h"
#include "calls/ui/call_listener.h"
#include "calls/ui/call_screen.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>

namespace velto::test {

class PageHost {
public:
    PageHost(AppContainer &c, NavigatorModel &nav) : m_c(c), m_nav(nav)
    {
        registerCallsScreens(*screenRegistryProvider(c));
        m_stack = new QStackedWidget;
        listener = new CallListener(m_stack, c, nav);
        listener->resize(800, 600);
        listener->show();
        QObject::connect(&nav, &NavigatorModel::stacksChanged, listener, [this] { sync(); });
        sync();
    }
    ~PageHost() { delete listener; }

    // The screen of the current page.
    QWidget *current() const
    {
        const NavPage *page = m_nav.currentPage();
        return page ? m_pages.value(page->key).data() : nullptr;
    }
    CallScreen *callScreen() const { return qobject_cast<CallScreen *>(current()); }
    // A picture of the host's window for review, beside the test executable (under build/).
    void picture(const char *name) const
    {
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        if (!listener->window()->grab().save(path))
            qDebug().noquote() << "[PageHost] no picture at" << path;
    }

    CallListener *listener;

private:
    void sync()
    {
        const NavPage *page = m_nav.currentPage();
        QSet<quint64> live;
        for (const RootEntry &e : m_nav.rootStack())
            live.insert(e.page.key);
        if (m_nav.currentShell())
            for (int i = 0; i < 6; ++i)
                for (const NavPage &p : m_nav.branchStack(i))
                    live.insert(p.key);
        if (page && !m_pages.contains(page->key)) {
            QWidget *w = screenRegistryProvider(m_c)->create(m_c, m_nav, page->match);
            if (!w)
                w = new QWidget;
            m_stack->addWidget(w);
            m_pages.insert(page->key, w);
        }
        for (auto it = m_pages.begin(); it != m_pages.end();) {
            if (live.contains(it.key())) {
                ++it;
                continue;
            }
            if (it.value()) {
                m_stack->removeWidget(it.value());
                it.value()->deleteLater();
            }
            it = m_pages.erase(it);
        }
        if (QWidget *w = current())
            m_stack->setCurrentWidget(w);
    }

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QStackedWidget *m_stack;
    QHash<quint64, QPointer<QWidget>> m_pages;
};

} // namespace velto::test
