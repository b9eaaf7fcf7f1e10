/*
 * Checks the key-transparency log from the client side: signature checks of the log's heads, a
 * consistency run proving each newer head extends the one remembered in preferences, and an
 * audit-path check of one published key. The remembered head is kept as a single "size:root" value
 * and read with a fallback to two older keys. run reads it, checks the fresh head's signature,
 * fetches a consistency proof, verifies it through merkle.h and then writes the new head. All
 * coroutines work on one immutable Shared bundle held by shared_ptr, so api, verifier, key,
 * preferences and client stay alive while they are suspended.
 */
#include "crypto/kt_gossip_service.h"

#include "foundation/codec.h"
#include "crypto/merkle.h"
#include "crypto/bridge/native_api.h"

#include <QDebug>
#include <QtEndian>

namespace velto {

namespace {

// Ed25519 public keys are 32 bytes; a configured key of any other decoded length is refused before
// any signature is checked.
constexpr int kEd25519PublicKeyBytes = 32;

// Builds only the what() text; the bare reason is kept separately in the exception.
QString splitViewText(const QString &message, qint64 oldSize, qint64 newSize)
{
    return QStringLiteral("SplitViewSuspected(%1; old=%2 new=%3)").arg(message).arg(oldSize).arg(newSize);
}

// Writes the tree size into the signed message: 5 becomes 00 00 00 00 00 00 00 05 whatever the
// host's byte order.
void appendBigEndian64(QByteArray &out, quint64 value)
{
    char buf[8];
    qToBigEndian(value, buf);
    out.append(buf, 8);
}

// Writes the root's length: a 32-byte root adds 00 00 00 20.
void appendBigEndian32(QByteArray &out, quint32 value)
{
    char buf[4];
    qToBigEndian(value, buf);
    out.append(buf, 4);
}

} // namespace

// Once the combined key exists, it alone is read: an unreadable value there is none, and the two
// older keys are not consulted. "12:abc" reads as size 12 and root "abc"; ":abc" (colon at 0),
// "12:" (empty root), "x:abc", "-1:abc", " 12:abc" and "+12:abc" all read as none.
std::optional<RememberedTreeHead> readRememberedTreeHead(const PreferenceStore &prefs)
{
    if (const std::optional<QString> text = prefs.getString(kKtLastTreeHeadKey)) {
        const qsizetype colon = text->indexOf(QLatin1Char(':'));
        bool ok = false;
        const qint64 size = colon > 0 ? QStringView(*text).left(colon).toLongLong(&ok) : 0;
        const QString root = colon > 0 ? text->mid(colon + 1) : QString();
        if (ok && size >= 0 && !root.isEmpty() && !text->at(0).isSpace() && text->at(0) != QLatin1Char('+'))
            return RememberedTreeHead{size, root, false};
        qDebug().noquote() << "[KtGossip] remembered tree head unreadable; taken as none";
        return std::nullopt;
    }
    // Falls back to the two keys of earlier versions; both must be present, and the result is
    // flagged so run can forgive a torn pair.
    const std::optional<qint64> size = prefs.getInt(kKtLastTreeSizeKey);
    const std::optional<QString> root = prefs.getString(kKtLastRootKey);
    if (!size || !root)
        return std::nullopt;
    return RememberedTreeHead{*size, *root, true};
}

void rememberTreeHead(PreferenceStore &prefs, qint64 treeSize, const QString &root)
{
    // The one value first: should the removals below be cut short, it wins anyway.
    prefs.setString(kKtLastTreeHeadKey, QStringLiteral("%1:%2").arg(treeSize).arg(root));
    if (prefs.contains(kKtLastTreeSizeKey))
        prefs.remove(kKtLastTreeSizeKey);
    if (prefs.contains(kKtLastRootKey))
        prefs.remove(kKtLastRootKey);
}

SignatureVerifier nativeSignatureVerifier()
{
    // Adapts the native verify call to the SignatureVerifier shape, moving the three byte arrays
    // into it.
    return [](QByteArray publicKey, QByteArray message, QByteArray signature) -> QCoro::Task<bool> {
        co_return co_await verify(std::move(publicKey), std::move(message), std::move(signature));
    };
}

QByteArray signedTreeHeadMessage(qint64 treeSize, const QByteArray &rootHash, const QString &signedAt)
{
    // With a 32-byte root there are 60 bytes before the signed_at text: 15 label bytes, the zero
    // byte, 8 size bytes, 4 length bytes and the root. The length prefix marks where the root ends
    // and signed_at begins.
    QByteArray message("velto-kt-sth-v1");
    message.append('\0');
    appendBigEndian64(message, quint64(treeSize));
    appendBigEndian32(message, quint32(rootHash.size()));
    message.append(rootHash);
    message.append(signedAt.toUtf8());
    return message;
}

SplitViewSuspected::SplitViewSuspected(QString message, qint64 oldSize, qint64 newSize)
    : VeltoError(splitViewText(message, oldSize, newSize)), m_reason(std::move(message)), m_old(oldSize), m_new(newSize)
{}

ConsistencyProofData ConsistencyProofData::fromJson(const Json &json)
{
    const JsonReader r(json, "ConsistencyProofData");
    ConsistencyProofData data;
    if (const Json *list = r.optArray("proof")) {
        for (const Json &item : *list) {
            if (!item.is_string())
                r.fail("proof", "a list of base64url texts");
            data.proof.append(base64UrlDecode(qs(item.get<std::string>())));
        }
    }
    // Roots are kept as decoded bytes, so run can compare them with its own decoded roots whether
    // or not padding was sent.
    data.firstRoot = base64UrlDecode(r.reqString("first_root"));
    data.secondRoot = base64UrlDecode(r.reqString("second_root"));
    return data;
}

// Everything goes into one const Shared, so each static coroutine holds its own reference and does
// not depend on this object outliving the call.
KtGossipService::KtGossipService(std::shared_ptr<KtApiService> api, SignatureVerifier verify, QString logPublicKeyHex,
                                 std::shared_ptr<PreferenceStore> preferences, RestOptions options)
    : m_s(std::make_shared<const Shared>(Shared{std::move(api), std::move(verify), std::move(logPublicKeyHex),
                                                std::move(preferences),
                                                std::make_shared<RestClient>(std::move(options))}))
{}

QCoro::Task<ConsistencyResult> KtGossipService::checkConsistency() const { return run(m_s); }

QCoro::Task<> KtGossipService::checkSignature(SignedTreeHead sth) const
{
    return checkSignatureWith(m_s, std::move(sth));
}

QCoro::Task<std::optional<CheckedLeaf>> KtGossipService::fetchCheckedLeaf(qint64 leafIndex) const
{
    return checkLeaf(m_s, leafIndex);
}

// The key comes only from the configuration; sth.ktPublicKey is never read, so a head cannot vouch
// for itself.
QCoro::Task<> KtGossipService::checkSignatureWith(std::shared_ptr<const Shared> s, SignedTreeHead sth)
{
    if (s->logKeyHex.isEmpty())
        throw KtVerificationError(
            QStringLiteral("signed tree head not checked: no key-transparency log key is configured"));
    QByteArray logKey;
    // A hex decode failure leaves logKey empty, so the size check below reports it with the same
    // message as a key of the wrong length.
    try {
        logKey = hexDecode(s->logKeyHex);
    } catch (const FormatError &) {
    }
    if (logKey.size() != kEd25519PublicKeyBytes)
        throw KtVerificationError(
            QStringLiteral("signed tree head not checked: the configured log key is not 32 bytes of hex"));

    bool valid = false;
    try {
        const QByteArray root = base64UrlDecode(sth.rootHash);
        const QByteArray signature = base64UrlDecode(sth.signature);
        valid = co_await s->verify(logKey, signedTreeHeadMessage(sth.treeSize, root, sth.signedAt), signature);
    } catch (const std::exception &e) {
        // Undecodable fields or a verifier that refuses its input: not a valid signature.
        qDebug().noquote() << "[KtGossip] signature check refused its input:" << QString::fromUtf8(e.what());
        valid = false;
    }
    // A false answer and a thrown decode or verifier error end in the same error, so callers
    // cannot tell them apart.
    if (!valid)
        throw KtVerificationError(
            QStringLiteral("signed tree head signature does not verify under the configured log key"));
}

// Each exit either returns an outcome or throws. Preferences are written only on FirstSth, on
// VerifiedAppend, and when a head read from the older keys is confirmed Unchanged, which rewrites
// it under the combined key.
QCoro::Task<ConsistencyResult> KtGossipService::run(std::shared_ptr<const Shared> s)
{
    // 1. The newest head; none published yet is not a failure.
    const std::optional<SignedTreeHead> fresh = co_await s->api->fetchLatestSth();
    if (!fresh)
        co_return ConsistencyResult{ConsistencyOutcome::NoSth, std::nullopt, std::nullopt};

    // 2. Only a head signed by the configured log key counts.
    co_await checkSignatureWith(s, *fresh);

    // 3. The first head seen on this installation is taken on trust.
    PreferenceStore &prefs = *s->preferences;
    const std::optional<RememberedTreeHead> old = readRememberedTreeHead(prefs);
    // Captures by reference; it is only called inside this coroutine, while prefs and fresh are
    // alive. It also runs when a torn older pair is discarded, replacing it with the fresh head.
    const auto firstSeen = [&prefs, &fresh] {
        rememberTreeHead(prefs, fresh->treeSize, fresh->rootHash);
        qDebug().noquote() << "[KtGossip] first tree head remembered, size" << fresh->treeSize;
        return ConsistencyResult{ConsistencyOutcome::FirstSth, fresh->treeSize, fresh->rootHash};
    };
    if (!old)
        co_return firstSeen();

    const qint64 m = old->treeSize;
    const qint64 n = fresh->treeSize;
    // A pair from the two separate keys whose root does not belong to its size is
    // what an interrupted write of earlier versions left: no remembered head.
    const auto tornPair = [&old, m] {
        // A head read from the combined key is never torn, because one write saved both halves; a
        // mismatch there goes on to be treated as a fork.
        if (!old->fromSeparateKeys)
            return false;
        qDebug().noquote() << "[KtGossip] remembered size" << m
                           << "and root of earlier versions disagree; taken as none";
        return true;
    };
    // 4. Same size: the root must not have changed (compared as sent).
    if (n == m) {
        if (fresh->rootHash == old->root) {
            // A match read from the older keys is rewritten in the combined form, so the next run
            // reads a single key.
            if (old->fromSeparateKeys)
                rememberTreeHead(prefs, n, fresh->rootHash);
            co_return ConsistencyResult{ConsistencyOutcome::Unchanged, n, fresh->rootHash};
        }
        if (tornPair())
            co_return firstSeen();
        throw SplitViewSuspected(QStringLiteral("root changed at fixed tree_size"), m, n);
    }
    // 5. An append-only log never shrinks.
    if (n < m)
        throw SplitViewSuspected(QStringLiteral("tree_size went backwards"), m, n);

    // 6. The proof that the fresh tree extends the remembered one. A service that
    //    will not hand it over is treated as hiding a fork.
    RestResponse response;
    // Any ApiException, a 404 included, becomes SplitViewSuspected. A body that does not parse as
    // a proof is not caught here and leaves as the parser's error. Example: remembered 4 and fresh
    // 8 request /kt/consistency?first=4&second=8.
    try {
        const auto http = s->client;
        response = co_await http->get(QStringLiteral("/kt/consistency?first=%1&second=%2").arg(m).arg(n));
    } catch (const ApiException &e) {
        throw SplitViewSuspected(QStringLiteral("consistency proof unavailable: ") + e.message(), m, n);
    }
    const ConsistencyProofData data = ConsistencyProofData::fromJson(response.jsonObject("consistency proof"));

    // 7.-10.
    const QByteArray firstRoot = base64UrlDecode(old->root);
    // A stored or fresh root that fails to decode leaves as that decode error, not as a suspected
    // fork.
    const QByteArray secondRoot = base64UrlDecode(fresh->rootHash);
    // A first_root mismatch may still be a torn older pair (a new size beside an old root), so it
    // is forgiven for those. A second_root mismatch concerns the fresh head, not the stored one,
    // and is never forgiven.
    if (data.firstRoot != firstRoot) {
        if (tornPair())
            co_return firstSeen();
        throw SplitViewSuspected(QStringLiteral("consistency proof first_root != our stored root"), m, n);
    }
    if (data.secondRoot != secondRoot)
        throw SplitViewSuspected(QStringLiteral("consistency proof second_root != fresh STH root"), m, n);
    // Passes the locally held roots; the roots the service echoed were only compared above.
    if (!verifyConsistency(firstRoot, m, data.proof, secondRoot, n))
        throw SplitViewSuspected(QStringLiteral("consistency proof failed local RFC6962 verification"), m, n);

    // 11.
    rememberTreeHead(prefs, n, fresh->rootHash);
    qDebug().noquote() << "[KtGossip] verified append from" << m << "to" << n;
    co_return ConsistencyResult{ConsistencyOutcome::VerifiedAppend, n, fresh->rootHash};
}

QCoro::Task<std::optional<CheckedLeaf>> KtGossipService::checkLeaf(std::shared_ptr<const Shared> s, qint64 leafIndex)
{
    // A 404 for the leaf is none, not an error.
    std::optional<KtLeafProof> proof = co_await s->api->fetchLeafProof(leafIndex);
    if (!proof)
        co_return std::nullopt;
    // A proof for a different leaf than the one asked for is refused as malformed before any
    // hashing.
    if (proof->leafIndex != leafIndex)
        throw FormatError(
            QStringLiteral("leaf proof: answered leaf %1 for leaf %2").arg(proof->leafIndex).arg(leafIndex));
    CheckedLeaf checked{*proof, KtLeafInclusion::Unproven};
    // Without an audit path the key is returned Unproven instead of failing.
    if (!proof->auditPath)
        co_return checked;

    const std::optional<SignedTreeHead> sth = co_await s->api->fetchLatestSth();
    // A missing head, or one of another size, cannot root this path, so the leaf stays Unproven
    // and no signature is checked. Only a head of matching size goes on to the signature check,
    // and a failure there throws.
    if (!sth || sth->treeSize != proof->treeSize)
        co_return checked;
    co_await checkSignatureWith(s, *sth);

    // The leaf hash covers the decoded identity-key bytes, and the path must lead to the decoded
    // root of the signed head.
    const QByteArray leaf = merkleLeafHash(base64UrlDecode(proof->ikPub));
    if (!verifyInclusion(leaf, proof->leafIndex, proof->treeSize, *proof->auditPath, base64UrlDecode(sth->rootHash)))
        throw KtVerificationError(
            QStringLiteral("leaf %1: the audit path does not lead to the signed tree head's root").arg(leafIndex));
    checked.inclusion = KtLeafInclusion::Proven;
    co_return checked;
}

// A suspected fork keeps its reason as the message; other std::exception failures are logged and
// get one fixed text; NoSth gets another. A tree size is kept only for Verified and FirstSeen.
QCoro::Task<KtSelfState> runKtSelfCheck(std::shared_ptr<KtGossipService> gossip)
{
    try {
        const ConsistencyResult result = co_await gossip->checkConsistency();
        switch (result.outcome) {
        case ConsistencyOutcome::VerifiedAppend:
        case ConsistencyOutcome::Unchanged:
            co_return KtSelfState{KtSelfStatus::Verified, result.treeSize, std::nullopt};
        case ConsistencyOutcome::FirstSth:
            co_return KtSelfState{KtSelfStatus::FirstSeen, result.treeSize, std::nullopt};
        case ConsistencyOutcome::NoSth:
            break;
        }
        co_return KtSelfState{KtSelfStatus::Unavailable, std::nullopt, QStringLiteral("아직 게시된 키 로그가 없어요")};
    } catch (const SplitViewSuspected &e) {
        co_return KtSelfState{KtSelfStatus::SplitViewSuspected, std::nullopt, e.message()};
    } catch (const std::exception &e) {
        qDebug().noquote() << "[KtGossip] self-check failed:" << QString::fromUtf8(e.what());
    }
    co_return KtSelfState{KtSelfStatus::Unavailable, std::nullopt, QStringLiteral("검증할 수 없어요")};
}

} // namespace velto
