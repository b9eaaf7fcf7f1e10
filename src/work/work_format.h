#pragma once
// How the work screens write their figures.
#include <QDate>
#include <QString>
#include <optional>

namespace velto {

// 1 to 4: January to March is the first quarter.
int quarterOf(const QDate &date);
// "이번 분기 · Q2 2026".
QString quarterHeader(const QDate &date);

// A ledger entry's points: "+50P" for a credit, "0P" and "-30P" otherwise.
QString ledgerPoints(qint64 delta);
// The label of a ledger event type; an unknown type as it is.
QString ledgerEventLabel(const QString &eventType);
// The first 10 characters (the date of an ISO-8601 time), or the whole text when shorter.
QString datePart(const QString &timestamp);
// Digits grouped by three with ","; a negative amount keeps its sign in front.
QString thousands(qint64 amount);

// The arc screen's line against the previous quarter; empty when there is no comparison.
QString arcComparisonLine(std::optional<qint64> comparison);
// A fraction as a whole percentage, an exact half rounded up: 0.125 gives "13%".
QString ratePercent(double fraction);
// The label of an award status; an unknown status as it is.
QString awardStatusLabel(const QString &status);

} // namespace velto
