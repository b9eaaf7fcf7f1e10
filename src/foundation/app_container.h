#pragma once
#include "foundation/build_config.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <typeinfo>

namespace velto {

// Build-time settings of one container; tests point them at the fake service.
struct AppSettings {
    QString apiOrigin = QStringLiteral(VELTO_API_ORIGIN); // scheme://host[:port]
    quint16 wsPort = VELTO_WS_PORT;
    QString dataDir; // preferences and other files; empty: the platform's app data folder

    QString apiBase() const { return apiOrigin + QStringLiteral("/v1"); }
};

// The provider container: owns every service of the program and creates each on
// first use. An area exposes its provider as a free function
// `FooService &fooServiceProvider(AppContainer &)` that calls `get` with the
// provider's name and a factory; tests replace any provider before first use with
// `override`. Services are destroyed with the container, newest first.
class AppContainer : public QObject {
    Q_OBJECT
public:
    explicit AppContainer(AppSettings settings = {}, QObject *parent = nullptr);
    ~AppContainer() override;

    const AppSettings &settings() const { return m_settings; }

    template <class T>
    T &get(const char *name, const std::function<std::shared_ptr<T>()> &make)
    {
        return *getShared<T>(name, make);
    }

    template <class T>
    std::shared_ptr<T> getShared(const char *name, const std::function<std::shared_ptr<T>()> &make)
    {
        const QString key = QLatin1String(name);
        auto it = m_slots.find(key);
        if (it != m_slots.end())
            return cast<T>(key, *it);
        std::shared_ptr<T> made = make();
        m_slots.insert(key, Slot{made, &typeid(T)});
        m_order.append(key);
        return made;
    }

    // The instance if the provider was created or overridden, else null.
    template <class T>
    std::shared_ptr<T> peek(const char *name) const
    {
        auto it = m_slots.find(QLatin1String(name));
        return it == m_slots.end() ? nullptr : cast<T>(QLatin1String(name), *it);
    }

    template <class T>
    void override(const char *name, std::shared_ptr<T> instance)
    {
        const QString key = QLatin1String(name);
        if (!m_slots.contains(key))
            m_order.append(key);
        m_slots.insert(key, Slot{std::move(instance), &typeid(T)});
    }

    // Drops a provider so that the next read builds it again (auto-disposed providers).
    void dispose(const char *name);

private:
    struct Slot {
        std::any value;
        const std::type_info *type;
    };
    template <class T>
    static std::shared_ptr<T> cast(const QString &key, const Slot &slot)
    {
        if (*slot.type != typeid(T))
            throw std::logic_error("provider " + key.toStdString() + " read with another type");
        return std::any_cast<std::shared_ptr<T>>(slot.value);
    }

    AppSettings m_settings;
    QHash<QString, Slot> m_slots;
    QStringList m_order;
};

} // namespace velto
