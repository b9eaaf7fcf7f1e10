#pragma once
#include "foundation/app_container.h"

#include <QPointer>
#include <memory>

namespace velto {

// Holds an auto-disposed provider for one watcher (a screen); when the last watcher
// goes, the provider leaves the container.
template <class T>
class ProviderWatch {
public:
    ProviderWatch(AppContainer &c, const ProviderKey<T> &key) : m_c(&c), m_key(key), m_held(c.peek(key)) {}
    ProviderWatch(const ProviderWatch &) = delete;
    ProviderWatch &operator=(const ProviderWatch &) = delete;
    ~ProviderWatch()
    {
        if (!m_c || !m_held)
            return;
        const bool stillProvided = m_c->peek(m_key) == m_held;
        // The container's reference and this one: nobody else watches.
        if (stillProvided && m_held.use_count() <= 2)
            m_c->dispose(m_key);
    }
    T *get() const { return m_held.get(); }

private:
    QPointer<AppContainer> m_c;
    ProviderKey<T> m_key;
    std::shared_ptr<T> m_held;
};

} // namespace velto
