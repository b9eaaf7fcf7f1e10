/*
 * Keeps the on-device speech-to-text gate closed by always yielding false.
 */
#include "core/dictation_gate.h"

namespace velto {

QCoro::Task<bool> isOnDeviceSttPlatformGateOpen() { co_return false; }

} // namespace velto
