#pragma once
// The bearer of the services that always speak as the work login.
#include "core/auth_session.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"

#include <QString>
#include <functional>
#include <optional>

namespace velto {

// The work login as it is at the moment of a call (none while there is no work
// login), for the services that always speak as the work login.
using WorkSessionSource = std::function<std::optional<AuthSession>()>;

inline QString workSessionNeededText() { return QStringLiteral("Work 세션이 필요해요."); }

// The bearer of the work login, read at each call; a StateError (the text above)
// before any request when there is no work login or it has no token.
inline HttpHeaders workSessionBearer(const WorkSessionSource &workSession)
{
    const std::optional<AuthSession> session = workSession ? workSession() : std::nullopt;
    if (!session || session->accessToken.isEmpty())
        throw StateError(workSessionNeededText());
    return RestClient::bearer(session->accessToken);
}

} // namespace velto
