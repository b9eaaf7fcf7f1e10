#pragma once
#include "core/auth_session.h"
#include "core/rest_service.h"
#include "core/velto_api_client.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

// Told after each successful change of the own profile, in whichever space: the
// values derived from the profile are read again.
class OwnProfileUpdates : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void updated(const velto::AccountProfile &profile);
};

// The own profile of one space's login, read and updated over the account API.
class ProfileApiService {
public:
    using Updated = std::function<void(const AccountProfile &)>;
    // `onUpdated` is called with the profile the service answers after each successful update.
    ProfileApiService(QString accessToken, RestOptions options, Updated onUpdated = {});

    QCoro::Task<AccountProfile> getProfile();
    // Sends only the given values; failures (e.g. detail "username_taken") reach the caller.
    QCoro::Task<AccountProfile> updateProfile(std::optional<QString> displayName = std::nullopt,
                                              std::optional<QString> username = std::nullopt,
                                              std::optional<bool> discoveryEnabled = std::nullopt);

    const std::shared_ptr<VeltoApiClient> &apiClient() const { return m_api; }

private:
    std::shared_ptr<VeltoApiClient> m_api;
    Updated m_onUpdated;
};

// What `profileApiServiceProvider` builds: the service over the login of `space`.
// A StateError "No active session — profileApiServiceProvider requires
// authentication" when that login or its token is absent.
std::shared_ptr<ProfileApiService> buildProfileApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options,
                                                          ProfileApiService::Updated onUpdated = {});

using ProfileServiceSource = std::function<std::shared_ptr<ProfileApiService>()>;

// The computations of `myVerifiedTierProvider` and `myAgeVerified18Provider`: read
// the profile service once and ask for the profile. They never fail: any failure,
// a failing build included, yields "none" and false.
QCoro::Task<QString> fetchVerifiedTier(ProfileServiceSource profileService);
QCoro::Task<bool> fetchAgeVerified18(ProfileServiceSource profileService);

} // namespace velto
