// Secret stores over process memory and over an in-memory credential store, and the
// credential store's one-time probe with its memory fallback.
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/secret_store.h"
#include "platform/keychain_credential_store.h"
#include "run_task.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

// ---- behaviour shared by both secret stores -------------------------------------

struct StoreKind {
    // Appended to each test's name by the name generator in INSTANTIATE_TEST_SUITE_P.
    const char *name;
    // Called once per test, so no test sees values left by another.
    std::function<std::shared_ptr<SecretStore>()> make;
};

// Empty fixture: each TEST_P below runs once per StoreKind listed in INSTANTIATE_TEST_SUITE_P.
class SecretStoreContract : public ::testing::TestWithParam<StoreKind> {};

TEST_P(SecretStoreContract, ReadWriteReplaceDelete)
{
    auto store = GetParam().make();
    // A key never written reads as nullopt, not as an empty array.
    EXPECT_EQ(runTask(store->read("velto.k")), std::nullopt);

    // The length 3 is given explicitly because the literal starts with a zero byte, where a
    // C-string length would stop; 0xff checks that high bytes survive.
    runTask(store->write("velto.k", QByteArray("\x00\xff\x10", 3)));
    EXPECT_EQ(runTask(store->read("velto.k")), std::optional<QByteArray>(QByteArray("\x00\xff\x10", 3)));

    runTask(store->write("velto.k", QByteArray("new")));
    EXPECT_EQ(runTask(store->read("velto.k")), std::optional<QByteArray>(QByteArray("new")));

    runTask(store->remove("velto.k"));
    EXPECT_EQ(runTask(store->read("velto.k")), std::nullopt);
    // Removing an absent key must not throw.
    EXPECT_NO_THROW(runTask(store->remove("velto.k"))); // absent: nothing happens
}

TEST_P(SecretStoreContract, ZeroByteValueReadsBackEmptyNotAbsent)
{
    auto store = GetParam().make();
    // An empty value must come back present and empty, distinct from nullopt.
    runTask(store->write("velto.empty", QByteArray()));
    const auto back = runTask(store->read("velto.empty"));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isEmpty());
}

