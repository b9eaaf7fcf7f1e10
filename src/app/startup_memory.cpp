#include "app/startup_memory.h"

#include "foundation/process_memory.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

namespace velto {

StartupMemoryRelease::StartupMemoryRelease(NavigatorModel &navigator, QObject *parent)
    : QObject(parent), m_nav(navigator)
{
    connect(&m_nav, &NavigatorModel::locationChanged, this, &StartupMemoryRelease::locationChanged);
}

StartupMemoryRelease::~StartupMemoryRelease()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

void StartupMemoryRelease::locationChanged()
{
    if (m_released || m_watching)
        return;
    const NavPage *page = m_nav.currentPage();
    if (!page || page->match.screen() == ScreenId::SplashScreen)
        return;
    // The screen is drawn in a later turn of the event loop: its first paint is the
    // sign that the glyphs it shows have been rendered and cached.
    m_watching = true;
    qApp->installEventFilter(this);
}

bool StartupMemoryRelease::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() && m_watching) {
        m_watching = false;
        qApp->removeEventFilter(this);
        // After the paint and the flush that follows it in the same turn.
        QMetaObject::invokeMethod(this, &StartupMemoryRelease::release, Qt::QueuedConnection);
    }
    return false;
}

void StartupMemoryRelease::release()
{
    if (m_released)
        return;
    m_released = true;
    releaseStartupOnlyMemory();
    VeltoFonts::releaseMappedData();
    qDebug().noquote() << "[Start] start-up over: its pages handed back";
}

} // namespace velto
