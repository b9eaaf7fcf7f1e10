// The gossip check, the self-audit and leaf proofs against the fake log over HTTP.
#include "foundation/codec.h"
#include "foundation/preference_store.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "fake_account.h"
#include "fake_kt.h"
#include "fake_service.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace velto;
using namespace velto::test;

namespace {

// A signature verifier built on libsodium's Ed25519 detached check. A key or signature of the
// wrong length returns false before libsodium, which reads fixed-size buffers, is called.
SignatureVerifier sodiumVerifier()
{
    return [](QByteArray publicKey, QByteArray message, QByteArray signature) -> QCoro::Task<bool> {
        if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
            co_return false;
        co_return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                              reinterpret_cast<const unsigned char *>(message.constData()),
                                              size_t(message.size()),
                                              reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
    };
}

// A deterministic 32-byte identity key for leaf i (SHA-256 of i's decimal text), so any test can
// recompute which key a leaf should hold.
QByteArray identityKey(int i) { return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256); }

QString b64(const QByteArray &bytes) { return base64UrlNoPad(bytes); }

// The fixture joins the fake service hosting a fake key-transparency log, an in-memory preference
// store where the gossip service remembers its last tree head, and a KtGossipService trusting the
// fake log's own key. The members are declared after service because their initializers call
// service.apiBase() and kt().
class KtGossipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        ASSERT_GE(sodium_init(), 0);
    }

    FakeKt &kt() { return service.state<FakeKt>(); }
    // Each new leaf's key is derived from the log's current size, so leaf i always holds
    // identityKey(i) however the appends are batched.
    void append(int count)
    {
        for (int i = 0; i < count; ++i)
            kt().appendIdentityKey(identityKey(int(kt().log.size())));
    }
    // Builds a fresh gossip service that shares the fixture's API client and preferences; tests
    // use it to swap the trusted log key or the verifier.
    std::shared_ptr<KtGossipService> gossipWith(QString logKeyHex, SignatureVerifier verifier = sodiumVerifier())
    {
        return std::make_shared<KtGossipService>(api, std::move(verifier), std::move(logKeyHex), prefs,
                                                 ktRestOptions(service.apiBase()));
    }
    ConsistencyResult check() { return runTask(gossip->checkConsistency()); }
    // Reads the head back as checkConsistency left it in prefs; it is nullopt when nothing
    // readable is remembered.
    std::optional<qint64> rememberedSize() const
    {
        const auto head = readRememberedTreeHead(*prefs);
        return head ? std::optional<qint64>(head->treeSize) : std::nullopt;
    }
    std::optional<QString> rememberedRoot() const
    {
        const auto head = readRememberedTreeHead(*prefs);
        return head ? std::optional<QString>(head->root) : std::nullopt;
    }
    // Counts fetches of consistency proofs. An unchanged head or a badly signed one must not
    // trigger any.
    int proofRequests() const { return service.countTo("GET", QStringLiteral("/v1/kt/consistency")); }
    // The root as unpadded base64url, the text form the fake publishes.
    QString rootText(const FakeKtTree &tree, qint64 size) const { return b64(tree.root(size)); }

    // Expects the check to fail as a suspected fork and to leave the remembered head.
    void expectSplitView(const QString &message, qint64 oldSize, qint64 newSize)
    {
        // The head is captured before the check so it can be compared afterwards: a suspected fork
        // must not move it.
        const auto size = rememberedSize();
        const auto root = rememberedRoot();
        try {
            check();
            ADD_FAILURE() << "no SplitViewSuspected for: " << message.toStdString();
        } catch (const SplitViewSuspected &e) {
            EXPECT_EQ(e.message(), message);
            EXPECT_EQ(e.oldSize(), oldSize);
            EXPECT_EQ(e.newSize(), newSize);
            // what() packs the message and both sizes, for example "SplitViewSuspected(tree_size
            // went backwards; old=4 new=3)".
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("SplitViewSuspected(%1; old=%2 new=%3)").arg(message).arg(oldSize).arg(newSize));
        }
        EXPECT_EQ(rememberedSize(), size);
        EXPECT_EQ(rememberedRoot(), root);
    }

    FakeService service;
    bool started = service.start();
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    std::shared_ptr<KtApiService> api = std::make_shared<KtApiService>(ktRestOptions(service.apiBase()));
    // Initialised from kt(), which is only valid because service is declared and started earlier
    // in the class.
    std::shared_ptr<KtGossipService> gossip = gossipWith(kt().publicKeyHex());
};

} // namespace

