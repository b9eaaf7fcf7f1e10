#pragma once
// The account recovery key: a phrase the user chooses, which the service keeps only
// as a hash and checks a typed key against, locking the check for a while after too
// many failures. The key is never stored on the device and never printed.
#include "core/auth_session.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

// The account has no recovery key yet.
class RecoveryNotSetException : public VeltoError {
public:
    RecoveryNotSetException() : VeltoError(QStringLiteral("RecoveryNotSetException")) {}
    const char *typeName() const override { return "RecoveryNotSetException"; }
};

// The typed key is not the stored one.
class RecoveryMismatchException : public VeltoError {
public:
    RecoveryMismatchException() : VeltoError(QStringLiteral("RecoveryMismatchException")) {}
    const char *typeName() const override { return "RecoveryMismatchException"; }
};

// Verification is locked for `retryAfter`.
class RecoveryLockedException : public VeltoError {
public:
    explicit RecoveryLockedException(std::chrono::seconds retryAfter)
        : VeltoError(QStringLiteral("RecoveryLockedException(%1s)").arg(retryAfter.count())), m_retryAfter(retryAfter)
    {}
    const char *typeName() const override { return "RecoveryLockedException"; }
    std::chrono::seconds retryAfter() const { return m_retryAfter; }
    // The wait in whole minutes, rounded up, at least 1.
    qint64 minutesRemaining() const;
    QString toString() const { return message(); }

private:
    std::chrono::seconds m_retryAfter;
};

// The "retry-after" header as whole seconds: absent, not a decimal number or
// negative counts as 0; a huge value is capped rather than overflowing.
std::chrono::seconds parseRetryAfter(const std::optional<QByteArray> &header);

// The standard options, except that every status below 500 comes back to the
// service, which maps them itself.
RestOptions recoveryRestOptions(const QString &baseUrl);

class RecoveryApiService {
public:
    // A StateError "No access token — not authenticated" at each call when the token is empty.
    RecoveryApiService(QString accessToken, RestOptions options);

    // POST /recovery/set: the time the key was recorded ("recovery_key_created_at"),
    // or the empty text when the answer has none. Another status below 500 is an
    // ApiException of the kind bad response.
    QCoro::Task<QString> setRecovery(QString key) const;
    // POST /recovery/verify: whether the key matched. 400 "recovery_key_not_set",
    // 401 and 423 become the exceptions above; any other status below 500 is an
    // ApiException of the kind bad response.
    QCoro::Task<bool> verifyRecovery(QString key) const;

private:
    QCoro::Task<RestResponse> post(QString path, QString key) const;

    QString m_accessToken;
    std::shared_ptr<const RestClient> m_client;
};

// What `recoveryApiServiceProvider` builds: the service over the access token of
// the active space's login; a StateError "No active session —
// recoveryApiServiceProvider requires authentication" without one.
std::shared_ptr<RecoveryApiService> buildRecoveryApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                            RestOptions options);

} // namespace velto
