/*
 * Maps a vendor's answer to fixed failure texts, builds the client options for a vendor call, and
 * probes a member's key by sending one request that the caller builds. probeVendorKey folds every
 * result, including an exception, into a VendorKeyProbe, and failureText turns that back into a
 * text.
 */
#include "core/vendor_call.h"

#include "foundation/api_exception.h"

#include <QUrl>

namespace velto {

QString vendor_text::refusal(std::optional<int> status)
{
    // Only 401, 403 and 429 have their own text; any other status, such as 500, and no status at
    // all give the cannot-connect text.
    if (status == 401)
        return keyInvalid();
    if (status == 403)
        return keyForbidden();
    if (status == 429)
        return rateLimited();
    return cannotConnect();
}

bool VendorCall::allowed() const { return !httpsOnly || QUrl(options.baseUrl).scheme() == QLatin1String("https"); }

RestOptions vendorRestOptions(const QString &baseUrl, const HttpHeaders &headers, int connectTimeoutMs,
                              int receiveTimeoutMs)
{
    RestOptions options;
    options.baseUrl = baseUrl;
    // Loops so that every trailing slash goes, not just the last one.
    while (options.baseUrl.endsWith(QLatin1Char('/')))
        options.baseUrl.chop(1);
    options.defaultHeaders = headers;
    options.connectTimeoutMs = connectTimeoutMs;
    options.receiveTimeoutMs = receiveTimeoutMs;
    // The key rides in a header: it goes to the vendor's origin and nowhere else.
    options.redirects = RedirectPolicy::SameOrigin;
    return options;
}

std::optional<QString> VendorKeyProbe::failureText() const
{
    switch (outcome) {
    case Outcome::Accepted:
        return std::nullopt;
    case Outcome::EmptyKey:
        return vendor_text::keyEmpty();
    case Outcome::NotHttps:
        return vendor_text::insecureVendor();
    case Outcome::OtherStatus:
        // An OtherStatus without a status would show 0.
        return vendor_text::unexpectedStatus(status.value_or(0));
    case Outcome::Refused:
        break;
    }
    return vendor_text::refusal(status);
}

QCoro::Task<VendorKeyProbe> probeVendorKey(std::optional<QString> key, std::function<VendorCall()> build,
                                           QNetworkAccessManager *network)
{
    using Outcome = VendorKeyProbe::Outcome;
    if (!key || key->isEmpty())
        co_return VendorKeyProbe{Outcome::EmptyKey, std::nullopt};
    std::optional<int> failedStatus;
    try {
        // build() runs inside the try, so an exception it throws ends as Refused with no status,
        // the same as a request that got no answer.
        const VendorCall call = build();
        if (!call.allowed())
            co_return VendorKeyProbe{Outcome::NotHttps, std::nullopt};
        const RestClient client(call.options, network);
        const RestResponse response = co_await client.send("POST", call.path, call.body, call.extraHeaders);
        if (response.status == 200)
            co_return VendorKeyProbe{Outcome::Accepted, std::nullopt};
        co_return VendorKeyProbe{Outcome::OtherStatus, response.status};
    } catch (const ApiException &e) {
        failedStatus = e.status();
    } catch (const std::exception &) {
        failedStatus = std::nullopt;
    }
    co_return VendorKeyProbe{Outcome::Refused, failedStatus};
}

} // namespace velto
