#pragma once
// A small settings portal on the session bus of the test run (CI starts a private
// one): org.freedesktop.portal.Settings with Read, ReadAll and SettingChanged,
// under a bus name of this process's own so that parallel tests never meet.
#include "platform/settings_portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

namespace velto::test {

class FakeSettingsPortal final : public QDBusVirtualObject {
public:
    using Settings = QMap<QString, QVariantMap>;

    explicit FakeSettingsPortal(QDBusConnection bus = QDBusConnection::sessionBus())
        : m_bus(std::move(bus)), m_service(QStringLiteral("org.velto.test.SettingsPortal.p%1_%2")
                                               .arg(QCoreApplication::applicationPid())
                                               .arg(nextId()))
    {
        qDBusRegisterMetaType<Settings>();
        m_registered = m_bus.isConnected() &&
                       m_bus.registerVirtualObject(SettingsPortal::kPath, this, QDBusConnection::SingleNode) &&
                       m_bus.registerService(m_service);
    }
    ~FakeSettingsPortal() override
    {
        if (m_bus.isConnected()) {
            m_bus.unregisterService(m_service);
            m_bus.unregisterObject(SettingsPortal::kPath);
        }
    }

    bool isRegistered() const { return m_registered; }
    const QString &service() const { return m_service; }

    // Stores a setting; `announce` also emits SettingChanged as a desktop does.
    void set(const QString &ns, const QString &key, const QVariant &value, bool announce = true)
    {
        values[ns][key] = value;
        if (!announce)
            return;
        QDBusMessage signal = QDBusMessage::createSignal(SettingsPortal::kPath, SettingsPortal::kInterface,
                                                         QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    Settings values;
    bool supportsReadAll = true; // false: an older portal that only has Read
    int readAllCalls = 0;
    int readCalls = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != SettingsPortal::kInterface)
            return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("ReadAll") && supportsReadAll) {
            ++readAllCalls;
            Settings out;
            for (const QString &ns : args.value(0).toStringList())
                if (values.contains(ns))
                    out[ns] = values[ns];
            connection.send(message.createReply(QVariant::fromValue(out)));
            return true;
        }
        if (message.member() == QLatin1String("Read")) {
            ++readCalls;
            const QString ns = args.value(0).toString();
            const QString key = args.value(1).toString();
            if (!values.value(ns).contains(key)) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                         QStringLiteral("no such setting")));
                return true;
            }
            // Read answers a variant inside a variant.
            const QVariant inner = QVariant::fromValue(QDBusVariant(values[ns][key]));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
            return true;
        }
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("no such method")));
        return true;
    }

private:
    static int nextId()
    {
        static int id = 0;
        return ++id;
    }

    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
};

} // namespace velto::test
