#include "platform/settings_portal.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QStringList>
#include <cmath>

namespace velto {

namespace {

constexpr int kCallTimeoutMs = 5000;

QVariant unwrapped(QVariant value)
{
    // Read answers a variant inside a variant; signals and ReadAll one level.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool isUnsigned(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::UInt || id == QMetaType::UShort || id == QMetaType::UChar || id == QMetaType::ULongLong;
}

bool isInteger(const QVariant &v)
{
    const int id = v.metaType().id();
    return isUnsigned(v) || id == QMetaType::Int || id == QMetaType::Short || id == QMetaType::LongLong;
}

} // namespace

SettingsPortal::SettingsPortal(QString service, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_bus(std::move(bus))
{}

void SettingsPortal::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_bus.isConnected()) {
        qDebug().noquote() << "[SettingsPortal] no session bus; the toolkit's palette decides";
        finishLoading();
        return;
    }
    // The slot's argument types are matched by name: the name must be known first.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(m_service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qDebug().noquote() << "[SettingsPortal] cannot follow changes:" << m_bus.lastError().message();
    readAll();
}

bool SettingsPortal::take(const QString &ns, const QString &key, const QVariant &raw)
{
    const QVariant v = unwrapped(raw);
    if (ns == kAppearanceNamespace && key == QLatin1String("color-scheme")) {
        if (!isInteger(v))
            return false;
        const qlonglong scheme = v.toLongLong();
        m_appearance.dark = scheme == 1   ? std::optional<bool>(true)
                            : scheme == 2 ? std::optional<bool>(false)
                                          : std::nullopt; // no preference (or a value we do not know)
        return true;
    }
    if (ns == kAppearanceNamespace && key == QLatin1String("reduced-motion")) {
        if (!isInteger(v))
            return false;
        m_reducedMotion = v.toLongLong() == 1;
        recompute();
        return true;
    }
    if (ns == kInterfaceNamespace && key == QLatin1String("text-scaling-factor")) {
        if (v.metaType().id() != QMetaType::Double && !isInteger(v))
            return false;
        const double factor = v.toDouble();
        if (!std::isfinite(factor) || factor <= 0)
            return false;
        m_appearance.textScale = factor;
        return true;
    }
    if (ns == kInterfaceNamespace && key == QLatin1String("enable-animations")) {
        if (v.metaType().id() != QMetaType::Bool)
            return false;
        m_enableAnimations = v.toBool();
        recompute();
        return true;
    }
    return false;
}

void SettingsPortal::recompute()
{
    if (!m_enableAnimations && !m_reducedMotion)
        m_appearance.reduceMotion = std::nullopt;
    else
        m_appearance.reduceMotion = (m_enableAnimations && !*m_enableAnimations) || m_reducedMotion.value_or(false);
}

void SettingsPortal::publish(const SystemAppearance &before)
{
    if (m_appearance != before)
        emit changed();
}

void SettingsPortal::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    const SystemAppearance before = m_appearance;
    take(ns, key, value.variant());
    publish(before);
}

void SettingsPortal::readAll()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("ReadAll"));
    call << QStringList{kAppearanceNamespace, kInterfaceNamespace};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                readEach(); // a portal older than ReadAll
                return;
            }
            qDebug().noquote() << "[SettingsPortal] not available; the toolkit's palette decides:" << reply.errorName();
            finishLoading();
            return;
        }
        const SystemAppearance before = m_appearance;
        const QVariant first = reply.arguments().value(0);
        if (first.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument arg = first.value<QDBusArgument>();
            if (arg.currentSignature() == QLatin1String("a{sa{sv}}")) {
                arg.beginMap();
                while (!arg.atEnd()) {
                    QString ns;
                    QVariantMap values;
                    arg.beginMapEntry();
                    arg >> ns >> values;
                    arg.endMapEntry();
                    for (auto it = values.cbegin(); it != values.cend(); ++it)
                        take(ns, it.key(), it.value());
                }
                arg.endMap();
            } else {
                qDebug().noquote() << "[SettingsPortal] unexpected answer" << arg.currentSignature();
            }
        }
        publish(before);
        finishLoading();
    });
}

void SettingsPortal::readEach()
{
    const QList<QPair<QString, QString>> keys{{kAppearanceNamespace, QStringLiteral("color-scheme")},
                                              {kAppearanceNamespace, QStringLiteral("reduced-motion")},
                                              {kInterfaceNamespace, QStringLiteral("text-scaling-factor")},
                                              {kInterfaceNamespace, QStringLiteral("enable-animations")}};
    m_pendingReads = int(keys.size());
    for (const auto &[ns, key] : keys) {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Read"));
        call << ns << key;
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, ns = ns, key = key](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                        const SystemAppearance before = m_appearance;
                        take(ns, key, reply.arguments().first());
                        publish(before);
                    }
                    if (--m_pendingReads == 0)
                        finishLoading();
                });
    }
}

void SettingsPortal::finishLoading()
{
    if (m_loaded)
        return;
    m_loaded = true;
    emit loaded();
}

} // namespace velto
