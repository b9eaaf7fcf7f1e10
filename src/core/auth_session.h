#pragma once
#include "foundation/json.h"

#include <QString>
#include <optional>

namespace velto {

// The two identities of a user. Stored and sent as "life" and "work".
enum class VeltoSpace { Life, Work };

QString veltoSpaceText(VeltoSpace space);
// Reads "life" or "work"; anything else is a FormatError.
VeltoSpace veltoSpaceFromText(const QString &text);

// The stored login of one space. Every field is required; `deviceId` is the empty
// text for a login taken over from a desktop link.
struct AuthSession {
    QString accountId;
    QString deviceId;
    QString spaceId;
    QString accessToken;
    QString refreshToken; // stored and carried, never sent

    bool operator==(const AuthSession &) const = default;

    Json toJson() const;
    static AuthSession fromJson(const Json &json);
    // The stored UTF-8 JSON text; anything unreadable is a FormatError.
    QString toJsonText() const;
    static AuthSession fromJsonText(const QString &text);
};

// One login bound for the REST services of a space: the session present when the
// service was built (or none). The bound session never changes; services read its
// token at each call, so a service bound to no session fails every call at once.
class AuthSessionFacade {
public:
    explicit AuthSessionFacade(std::optional<AuthSession> session = std::nullopt) : m_session(std::move(session)) {}
    const std::optional<AuthSession> &currentSession() const { return m_session; }

private:
    std::optional<AuthSession> m_session;
};

} // namespace velto
