#pragma once
// The money side of a creator's packs: the balance in three parts, the sales of each
// pack, and the request to pay out the available balance. Packs are the life login's,
// so this client always acts as the life login whichever space is active; a switch
// changes nothing on the creator's figures. Records are strict: a number written as
// text, or a required id that is missing or not text, fails the whole call.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

template <class T>
struct SpaceScoped;

// Whole won. Numbers are truncated toward zero; absent or null is 0.
struct CreatorEarnings {
    qint64 pendingKrw = 0;   // earned, not yet settled
    qint64 availableKrw = 0; // settled, can be paid out
    qint64 paidKrw = 0;      // paid out already

    bool operator==(const CreatorEarnings &) const = default;
    static CreatorEarnings fromJson(const Json &json);
};

struct PackSales {
    QString packId;
    QString name;
    qint64 salesCount = 0;
    qint64 grossKrw = 0; // before fees

    bool operator==(const PackSales &) const = default;
    // "pack_id" required text; "name" optional text ("" when absent).
    static PackSales fromJson(const Json &json);
};

struct PayoutRequestResult {
    QString payoutRequestId;
    qint64 amountKrw = 0;
    std::optional<QString> status;

    bool operator==(const PayoutRequestResult &) const = default;
    // "payout_request_id" required text; "status" optional text.
    static PayoutRequestResult fromJson(const Json &json);
};

class CreatorApiService : public RestService {
public:
    using RestService::RestService;
    // GET /creator/earnings: a JSON object.
    virtual QCoro::Task<CreatorEarnings> getEarnings() const;
    // GET /creator/sales: a JSON array in the service's order; null is the empty list.
    virtual QCoro::Task<QList<PackSales>> getSales() const;
    // POST /creator/payout-request without a body: the service decides the amount.
    virtual QCoro::Task<PayoutRequestResult> requestPayout() const;
};

// Kept; bound to the life login and built again only when that login changes.
VELTO_PROVIDER_KEY(creatorApiServiceProvider, SpaceScoped<CreatorApiService>);
std::shared_ptr<CreatorApiService> creatorApiServiceProvider(AppContainer &c);

// Auto-disposed by the screen that watches them; each load reads the client current
// at that moment. Callers refresh by invalidating.
VELTO_PROVIDER_KEY(creatorEarningsProvider, AsyncProvider<CreatorEarnings>);
AsyncProvider<CreatorEarnings> &creatorEarningsProvider(AppContainer &c);

VELTO_PROVIDER_KEY(creatorSalesProvider, AsyncProvider<QList<PackSales>>);
AsyncProvider<QList<PackSales>> &creatorSalesProvider(AppContainer &c);

} // namespace velto
