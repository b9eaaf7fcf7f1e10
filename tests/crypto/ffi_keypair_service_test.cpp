// The identity keypair service and the recovery phrase over the real library.
#include "crypto/bridge/core_lib.h"
#include "crypto/ffi_keypair_service.h"
#include "crypto/bridge/native_api.h"
#include "crypto/recovery_phrase.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

// A secret store whose writes can be made to fail.
class FlakySecretStore final : public SecretStore {
public:
    // When set, write throws before reaching inner, so the secret already stored stays as it was.
    bool failWrites = false;
    InMemorySecretStore inner;
    QCoro::Task<std::optional<QByteArray>> read(QString key) override { return inner.read(key); }
    // Forwards to the in-memory store unless writes are made to fail.
    QCoro::Task<> write(QString key, QByteArray value) override
    {
        if (failWrites)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("locked"));
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }
};

// Every service built on this key shares one stored secret; another key in the same store holds a
// separate keypair.
const QString kKey = QStringLiteral("velto.identity.secret.v1");

class KeypairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All tests share one loaded library, but each gets an empty store.
        lib = test::processCoreLib();
        store = std::make_shared<InMemorySecretStore>();
    }
    std::shared_ptr<CoreLib> lib;
    std::shared_ptr<InMemorySecretStore> store;
};

// Runs the task and returns the message of any std::exception; a task that succeeds gives a marker
// text that fails the comparison visibly.
template <class T>
QString failureText(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST_F(KeypairTest, AFreshInstanceHoldsNothing)
{
    // An uninitialised library proves that nothing reaches it.
    auto unloaded = std::make_shared<CoreLib>(test::NativeRecorder::options());
    FfiKeypairService service(kKey, store, unloaded);
    // With nothing stored, load and loadKeypair answer nullopt without a library call.
    EXPECT_EQ(runTask(service.load()), std::nullopt);
    EXPECT_EQ(runTask(service.loadKeypair()), std::nullopt);
    // Each entry point checks for a held keypair first and has its own message; the exact texts
    // are compared.
    EXPECT_EQ(failureText(service.sign("m")), QStringLiteral("No keypair — call generateKeypair() or load() first"));
    try {
        // publicKeyBytes is not a task, so its StateError is thrown directly.
        service.publicKeyBytes();
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No keypair loaded"));
    }
    EXPECT_EQ(failureText(service.generateRecoveryPhrase()),
              QStringLiteral("No keypair loaded — call generateKeypair() or load() first"));
}

TEST_F(KeypairTest, AGeneratedKeypairIsStoredSignsAndLoadsBackElsewhere)
{
    FfiKeypairService service(kKey, store, lib);
    const PublicKeypair keypair = runTask(service.generateKeypair());
    // 64 lowercase hex characters, a 32-byte public key.
    EXPECT_EQ(keypair.publicKeyHex.size(), 64);
    EXPECT_EQ(keypair.publicKeyHex, keypair.publicKeyHex.toLower());
    EXPECT_EQ(service.publicKeyBytes().toHex(), keypair.publicKeyHex.toLatin1());
    // Generation also writes the secret under kKey.
    ASSERT_NE(store->heldForTest(kKey), nullptr);

    const QByteArray signature = runTask(service.sign("login challenge"));
    // The signature checks against the held public key with the free verify call.
    EXPECT_TRUE(runTask(verify(service.publicKeyBytes(), "login challenge", signature)));

    // A second service over the same store and key loads the same keypair.
    FfiKeypairService other(kKey, store, lib);
    EXPECT_EQ(runTask(other.load()), keypair);
    EXPECT_EQ(runTask(other.sign("login challenge")), signature); // Ed25519 is deterministic

    // Another storage key in the same store is another keypair.
    FfiKeypairService work(QStringLiteral("velto.identity.secret.work.v1"), store, lib);
    EXPECT_EQ(runTask(work.load()), std::nullopt);
}

TEST_F(KeypairTest, LoadKeypairPrefersWhatIsHeld)
{
    // loadKeypair returns the keypair already held and skips the store, so removing the stored
    // secret does not change its answer.
    FfiKeypairService service(kKey, store, lib);
    const PublicKeypair first = runTask(service.generateKeypair());
    runTask(store->remove(kKey));
    EXPECT_EQ(runTask(service.loadKeypair()), first);
    // load finding nothing stored leaves the held keypair in place.
    EXPECT_EQ(runTask(service.load()), std::nullopt); // nothing stored: the held values stay
    EXPECT_EQ(runTask(service.loadKeypair()), first);
}

TEST_F(KeypairTest, AFailedGenerationChangesNothingHeld)
{
    auto flaky = std::make_shared<FlakySecretStore>();
    FfiKeypairService service(kKey, flaky, lib);
    const PublicKeypair first = runTask(service.generateKeypair());
    flaky->failWrites = true;
    // The store's error text passes through unchanged, and the first keypair stays held.
    EXPECT_EQ(failureText(service.generateKeypair()), QStringLiteral("locked"));
    EXPECT_EQ(runTask(service.loadKeypair()), first);
    EXPECT_EQ(service.publicKeyBytes().toHex(), first.publicKeyHex.toLatin1());
}

TEST_F(KeypairTest, AStoredSecretTheLibraryRejectsIsKept)
{
    const QByteArray garbage(64, '\x5a'); // 64 bytes whose second half is no public key of the first
    runTask(store->write(kKey, garbage));
    FfiKeypairService service(kKey, store, lib);
    // A second load fails the same way, and the refused secret is still there after each attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(service.load());
            FAIL();
        } catch (const VeltoCryptoError &e) {
            EXPECT_EQ(e.value(), VeltoCryptoError::badInput);
        }
        ASSERT_NE(store->heldForTest(kKey), nullptr) << "the only copy of the secret was deleted";
        EXPECT_EQ(*store->heldForTest(kKey), garbage);
    }
    // A refused load leaves no keypair held.
    EXPECT_THROW(service.publicKeyBytes(), StateError);
}

