/*
 * Keeps the container's slots, the order they were filled in, and the declared providers. Slots
 * are dropped newest first when the container is destroyed, or one at a time by name. Each
 * declared name maps to a single reader, and declaring the same name again replaces its reader in
 * place.
 */
#include "foundation/app_container.h"

namespace velto {

AppContainer::AppContainer(AppSettings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings)) {}

AppContainer::~AppContainer()
{
    // Newest first: a service never outlives what it was built over.
    while (!m_order.isEmpty())
        m_slots.remove(m_order.takeLast());
}

void AppContainer::disposeName(const QString &name)
{
    // Removing the name from the order as well lets a later get append it at the end again, so the
    // rebuilt service is destroyed before the services built before it.
    m_slots.remove(name);
    m_order.removeAll(name);
}

void AppContainer::declare(const char *name, std::function<void(AppContainer &)> read)
{
    const QString key = QLatin1String(name);
    for (auto &entry : m_declared) {
        if (entry.first == key) {
            entry.second = std::move(read);
            return;
        }
    }
    m_declared.emplace_back(key, std::move(read));
}

QStringList AppContainer::declaredProviders() const
{
    QStringList names;
    for (const auto &entry : m_declared)
        names.append(entry.first);
    return names;
}

bool AppContainer::readDeclared(const QString &name)
{
    for (const auto &entry : m_declared) {
        if (entry.first == name) {
            // The reader builds the provider through its accessor; an exception it throws reaches
            // the caller.
            entry.second(*this);
            return true;
        }
    }
    return false;
}

} // namespace velto
