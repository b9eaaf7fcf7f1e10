#pragma once
#include <QString>

namespace velto {

// A fresh key for one request (an idempotency or decision key): 16 bytes from the
// system's secure random source as 32 lower-case hex digits. A StateError when the
// source is unavailable, never a weaker key.
QString newRandomKey();

} // namespace velto
