/*
 * Client for a key-transparency service: it fetches the latest signed tree head, or a proof for
 * one leaf, over REST and parses the JSON answer. A 404 is set up as an ordinary response and
 * becomes none. Parsing requires counts that are present and non-negative, and decodes the audit
 * path entries from base64url.
 */
#include "crypto/kt_api_service.h"

#include "foundation/codec.h"

namespace velto {

namespace {

constexpr int kNotFound = 404;

// Each list entry must be a string, and its base64url text is decoded into raw hash bytes, kept in
// list order.
QList<QByteArray> decodeHashList(const JsonReader &r, const char *key, const Json &list)
{
    QList<QByteArray> out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list) {
        if (!item.is_string())
            r.fail(key, "a list of base64url texts");
        out.append(base64UrlDecode(qs(item.get<std::string>())));
    }
    return out;
}

// Accepts a number that converts to an integer; a missing or negative value is reported through
// r.fail with the expected form.
qint64 reqCount(const JsonReader &r, const char *key)
{
    const std::optional<qint64> v = r.optNumberAsInt(key);
    if (!v)
        r.fail(key, "a number");
    if (*v < 0)
        r.fail(key, "a number of at least 0");
    return *v;
}

} // namespace

SignedTreeHead SignedTreeHead::fromJson(const Json &json)
{
    const JsonReader r(json, "SignedTreeHead");
    SignedTreeHead sth;
    sth.treeSize = reqCount(r, "tree_size");
    sth.rootHash = r.reqString("root_hash");
    sth.signature = r.reqString("signature");
    sth.ktPublicKey = r.reqString("kt_public_key");
    sth.signedAt = r.reqString("signed_at");
    return sth;
}

KtLeafProof KtLeafProof::fromJson(const Json &json)
{
    const JsonReader r(json, "KtLeafProof");
    KtLeafProof proof;
    proof.ikPub = r.reqString("ik_pub");
    proof.leafIndex = reqCount(r, "leaf_index");
    proof.treeSize = reqCount(r, "tree_size");
    // An absent audit_path leaves the path empty instead of failing.
    if (const Json *path = r.optArray("audit_path"))
        proof.auditPath = decodeHashList(r, "audit_path", *path);
    return proof;
}

RestOptions ktRestOptions(const QString &baseUrl)
{
    RestOptions options;
    options.baseUrl = baseUrl;
    // Both timeouts are 10 seconds.
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 10000;
    options.defaultHeaders = {{"Accept", "application/json"}};
    return options;
}

namespace {
// "Not found" is an answer of this service (no head yet, no such leaf), not a failure.
RestOptions withNotFoundAnswered(RestOptions options)
{
    // This replaces any statusIsResponse in the given options, so only a 404 is turned into a
    // response instead of an error.
    options.statusIsResponse = [](int status) { return status == kNotFound; };
    return options;
}
} // namespace

KtApiService::KtApiService(RestOptions options)
    : m_client(std::make_shared<RestClient>(withNotFoundAnswered(std::move(options))))
{}

QCoro::Task<std::optional<SignedTreeHead>> KtApiService::fetchLatestSth() const
{
    const auto http = m_client;
    const RestResponse response = co_await http->get(QStringLiteral("/kt/sth"));
    if (response.status == kNotFound)
        co_return std::nullopt;
    co_return SignedTreeHead::fromJson(response.jsonObject("signed tree head"));
}

QCoro::Task<std::optional<KtLeafProof>> KtApiService::fetchLeafProof(qint64 leafIndex) const
{
    const auto http = m_client;
    // The leaf index goes into the query string as a plain decimal number.
    const RestResponse response = co_await http->get(QStringLiteral("/kt/proofs?leaf=%1").arg(leafIndex));
    if (response.status == kNotFound)
        co_return std::nullopt;
    co_return KtLeafProof::fromJson(response.jsonObject("leaf proof"));
}

// Awaits the service's fetchLatestSth and passes its result through unchanged.
QCoro::Task<std::optional<SignedTreeHead>> loadLatestSth(std::shared_ptr<KtApiService> api)
{
    co_return co_await api->fetchLatestSth();
}

} // namespace velto
