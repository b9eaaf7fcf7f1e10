/*
 * Reads and updates the own profile of one space's login through a VeltoApiClient built from that
 * login's access token, and derives the verified tier and the age flag from that profile.
 * buildProfileApiService takes the token from SpaceSessionService::sessionFor and refuses when
 * there is none. updateProfile hands each answered profile to the onUpdated callback.
 * fetchVerifiedTier and fetchAgeVerified18 share one helper that builds the service and fetches
 * the profile, turning any failure into an empty result and then a default.
 */
#include "core/profile_api_service.h"

#include "foundation/errors.h"
#include "core/space_session_service.h"

#include <QDebug>

namespace velto {

ProfileApiService::ProfileApiService(QString accessToken, RestOptions options, Updated onUpdated)
    : m_api(std::make_shared<VeltoApiClient>(std::move(options), std::move(accessToken))),
      m_onUpdated(std::move(onUpdated))
{}

// Hands back the client's own task without awaiting it here.
QCoro::Task<AccountProfile> ProfileApiService::getProfile() { return m_api->getMe(); }

QCoro::Task<AccountProfile> ProfileApiService::updateProfile(std::optional<QString> displayName,
                                                             std::optional<QString> username,
                                                             std::optional<bool> discoveryEnabled)
{
    // Copies: a space switch may rebuild (and drop) this service while the request runs.
    const std::shared_ptr<VeltoApiClient> api = m_api;
    const Updated onUpdated = m_onUpdated;
    const AccountProfile updated = co_await api->patchMe(std::move(displayName), std::move(username), discoveryEnabled);
    // An empty callback is skipped; a failed patch throws before this line, so the callback only
    // ever sees profiles the service answered.
    if (onUpdated)
        onUpdated(updated);
    co_return updated;
}

std::shared_ptr<ProfileApiService> buildProfileApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options, ProfileApiService::Updated onUpdated)
{
    const std::optional<AuthSession> session = spaces.sessionFor(space);
    // A session whose token is empty counts as no login at all.
    if (!session || session->accessToken.isEmpty())
        throw StateError(QStringLiteral("No active session — profileApiServiceProvider requires authentication"));
    return std::make_shared<ProfileApiService>(session->accessToken, std::move(options), std::move(onUpdated));
}

namespace {

QCoro::Task<std::optional<AccountProfile>> ownProfileOrNothing(ProfileServiceSource profileService, const char *what)
{
    try {
        // The build runs inside the try, so a StateError from buildProfileApiService is logged
        // with `what` just like a failed request and yields nullopt.
        const std::shared_ptr<ProfileApiService> service = profileService();
        co_return co_await service->getProfile();
    } catch (...) {
        qDebug().noquote() << "[ProfileApiService]" << what << "unavailable:" << errorText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<QString> fetchVerifiedTier(ProfileServiceSource profileService)
{
    const auto profile = co_await ownProfileOrNothing(std::move(profileService), "verified tier");
    // Without a profile the tier is "none".
    co_return profile ? profile->verifiedTier : QStringLiteral("none");
}

QCoro::Task<bool> fetchAgeVerified18(ProfileServiceSource profileService)
{
    const auto profile = co_await ownProfileOrNothing(std::move(profileService), "age verification");
    // Without a profile the age check counts as not passed.
    co_return profile ? profile->ageVerified18 : false;
}

} // namespace velto
