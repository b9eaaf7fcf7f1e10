#pragma once
// A guardian-verification vendor under its own path prefix (tests point the vendor
// origin at the fake service itself):
//   POST   /guardian/v1/verifications             {"method": "sms" | "card"} -> 201 {"id",
//                                                 "verify_url", "status": "pending"}; 422
//                                                 "invalid_method" otherwise
//   GET    /guardian/v1/verifications/:id         {"id", "status"}; 404 for an unknown id
//   DELETE /guardian/v1/verifications/:id         cancels (204); 404 for an unknown id
//   GET    /guardian/v1/verify/:id                a small page with confirm and refuse, for
//                                                 local runs of the application
//   POST   /guardian/v1/verify/:id/confirm|refuse what the page's buttons send
// Tests decide the outcome with `confirm`, `refuse` and `expire`, or rewrite an
// answer with `startAnswer` / `statusAnswer`.
// Tests reach the state through `service.state<FakeGuardianVendor>()`.
#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velto::test {

class FakeService;

struct FakeGuardianVerification {
    QString id;
    QString method;
    QString status = QStringLiteral("pending"); // pending, confirmed, rejected, expired, cancelled
};

struct FakeGuardianVendor {
    QHash<QString, FakeGuardianVerification> verifications;
    QStringList order; // ids in the order they were started
    int nextId = 1;
    // Replaces the start answer's JSON (a malformed or foreign answer); none: the normal one.
    std::optional<std::function<Json(const Json &normal)>> startAnswer;
    // Replaces the status answer's JSON.
    std::optional<std::function<Json(const Json &normal)>> statusAnswer;

    // The verification started last, if any.
    FakeGuardianVerification *latest();
    void confirm(const QString &id) { set(id, QStringLiteral("confirmed")); }
    void refuse(const QString &id) { set(id, QStringLiteral("rejected")); }
    void expire(const QString &id) { set(id, QStringLiteral("expired")); }

private:
    void set(const QString &id, const QString &status);
};

} // namespace velto::test
