#pragma once
// Passkey request options of the fake service:
//   POST /v1/passkey/auth/options  the body exactly {"account_id": text} (422 otherwise);
//                                  403 unless the account is staff; else "rpId", a fresh
//                                  base64url "challenge" (kept for the step-up), "timeout",
//                                  "userVerification" and the account's "allowCredentials"
// Tests reach the state through `service.state<FakePasskeys>()`.
#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace velto::test {

struct FakePasskeys {
    QString rpId = QStringLiteral("velto.local");
    int timeoutMs = 60000;
    QString userVerification = QStringLiteral("required");
    QHash<QString, Json> credentials; // account id -> its "allowCredentials" list
    QStringList challenges;           // every challenge handed out, in order
};

} // namespace velto::test