TEST_F(KtGossipTest, FirstCheckRemembersTheHeadAndTheSameHeadIsUnchangedWithoutAProof)
{
    // Nothing published yet: nothing to remember.
    EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::NoSth, std::nullopt, std::nullopt}));
    // NoSth writes no preference at all.
    EXPECT_TRUE(prefs->keys().isEmpty());

    append(3);
    const QString root = rootText(kt().log, 3);
    // The first head is accepted on first sight with no proof, since there is nothing earlier to
    // prove it against.
    EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::FirstSth, 3, root}));
    EXPECT_EQ(rememberedSize(), 3);
    EXPECT_EQ(rememberedRoot(), root);

    // The same size and the same root give Unchanged without asking the log for a proof.
    EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::Unchanged, 3, root}));
    EXPECT_EQ(proofRequests(), 0);
    EXPECT_EQ(rememberedSize(), 3);
}

TEST_F(KtGossipTest, ConsistentGrowthIsVerifiedAndRememberedAtEverySize)
{
    append(1);
    // Establishes the first head at size 1, so every later check has a previous size to prove
    // from.
    check();
    // These sizes sit at and just past powers of two, where the shape of an RFC 6962 consistency
    // proof changes. Each step is proven from the previous remembered size.
    for (int size : {2, 3, 4, 5, 8, 9, 16, 17, 31, 32, 33}) {
        SCOPED_TRACE(size);
        append(size - int(kt().log.size()));
        const QString root = rootText(kt().log, size);
        EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::VerifiedAppend, size, root}));
        EXPECT_EQ(rememberedSize(), size);
        EXPECT_EQ(rememberedRoot(), root);
    }
    const auto proofs = service.requestsTo("GET", QStringLiteral("/v1/kt/consistency"));
    ASSERT_FALSE(proofs.isEmpty());
    // The last step asked for a proof from 32 to 33: first is the remembered size and second is
    // the fresh head's size.
    EXPECT_EQ(proofs.last().query.queryItemValue(QStringLiteral("first")), QStringLiteral("32"));
    EXPECT_EQ(proofs.last().query.queryItemValue(QStringLiteral("second")), QStringLiteral("33"));

    // An account registered with the service lands in the log and is a verified append.
    FakeAccount account;
    account.accountId = QStringLiteral("acc-kt");
    account.identityKey = b64(identityKey(1000));
    // Registering an account with the fake service appends its identity key to the log, so the
    // size goes from 33 to 34 and leaf 33 holds that key.
    service.state<FakeAccounts>().accounts.push_back(account);
    EXPECT_EQ(check().outcome, ConsistencyOutcome::VerifiedAppend);
    EXPECT_EQ(rememberedSize(), 34);
    EXPECT_EQ(kt().log.leafData(33), identityKey(1000));
}

