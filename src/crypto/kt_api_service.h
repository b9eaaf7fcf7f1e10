#pragma once
// The public key-transparency log of the service: its newest signed tree head and
// the identity key published at one leaf. The log is public: no bearer is sent.
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// The log's head as the service sent it; nothing here says it was checked.
struct SignedTreeHead {
    qint64 treeSize = 0;
    QString rootHash;    // base64url, padding optional, exactly as sent
    QString signature;   // base64url, padding optional
    QString ktPublicKey; // the key the head names; never trusted for the signature check
    QString signedAt;

    bool operator==(const SignedTreeHead &) const = default;

    // Every key required; "tree_size" is a non-negative number taken as an integer.
    static SignedTreeHead fromJson(const Json &json);
};

// The identity key the log publishes at one leaf, as the service answered. On its own
// it proves nothing: only an audit path checked against a signed root does (see
// KtGossipService::fetchCheckedLeaf).
struct KtLeafProof {
    QString ikPub; // "ik_pub": base64url of the identity public key
    qint64 leafIndex = 0;
    qint64 treeSize = 0;
    // "audit_path": the sibling hashes from the leaf up to the root of the tree of
    // `treeSize` leaves; absent when the service sends none.
    std::optional<QList<QByteArray>> auditPath;

    static KtLeafProof fromJson(const Json &json);
};

// Connect and receive time-outs of 10 s each, only "Accept: application/json".
RestOptions ktRestOptions(const QString &baseUrl);

class KtApiService {
public:
    explicit KtApiService(RestOptions options);

    // GET /kt/sth; none when the service answers 404.
    QCoro::Task<std::optional<SignedTreeHead>> fetchLatestSth() const;
    // GET /kt/proofs?leaf=<index>; none when the service answers 404.
    QCoro::Task<std::optional<KtLeafProof>> fetchLeafProof(qint64 leafIndex) const;

    std::shared_ptr<const RestClient> client() const { return m_client; }

private:
    std::shared_ptr<const RestClient> m_client;
};

// Whether a failure is the service's 404 answer.
bool isNotFound(const ApiException &e);

// The computation of `latestSthProvider`: the newest head as the service sent it.
QCoro::Task<std::optional<SignedTreeHead>> loadLatestSth(std::shared_ptr<KtApiService> api);

} // namespace velto
