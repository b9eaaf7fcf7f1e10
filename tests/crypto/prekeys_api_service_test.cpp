// The prekeys client against the fake prekey store over HTTP, with bundles made by
// the real native library.
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "crypto/bridge/native_api.h"
#include "crypto/prekeys_api_service.h"
#include "fake_account.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The blob layout read independently of the client's own codec.
struct BlobView {
    quint32 registrationId = 0, deviceId = 0, oneTimeId = 0, signedId = 0, kemId = 0;
    QByteArray oneTimePublic, signedPublic, signedSignature, kemPublic, kemSignature, identity;
    qsizetype size = 0;

    explicit BlobView(const QByteArray &blob)
    {
        qsizetype at = 0;
        auto u32 = [&] {
            EXPECT_LE(at + 4, blob.size());
            const quint32 v = qFromLittleEndian<quint32>(blob.constData() + at);
            at += 4;
            return v;
        };
        auto bytes = [&] {
            const quint32 n = u32();
            EXPECT_LE(at + qsizetype(n), blob.size());
            const QByteArray b = blob.mid(at, n);
            at += n;
            return b;
        };
        registrationId = u32();
        deviceId = u32();
        oneTimeId = u32();
        oneTimePublic = bytes();
        signedId = u32();
        signedPublic = bytes();
        signedSignature = bytes();
        kemId = u32();
        kemPublic = bytes();
        kemSignature = bytes();
        identity = bytes();
        size = at;
    }
};

QByteArray zeros(int n) { return QByteArray(n, '\0'); }
QByteArray b64d(const Json &j) { return base64UrlDecode(qs(j.get<std::string>())); }

class PreKeysApiServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        ensureCoreLibInstance();
        FakeAccount account;
        account.accountId = QStringLiteral("acc-7");
        account.deviceId = QStringLiteral("dev-7");
        service.state<FakeAccounts>().accounts.push_back(account);
        token = service.state<FakeAccounts>().issueToken(account.accountId);
        api = std::make_shared<PreKeysApiService>(token, standardRestOptions(service.apiBase()));
    }

    // Blobs of one native session with one-time prekey ids first..first+count-1.
    QList<QByteArray> nativeBlobs(quint32 first, int count)
    {
        if (!session)
            session = runTask(sessionCreate(QStringLiteral("acc-7"), 1));
        QList<QByteArray> blobs;
        for (int i = 0; i < count; ++i)
            blobs.append(runTask(sessionGeneratePrekeyBundle(session, first + quint32(i), 1, 1)));
        return blobs;
    }

    template <class T>
    void expectFormatError(QCoro::Task<T> task, const char *what)
    {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no FormatError for " << what;
        } catch (const FormatError &) {
        }
    }

    FakePreKeys &store() { return service.state<FakePreKeys>(); }

    FakeService service;
    bool started = service.start();
    QString token;
    std::shared_ptr<PreKeysApiService> api;
    SessionHandle session;
};

} // namespace

TEST_F(PreKeysApiServiceTest, UploadSendsTheLastBlobsKeysAndOneOneTimeKeyPerBlob)
{
    const QList<QByteArray> blobs = nativeBlobs(5, 3);
    const PreKeyUploadResult result = runTask(api->uploadBundles(blobs));
    EXPECT_EQ(result.deviceId, QStringLiteral("dev-7"));
    EXPECT_TRUE(result.identityKeyStored);
    EXPECT_EQ(result.oneTimePreKeysStored, 3);
    EXPECT_EQ(result.kemPreKeysStored, 1);

    const auto posts = service.requestsTo("POST", QStringLiteral("/v1/prekeys"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].bearer(), token);
    EXPECT_EQ(posts[0].header("Content-Type"), QByteArray("application/json"));
    const Json body = posts[0].json();
    std::vector<std::string> keys;
    for (const auto &[k, _] : body.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"identity_public_key", "signed_prekey_id", "signed_prekey_public",
                                              "signed_prekey_signature", "one_time_prekeys", "kem_prekeys"}));

    const BlobView last(blobs.last());
    EXPECT_EQ(b64d(body["identity_public_key"]), last.identity);
    EXPECT_EQ(body["signed_prekey_id"], 1);
    EXPECT_EQ(b64d(body["signed_prekey_public"]), last.signedPublic);
    EXPECT_EQ(b64d(body["signed_prekey_signature"]), last.signedSignature);
    ASSERT_EQ(body["one_time_prekeys"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Json &entry = body["one_time_prekeys"][size_t(i)];
        EXPECT_EQ(entry.size(), 2u);
        EXPECT_EQ(entry["key_id"], 5 + i);
        EXPECT_EQ(b64d(entry["public_key"]), BlobView(blobs[i]).oneTimePublic);
    }
    EXPECT_EQ(body["kem_prekeys"], Json::array({Json{{"key_id", 1},
                                                     {"kyber_public_key", ss(base64UrlNoPad(last.kemPublic))},
                                                     {"signature", ss(base64UrlNoPad(last.kemSignature))},
                                                     {"one_time", false}}}));
    // Byte values travel without padding.
    EXPECT_EQ(body.dump().find('='), std::string::npos);

    // One blob: one one-time entry and the single KEM entry, both from it.
    const QList<QByteArray> one = nativeBlobs(9, 1);
    const Json single = PreKeysApiService::buildUploadBody(one);
    ASSERT_EQ(single["one_time_prekeys"].size(), 1u);
    EXPECT_EQ(single["one_time_prekeys"][0]["key_id"], 9);
    EXPECT_EQ(b64d(single["one_time_prekeys"][0]["public_key"]), BlobView(one[0]).oneTimePublic);
    EXPECT_EQ(single["kem_prekeys"].size(), 1u);
}