TEST_F(KtGossipTest, EverySuspectedForkIsCaughtAndLeavesTheRememberedHead)
{
    struct Case {
        const char *message;
        std::function<void()> fork;
        qint64 newSize;
        int proofRequests; // during the failing check
    };
    // In the first two cases the forked view has the same size (4) or a smaller one (3), so the
    // fork is caught without a proof. The other three grow to 6 and fail on the proof itself.
    const QList<Case> cases = {
        {"root changed at fixed tree_size", [this] { kt().fork(3, {QByteArray("other")}); }, 4, 0},
        {"tree_size went backwards", [this] { kt().fork(3, {}); }, 3, 0},
        // Another history that grew from an earlier point.
        {"consistency proof first_root != our stored root",
         [this] {
             kt().fork(2, {"a", "b", "c", "d"});
         },
         6, 1},
        {"consistency proof second_root != fresh STH root",
         [this] {
             append(2);
             kt().serveFork = false;
             kt().editConsistency = [](Json &j) { j["second_root"] = ss(b64(QByteArray(32, 'x'))); };
         },
         6, 1},
        // A forking log that claims our root but cannot prove the extension.
        {"consistency proof failed local RFC6962 verification",
         [this] {
             const QString ours = rootText(kt().log, 4);
             kt().fork(3, {"x", "y", "z"});
             kt().editConsistency = [ours](Json &j) { j["first_root"] = ss(ours); };
         },
         6, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Resets the fake log, the preferences and the gossip service, so each case starts from a
        // freshly remembered head at size 4.
        service.state<FakeKt>() = FakeKt{};
        prefs = std::make_shared<InMemoryPreferenceStore>();
        gossip = gossipWith(kt().publicKeyHex());
        append(4);
        ASSERT_EQ(check().outcome, ConsistencyOutcome::FirstSth);
        // Earlier requests are cleared so proofRequests counts only the failing check.
        service.clearRequests();

        // serveFork makes the fake answer with the forked view; the second_root case turns it off
        // again to serve genuine growth with an edited proof.
        kt().serveFork = true;
        c.fork();
        expectSplitView(QString::fromUtf8(c.message), 4, c.newSize);
        EXPECT_EQ(proofRequests(), c.proofRequests);
    }

    // The fork stays caught on every later check, until the log agrees again.
    expectSplitView(QStringLiteral("consistency proof failed local RFC6962 verification"), 4, 6);
    // With the genuine log served and the proof untouched, one more leaf gives a normal extension
    // from the remembered size 4 to 5.
    kt().serveFork = false;
    kt().editConsistency = nullptr;
    append(1);
    EXPECT_EQ(check().outcome, ConsistencyOutcome::VerifiedAppend);
}

TEST_F(KtGossipTest, TheRememberedHeadIsOneValueAndATornPairOfEarlierVersionsIsNoFork)
{
    append(3);
    const QString root3 = rootText(kt().log, 3);
    ASSERT_EQ(check().outcome, ConsistencyOutcome::FirstSth);
    // One key, one write: nothing can separate the size from its root.
    EXPECT_EQ(prefs->keys(), QStringList{kKtLastTreeHeadKey});
    // The single value is the size, a colon and the root text, for example "3:" followed by the
    // root.
    EXPECT_EQ(prefs->getString(kKtLastTreeHeadKey), QStringLiteral("3:") + root3);

    // Earlier versions wrote the size, then the root; a kill in between left the new
    // size beside the old root. Simulated by the first of the two writes only.
    const auto tornAt = [&](qint64 size) {
        prefs = std::make_shared<InMemoryPreferenceStore>();
        prefs->setInt(kKtLastTreeSizeKey, size);
        prefs->setString(kKtLastRootKey, root3);
        gossip = gossipWith(kt().publicKeyHex());
    };
    append(2); // the log is at 5, and the torn write stored 5
    tornAt(5);
    // A torn pair is not reported as a fork: the check re-anchors on the log's current head as
    // FirstSth and leaves only the single-value key.
    EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::FirstSth, 5, rootText(kt().log, 5)}));
    EXPECT_EQ(prefs->keys(), QStringList{kKtLastTreeHeadKey});
    append(3); // the log grew on after the torn write
    tornAt(5);
    // This holds even after the log grew past the torn size: the head is re-anchored at the
    // current size 8, not at the stored 5.
    EXPECT_EQ(check(), (ConsistencyResult{ConsistencyOutcome::FirstSth, 8, rootText(kt().log, 8)}));
    EXPECT_EQ(rememberedSize(), 8);

    // A whole pair of earlier versions still anchors the check, and moves to one key.
    prefs = std::make_shared<InMemoryPreferenceStore>();
    prefs->setInt(kKtLastTreeSizeKey, 3);
    prefs->setString(kKtLastRootKey, root3);
    gossip = gossipWith(kt().publicKeyHex());
    EXPECT_EQ(readRememberedTreeHead(*prefs), (RememberedTreeHead{3, root3, true}));
    // An intact old pair is proven from 3 to 8 like any remembered head, then rewritten in the
    // single-value form.
    EXPECT_EQ(check().outcome, ConsistencyOutcome::VerifiedAppend);
    EXPECT_EQ(prefs->keys(), QStringList{kKtLastTreeHeadKey});
    // ... and what no interrupted write can produce stays a fork: a log that shrank.
    prefs->remove(kKtLastTreeHeadKey);
    // The gossip service still uses this same preference object, so these writes take effect on
    // the next check.
    prefs->setInt(kKtLastTreeSizeKey, 9);
    prefs->setString(kKtLastRootKey, root3);
    expectSplitView(QStringLiteral("tree_size went backwards"), 9, 8);
    // A torn pair needs both keys of the old form; the one value is never torn.
    prefs = std::make_shared<InMemoryPreferenceStore>();
    // The single-value form is trusted as it stands: a size-8 head with the size-3 root is a fork,
    // not a torn write.
    prefs->setString(kKtLastTreeHeadKey, QStringLiteral("8:") + root3);
    gossip = gossipWith(kt().publicKeyHex());
    expectSplitView(QStringLiteral("root changed at fixed tree_size"), 8, 8);

    // A value that does not read as a head counts as none.
    for (const QString &bad : {QStringLiteral("8"), QStringLiteral(":abc"), QStringLiteral("x:abc"),
                               QStringLiteral("-1:abc"), QStringLiteral("8:")}) {
        prefs->setString(kKtLastTreeHeadKey, bad);
        EXPECT_EQ(readRememberedTreeHead(*prefs), std::nullopt) << bad.toStdString();
    }
}

