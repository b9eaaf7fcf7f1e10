#pragma once
#include <QCoroTask>

namespace velto {

// Whether on-device speech-to-text may be used on this platform. It is closed here:
// callers mark dictation unavailable without touching the speech-to-text facility.
QCoro::Task<bool> isOnDeviceSttPlatformGateOpen();

} // namespace velto
