#pragma once
// Random matching in the fake service:
//   POST /v1/match/turn-credential   {"urls": `turnUrls`, "username", "credential", "ttl"}
//   POST /v1/match/enter             pairs the caller with a waiting account of the same
//                                    mode ("match_found" to both, the earlier one the
//                                    offerer) or keeps it waiting ({"status": "waiting"});
//                                    video needs `FakeAccount::ageVerified18` (else 403
//                                    "age_verification_required"); `enterFailure` answers
//                                    instead
//   POST /v1/match/skip              ends the match, "match_skipped" to the peer
//   POST /v1/match/report, /block, /leave and PUT /v1/match/filters   recorded
//   GET  /v1/match/age-verdict/nonce one nonce, bound to the account, good once
//   POST /v1/match/age-verdict       the nonce must be the account's and unused, and the
//                                    signature verify against the account's identity
//                                    key; the reply's band and "escalate_t2" are the test's
//   websocket "match_signal"         forwarded from a socket bound to an account of the
//                                    match to the other party only; everything else is
//                                    dropped with its reason
// Every request is recorded by the service itself (`requestsTo`).
#include "fake_service.h"
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto::test {

struct FakeMatch {
    struct Match {
        QString id;
        QString mode;
        QString offerer;
        QString answerer;
        bool open = true;
    };
    struct Waiting {
        QString account;
        QString mode;
    };
    struct Verdict {
        QString account;
        Json body;
        bool signatureValid = false;
    };
    struct Dropped {
        QString reason;
        Json frame;
    };

    QList<Waiting> pool;
    QHash<QString, Match> matches;
    int nextMatch = 1;
    // Answers every entry instead of the pool: the status and, for a refusal, its "detail".
    std::optional<std::pair<int, QString>> enterFailure;
    QStringList turnUrls{QStringLiteral("turn:127.0.0.1:3478")};
    QHash<QString, QString> nonces; // nonce -> account, until used
    QString verdictBand = QStringLiteral("A");
    bool escalate = false;
    QList<Verdict> verdicts;
    QList<Dropped> dropped;
    QList<Json> relayed;

    QStringList droppedReasons() const;
    // The open match of an account, if any.
    const Match *matchOf(const QString &account) const;
};

} // namespace velto::test