TEST_F(KtGossipTest, AProofTheServiceWillNotSendIsASuspectedFork)
{
    append(4);
    check();
    append(2);
    const QString prefix = QStringLiteral("consistency proof unavailable: ");

    // A one-shot 503 on the proof endpoint. Failing to get a proof is treated as a suspected fork,
    // with the service's answer after the prefix.
    service.failNext("GET", QStringLiteral("/v1/kt/consistency"), 503, R"({"detail":"busy"})");
    try {
        check();
        ADD_FAILURE() << "no SplitViewSuspected";
    } catch (const SplitViewSuspected &e) {
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        EXPECT_EQ(e.oldSize(), 4);
        EXPECT_EQ(e.newSize(), 6);
    }
    // A time-out of the gossip service's own client counts the same.
    RestOptions quick = ktRestOptions(service.apiBase());
    // A 200 ms receive timeout against a 1000 ms delay makes the proof request time out. impatient
    // shares prefs, so the head check below still applies.
    quick.receiveTimeoutMs = 200;
    const auto impatient = std::make_shared<KtGossipService>(api, sodiumVerifier(), kt().publicKeyHex(), prefs, quick);
    service.delayNext("GET", QStringLiteral("/v1/kt/consistency"), 1000);
    EXPECT_THROW(runTask(impatient->checkConsistency()), SplitViewSuspected);
    EXPECT_EQ(rememberedSize(), 4);

    // A malformed answer is not a transport failure: it passes unchanged.
    kt().editConsistency = [](Json &j) { j["proof"] = Json::array({5}); };
    EXPECT_THROW(check(), FormatError);
    kt().editConsistency = [](Json &j) { j.erase("first_root"); };
    EXPECT_THROW(check(), FormatError);
    kt().editConsistency = [](Json &j) { j["second_root"] = "not base64!"; };
    EXPECT_THROW(check(), FormatError);
    EXPECT_EQ(rememberedSize(), 4);

    // An absent proof list is empty (and an empty proof cannot show 4 -> 6).
    kt().editConsistency = [](Json &j) { j.erase("proof"); };
    EXPECT_THROW(check(), SplitViewSuspected);
    kt().editConsistency = nullptr;
    // With the answer untouched, the same growth from 4 to 6 verifies.
    EXPECT_EQ(check().outcome, ConsistencyOutcome::VerifiedAppend);
}

TEST_F(KtGossipTest, RootsAreRememberedAsSentAndComparedAsText)
{
    append(4);
    // The first head arrives padded: remembered exactly so.
    kt().editSth = [](Json &j) { j["root_hash"] = j["root_hash"].get<std::string>() + "="; };
    EXPECT_EQ(check().outcome, ConsistencyOutcome::FirstSth);
    EXPECT_EQ(rememberedRoot(), rootText(kt().log, 4) + QLatin1Char('='));

    // The same root without padding at the same size is another text.
    kt().editSth = nullptr;
    // The unpadded root at the same size 4 is a different text from the remembered padded one, so
    // it is reported as a fork even though the bytes are equal.
    expectSplitView(QStringLiteral("root changed at fixed tree_size"), 4, 4);

    // Growth still decodes the padded remembered root to the same bytes.
    append(1);
    // For growth, the remembered root is decoded to bytes before the proof is checked, so padding
    // does not matter. The new head is then remembered unpadded, as it was sent.
    EXPECT_EQ(check().outcome, ConsistencyOutcome::VerifiedAppend);
    EXPECT_EQ(rememberedRoot(), rootText(kt().log, 5));
}

