#pragma once
// The desktop's appearance and motion settings on Linux, read from the settings
// portal (org.freedesktop.portal.Settings on the session bus) and followed while
// the program runs: the colour scheme, the text scaling factor and whether
// animations are wanted. Where the desktop says nothing (no portal, no session
// bus, a key it does not know or a value of the wrong type) the setting stays
// absent and the caller keeps its own fallback (Qt's palette for the colour scheme).
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

class QDBusMessage;

namespace velto {

// What the desktop asks for; absent where it says nothing.
struct SystemAppearance {
    std::optional<bool> dark;         // "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference
    std::optional<double> textScale;  // "text-scaling-factor"
    std::optional<bool> reduceMotion; // "enable-animations" off, or "reduced-motion" 1

    bool operator==(const SystemAppearance &) const = default;
};

class SettingsPortal : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");

    // `service`: the portal's bus name (tests run a portal of their own under another).
    explicit SettingsPortal(QString service = kService, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr);

    // Subscribes to changes and reads every setting once, without blocking.
    void start();

    const SystemAppearance &appearance() const { return m_appearance; }
    // The first reading has answered (or failed, or there is no bus).
    bool isLoaded() const { return m_loaded; }

    // Takes one setting as the portal sends it; answers whether it was one of ours
    // with a usable value. Values of other types are ignored.
    bool take(const QString &ns, const QString &key, const QVariant &value);

signals:
    void changed(); // the appearance differs from before
    void loaded();

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void readAll();
    void readEach();
    void finishLoading();
    void publish(const SystemAppearance &before);
    void recompute();

    QString m_service;
    QDBusConnection m_bus;
    bool m_started = false;
    bool m_loaded = false;
    int m_pendingReads = 0;
    // The two sources of reduced motion, kept apart: either one asks for it.
    std::optional<bool> m_enableAnimations;
    std::optional<bool> m_reducedMotion;
    SystemAppearance m_appearance;
};

} // namespace velto
