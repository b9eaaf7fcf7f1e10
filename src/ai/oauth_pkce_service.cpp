/*
 * Reports whether a non-empty credential is kept under a server's key, and deletes that key both
 * from the credential store and from the in-run map.
 */
#include "ai/oauth_pkce_service.h"

namespace velto {

OAuthPkceService::OAuthPkceService(std::shared_ptr<CredentialStore> store) : m_store(std::move(store)) {}

QCoro::Task<bool> OAuthPkceService::isConnected(QString serverId) const
{
    const std::optional<QString> value = co_await m_store->read(refreshKey(serverId));
    co_return value && !value->isEmpty();
}

QCoro::Task<> OAuthPkceService::revoke(QString serverId)
{
    const QString key = refreshKey(serverId);
    co_await m_store->remove(key);
    m_held.remove(key);
}

} // namespace velto