TEST_F(KtGossipTest, OnlyAHeadSignedByTheConfiguredLogKeyCounts)
{
    append(2);
    struct Case {
        const char *name;
        QString logKey;
        std::function<void(FakeKt &)> tamper;
        SignatureVerifier verifier;
    };
    const QString key = kt().publicKeyHex();
    const auto none = [](FakeKt &) {};
    // Every case must fail with KtVerificationError before any head is remembered or any proof is
    // fetched. A wrong, malformed or missing trusted key and a head edited after signing are
    // treated alike.
    const QList<Case> cases = {
        {"no log key configured", QString(), none, sodiumVerifier()},
        {"configured key not hex", QStringLiteral("zz"), none, sodiumVerifier()},
        {"configured key too short", key.left(62), none, sodiumVerifier()},
        // The head names the key that signed it; that key is not trusted.
        {"signed by another key", key, [](FakeKt &kt) { kt.setSeed(QByteArray(32, '\x07')); }, sodiumVerifier()},
        {"tree size changed after signing", key, [](FakeKt &kt) { kt.editSth = [](Json &j) { j["tree_size"] = 1; }; },
         sodiumVerifier()},
        {"root changed after signing", key,
         [](FakeKt &kt) { kt.editSth = [](Json &j) { j["root_hash"] = ss(b64(QByteArray(32, 'r'))); }; },
         sodiumVerifier()},
        {"signed_at changed after signing", key,
         [](FakeKt &kt) { kt.editSth = [](Json &j) { j["signed_at"] = "2000-01-01T00:00:00Z"; }; }, sodiumVerifier()},
        {"signature not base64url", key, [](FakeKt &kt) { kt.editSth = [](Json &j) { j["signature"] = "%%%"; }; },
         sodiumVerifier()},
        {"verifier refuses its input", key, none,
         [](QByteArray, QByteArray, QByteArray) -> QCoro::Task<bool> {
             throw FormatError(QStringLiteral("bad key"));
             co_return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case may change the seed or the STH edit, so both are restored first.
        kt().setSeed(kDefaultFakeKtLogSeed);
        kt().editSth = nullptr;
        c.tamper(kt());
        // g shares the fixture's prefs, so the emptiness check below covers every case.
        auto g = gossipWith(c.logKey, c.verifier);
        EXPECT_THROW(runTask(g->checkConsistency()), KtVerificationError);
        EXPECT_TRUE(prefs->keys().isEmpty());
        EXPECT_EQ(proofRequests(), 0);
    }

    // With the right key, a remembered head is not moved by a badly signed one.
    kt().setSeed(kDefaultFakeKtLogSeed);
    kt().editSth = nullptr;
    EXPECT_EQ(check().outcome, ConsistencyOutcome::FirstSth);
    append(3);
    // After growth, a head signed by another key is rejected and the remembered size stays at 2.
    kt().setSeed(QByteArray(32, '\x07'));
    EXPECT_THROW(check(), KtVerificationError);
    EXPECT_EQ(rememberedSize(), 2);
}

TEST_F(KtGossipTest, SelfCheckTurnsEveryOutcomeIntoAState)
{
    // runKtSelfCheck turns each consistency outcome, including failures, into a KtSelfState value
    // instead of throwing.
    auto self = [this] { return runTask(runKtSelfCheck(gossip)); };
    EXPECT_EQ(self(),
              (KtSelfState{KtSelfStatus::Unavailable, std::nullopt, QStringLiteral("아직 게시된 키 로그가 없어요")}));
    append(2);
    EXPECT_EQ(self(), (KtSelfState{KtSelfStatus::FirstSeen, 2, std::nullopt}));
    // After the first sighting, the same head and later growth both report Verified with the
    // current size.
    EXPECT_EQ(self(), (KtSelfState{KtSelfStatus::Verified, 2, std::nullopt}));
    append(3);
    EXPECT_EQ(self(), (KtSelfState{KtSelfStatus::Verified, 5, std::nullopt}));
    EXPECT_EQ(rememberedSize(), 5); // the self-audit moves the remembered head too

    // The forked view has 5 leaves, like the remembered head, but a different root. The state
    // carries the fork message and no size.
    kt().fork(4, {"other"});
    kt().serveFork = true;
    EXPECT_EQ(self(), (KtSelfState{KtSelfStatus::SplitViewSuspected, std::nullopt,
                                   QStringLiteral("root changed at fixed tree_size")}));
    kt().serveFork = false;

    // Without a configured log key, the state is Unavailable with a different message than the
    // empty-log one.
    gossip = gossipWith(QString());
    EXPECT_EQ(self(), (KtSelfState{KtSelfStatus::Unavailable, std::nullopt, QStringLiteral("검증할 수 없어요")}));
    gossip = gossipWith(kt().publicKeyHex());
    service.failNext("GET", QStringLiteral("/v1/kt/sth"), 500);
    // A server error fetching the head is also Unavailable rather than an exception.
    EXPECT_EQ(self().status, KtSelfStatus::Unavailable);
}

TEST_F(KtGossipTest, LogRequestsAreBareAndHeadsAreParsedStrictly)
{
    // An empty log answers 404, which fetchLatestSth returns as nullopt.
    EXPECT_EQ(runTask(api->fetchLatestSth()), std::nullopt); // 404 while empty
    append(3);
    const auto sth = runTask(api->fetchLatestSth());
    ASSERT_TRUE(sth);
    EXPECT_EQ(sth->treeSize, 3);
    EXPECT_EQ(sth->rootHash, rootText(kt().log, 3));
    EXPECT_EQ(sth->ktPublicKey, kt().publicKeyHex());

    const FakeRequest &req = service.requests().last();
    // Log requests carry no Authorization or Content-Type header, only Accept: application/json.
    EXPECT_TRUE(req.header("Authorization").isEmpty());
    EXPECT_TRUE(req.header("Content-Type").isEmpty());
    EXPECT_EQ(req.header("Accept"), QByteArray("application/json"));
    // ktRestOptions sets both the connect and receive timeouts to 10 000 ms.
    EXPECT_EQ(api->client()->options().connectTimeoutMs, 10000);
    EXPECT_EQ(api->client()->options().receiveTimeoutMs, 10000);

    // A fractional tree_size is accepted and truncated, so 3.9 reads as 3.
    const Json good =
        Json::parse(R"({"tree_size":3.9,"root_hash":"r","signature":"s","kt_public_key":"k","signed_at":"t"})");
    EXPECT_EQ(SignedTreeHead::fromJson(good).treeSize, 3);
    // Each of the five fields fails both when missing and when it has the wrong type.
    for (const char *key : {"tree_size", "root_hash", "signature", "kt_public_key", "signed_at"}) {
        Json bad = good;
        bad.erase(key);
        EXPECT_THROW(SignedTreeHead::fromJson(bad), FormatError) << key;
        bad[key] = Json::array();
        EXPECT_THROW(SignedTreeHead::fromJson(bad), FormatError) << key;
    }
    Json negative = good;
    negative["tree_size"] = -1;
    EXPECT_THROW(SignedTreeHead::fromJson(negative), FormatError);

    // A 2xx answer that is not an object, and any other failure, reach the caller.
    kt().editSth = [](Json &j) { j = Json::array(); };
    EXPECT_THROW(runTask(api->fetchLatestSth()), FormatError);
    kt().editSth = nullptr;
    service.failNext("GET", QStringLiteral("/v1/kt/sth"), 500);
    EXPECT_THROW(runTask(api->fetchLatestSth()), ApiException);
    service.failNext("GET", QStringLiteral("/v1/kt/proofs"), 503);
    EXPECT_THROW(runTask(api->fetchLeafProof(0)), ApiException);
}

TEST_F(KtGossipTest, LeafKeysAreProvenOnlyByAPathToASignedRoot)
{
    append(5);
    for (int i = 0; i < 5; ++i) {
        // fetchCheckedLeaf returns the leaf's proof together with whether its inclusion under the
        // signed root was shown.
        const auto leaf = runTask(gossip->fetchCheckedLeaf(i));
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->proof.ikPub, b64(identityKey(i)));
        EXPECT_EQ(leaf->inclusion, KtLeafInclusion::Proven) << i;
    }
    EXPECT_EQ(
        service.requestsTo("GET", QStringLiteral("/v1/kt/proofs")).last().query.queryItemValue(QStringLiteral("leaf")),
        QStringLiteral("4"));
    // A leaf past the end of the 5-leaf log is nullopt, both through the checked call and the
    // plain API.
    EXPECT_EQ(runTask(gossip->fetchCheckedLeaf(5)), std::nullopt);
    EXPECT_EQ(runTask(api->fetchLeafProof(7)), std::nullopt);

    // The plain proof carries the key and nothing that was checked.
    const auto plain = runTask(api->fetchLeafProof(2));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ikPub, b64(identityKey(2)));

    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
        std::optional<KtLeafInclusion> inclusion; // none: KtVerificationError
    };
    // A missing or null path, or a proof for an older tree size than the signed head, cannot be
    // checked and reads as Unproven. A different key, a tampered path or a shortened path fails
    // the check and throws.
    const QList<Case> cases = {
        {"no audit path", [](Json &j) { j.erase("audit_path"); }, KtLeafInclusion::Unproven},
        {"null audit path", [](Json &j) { j["audit_path"] = nullptr; }, KtLeafInclusion::Unproven},
        {"proof for an older tree", [](Json &j) { j["tree_size"] = 4; }, KtLeafInclusion::Unproven},
        {"another key at the leaf", [](Json &j) { j["ik_pub"] = ss(b64(identityKey(99))); }, std::nullopt},
        {"tampered path", [](Json &j) { j["audit_path"][0] = ss(b64(QByteArray(32, 'p'))); }, std::nullopt},
        {"shortened path", [](Json &j) { j["audit_path"].erase(j["audit_path"].size() - 1); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt().editProof = c.edit;
        if (c.inclusion) {
            const auto leaf = runTask(gossip->fetchCheckedLeaf(2));
            ASSERT_TRUE(leaf);
            EXPECT_EQ(leaf->inclusion, *c.inclusion);
        } else {
            EXPECT_THROW(runTask(gossip->fetchCheckedLeaf(2)), KtVerificationError);
        }
    }

    // Answers for another leaf, and malformed answers, fail.
    kt().editProof = [](Json &j) { j["leaf_index"] = 3; };
    EXPECT_THROW(runTask(gossip->fetchCheckedLeaf(2)), FormatError);
    // ik_pub, leaf_index and tree_size are required; an audit path entry that is not a string is
    // rejected too.
    for (const char *key : {"ik_pub", "leaf_index", "tree_size"}) {
        kt().editProof = [key](Json &j) { j.erase(key); };
        EXPECT_THROW(runTask(api->fetchLeafProof(2)), FormatError) << key;
    }
    kt().editProof = [](Json &j) { j["audit_path"] = Json::array({1}); };
    EXPECT_THROW(runTask(api->fetchLeafProof(2)), FormatError);

    // A head not signed by the log key proves nothing either.
    kt().editProof = nullptr;
    // Even with an untouched proof, a head signed by another key proves nothing.
    kt().setSeed(QByteArray(32, '\x07'));
    EXPECT_THROW(runTask(gossip->fetchCheckedLeaf(2)), KtVerificationError);
}

// The same signature checks as above, done by the library's native verifier instead of libsodium.
TEST_F(KtGossipTest, TheNativeVerifierChecksTheLogsSignatures)
{
    ensureCoreLibInstance();
    append(3);
    gossip = gossipWith(kt().publicKeyHex(), nativeSignatureVerifier());
    EXPECT_EQ(check().outcome, ConsistencyOutcome::FirstSth);
    append(1);
    kt().setSeed(QByteArray(32, '\x07'));
    EXPECT_THROW(check(), KtVerificationError);
    kt().editSth = [](Json &j) { j["signature"] = "AAAA"; }; // a signature of the wrong length
    EXPECT_THROW(check(), KtVerificationError);
    // Neither rejected head moved the remembered size from 3.
    EXPECT_EQ(rememberedSize(), 3);
}