TEST_F(PreKeysApiServiceTest, NoBlobOrATruncatedBlobFailsBeforeAnyRequest)
{
    try {
        runTask(api->uploadBundles({}));
        ADD_FAILURE() << "no ArgumentError";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("uploadBundles requires at least one blob"));
    }

    const QByteArray blob = nativeBlobs(1, 1).first();
    // Every cut inside a field, including a byte count that promises more than is there.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(12), qsizetype(20), blob.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(runTask(api->uploadBundles({blob, blob.left(cut)})), RangeError);
    }
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/prekeys")), 0);

    // Trailing bytes are ignored; a blob that is a view into a larger buffer reads
    // from the view's start.
    const QByteArray buffer = QByteArray("xyz") + blob + QByteArray("trailing");
    const QByteArray view = QByteArray::fromRawData(buffer.constData() + 3, buffer.size() - 3);
    EXPECT_EQ(PreKeysApiService::buildUploadBody({view}), PreKeysApiService::buildUploadBody({blob}));
}

TEST_F(PreKeysApiServiceTest, FetchedBundlesRebuildIntoBlobsTheNativeLibraryAccepts)
{
    const QList<QByteArray> blobs = nativeBlobs(1, 2);
    runTask(api->uploadBundles(blobs));
    EXPECT_EQ(runTask(api->fetchOwnOneTimeCount()), 2);

    const auto peer = runTask(sessionCreate(QStringLiteral("acc-peer"), 1));
    for (quint32 expectedOneTime : {1u, 2u, 0u}) {
        SCOPED_TRACE(expectedOneTime);
        const PeerBundleResponse response = runTask(api->fetchPeerBundle(QStringLiteral("acc-7")));
        ASSERT_EQ(response.bundles.size(), 1);
        const PeerDeviceBundle &device = response.bundles[0];
        EXPECT_EQ(device.deviceId, QStringLiteral("dev-7"));

        const BlobView rebuilt(device.bundle);
        const BlobView original(blobs.last());
        EXPECT_EQ(rebuilt.size, device.bundle.size());
        EXPECT_EQ(rebuilt.registrationId, 1u);
        EXPECT_EQ(rebuilt.deviceId, 1u);
        EXPECT_EQ(rebuilt.oneTimeId, expectedOneTime);
        EXPECT_EQ(rebuilt.oneTimePublic,
                  expectedOneTime ? BlobView(blobs[int(expectedOneTime) - 1]).oneTimePublic : zeros(33));
        EXPECT_EQ(rebuilt.signedId, original.signedId);
        EXPECT_EQ(rebuilt.signedPublic, original.signedPublic);
        EXPECT_EQ(rebuilt.signedSignature, original.signedSignature);
        EXPECT_EQ(rebuilt.kemId, original.kemId);
        EXPECT_EQ(rebuilt.kemPublic, original.kemPublic);
        EXPECT_EQ(rebuilt.kemSignature, original.kemSignature);
        EXPECT_EQ(rebuilt.identity, original.identity);
        EXPECT_EQ(device.identityKey, base64UrlNoPad(original.identity));
        // The log leaf that publishes the identity, when the service names one.
        EXPECT_EQ(device.ktLeafIndex, store().device(QStringLiteral("acc-7"), QStringLiteral("dev-7"))->ktLeafIndex);
        EXPECT_TRUE(device.ktLeafIndex.has_value());
        // Decoding what was encoded gives the same values back (the body carries all of them).
        EXPECT_EQ(PreKeysApiService::buildUploadBody({device.bundle})["kem_prekeys"],
                  PreKeysApiService::buildUploadBody({blobs.last()})["kem_prekeys"]);

        runTask(sessionProcessPeerBundle(peer, QStringLiteral("acc-7"), expectedOneTime + 1, device.bundle));
    }
    EXPECT_EQ(runTask(api->fetchOwnOneTimeCount()), 0);
    // The fetch path carries the account id unchanged.
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/prekeys/acc-7")).first().rawPath,
              QStringLiteral("/v1/prekeys/acc-7"));
}

