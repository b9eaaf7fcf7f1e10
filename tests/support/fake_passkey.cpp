/*
 * Serves the passkey options endpoint of the fake service. The handler checks the body, refuses
 * callers that are not staff, mints a random challenge, records it in FakePasskeys and answers
 * with the options held there.
 */
#include "fake_passkey.h"

#include "fake_account.h"
#include "fake_service.h"
#include "foundation/codec.h"

#include <sodium.h>

namespace velto::test {

void installPasskeyFakeRoutes(FakeService &service)
{
    // libsodium must be ready before randombytes_buf runs in the handler, so a failed start ends
    // the test run at install time.
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/v1/passkey/auth/options"), [svc](const FakeRequest &req) {
        const Json body = req.json();
        // Any key beside "account_id" makes the body invalid, so {"account_id": "a", "x": 1} gets
        // 422.
        if (!body.is_object() || body.size() != 1 || !body.contains("account_id") || !body["account_id"].is_string())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        const FakeAccount *account = svc->state<FakeAccounts>().byId(qs(body["account_id"].get<std::string>()));
        // An unknown account is refused like any other that is not staff.
        if (!account || !account->isAdmin)
            return FakeResponse::error(403, QStringLiteral("not_staff"));
        auto &st = svc->state<FakePasskeys>();
        // The 32 random bytes become a 43-character base64url text without padding.
        QByteArray raw(32, Qt::Uninitialized);
        randombytes_buf(raw.data(), size_t(raw.size()));
        const QString challenge = base64UrlNoPad(raw);
        st.challenges << challenge;
        // "allowCredentials" falls back to an empty array for an account without stored
        // credentials.
        return FakeResponse::json(Json{{"rpId", ss(st.rpId)},
                                       {"challenge", ss(challenge)},
                                       {"timeout", st.timeoutMs},
                                       {"userVerification", ss(st.userVerification)},
                                       {"allowCredentials", st.credentials.value(account->accountId, Json::array())}});
    });
}

} // namespace velto::test
