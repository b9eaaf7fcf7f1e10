#pragma once
// ICE servers in the form the WebRTC engine takes them: one STUN server as
// "stun://host:port", and each TURN server as "turn(s)://user:password@host:port"
// with the user and password percent-escaped (the engine splits the user part at
// its first ':' and unescapes both halves; time-limited user names hold a ':').
#include "platform/media/media_types.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

struct EngineIceServers {
    std::optional<QString> stunServer; // the first usable STUN entry
    QStringList turnServers;           // every usable TURN entry, in order

    bool operator==(const EngineIceServers &) const = default;
};

// Entries that cannot be used (an unknown scheme, a host or port that does not
// parse, TURN without credentials) are left out.
EngineIceServers engineIceServers(const QList<IceServer> &servers);

} // namespace velto
