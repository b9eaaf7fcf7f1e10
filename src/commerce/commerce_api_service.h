#pragma once
// The marketplace client as far as the care cards need it: one listing looked up by
// its id, handed on to the gift sheet.
#include "core/rest_service.h"
#include "foundation/app_container.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>

namespace velto {

template <class T>
struct SpaceScoped;

struct Listing {
    QString id;
    QString title;
    qint64 priceKrw = 0;
    QStringList imageMediaIds;

    bool operator==(const Listing &) const = default;
    // "id" required text; "title" text or null (""); "price_krw" a number cut toward
    // zero, or null (0); "image_media_ids" an array of texts or null. The other keys a
    // listing carries are checked for their type and dropped.
    static Listing fromJson(const Json &json);
};

class CommerceApiService : public RestService {
public:
    using RestService::RestService;
    // GET /commerce/listings/{id}; an answer without a body fails.
    QCoro::Task<Listing> getListing(QString listingId) const;
};

// Kept; rebuilt over the other identity when the active space or its login changes.
VELTO_PROVIDER_KEY(commerceApiServiceProvider, SpaceScoped<CommerceApiService>);
std::shared_ptr<CommerceApiService> commerceApiServiceProvider(AppContainer &c);

} // namespace velto
