#pragma once
// The marketplace's texts that follow rules: amounts, short dates, a trade's line
// summary, and the labels and tones of order and gift statuses.
#include "commerce/commerce_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velto {

// "무료" below 1; otherwise "₩" and the digits grouped in threes by ",".
QString marketAmount(qint64 amount);

// The instant of an ISO 8601 date-time in one of the forms the service writes:
// "YYYY-MM-DDTHH:MM[:SS[.fraction]]" (a space may stand for the "T"; a fraction of
// 1 to 9 digits) followed by "Z", "±HH:MM", "±HHMM" or "±HH", or by nothing, which is
// local time. Anything else (a bare date, week dates, ordinal dates, out-of-range
// fields) is none.
std::optional<QDateTime> parseMarketTime(const QString &text);
// "YYYY.MM.DD" of the instant in local time; a text that does not parse, unchanged.
QString shortDate(const QString &text);

// "상품 없음", the one title, or the first title and " 외 N건".
QString tradeSummary(const QList<OrderItem> &items);

enum class StatusTone { Accent, Caution, Neutral };

QString orderStatusLabel(OrderStatus status);
StatusTone orderStatusTone(OrderStatus status);
QString giftStatusLabel(const QString &status);
StatusTone giftStatusTone(const QString &status);

// The gift's name ("선물" when none) and its arrival ("<short date> 도착", or "도착한 선물").
QString giftName(const ReceivedGift &gift);
QString giftArrival(const ReceivedGift &gift);

} // namespace velto
