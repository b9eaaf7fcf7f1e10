#include "commerce/commerce_api_service.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"

namespace velto {

Listing Listing::fromJson(const Json &json)
{
    const JsonReader r(json, "Listing");
    Listing out;
    out.id = r.reqString("id");
    out.title = r.stringOr("title", QString());
    out.priceKrw = r.optNumberAsInt("price_krw").value_or(0);
    if (const Json *images = r.optArray("image_media_ids")) {
        for (const Json &item : *images) {
            if (!item.is_string())
                r.fail("image_media_ids", "an array of texts");
            out.imageMediaIds.append(qs(item.get<std::string>()));
        }
    }
    for (const char *key : {"listing_type", "status", "seller_account_id", "description", "condition_grade",
                            "category_id", "moderation_status", "expires_at", "created_at"})
        r.optString(key);
    for (const char *key : {"quantity", "shipping_fee_krw", "view_count", "like_count"})
        r.optDouble(key);
    r.optBool("allow_offer");
    return out;
}

QCoro::Task<Listing> CommerceApiService::getListing(QString listingId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // The id comes from a care event the service sent: one path segment, whatever it holds.
    const QString path = QStringLiteral("/commerce/listings/") + pathSegment(listingId);
    const RestResponse response = co_await http->get(path, auth);
    co_return Listing::fromJson(response.jsonObject("Listing"));
}

std::shared_ptr<CommerceApiService> commerceApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, commerceApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return std::make_shared<CommerceApiService>(AuthSessionFacade(spaces.sessionFor(space)),
                                                    standardRestOptions(c.settings().apiBase()));
    });
}

} // namespace velto
