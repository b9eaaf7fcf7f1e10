#pragma once
// The pool's REST calls: entry, skip, report, block, leave, filters, TURN
// credentials and the signed age verdict. Every call acts as the life login;
// without its access token a call fails with StateError "No access token".
#include "calls/match_filters.h"
#include "calls/match_records.h"
#include "foundation/rest_client.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AuthService;

class MatchApiService {
public:
    static constexpr int kConnectTimeoutMs = 10'000;
    static constexpr int kReceiveTimeoutMs = 15'000;

    MatchApiService(std::shared_ptr<AuthService> lifeAuth, QString apiBase);

    QCoro::Task<TurnCredential> turnCredential() const;
    // The reply's "status" ("waiting" when the pool has nobody yet); none for an empty
    // body or an object without it. A body that is neither fails with a FormatError.
    QCoro::Task<std::optional<QString>> enter(QString mode, MatchFilters filters) const;
    QCoro::Task<> putFilters(MatchFilters filters) const;
    QCoro::Task<> skip(QString matchId) const;
    // "evidence_blob" goes only with a non-empty evidence text.
    QCoro::Task<> report(QString matchId, QString reason, std::optional<QString> evidence) const;
    QCoro::Task<> block(QString matchId) const;
    QCoro::Task<> leave(std::optional<QString> matchId) const;
    QCoro::Task<QString> ageVerdictNonce() const;
    QCoro::Task<AgeVerdictResult> postAgeVerdict(QString nonce, QString band, int confidenceBucket,
                                                 QString modelVersion, QString signature) const;

private:
    HttpHeaders bearer() const;
    QCoro::Task<RestResponse> post(QString path, std::optional<Json> body) const;

    std::shared_ptr<AuthService> m_auth;
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
