/*
 * Reads and updates the signed-in user's open profile and reads other users' public profile cards.
 * OpenProfileApiService gets its auth header from bearer() and its client from client(), and
 * buildOpenProfileApiService builds it from the chosen space's session. PublicProfileApi uses one
 * shared client with no auth header.
 */
#include "profile/open_profile_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"

namespace velto {

OwnOpenProfile OwnOpenProfile::fromJson(const Json &json)
{
    const JsonReader r(json, "OwnOpenProfile");
    OwnOpenProfile p;
    p.bio = r.optString("bio");
    // A missing show_verified reads as true, while a missing is_public reads as false.
    p.showVerified = r.boolOr("show_verified", true);
    p.isPublic = r.boolOr("is_public", false);
    p.publicUrl = r.optString("public_url");
    return p;
}

QCoro::Task<OwnOpenProfile> OpenProfileApiService::getOwn() const
{
    const HttpHeaders auth = bearer();
    // Held in a local shared_ptr so the client stays alive until the response arrives.
    const std::shared_ptr<const RestClient> http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/open-profiles/me"), auth);
    co_return OwnOpenProfile::fromJson(response.jsonObject("open profile"));
}

QCoro::Task<OwnOpenProfile> OpenProfileApiService::update(QString bio, bool isPublic, bool showVerified) const
{
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    Json body = Json::object();
    // All three fields are always sent; the reply is parsed as the updated profile.
    body["bio"] = ss(bio);
    body["show_verified"] = showVerified;
    body["is_public"] = isPublic;
    const RestResponse response = co_await http->patch(QStringLiteral("/open-profiles/me"), body, auth);
    co_return OwnOpenProfile::fromJson(response.jsonObject("open profile"));
}

std::shared_ptr<OpenProfileApiService> buildOpenProfileApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                                  RestOptions options)
{
    return std::make_shared<OpenProfileApiService>(AuthSessionFacade(spaces.sessionFor(space)), std::move(options));
}

PublicProfileCard PublicProfileCard::fromJson(const Json &json)
{
    const JsonReader r(json, "PublicProfileCard");
    PublicProfileCard c;
    // Missing fields read as an empty username, no bio, unverified and joined year 0.
    c.username = r.stringOr("username", QString());
    c.bio = r.optString("bio");
    c.verified = r.boolOr("verified", false);
    c.joinedYear = r.intOr("joined_year", 0);
    return c;
}

QString publicProfileHandle(const QString &linkText)
{
    // Strips one leading @, so "@abc" gives "abc" and "@@abc" gives "@abc"; text without @ is
    // returned unchanged.
    return linkText.startsWith(QLatin1Char('@')) ? linkText.mid(1) : linkText;
}

namespace {
RestOptions publicProfileOptions(const QString &apiBase)
{
    RestOptions options;
    options.baseUrl = apiBase;
    // No receive timeout is set here, unlike the canary client.
    options.defaultHeaders = {{"Accept", "application/json"}};
    return options;
}
} // namespace

PublicProfileApi::PublicProfileApi(const QString &apiBase)
    : m_client(std::make_shared<RestClient>(publicProfileOptions(apiBase)))
{}

QCoro::Task<PublicProfileCard> PublicProfileApi::fetch(QString handle) const
{
    // An empty handle fails at once with a 404 ApiException, before any request is sent.
    if (handle.isEmpty())
        throw ApiException(ApiException::Kind::BadResponse, 404, {}, QStringLiteral("no such profile"));
    const std::shared_ptr<const RestClient> http = m_client;
    const RestResponse response = co_await http->get(QStringLiteral("/open-profiles/") + pathSegment(handle));
    co_return PublicProfileCard::fromJson(response.jsonObject("public profile"));
}

} // namespace velto
