#pragma once
// The passkey request options the service issues before a platform authenticator
// can sign in: a fresh challenge, the relying party and the accepted credentials.
// The request names the account in its body and carries no session.
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class PasskeyApiService {
public:
    explicit PasskeyApiService(RestOptions options);

    // POST /passkey/auth/options with {"account_id"}: the options object as the
    // service wrote it. An empty body or one that is not an object is a FormatError;
    // a status outside 200..299 is an ApiException carrying it.
    QCoro::Task<Json> authOptions(QString accountId) const;

private:
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
