#pragma once
// Key-transparency log of the fake service: a real append-only Merkle tree (SHA-256,
// leaf prefix 0x00, node prefix 0x01) over identity keys, heads signed with an
// Ed25519 log key, audit paths and consistency proofs.
//   GET /v1/kt/sth                          the newest signed head (404 while the log is empty)
//   GET /v1/kt/proofs?leaf=N                the key at leaf N with its audit path
//   GET /v1/kt/consistency?first=M&second=N the consistency proof between two sizes
// Identity keys of accounts registered through the account module are appended
// before each log request (while `syncRegisteredKeys` is set); tests may append
// keys directly. A fork: `fork(...)` builds another history, served while
// `serveFork` is set, so that a client can be shown a view that differs from the
// one it accepted earlier.
// Tests reach the state through `service.state<FakeKt>()`.
#include "foundation/json.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velto::test {

// The seed of the fake log's Ed25519 key pair unless a test sets another (32 bytes).
inline const QByteArray kDefaultFakeKtLogSeed = QByteArrayLiteral("fake key transparency log seed 1");

// An append-only Merkle tree with the proofs a log hands out. Kept apart from the
// client's own checking code, so that each checks the other.
class FakeKtTree {
public:
    static QByteArray leafHash(const QByteArray &data) { return hash('\x00', data, {}); }
    static QByteArray nodeHash(const QByteArray &l, const QByteArray &r) { return hash('\x01', l, r); }

    void append(const QByteArray &leafData)
    {
        m_data.push_back(leafData);
        m_hashes.push_back(leafHash(leafData));
    }
    // A leaf known by its hash only (large trees of benchmarks).
    void appendHash(const QByteArray &leafHash)
    {
        m_data.emplace_back();
        m_hashes.push_back(leafHash);
    }
    qint64 size() const { return qint64(m_hashes.size()); }
    const QByteArray &leafData(qint64 index) const { return m_data.at(size_t(index)); }

    // The root of the tree of the first `n` leaves.
    QByteArray root(qint64 n) const
    {
        return n == 0 ? QCryptographicHash::hash({}, QCryptographicHash::Sha256) : mth(0, n);
    }

    // The sibling hashes from leaf `index` up to the root of the first `n` leaves.
    QList<QByteArray> inclusionPath(qint64 index, qint64 n) const
    {
        QList<QByteArray> out;
        path(index, 0, n, out);
        return out;
    }

    // The proof that the first `n` leaves extend the first `m` (0 < m <= n).
    QList<QByteArray> consistencyProof(qint64 m, qint64 n) const
    {
        QList<QByteArray> out;
        if (m > 0 && m < n)
            subproof(m, 0, n, true, out);
        return out;
    }

private:
    static QByteArray hash(char prefix, const QByteArray &a, const QByteArray &b)
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(QByteArrayView(&prefix, 1));
        h.addData(a);
        h.addData(b);
        return h.result();
    }
    static qint64 split(qint64 n)
    {
        qint64 k = 1;
        while (k * 2 < n)
            k *= 2;
        return k;
    }
    QByteArray mth(qint64 begin, qint64 end) const
    {
        if (end - begin == 1)
            return m_hashes[size_t(begin)];
        const qint64 k = split(end - begin);
        return nodeHash(mth(begin, begin + k), mth(begin + k, end));
    }
    void path(qint64 m, qint64 begin, qint64 end, QList<QByteArray> &out) const
    {
        if (end - begin <= 1)
            return;
        const qint64 k = split(end - begin);
        if (m < k) {
            path(m, begin, begin + k, out);
            out.append(mth(begin + k, end));
        } else {
            path(m - k, begin + k, end, out);
            out.append(mth(begin, begin + k));
        }
    }
    void subproof(qint64 m, qint64 begin, qint64 end, bool whole, QList<QByteArray> &out) const
    {
        const qint64 n = end - begin;
        if (m == n) {
            if (!whole)
                out.append(mth(begin, end));
            return;
        }
        const qint64 k = split(n);
        if (m <= k) {
            subproof(m, begin, begin + k, whole, out);
            out.append(mth(begin + k, end));
        } else {
            subproof(m - k, begin + k, end, false, out);
            out.append(mth(begin, begin + k));
        }
    }

    std::vector<QByteArray> m_data;
    std::vector<QByteArray> m_hashes;
};

struct FakeKt {
    FakeKt();

    FakeKtTree log;                   // the history everyone is shown
    std::optional<FakeKtTree> forked; // another history, see `fork`
    bool serveFork = false;           // while set, every log request is answered from `forked`
    bool syncRegisteredKeys = true;   // append the identity keys of registered accounts
    bool sendAuditPath = true;        // leaf proofs carry "audit_path"
    QString signedAt;                 // "signed_at" of every head; empty: the current time
    // Last edits of an answer before it is sent (tampering, padding, missing keys).
    std::function<void(Json &)> editSth;
    std::function<void(Json &)> editProof;
    std::function<void(Json &)> editConsistency;

    // The log key pair from a 32-byte seed; heads are signed with it from now on.
    void setSeed(const QByteArray &seed);
    QByteArray publicKey() const { return m_publicKey; }
    QString publicKeyHex() const;
    QByteArray sign(const QByteArray &message) const;

    // Appends one identity key (its raw bytes) to the log.
    void appendIdentityKey(const QByteArray &identityKey) { log.append(identityKey); }
    // Another history: the log's first `sharedPrefix` leaves followed by `divergent`.
    void fork(qint64 sharedPrefix, const QList<QByteArray> &divergent);
    const FakeKtTree &served() const { return serveFork && forked ? *forked : log; }

    // The bytes a head's signature covers (the same layout the client checks).
    static QByteArray signedMessage(qint64 treeSize, const QByteArray &root, const QString &signedAt);
    // The head of the first `size` leaves of the served history, signed.
    Json signedHead(qint64 size) const;

    qsizetype syncedAccounts = 0;

private:
    QByteArray m_publicKey;
    QByteArray m_secretKey;
};

} // namespace velto::test
