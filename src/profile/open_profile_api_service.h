#pragma once
// The own open-profile card (read and changed as the active space's identity) and
// other users' public cards (read without any login).
#include "core/auth_session.h"
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

struct OwnOpenProfile {
    std::optional<QString> bio;
    bool showVerified = true;
    bool isPublic = false;
    std::optional<QString> publicUrl;

    bool operator==(const OwnOpenProfile &) const = default;
    // Absent or null keys take their defaults; a key of another type is a FormatError.
    static OwnOpenProfile fromJson(const Json &json);
};

class OpenProfileApiService : public RestService {
public:
    OpenProfileApiService(AuthSessionFacade auth, RestOptions options)
        : RestService(std::move(auth), std::move(options))
    {}

    // GET /open-profiles/me; an answer without a body fails.
    QCoro::Task<OwnOpenProfile> getOwn() const;
    // PATCH /open-profiles/me with all three keys.
    QCoro::Task<OwnOpenProfile> update(QString bio, bool isPublic, bool showVerified) const;
};

std::shared_ptr<OpenProfileApiService> buildOpenProfileApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                                  RestOptions options);

struct PublicProfileCard {
    QString username;
    std::optional<QString> bio;
    bool verified = false;
    qint64 joinedYear = 0;

    static PublicProfileCard fromJson(const Json &json);
};

// The handle a link names: one leading "@" dropped, nothing else changed.
QString publicProfileHandle(const QString &linkText);

// Reads public cards with a client of its own that sends no bearer.
class PublicProfileApi {
public:
    explicit PublicProfileApi(const QString &apiBase);
    // GET /open-profiles/{handle}, the handle as one escaped path segment. An empty
    // handle names nobody: a 404 ApiException without any request.
    QCoro::Task<PublicProfileCard> fetch(QString handle) const;

private:
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
