#pragma once
// The passkey assertion behind the staff step-up: given the service's WebAuthn
// request options, the platform authenticator's assertion as JSON, or none when
// this device offers no passkey authenticator.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

using PasskeyAssertion = std::function<QCoro::Task<std::optional<Json>>(Json options)>;

struct PasskeyAllowedCredential {
    QString type; // "public-key" when the options leave it out
    QString id;   // base64url
    QStringList transports;
};

// What the authenticator is asked: read from the options, with an empty list of
// allowed credentials left out so that any passkey of the relying party may answer.
struct PasskeyRequest {
    QString rpId;
    QString challenge; // base64url
    std::optional<qint64> timeoutMs;
    std::optional<QString> userVerification;
    std::optional<QList<PasskeyAllowedCredential>> allowCredentials;

    // A FormatError for a missing "rpId" or "challenge", a challenge or credential
    // id that is not base64url, or a value of the wrong JSON type; elements of
    // "allowCredentials" that are not objects are skipped.
    static PasskeyRequest fromOptions(const Json &options);
};

// The platform's assertion: the options are checked first (a FormatError when
// they do not hold); this desktop has no platform passkey authenticator, so a
// well-formed request completes with none.
QCoro::Task<std::optional<Json>> platformPasskeyAssertion(Json options);

// The assertion the step-up screens use; the platform's unless a test or another
// authenticator replaces it.
VELTO_PROVIDER_KEY(passkeyAssertionProvider, PasskeyAssertion);
std::shared_ptr<PasskeyAssertion> passkeyAssertionProvider(AppContainer &c);

} // namespace velto
