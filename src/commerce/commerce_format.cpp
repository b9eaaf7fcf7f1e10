#include "commerce/commerce_format.h"

#include "commerce/ui/commerce_texts.h"
#include "ui/l10n/app_localizations.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace velto {

namespace mt = market_text;

QString marketAmount(qint64 amount) { return amount < 1 ? mt::kFree : formatWon(amount); }

std::optional<QDateTime> parseMarketTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Milliseconds are all a date needs; further digits are dropped, not rounded.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        QDateTime local(date, time);
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    int offset = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (digits.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QString shortDate(const QString &text)
{
    const std::optional<QDateTime> at = parseMarketTime(text);
    if (!at)
        return text;
    return at->toLocalTime().date().toString(QStringLiteral("yyyy.MM.dd"));
}

QString tradeSummary(const QList<OrderItem> &items)
{
    if (items.isEmpty())
        return mt::kNoItems;
    if (items.size() == 1)
        return items.first().titleSnapshot;
    return mt::itemsAndMore(items.first().titleSnapshot, items.size() - 1);
}

QString orderStatusLabel(OrderStatus status)
{
    switch (status) {
    case OrderStatus::Pending:
        return mt::kPending;
    case OrderStatus::Paid:
        return mt::kPaid;
    case OrderStatus::InTransit:
        return mt::kInTransit;
    case OrderStatus::Delivered:
        return mt::kDelivered;
    case OrderStatus::Confirmed:
        return mt::kConfirmedStatus;
    case OrderStatus::Disputed:
        return mt::kDisputed;
    case OrderStatus::Canceled:
        return mt::kCanceled;
    case OrderStatus::Refunded:
        return mt::kRefunded;
    }
    return mt::kPending;
}

StatusTone orderStatusTone(OrderStatus status)
{
    switch (status) {
    case OrderStatus::Pending:
    case OrderStatus::Disputed:
        return StatusTone::Caution;
    case OrderStatus::Canceled:
    case OrderStatus::Refunded:
        return StatusTone::Neutral;
    default:
        return StatusTone::Accent;
    }
}

QString giftStatusLabel(const QString &status)
{
    if (status == QLatin1String("active"))
        return mt::kGiftActive;
    if (status == QLatin1String("redeemed"))
        return mt::kGiftRedeemed;
    if (status == QLatin1String("expired"))
        return mt::kGiftExpired;
    if (status == QLatin1String("revoked"))
        return mt::kGiftRevoked;
    return mt::kGiftWaiting;
}

StatusTone giftStatusTone(const QString &status)
{
    if (status == QLatin1String("active"))
        return StatusTone::Accent;
    if (status == QLatin1String("redeemed") || status == QLatin1String("expired") || status == QLatin1String("revoked"))
        return StatusTone::Neutral;
    return StatusTone::Caution;
}

QString giftName(const ReceivedGift &gift) { return gift.productName.value_or(mt::kGiftFallbackName); }

QString giftArrival(const ReceivedGift &gift)
{
    return gift.receivedAt ? shortDate(*gift.receivedAt) + mt::kArrivedSuffix : mt::kArrivedGift;
}

} // namespace velto
