#include "work/work_format.h"

namespace velto {

int quarterOf(const QDate &date) { return (date.month() - 1) / 3 + 1; }

QString quarterHeader(const QDate &date)
{
    return QStringLiteral("이번 분기 · Q%1 %2").arg(quarterOf(date)).arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace velto
