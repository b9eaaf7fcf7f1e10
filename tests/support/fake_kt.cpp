/*
 * Runs a key-transparency log for tests and signs its tree heads with a libsodium Ed25519 key pair
 * derived from a seed. Before any of the three log routes answers, `syncAccounts` appends the
 * identity keys of accounts registered since the previous request. Every route then reads
 * `served()`, so setting `serveFork` switches all answers to the forked history at once. Each JSON
 * answer finally passes through its test edit hook.
 */
#include "fake_kt.h"

#include "foundation/codec.h"
#include "fake_account.h"
#include "fake_service.h"

#include <QDateTime>
#include <QtEndian>
#include <sodium.h>

namespace velto::test {

FakeKt::FakeKt()
{
    // `sodium_init` returns 1 when libsodium is already initialised, which is why only a negative
    // value is treated as fatal.
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    setSeed(kDefaultFakeKtLogSeed);
}

void FakeKt::setSeed(const QByteArray &seed)
{
    // The check is a debug assertion only. The seed must be exactly `crypto_sign_SEEDBYTES` (32)
    // bytes, and the same seed always yields the same key pair and public key.
    Q_ASSERT(seed.size() == crypto_sign_SEEDBYTES);
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                             reinterpret_cast<unsigned char *>(m_secretKey.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
}

QString FakeKt::publicKeyHex() const { return hexEncode(m_publicKey); }

QByteArray FakeKt::sign(const QByteArray &message) const
{
    // The result is a detached signature of `crypto_sign_BYTES` (64) bytes, written over
    // uninitialised storage.
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return sig;
}

void FakeKt::fork(qint64 sharedPrefix, const QList<QByteArray> &divergent)
{
    FakeKtTree other;
    // `leafData` uses checked access, so a `sharedPrefix` larger than the log throws instead of
    // reading past its end.
    for (qint64 i = 0; i < sharedPrefix; ++i)
        other.append(log.leafData(i));
    for (const QByteArray &leaf : divergent)
        other.append(leaf);
    // Any earlier fork is replaced. The fork is served only while `serveFork` is also set.
    forked = std::move(other);
}

QByteArray FakeKt::signedMessage(qint64 treeSize, const QByteArray &root, const QString &signedAt)
{
    // The layout is: the label, one NUL, the size as 8 big-endian bytes, the root length as 4
    // big-endian bytes, the root, then the UTF-8 time. For size 3 and a 32-byte root, the middle
    // fields are 00 00 00 00 00 00 00 03 and 00 00 00 20.
    QByteArray m("velto-kt-sth-v1");
    m.append('\0');
    char size[8];
    qToBigEndian(quint64(treeSize), size);
    m.append(size, 8);
    char len[4];
    qToBigEndian(quint32(root.size()), len);
    m.append(len, 4);
    m.append(root);
    m.append(signedAt.toUtf8());
    return m;
}

Json FakeKt::signedHead(qint64 size) const
{
    const QByteArray root = served().root(size);
    // The same `at` string is signed and also returned as "signed_at", so the signature covers
    // exactly the time the client sees.
    const QString at = signedAt.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) : signedAt;
    Json j = Json::object();
    j["tree_size"] = size;
    j["root_hash"] = ss(base64UrlNoPad(root));
    j["signature"] = ss(base64UrlNoPad(sign(signedMessage(size, root, at))));
    j["kt_public_key"] = ss(publicKeyHex());
    j["signed_at"] = ss(at);
    return j;
}

namespace {

Json hashList(const QList<QByteArray> &hashes)
{
    Json list = Json::array();
    for (const QByteArray &h : hashes)
        list.push_back(ss(base64UrlNoPad(h)));
    return list;
}

std::optional<qint64> queryInt(const FakeRequest &req, const QString &name)
{
    bool ok = false;
    const qint64 v = req.query.queryItemValue(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

void syncAccounts(FakeService &service)
{
    FakeKt &kt = service.state<FakeKt>();
    if (!kt.syncRegisteredKeys)
        return;
    const auto &accounts = service.state<FakeAccounts>().accounts;
    // `syncedAccounts` counts accounts already handled by position. Each account is therefore
    // appended once, in registration order, and the count advances even when a key fails to
    // decode.
    for (; kt.syncedAccounts < qsizetype(accounts.size()); ++kt.syncedAccounts) {
        try {
            kt.appendIdentityKey(base64UrlDecode(accounts[size_t(kt.syncedAccounts)].identityKey));
        } catch (const FormatError &) {
            // the account module only registers decodable keys
        }
    }
}

} // namespace

void installKtFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/v1/kt/sth"), [svc](const FakeRequest &) {
        syncAccounts(*svc);
        const FakeKt &kt = svc->state<FakeKt>();
        // An empty served history has no head to sign, so the route answers 404 instead of a head
        // of size 0.
        if (kt.served().size() == 0)
            return FakeResponse::error(404, QStringLiteral("no_tree_head"));
        return FakeResponse::edited(kt.editSth, kt.signedHead(kt.served().size()));
    });

    service.route("GET", QStringLiteral("/v1/kt/proofs"), [svc](const FakeRequest &req) {
        syncAccounts(*svc);
        const FakeKt &kt = svc->state<FakeKt>();
        const FakeKtTree &tree = kt.served();
        const auto leaf = queryInt(req, QStringLiteral("leaf"));
        if (!leaf)
            return FakeResponse::error(400, QStringLiteral("bad_leaf"));
        // A value that does not parse gives 400. A parsed index outside the served tree gives 404.
        if (*leaf < 0 || *leaf >= tree.size())
            return FakeResponse::error(404, QStringLiteral("no_such_leaf"));
        Json j = Json::object();
        j["leaf_index"] = *leaf;
        j["tree_size"] = tree.size();
        j["ik_pub"] = ss(base64UrlNoPad(tree.leafData(*leaf)));
        // When the audit path is turned off, the key is still sent but without the path a client
        // needs to prove inclusion.
        if (kt.sendAuditPath)
            j["audit_path"] = hashList(tree.inclusionPath(*leaf, tree.size()));
        return FakeResponse::edited(kt.editProof, std::move(j));
    });

    service.route("GET", QStringLiteral("/v1/kt/consistency"), [svc](const FakeRequest &req) {
        syncAccounts(*svc);
        const FakeKt &kt = svc->state<FakeKt>();
        const FakeKtTree &tree = kt.served();
        const auto first = queryInt(req, QStringLiteral("first"));
        const auto second = queryInt(req, QStringLiteral("second"));
        // `first` may be 0 and may equal `second`. In both cases `consistencyProof` returns an
        // empty list, and for 0 the first root is SHA-256 of nothing.
        if (!first || !second || *first < 0 || *first > *second || *second > tree.size())
            return FakeResponse::error(400, QStringLiteral("bad_range"));
        Json j = Json::object();
        j["first_root"] = ss(base64UrlNoPad(tree.root(*first)));
        j["second_root"] = ss(base64UrlNoPad(tree.root(*second)));
        j["proof"] = hashList(tree.consistencyProof(*first, *second));
        return FakeResponse::edited(kt.editConsistency, std::move(j));
    });
}

} // namespace velto::test
