#pragma once
// The platform's "disable animations" accessibility setting, as the shared
// animations read it. The platform layer (or a test) sets it; widgets listen.
#include <QEasingCurve>
#include <QObject>

namespace velto {

// Decelerating: starts fast, settles gently (the shared page and emblem motion).
QEasingCurve decelerateCurve();

class MotionSettings : public QObject {
    Q_OBJECT
public:
    static MotionSettings &instance();

    bool disableAnimations() const { return m_disableAnimations; }
    void setDisableAnimations(bool disabled);

    // Reads the operating system's setting (Windows: client-area animation off).
    static bool readSystemSetting();

signals:
    void changed();

private:
    MotionSettings();
    bool m_disableAnimations = false;
};

} // namespace velto
