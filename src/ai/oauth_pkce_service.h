#pragma once
// Holds the sign-in credentials of the user's remote MCP servers, on this device
// only. No sign-in is made here: the holder only answers whether a credential is
// kept for a server and deletes it when the server is disconnected or removed.
#include "foundation/credential_store.h"

#include <QHash>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

// A sign-in result held for a server during the run.
struct OAuthOk {
    QString accessToken;
    QString refreshToken;
};

class OAuthPkceService {
public:
    explicit OAuthPkceService(std::shared_ptr<CredentialStore> store);

    static QString refreshKey(const QString &serverId) { return QStringLiteral("cred::mcp::work::") + serverId; }

    // True when a non-empty credential is kept for the server.
    QCoro::Task<bool> isConnected(QString serverId) const;
    QCoro::Task<> revoke(QString serverId);

private:
    std::shared_ptr<CredentialStore> m_store;
    QHash<QString, OAuthOk> m_held; // by credential key; nothing in this program fills it yet
};

} // namespace velto
