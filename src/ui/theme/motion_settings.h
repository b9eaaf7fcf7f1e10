#pragma once
// The platform's "disable animations" accessibility setting. Each container holds
// one (`motionSettingsProvider`, ui/ui_providers.h), which the root view keeps
// from the desktop's settings; like the theme, its value is put in force for the
// shared animations, which read `animationsDisabled()` and repaint when
// `motionInForceNotifier()` emits changed().
#include <QEasingCurve>
#include <QObject>

namespace velto {

// Decelerating: starts fast, settles gently (the shared page and emblem motion).
QEasingCurve decelerateCurve();

class MotionSettings : public QObject {
    Q_OBJECT
public:
    explicit MotionSettings(bool disableAnimations = false, QObject *parent = nullptr);

    bool disableAnimations() const { return m_disableAnimations; }
    void setDisableAnimations(bool disabled);

    // Reads the operating system's setting (Windows: client-area animation off).
    static bool readSystemSetting();

signals:
    void changed();

private:
    bool m_disableAnimations = false;
};

// Whether the shared animations are off: the setting in force (animations run
// until one is put in force).
bool animationsDisabled();
// Puts a value in force and notifies when it differs (the root view does this from
// its container's settings; tests of bare widgets directly).
void setAnimationsDisabled(bool disabled);
// Keeps `settings`' value in force from now on, until `owner` goes.
void putMotionInForce(MotionSettings &settings, QObject *owner);

// Emits changed() after the value in force changed.
class MotionInForceNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
MotionInForceNotifier *motionInForceNotifier();

} // namespace velto
