#include "work/work_format.h"

#include "work/ui/work_texts.h"

#include <cmath>

namespace velto {

int quarterOf(const QDate &date) { return (date.month() - 1) / 3 + 1; }

QString quarterHeader(const QDate &date)
{
    return QStringLiteral("이번 분기 · Q%1 %2").arg(quarterOf(date)).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString ledgerPoints(qint64 delta)
{
    return (delta > 0 ? QStringLiteral("+") : QString()) + QString::number(delta) + QStringLiteral("P");
}

QString ledgerEventLabel(const QString &eventType)
{
    static const std::pair<const char *, const char *> labels[] = {
        {"outcome_accrual", "성과 적립"}, {"redemption", "기업몰 교환"}, {"expiry", "만료"}, {"reversal", "취소"}};
    for (const auto &[wire, label] : labels)
        if (eventType == QLatin1String(wire))
            return QString::fromUtf8(label);
    return eventType;
}

QString datePart(const QString &timestamp) { return timestamp.size() >= 10 ? timestamp.left(10) : timestamp; }

QString thousands(qint64 amount)
{
    // The magnitude of the smallest value does not fit a signed integer: group the
    // digits of its text, then put the sign back in front.
    const QString text = QString::number(amount);
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString arcComparisonLine(std::optional<qint64> comparison)
{
    if (!comparison)
        return {};
    if (*comparison == 0)
        return wt::kArcSame;
    if (*comparison > 0)
        return wt::kArcAhead + QString::number(*comparison) + wt::kArcMore;
    // The magnitude of the smallest value does not fit: write the digits without the sign.
    return wt::kArcAhead + QString::number(*comparison).mid(1) + wt::kArcFewer;
}

QString ratePercent(double fraction)
{
    // A hair over the half so that 0.125, stored a little under 12.5 after scaling, still goes up.
    const double scaled = fraction * 100.0;
    return QString::number(qint64(std::floor(scaled + 0.5 + 1e-9))) + QStringLiteral("%");
}

QString awardStatusLabel(const QString &status)
{
    static const std::pair<const char *, const char *> labels[] = {
        {"computed", "산정됨"}, {"authorized", "승인됨"}, {"paid", "지급완료"}, {"void", "취소됨"}};
    for (const auto &[wire, label] : labels)
        if (status == QLatin1String(wire))
            return QString::fromUtf8(label);
    return status;
}

} // namespace velto
