#include "core/profile_api_service.h"

#include "foundation/errors.h"
#include "core/space_session_service.h"

#include <QDebug>

namespace velto {

ProfileApiService::ProfileApiService(QString accessToken, RestOptions options)
    : m_api(std::make_shared<VeltoApiClient>(std::move(options), std::move(accessToken)))
{}

QCoro::Task<AccountProfile> ProfileApiService::getProfile() { return m_api->getMe(); }

QCoro::Task<AccountProfile> ProfileApiService::updateProfile(std::optional<QString> displayName,
                                                             std::optional<QString> username,
                                                             std::optional<bool> discoveryEnabled)
{
    return m_api->patchMe(std::move(displayName), std::move(username), discoveryEnabled);
}

std::shared_ptr<ProfileApiService> buildProfileApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options)
{
    const std::optional<AuthSession> session = spaces.sessionFor(space);
    if (!session || session->accessToken.isEmpty())
        throw StateError(QStringLiteral("No active session — profileApiServiceProvider requires authentication"));
    return std::make_shared<ProfileApiService>(session->accessToken, std::move(options));
}

namespace {

QCoro::Task<std::optional<AccountProfile>> ownProfileOrNothing(ProfileServiceSource profileService, const char *what)
{
    try {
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
    co_return profile ? profile->verifiedTier : QStringLiteral("none");
}

QCoro::Task<bool> fetchAgeVerified18(ProfileServiceSource profileService)
{
    const auto profile = co_await ownProfileOrNothing(std::move(profileService), "age verification");
    co_return profile ? profile->ageVerified18 : false;
}

} // namespace velto
