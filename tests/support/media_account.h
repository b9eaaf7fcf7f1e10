#pragma once
// An account on the fake service and the media crypto service bound to its token:
// what tests of media transfers and the media pipeline stand on. Header-only: the
// executables that use it link the messaging area.
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"
#include "fake_account.h"
#include "fake_service.h"

#include <memory>

namespace velto::test {

inline std::shared_ptr<MediaCryptoService> mediaCryptoForNewAccount(FakeService &service,
                                                                    const QString &accountId = QStringLiteral("acc-1"))
{
    FakeAccount account;
    account.accountId = accountId;
    service.state<FakeAccounts>().accounts.push_back(account);
    const QString token = service.state<FakeAccounts>().issueToken(account.accountId);
    return std::make_shared<MediaCryptoService>(
        std::make_shared<MediaApiService>(token, mediaRestOptions(service.apiBase())));
}

} // namespace velto::test