TEST_F(PreKeysApiServiceTest, AbsentOptionalPartsBecomeZeroFilledEachByItself)
{
    runTask(api->uploadBundles(nativeBlobs(1, 1)));
    struct Case {
        const char *name;
        std::vector<const char *> drop;
        quint32 oneTimeId;
        bool oneTimeKey;
        quint32 kemId;
        bool kemKey;
        bool kemSignature;
    };
    const QList<Case> cases = {
        {"no one-time prekey", {"one_time_prekey_id", "one_time_prekey_public"}, 0, false, 1, true, true},
        {"no KEM prekey", {"kem_prekey_id", "kem_prekey_public", "kem_prekey_signature"}, 1, true, 0, false, false},
        {"one-time id without its key", {"one_time_prekey_public"}, 1, false, 1, true, true},
        {"one-time key without its id", {"one_time_prekey_id"}, 0, true, 1, true, true},
        {"KEM signature alone missing", {"kem_prekey_signature"}, 1, true, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json full;
        store().editBundles = [&](Json &answer) {
            full = answer["bundles"][0];
            for (const char *key : c.drop)
                answer["bundles"][0].erase(key);
        };
        // The fake hands out its one one-time key once; give it back for each case.
        store().byAccount[QStringLiteral("acc-7")][0].oneTimePreKeys = {{1, QStringLiteral("AAAA")}};
        const PeerBundleResponse response = runTask(api->fetchPeerBundle(QStringLiteral("acc-7")));
        const BlobView b(response.bundles.at(0).bundle);
        EXPECT_EQ(b.registrationId, 1u);
        EXPECT_EQ(b.deviceId, 1u);
        EXPECT_EQ(b.oneTimeId, c.oneTimeId);
        EXPECT_EQ(b.oneTimePublic, c.oneTimeKey ? b64d(full["one_time_prekey_public"]) : zeros(33));
        EXPECT_EQ(b.kemId, c.kemId);
        EXPECT_EQ(b.kemPublic, c.kemKey ? b64d(full["kem_prekey_public"]) : zeros(1568));
        EXPECT_EQ(b.kemSignature, c.kemSignature ? b64d(full["kem_prekey_signature"]) : zeros(64));
    }

    // Null counts as absent, too.
    store().editBundles = [](Json &answer) {
        answer["bundles"][0]["kem_prekey_id"] = nullptr;
        answer["bundles"][0]["one_time_prekey_public"] = nullptr;
    };
    const BlobView b(runTask(api->fetchPeerBundle(QStringLiteral("acc-7"))).bundles.at(0).bundle);
    EXPECT_EQ(b.kemId, 0u);
    EXPECT_EQ(b.oneTimePublic, zeros(33));
}

TEST_F(PreKeysApiServiceTest, APaddedIdentityKeyComesBackWithoutPadding)
{
    runTask(api->uploadBundles(nativeBlobs(1, 1)));
    const QByteArray key(32, '\x07'); // 32 bytes: base64url with one "="
    const QString padded = base64UrlNoPad(key) + QStringLiteral("=");
    store().editBundles = [&](Json &answer) { answer["bundles"][0]["identity_public_key"] = ss(padded); };
    const PeerDeviceBundle device = runTask(api->fetchPeerBundle(QStringLiteral("acc-7"))).bundles.at(0);
    EXPECT_EQ(device.identityKey, base64UrlNoPad(key));
    EXPECT_FALSE(device.identityKey.contains(QLatin1Char('=')));
    EXPECT_EQ(BlobView(device.bundle).identity, key);
}

TEST_F(PreKeysApiServiceTest, MalformedAnswersAreFormatErrors)
{
    runTask(api->uploadBundles(nativeBlobs(1, 1)));
    const QList<std::pair<const char *, std::function<void(Json &)>>> bundleCases = {
        {"no account_id", [](Json &a) { a.erase("account_id"); }},
        {"account_id not text", [](Json &a) { a["account_id"] = 7; }},
        {"no bundles", [](Json &a) { a.erase("bundles"); }},
        {"bundles not a list", [](Json &a) { a["bundles"] = Json::object(); }},
        {"device not an object", [](Json &a) { a["bundles"][0] = "dev"; }},
        {"no device_id", [](Json &a) { a["bundles"][0].erase("device_id"); }},
        {"no identity key", [](Json &a) { a["bundles"][0].erase("identity_public_key"); }},
        {"no signed prekey signature", [](Json &a) { a["bundles"][0].erase("signed_prekey_signature"); }},
        {"no signed prekey id", [](Json &a) { a["bundles"][0].erase("signed_prekey_id"); }},
        {"signed prekey id as text", [](Json &a) { a["bundles"][0]["signed_prekey_id"] = "1"; }},
        {"negative one-time id", [](Json &a) { a["bundles"][0]["one_time_prekey_id"] = -1; }},
        {"id past 32 bits", [](Json &a) { a["bundles"][0]["kem_prekey_id"] = 4294967296LL; }},
        {"identity key not base64url", [](Json &a) { a["bundles"][0]["identity_public_key"] = "ab+/"; }},
        {"KEM key of impossible length", [](Json &a) { a["bundles"][0]["kem_prekey_public"] = "abcde"; }},
        {"one-time key as a number", [](Json &a) { a["bundles"][0]["one_time_prekey_public"] = 5; }},
        {"negative log leaf", [](Json &a) { a["bundles"][0]["kt_leaf_index"] = -1; }},
        {"log leaf as text", [](Json &a) { a["bundles"][0]["kt_leaf_index"] = "3"; }},
    };
    for (const auto &[name, edit] : bundleCases) {
        SCOPED_TRACE(name);
        store().editBundles = edit;
        expectFormatError(api->fetchPeerBundle(QStringLiteral("acc-7")), name);
    }
    store().editBundles = [](Json &a) { a["bundles"] = Json::array(); };
    EXPECT_TRUE(runTask(api->fetchPeerBundle(QStringLiteral("acc-7"))).bundles.isEmpty());

    const QList<std::pair<const char *, QByteArray>> countCases = {
        {"no count", "{}"}, {"count as text", R"({"one_time_count":"3"})"}, {"not JSON", "three"}, {"a list", "[3]"}};
    for (const auto &[name, body] : countCases) {
        SCOPED_TRACE(name);
        service.failNext("GET", QStringLiteral("/v1/prekeys/count/me"), 200, body);
        expectFormatError(api->fetchOwnOneTimeCount(), name);
    }

    const QByteArray blob = nativeBlobs(2, 1).first();
    const QList<std::pair<const char *, QByteArray>> uploadCases = {
        {"no device_id",
         R"({"identity_key_stored":true,"signed_prekey_id":1,"one_time_prekeys_stored":1,"kem_prekeys_stored":1})"},
        {"stored flag as text",
         R"({"device_id":"d","identity_key_stored":"true","signed_prekey_id":1,"one_time_prekeys_stored":1,"kem_prekeys_stored":1})"},
        {"no KEM count",
         R"({"device_id":"d","identity_key_stored":true,"signed_prekey_id":1,"one_time_prekeys_stored":1})"},
    };
    for (const auto &[name, body] : uploadCases) {
        SCOPED_TRACE(name);
        service.failNext("POST", QStringLiteral("/v1/prekeys"), 201, body);
        expectFormatError(api->uploadBundles({blob}), name);
    }
}

TEST_F(PreKeysApiServiceTest, AccountIdsStayOneSegmentAndServiceErrorsPassThrough)
{
    try {
        runTask(api->fetchPeerBundle(QStringLiteral("../accounts/me?x=1")));
        ADD_FAILURE() << "no ApiException";
    } catch (const ApiException &e) {
        // The bundle route took the whole id as its one segment.
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.detail(), QStringLiteral("account_not_found"));
    }
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/prekeys/..%2Faccounts%2Fme%3Fx%3D1"));

    const PreKeysApiService stranger(QStringLiteral("not-a-token"), standardRestOptions(service.apiBase()));
    try {
        runTask(stranger.fetchOwnOneTimeCount());
        ADD_FAILURE() << "no ApiException";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 401);
    }
}
