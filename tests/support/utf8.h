#pragma once
// Korean and other non-ASCII literals in tests: the source is UTF-8.
#include <QString>

namespace velto::test {

inline QString s(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace velto::test
