#pragma once
// The shape every REST service of the service's API shares: its own client with
// the standard base options, and one source of its bearer fixed at construction.
#include "core/auth_session.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"

#include <QString>
#include <memory>
#include <variant>

namespace velto {

// JSON headers, 10 s to connect, 15 s to receive.
inline RestOptions standardRestOptions(const QString &baseUrl)
{
    RestOptions options;
    options.baseUrl = baseUrl;
    return options;
}

class RestService {
public:
    // Bearer from the session the facade was bound to, read at each call.
    RestService(AuthSessionFacade auth, RestOptions options)
        : m_bearer(std::move(auth)), m_client(std::make_shared<RestClient>(std::move(options)))
    {}
    // Bearer from a bare access token that the creator supplies.
    RestService(QString accessToken, RestOptions options)
        : m_bearer(std::move(accessToken)), m_client(std::make_shared<RestClient>(std::move(options)))
    {}
    virtual ~RestService() = default;

    // The access token of the bound session; a StateError before any request when
    // there is none.
    QString accessToken() const
    {
        QString token;
        if (const auto *facade = std::get_if<AuthSessionFacade>(&m_bearer)) {
            if (facade->currentSession())
                token = facade->currentSession()->accessToken;
        } else {
            token = std::get<QString>(m_bearer);
        }
        if (token.isEmpty())
            throw StateError(QStringLiteral("No access token — not authenticated"));
        return token;
    }

    HttpHeaders bearer() const { return RestClient::bearer(accessToken()); }

    // A shared handle, so that a request in flight keeps its client alive even when
    // the service is rebuilt meanwhile: `co_await client()->get(path, bearer())`.
    std::shared_ptr<const RestClient> client() const { return m_client; }

private:
    std::variant<AuthSessionFacade, QString> m_bearer;
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