TEST_F(KeypairTest, LoadWithoutTheLibraryFailsAndKeepsTheSecret)
{
    FfiKeypairService writer(kKey, store, lib);
    runTask(writer.generateKeypair());
    const QByteArray stored = *store->heldForTest(kKey);

    auto unloaded = std::make_shared<CoreLib>(test::NativeRecorder::options());
    FfiKeypairService service(kKey, store, unloaded);
    // The load fails with a message naming initCoreLib, and the stored secret is untouched.
    EXPECT_TRUE(failureText(service.load()).contains(QStringLiteral("initCoreLib")));
    ASSERT_NE(store->heldForTest(kKey), nullptr);
    EXPECT_EQ(*store->heldForTest(kKey), stored);
}

// --- recovery phrase ---------------------------------------------------------------

TEST(RecoveryPhrase, TheWordListIs256DistinctNfcWords)
{
    const QStringList &words = recoveryWordList();
    ASSERT_EQ(words.size(), 256);
    // 256 entries in a set of 256 means no word repeats.
    EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 256);
    for (const QString &w : words)
        EXPECT_EQ(w, w.normalized(QString::NormalizationForm_C));
    // Fixed positions pin the order of the list.
    EXPECT_EQ(words[0], QStringLiteral("여명"));
    EXPECT_EQ(words[120], QStringLiteral("벌"));
    EXPECT_EQ(words[181], QStringLiteral("재"));
    EXPECT_EQ(words[255], QStringLiteral("풀냄새"));
}

TEST(RecoveryPhrase, WordsComeFromTheLabelledDigestOfTheSeed)
{
    QByteArray seed;
    // A seed of the bytes 0 to 31.
    for (int i = 0; i < 32; ++i)
        seed += char(i);
    EXPECT_EQ(mnemonicFromEntropy(seed).join(QLatin1Char(' ')),
              QStringLiteral("옹달샘 얼음 눈밭 깨끗함 저녁 달무리 파도결 왕잠자리 가람 신선함 뱀 정겨움"));
    // A one-byte seed still yields twelve words, so the words are not taken straight from the
    // seed's bytes.
    EXPECT_EQ(mnemonicFromEntropy(QByteArray(1, '\x01')).join(QLatin1Char(' ')),
              QStringLiteral("돌다리 안온 너구리 반딧불 안온 감나무 맹꽁이 봄날 가물치 산봉우리 바람 제비"));
    try {
        // An empty seed is refused with ArgumentError.
        mnemonicFromEntropy(QByteArray());
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("seed: must not be empty"));
    }
}

TEST_F(KeypairTest, ThePhraseIsTheSecretsAndOnlyItsFirstThreeWordsVerify)
{
    FfiKeypairService service(kKey, store, lib);
    runTask(service.generateKeypair());
    // An empty word list is refused.
    EXPECT_FALSE(runTask(service.verifyRecoveryPhrasePrefix({})));
    const QStringList phrase = runTask(service.generateRecoveryPhrase());
    ASSERT_EQ(phrase.size(), 12);
    // The phrase is the mnemonic of the stored secret, always twelve words.
    EXPECT_EQ(phrase, mnemonicFromEntropy(*store->heldForTest(kKey)));

    // NFD form of the first word; it counts as correct below only if identical to the stored word,
    // so words are compared exactly, not after normalising.
    const QString decomposed = phrase[0].normalized(QString::NormalizationForm_D);
    // A later word of the phrase that is not its third (words may repeat in a phrase).
    const QString notThird =
        *std::find_if(phrase.cbegin() + 3, phrase.cend(), [&](const QString &w) { return w != phrase[2]; });
    // Only the first three words, in order and exactly as given, pass; two, four, a wrong third
    // word or a trailing space fail.
    const struct {
        QStringList words;
        bool ok;
    } cases[] = {
        {phrase.mid(0, 3), true},
        {phrase.mid(0, 2), false},
        {phrase.mid(0, 4), false},
        {{phrase[0], phrase[1], notThird}, false},
        {{phrase[0] + QLatin1Char(' '), phrase[1], phrase[2]}, false},
        {{decomposed, phrase[1], phrase[2]}, decomposed == phrase[0]},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runTask(service.verifyRecoveryPhrasePrefix(c.words)), c.ok)
            << c.words.join(QLatin1Char(',')).toStdString();

    // Another instance of the same secret computes the same words, but checks only its own.
    FfiKeypairService other(kKey, store, lib);
    runTask(other.load());
    // The second instance has made no phrase, so the prefix check fails, yet its phrase comes out
    // identical.
    EXPECT_FALSE(runTask(other.verifyRecoveryPhrasePrefix(phrase.mid(0, 3))));
    EXPECT_EQ(runTask(other.generateRecoveryPhrase()), phrase);
}
