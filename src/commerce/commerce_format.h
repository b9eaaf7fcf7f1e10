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

// "YYYY.MM.DD" in local time of the instant `parseIsoDateTime` reads (a time without a
// zone is local); a text that does not parse, unchanged.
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
