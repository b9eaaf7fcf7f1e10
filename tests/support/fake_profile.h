#pragma once
// Profile endpoints of the fake service:
//   GET   /v1/open-profiles/me        the bearer's open-profile card
//   PATCH /v1/open-profiles/me        {"bio", "show_verified", "is_public"}, each required;
//                                     going public without a username: 409
//                                     "username_required_for_public_profile"
//   GET   /v1/open-profiles/{handle}  a public card by username, without any bearer
//                                     (404 unless that card is public); the raw path is
//                                     kept in `publicRawPaths`
//   GET   /v1/accounts/me/consents    every recorded consent of the bearer, newest first
//   GET   /v1/accounts/me/export      the bearer's data (`exportBody` replaces it when set)
//   GET   /v1/kt/canary               the warrant canary, signed with the canary key
//   GET   /v1/kt/transparency         the transparency report
//   PUT   /v1/match/filters           the bearer's random-matching filters, kept as sent
// Tests reach the state through `service.state<FakeProfile>()`.
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velto::test {

// The seed of the fake's canary key pair (32 bytes).
inline const QByteArray kFakeCanarySeed = QByteArrayLiteral("fake warrant canary signing seed");

struct FakeOpenProfile {
    std::optional<QString> bio;
    bool showVerified = true;
    bool isPublic = false;
};

struct FakeProfile {
    FakeProfile();

    QHash<QString, FakeOpenProfile> openProfiles; // by account id
    QStringList publicRawPaths;                   // the raw path of each public-card request
    QString publicUrlBase = QStringLiteral("https://velto.example/u/");

    // The export's body as sent; absent: built from the account. An empty text
    // sends an empty body.
    std::optional<QByteArray> exportBody;

    // The canary as published: its statement and stamps go into the canonical text,
    // which is signed with the canary key (or `otherKeySeed` when set).
    enum class CanaryMode { Published, Unpublished, Tampered };
    CanaryMode canaryMode = CanaryMode::Published;
    QString statement = QStringLiteral("2026년 현재까지 VELTO는 비공개 정보 제공 명령을 받은 적이 없습니다.");
    QString effectiveAt = QStringLiteral("2026-06-01T00:00:00Z");
    std::optional<QString> expiryAt = QStringLiteral("2099-01-01T00:00:00Z");
    std::optional<QByteArray> otherKeySeed;
    // Last edit of the canary's answer (fields outside the signature, missing keys).
    std::function<void(Json &)> editCanary;
    Json transparency;
    Json matchFilters; // the last filters put, as sent

    QByteArray canaryPublicKey() const;
    QString canaryPublicKeyText() const; // base64url without padding
    Json canaryJson() const;
    // A large export: `contacts` contacts, `devices` devices and as many consents.
    static QByteArray largeExport(int contacts, int devices);
};

} // namespace velto::test
