#include "foundation/app_container.h"

namespace velto {

AppContainer::AppContainer(AppSettings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings)) {}

AppContainer::~AppContainer()
{
    // Newest first: a service never outlives what it was built over.
    while (!m_order.isEmpty())
        m_slots.remove(m_order.takeLast());
}

void AppContainer::dispose(const char *name)
{
    const QString key = QLatin1String(name);
    m_slots.remove(key);
    m_order.removeAll(key);
}

} // namespace velto