// Runs the contract over the plain in-memory store and over the secure store layered on an
// in-memory credential store.
INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract,
                         ::testing::Values(StoreKind{"memory", [] { return std::make_shared<InMemorySecretStore>(); }},
                                           StoreKind{"secure",
                                                     [] {
                                                         return std::make_shared<SecureStorageSecretStore>(
                                                             std::make_shared<InMemoryCredentialStore>());
                                                     }}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- in-memory store: copies and zero-fill ---------------------------------------

TEST(SecretStoreMemory, ValuesAreCopiesInBothDirections)
{
    InMemorySecretStore store;
    QByteArray mine("secret");
    runTask(store.write("velto.k", mine));
    // Changing the caller's array after write must not reach the stored value.
    mine[0] = 'X'; // changing the caller's array after write
    auto got = runTask(store.read("velto.k"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QByteArray("secret"));

    (*got)[0] = 'Y'; // changing what read returned
    // Changing the array that read returned must not reach the store either.
    EXPECT_EQ(runTask(store.read("velto.k")), std::optional<QByteArray>(QByteArray("secret")));
    // heldForTest exposes the store's own array; a different data pointer shows read handed out
    // separate storage.
    EXPECT_NE(store.heldForTest("velto.k")->constData(), got->constData());
}

TEST(SecretStoreMemory, DeleteZeroesTheHeldArrayButNotEarlierReads)
{
    InMemorySecretStore store;
    // A non-zero fill, so the zero-fill on remove is visible.
    const QByteArray key(32, '\x5a');
    runTask(store.write("velto.key", key));
    const auto earlier = runTask(store.read("velto.key"));
    // Taken before remove, to compare with the array the wipe observer receives.
    const char *held = store.heldForTest("velto.key")->constData();

    QByteArray seen;
    const char *seenData = nullptr;
    store.setWipeObserverForTest([&](const QString &k, const QByteArray &wiped) {
        EXPECT_EQ(k, QStringLiteral("velto.key"));
        // Copied inside the callback, because the held array is gone once remove returns.
        seen = QByteArray(wiped.constData(), wiped.size());
        seenData = wiped.constData();
    });
    runTask(store.remove("velto.key"));

    // Same pointer: the wipe zeroes the array the store holds, in place.
    EXPECT_EQ(seenData, held); // the store's own array, not a copy of it
    EXPECT_EQ(seen, QByteArray(32, '\0'));
    // The copy read earlier keeps the original 32 bytes of 0x5a.
    EXPECT_EQ(earlier, std::optional<QByteArray>(key));
    EXPECT_EQ(store.heldForTest("velto.key"), nullptr);
}

// ---- secure store's text form ----------------------------------------------------

TEST(SecretStoreSecure, StoresPaddedStandardBase64)
{
    auto os = std::make_shared<InMemoryCredentialStore>();
    SecureStorageSecretStore store(os);
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = char(0xF8 + i); // yields "+" and "/" in the text
    runTask(store.write("velto.identity.secret.v1", key));
    const auto text = os->peek("velto.identity.secret.v1");
    ASSERT_TRUE(text);
    // 32 bytes give 4 * ceil(32 / 3) = 44 characters; 32 mod 3 = 2 leaves one '=' of padding.
    EXPECT_EQ(text->size(), 44);
    EXPECT_TRUE(text->endsWith(QLatin1Char('=')));
    // A '+' or '/' shows the standard alphabet, not the URL-safe one that uses '-' and '_'.
    EXPECT_TRUE(text->contains(QLatin1Char('/')) || text->contains(QLatin1Char('+')));
    EXPECT_EQ(base64Decode(*text), key);
}

TEST(SecretStoreSecure, NonBase64ValueFailsWithFormatErrorAndStaysStored)
{
    auto os = std::make_shared<InMemoryCredentialStore>();
    SecureStorageSecretStore store(os);
    // "AAA" is not a multiple of four characters, "AA-_" uses the URL-safe alphabet, and the last
    // has a trailing newline; each must be refused.
    for (const QString &bad :
         {QStringLiteral("not base64!"), QStringLiteral("AAA"), QStringLiteral("AA-_"), QStringLiteral("AAAA\n")}) {
        os->poke("velto.k", bad);
        EXPECT_THROW(runTask(store.read("velto.k")), FormatError) << bad.toStdString();
        // A failed decode leaves the stored text as it was.
        EXPECT_EQ(os->peek("velto.k"), std::optional<QString>(bad));
    }
}

// ---- the credential store's probe and memory fallback ---------------------------

// An OS store double: works like memory until told to fail, and counts calls.
class FlakyOsStore final : public CredentialStore {
public:
    // Each operation first passes through step, which counts it, waits and may throw, and only
    // then reaches the in-memory values.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await step();
        co_return co_await m_values.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await step();
        // Counted after step, so a refused write raises calls but not writes.
        ++writes;
        co_await m_values.write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await step();
        co_await m_values.remove(key);
    }
    // Reads the values directly, skipping step, so checks never change calls.
    std::optional<QString> peek(const QString &k) const { return m_values.peek(k); }

    std::optional<CredentialStoreError::Code> failWith;
    int calls = 0;
    int writes = 0;

private:
    QCoro::Task<> step()
    {
        ++calls;
        // The wait makes two operations started together overlap, as when a shared probe is still
        // in flight.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5)); // a real store answers later
        if (failWith)
            throw CredentialStoreError(*failWith, QStringLiteral("fake store failure"));
    }
    InMemoryCredentialStore m_values;
};

// Routes Qt messages into one static list while alive and restores the previous handler when
// destroyed; the list is static because a message handler is a plain function without state.
struct CapturedDebug {
    CapturedDebug()
    {
        previous = qInstallMessageHandler(&CapturedDebug::handler);
        // Cleared after installing, so lines from earlier tests are not counted.
        lines().clear();
    }
    ~CapturedDebug() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { lines() << msg; }
    QtMessageHandler previous;
};

TEST(CredentialStoreFallback, UsesTheOsStoreAfterOneProbeShared)
{
    auto os = std::make_shared<FlakyOsStore>();
    FallbackCredentialStore store(os);
    QSignalSpy fallback(&store, &FallbackCredentialStore::memoryFallbackStarted);

    // Two first operations at once share one probe.
    auto a = store.write("velto.a", "1");
    // Both writes are created before either runs, so they overlap the first probe and must share
    // it.
    auto b = store.write("velto.b", "2");
    runTask(std::move(a));
    runTask(std::move(b));
    // A second probe would add a fourth write.
    EXPECT_EQ(os->writes, 3);                                               // one probe marker and the two values
    EXPECT_EQ(os->peek(FallbackCredentialStore::probeKey()), std::nullopt); // marker removed
    EXPECT_EQ(os->peek("velto.a"), std::optional<QString>("1"));
    EXPECT_EQ(runTask(store.read("velto.b")), std::optional<QString>("2"));
    EXPECT_FALSE(store.usingMemoryFallback());
    EXPECT_EQ(fallback.count(), 0);

    // Once the OS store was found, its other failures reach the caller unchanged.
    os->failWith = CredentialStoreError::Code::AccessDenied;
    EXPECT_THROW(runTask(store.read("velto.a")), CredentialStoreError);
    EXPECT_FALSE(store.usingMemoryFallback());
    EXPECT_EQ(fallback.count(), 0);
}

TEST(CredentialStoreFallback, AStoreThatGoesAwayMidRunKeepsWhatIsWrittenInMemory)
{
    CapturedDebug debug;
    auto os = std::make_shared<FlakyOsStore>();
    FallbackCredentialStore store(os);
    QSignalSpy fallback(&store, &FallbackCredentialStore::memoryFallbackStarted);
    runTask(store.write("velto.state", "old"));
    runTask(store.write("velto.other", "kept on disk"));

    os->failWith = CredentialStoreError::Code::Unavailable; // the keyring daemon went away
    // Unavailable during a write switches to memory: the write succeeds and the signal fires once.
    runTask(store.write("velto.state", "new"));             // does not fail: memory from now on
    EXPECT_TRUE(store.usingMemoryFallback());
    EXPECT_EQ(fallback.count(), 1);
    EXPECT_EQ(runTask(store.read("velto.state")), std::optional<QString>("new"));
    runTask(store.remove("velto.gone"));
    EXPECT_EQ(runTask(store.read("velto.gone")), std::nullopt);
    // A value stored before is out of reach, not absent.
    try {
        runTask(store.read("velto.other"));
        FAIL() << "expected a CredentialStoreError";
    } catch (const CredentialStoreError &e) {
        EXPECT_EQ(e.code(), CredentialStoreError::Code::Unavailable);
    }
    const int callsAfterLoss = os->calls;
    runTask(store.write("velto.more", "x"));
    // After the switch, calls stays the same because the OS store is not contacted again.
    EXPECT_EQ(os->calls, callsAfterLoss); // the OS store is not asked again this run
    // The OS store still holds the value written before the loss.
    EXPECT_EQ(os->peek("velto.state"), std::optional<QString>("old"));
    // The switch is logged once.
    EXPECT_EQ(debug.lines().filter(QStringLiteral("[CredentialStore]")).size(), 1);
}

TEST(CredentialStoreFallback, NoOsStoreKeepsCredentialsInMemoryAndSaysSoOnce)
{
    CapturedDebug debug;
    auto os = std::make_shared<FlakyOsStore>();
    os->failWith = CredentialStoreError::Code::Unavailable;
    FallbackCredentialStore store(os);
    QSignalSpy fallback(&store, &FallbackCredentialStore::memoryFallbackStarted);

    auto first = store.write("velto.session", "{}");
    // The read is created before the write's probe has finished; both must share that one probe.
    auto second = store.read("velto.session");
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(store.write("velto.flag", "1"));
    EXPECT_EQ(runTask(store.read("velto.session")), std::optional<QString>("{}"));
    runTask(store.remove("velto.flag"));
    EXPECT_EQ(runTask(store.read("velto.flag")), std::nullopt);

    EXPECT_TRUE(store.usingMemoryFallback());
    EXPECT_EQ(fallback.count(), 1);
    // One call, the probe; writes stays 0 because step threw before the counter.
    EXPECT_EQ(os->calls, 1); // probed once, never asked again
    EXPECT_EQ(os->writes, 0);
    const auto said = debug.lines().filter(QStringLiteral("[CredentialStore]"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("[CredentialStore] ")));
    EXPECT_TRUE(said.first().contains(QStringLiteral("memory")));
}

TEST(CredentialStoreFallback, RefusedProbeReachesTheCallerAndIsRetried)
{
    auto os = std::make_shared<FlakyOsStore>();
    os->failWith = CredentialStoreError::Code::AccessDenied; // locked, user said no
    FallbackCredentialStore store(os);
    try {
        runTask(store.write("velto.k", "v"));
        FAIL() << "expected a CredentialStoreError";
    } catch (const CredentialStoreError &e) {
        EXPECT_EQ(e.code(), CredentialStoreError::Code::AccessDenied);
    }
    // A refused probe reaches the caller and does not start the memory fallback.
    EXPECT_FALSE(store.usingMemoryFallback());

    os->failWith.reset(); // unlocked now
    // With the failure cleared, the next write probes again and lands in the OS store.
    runTask(store.write("velto.k", "v"));
    EXPECT_EQ(os->peek("velto.k"), std::optional<QString>("v"));
    EXPECT_FALSE(store.usingMemoryFallback());
}

} // namespace
