#include "commerce/commerce_format.h"

#include "commerce/ui/commerce_texts.h"
#include "foundation/iso_time.h"
#include "ui/l10n/app_localizations.h"

namespace velto {

namespace mt = market_text;

QString marketAmount(qint64 amount) { return amount < 1 ? mt::kFree : formatWon(amount); }

QString shortDate(const QString &text)
{
    const std::optional<QDateTime> at = parseIsoDateTime(text);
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
