#pragma once
#include <QString>

namespace velto {

// The lower-case platform name this device reports at registration, in diagnostics
// and when linking: "windows" on Windows, "linux" on Linux.
QString devicePlatformName();

} // namespace velto
