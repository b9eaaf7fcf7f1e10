#pragma once
// The account recovery key of the fake service (bearer; body {"recovery_key"}):
//   POST /v1/recovery/set     fewer than 8 characters: 422; otherwise kept only as a
//                             libsodium password hash -> "recovery_key_created_at"
//   POST /v1/recovery/verify  400 "recovery_key_not_set"; 401 on a mismatch; after
//                             `maxFailures` mismatches in a row 423 with "retry-after" (the
//                             seconds left) for `lockSeconds`; a match answers
//                             {"verified": true} and clears the count
// Tests reach the state through `service.state<FakeRecovery>()`.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <string>

namespace velto::test {

struct FakeRecovery {
    struct Entry {
        std::string hash; // crypto_pwhash_str
        QString createdAt;
        int failures = 0;
        std::optional<QDateTime> lockedUntil;
    };

    int maxFailures = 5;
    int lockSeconds = 900;
    // The hash's cost; the smallest the library allows keeps the tests quick.
    unsigned long long opsLimit;
    size_t memLimit;
    QHash<QString, Entry> byAccount;

    FakeRecovery();
};

} // namespace velto::test
