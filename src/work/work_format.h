#pragma once
// How the work screens write their figures.
#include <QDate>
#include <QString>

namespace velto {

// 1 to 4: January to March is the first quarter.
int quarterOf(const QDate &date);
// "이번 분기 · Q2 2026".
QString quarterHeader(const QDate &date);

} // namespace velto
