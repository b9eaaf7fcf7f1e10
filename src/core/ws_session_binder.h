#pragma once
// Keeps the websocket on the identity of the active space's session: a session
// connects (or reconnects as the new identity), no session disconnects.
#include "foundation/async_value.h"

#include <QString>
#include <optional>

namespace velto {

class WsClient;

// What the websocket needs of a session.
struct WsSessionIdentity {
    QString accessToken;
    QString spaceTag; // "work" for the work space; anything else counts as "life"

    bool operator==(const WsSessionIdentity &) const = default;
};

class WsSessionBinder {
public:
    explicit WsSessionBinder(WsClient &client) : m_client(client) {}

    // Every value is applied, even one equal to the last: each session value opens anew.
    void apply(const std::optional<WsSessionIdentity> &session);
    // Loading and failed values are ignored; only values that hold data count.
    void apply(const AsyncValue<std::optional<WsSessionIdentity>> &value);

private:
    WsClient &m_client;
};

} // namespace velto
