#pragma once
// The key-transparency gossip check: the client remembers the last log head it
// accepted and proves, each time, that the service's newest head extends it, so
// that the service cannot show this client one history and others another.
#include "foundation/errors.h"
#include "foundation/preference_store.h"
#include "foundation/rest_client.h"
#include "crypto/kt_api_service.h"

#include "foundation/build_config.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

// The remembered head: its size and root as one value, "<tree size>:<root as the
// service sent it>", so that one write saves both and no interruption can separate
// them.
inline const QString kKtLastTreeHeadKey = QStringLiteral("kt_gossip_last_tree_head");
// Earlier versions kept the two in two keys, written one after the other; they are
// still read (both must be present) until the next head is remembered.
inline const QString kKtLastTreeSizeKey = QStringLiteral("kt_gossip_last_tree_size");
inline const QString kKtLastRootKey = QStringLiteral("kt_gossip_last_root_b64url");

struct RememberedTreeHead {
    qint64 treeSize = 0;
    QString root;
    // Read from the two keys of earlier versions. An interrupted write there could
    // leave a new size beside the old root: a mismatch of root and size is then
    // read as no remembered head, not as a fork.
    bool fromSeparateKeys = false;

    bool operator==(const RememberedTreeHead &) const = default;
};

// The remembered head, or none (also for a value that does not read as one).
std::optional<RememberedTreeHead> readRememberedTreeHead(const PreferenceStore &prefs);
// Saves the head in one write and drops the keys of earlier versions.
void rememberTreeHead(PreferenceStore &prefs, qint64 treeSize, const QString &root);

// An Ed25519 check: true exactly when `signature` over `message` is valid for
// `publicKey`. In the program this is the native library's `verify`.
using SignatureVerifier =
    std::function<QCoro::Task<bool>(QByteArray publicKey, QByteArray message, QByteArray signature)>;

// The native library's `verify` of the process-wide binding: the verifier the
// program wires into the gossip check.
SignatureVerifier nativeSignatureVerifier();

// The log's public key as configured at build time (hex of 32 bytes; empty when not set).
inline QString configuredKtLogPublicKey() { return QStringLiteral(VELTO_KT_LOG_PUBLIC_KEY); }

// The bytes the log signs for a head: the ASCII label "velto-kt-sth-v1", a zero byte,
// the tree size as 8 bytes big-endian, the root's length as 4 bytes big-endian, the
// root hash bytes, and the UTF-8 bytes of "signed_at".
QByteArray signedTreeHeadMessage(qint64 treeSize, const QByteArray &rootHash, const QString &signedAt);

// A suspected fork: the service's log does not extend the head this client accepted.
class SplitViewSuspected : public VeltoError {
public:
    SplitViewSuspected(QString message, qint64 oldSize, qint64 newSize);
    // The reason alone; `what()` is the text form
    // "SplitViewSuspected(<message>; old=<old> new=<new>)".
    QString message() const { return m_reason; }
    qint64 oldSize() const { return m_old; }
    qint64 newSize() const { return m_new; }
    const char *typeName() const override { return "SplitViewSuspected"; }

private:
    QString m_reason;
    qint64 m_old;
    qint64 m_new;
};

// A signature or proof of the log that does not check out (or cannot be checked,
// such as a head when no log key is configured).
class KtVerificationError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "KtVerificationError"; }
};

struct ConsistencyProofData {
    QList<QByteArray> proof; // "proof": base64url texts; absent or null is empty
    QByteArray firstRoot;    // "first_root"
    QByteArray secondRoot;   // "second_root"

    static ConsistencyProofData fromJson(const Json &json);
};

enum class ConsistencyOutcome { NoSth, FirstSth, Unchanged, VerifiedAppend };

struct ConsistencyResult {
    ConsistencyOutcome outcome = ConsistencyOutcome::NoSth;
    std::optional<qint64> treeSize;
    std::optional<QString> root; // as the service sent it

    bool operator==(const ConsistencyResult &) const = default;
};

// Whether a leaf's published key was proven to be in the log.
enum class KtLeafInclusion {
    // The audit path leads from the key's leaf to the root of a head whose signature
    // verified under the configured log key.
    Proven,
    // Nothing was proven: the service sent no audit path, or the newest signed head
    // is of another size than the proof (the log grew in between), or there is none.
    Unproven,
};

struct CheckedLeaf {
    KtLeafProof proof;
    KtLeafInclusion inclusion = KtLeafInclusion::Unproven;
};

class KtGossipService {
public:
    // `logPublicKeyHex`: the configured log key; `preferences` holds the remembered
    // head; `options` are those of the service's own client for consistency proofs.
    KtGossipService(std::shared_ptr<KtApiService> api, SignatureVerifier verify, QString logPublicKeyHex,
                    std::shared_ptr<PreferenceStore> preferences, RestOptions options);

    // Fails with SplitViewSuspected on a suspected fork and with other errors when
    // the check cannot be done; the remembered head moves only on FirstSth and
    // VerifiedAppend.
    QCoro::Task<ConsistencyResult> checkConsistency() const;

    // The key at one leaf, with its audit path checked against the newest signed head
    // when the service sends one. None on 404. A path that does not lead to the signed
    // root, or a head whose signature fails, is a KtVerificationError.
    QCoro::Task<std::optional<CheckedLeaf>> fetchCheckedLeaf(qint64 leafIndex) const;

    // Throws KtVerificationError unless the head's signature verifies under the
    // configured log key (never under the key the head names).
    QCoro::Task<> checkSignature(SignedTreeHead sth) const;
    // Whether a log key is configured: without one no head's signature can be checked.
    bool hasLogKey() const { return !m_s->logKeyHex.isEmpty(); }

    const std::shared_ptr<KtApiService> &api() const { return m_s->api; }

private:
    struct Shared {
        std::shared_ptr<KtApiService> api;
        SignatureVerifier verify;
        QString logKeyHex;
        std::shared_ptr<PreferenceStore> preferences;
        std::shared_ptr<const RestClient> client;
    };
    static QCoro::Task<> checkSignatureWith(std::shared_ptr<const Shared> s, SignedTreeHead sth);
    static QCoro::Task<ConsistencyResult> run(std::shared_ptr<const Shared> s);
    static QCoro::Task<std::optional<CheckedLeaf>> checkLeaf(std::shared_ptr<const Shared> s, qint64 leafIndex);

    std::shared_ptr<const Shared> m_s;
};

// The self-audit row of the trust panel.
enum class KtSelfStatus { Unavailable, Verified, FirstSeen, SplitViewSuspected };

struct KtSelfState {
    KtSelfStatus status = KtSelfStatus::Unavailable;
    std::optional<qint64> treeSize;
    std::optional<QString> message;

    bool operator==(const KtSelfState &) const = default;
};

// The computation of `ktSelfCheckProvider`: runs the gossip check (which may move
// the remembered head) and turns its outcome or failure into a state; never fails.
QCoro::Task<KtSelfState> runKtSelfCheck(std::shared_ptr<KtGossipService> gossip);

} // namespace velto
