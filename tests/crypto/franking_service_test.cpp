// Franking commitments through the real native library, and the kept opening keys
// and plaintexts found by day over a store that records every read.
#include "foundation/codec.h"
#include "crypto/franking_service.h"
#include "crypto/bridge/native_api.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// An in-memory store that records the keys read and can fail the n-th read.
class CountingSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        // The key is recorded before the failure check, so a failing read shows up in reads.
        reads << key;
        // failReadNumber counts reads from 1, so 3 fails the third read.
        if (failReadNumber == reads.size())
            throw StateError(QStringLiteral("credential store locked"));
        // The value is taken before the delay, so a second caller can read the same old value
        // while the first is still waiting.
        auto value = co_await inner.read(key);
        if (readDelayMs > 0) // a real store answers later
            co_await QCoro::sleepFor(std::chrono::milliseconds(readDelayMs));
        co_return value;
    }
    QCoro::Task<> write(QString key, QByteArray value) override
    {
        // Records every key written, in order; removals are not recorded.
        writes << key;
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    InMemorySecretStore inner;
    QStringList reads;
    QStringList writes;
    qsizetype failReadNumber = 0; // 1-based; 0: never
    int readDelayMs = 0;
};

// Milliseconds in one day: 24 × 3600 × 1000.
constexpr qint64 kDayMs = 86400000;
// 2026-01-01T00:00:00Z is day 20454 since the epoch.
constexpr qint64 kDay0 = 20454;

class FrankingTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreLibInstance(); }

    // Declared before franking so both exist when franking is built from them.
    std::shared_ptr<CountingSecretStore> store = std::make_shared<CountingSecretStore>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Every test starts with the manual clock at midnight of kDay0.
    FrankingService franking{store, FrankingService::systemRandom(), clock};
};

} // namespace

TEST_F(FrankingTest, CommitsUnderAFreshOpeningKeyEachTime)
{
    const QByteArray plaintext = QByteArrayLiteral(R"({"t":"text","body":"hello"})");
    const FrankCommitResult a = runTask(franking.commit(plaintext));
    const FrankCommitResult b = runTask(franking.commit(plaintext));
    // Each opening key is 32 bytes, drawn afresh per commit, so equal plaintexts give different
    // commitments.
    EXPECT_EQ(a.openingKey.size(), 32);
    EXPECT_EQ(b.openingKey.size(), 32);
    EXPECT_NE(a.openingKey, b.openingKey);
    EXPECT_NE(a.commitment, b.commitment);
    // The commitment is the native one under exactly the returned key.
    EXPECT_EQ(runTask(frankCommit(a.openingKey, plaintext)), a.commitment);
    // Changing the plaintext by one byte changes the commitment under the same key.
    EXPECT_NE(runTask(frankCommit(a.openingKey, plaintext + "!")), a.commitment);
}

TEST_F(FrankingTest, RandomSourceDecidesTheKeyAndItsFailuresPassThrough)
{
    const QByteArray fixed(32, '\x5a');
    int draws = 0;
    // The random source is asked for a byte count; this one fills every byte with 0x5a and counts
    // the calls.
    FrankingService seeded(
        store,
        [&](int n) {
            ++draws;
            return QByteArray(n, '\x5a');
        },
        clock);
    const FrankCommitResult r = runTask(seeded.commit(QByteArrayLiteral("m")));
    // One commit draws once.
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(r.openingKey, fixed);
    EXPECT_EQ(r.commitment, runTask(frankCommit(fixed, QByteArrayLiteral("m"))));

    FrankingService broken(
        store, [](int) -> QByteArray { throw StateError(QStringLiteral("no entropy")); }, clock);
    EXPECT_THROW(runTask(broken.commit(QByteArrayLiteral("m"))), StateError);
    FrankingService shortKeys(
        store, [](int n) { return QByteArray(n - 1, 'x'); }, clock);
    EXPECT_THROW(runTask(shortKeys.commit(QByteArrayLiteral("m"))), StateError);
}

TEST_F(FrankingTest, KeptValuesLiveUnderTheirDayKeys)
{
    ASSERT_EQ(FrankingService::dayNumber(clock->nowMs()), kDay0);
    clock->advance(kDayMs - 1); // the last millisecond of the same UTC day
    const QByteArray key(32, '\x07');
    // Values go under keys holding the conversation, the message and the day number; plaintext
    // keys add env after the prefix.
    runTask(franking.storeOpeningKey(QStringLiteral("conv-1"), QStringLiteral("msg-1"), key));
    runTask(franking.storeEnvelope(QStringLiteral("conv-1"), QStringLiteral("msg-1"), QByteArray()));
    runTask(franking.storeOpeningKey(QStringLiteral("conv-1"), QStringLiteral("msg-2"), QByteArray(32, '\x08')));
    // Only the per-message keys of conv-1 are kept, leaving out the day lists.
    EXPECT_EQ(store->writes.filter(QRegularExpression(QStringLiteral("^velto\\.frank\\.(env\\.)?conv-1"))),
              (QStringList{QStringLiteral("velto.frank.conv-1.msg-1.20454"),
                           QStringLiteral("velto.frank.env.conv-1.msg-1.20454"),
                           QStringLiteral("velto.frank.conv-1.msg-2.20454")}));
    // The day's list names each message once.
    EXPECT_EQ(store->inner.heldForTest(FrankingService::dayIndexKey(kDay0))->toStdString(),
              R"([["conv-1","msg-1"],["conv-1","msg-2"]])");
    // The day list records kDay0 once, although three values were written that day.
    EXPECT_EQ(store->inner.heldForTest(FrankingService::daysKey())->toStdString(), "[20454]");

    EXPECT_EQ(runTask(franking.loadOpeningKey(QStringLiteral("conv-1"), QStringLiteral("msg-1"))), key);
    EXPECT_EQ(runTask(franking.loadOpeningKey(QStringLiteral("conv-1"), QStringLiteral("msg-2"))),
              QByteArray(32, '\x08'));
    // A zero-byte plaintext is found as empty, not as missing.
    const auto envelope = runTask(franking.loadEnvelope(QStringLiteral("conv-1"), QStringLiteral("msg-1")));
    ASSERT_TRUE(envelope.has_value());
    EXPECT_TRUE(envelope->isEmpty());
    EXPECT_EQ(runTask(franking.loadEnvelope(QStringLiteral("conv-1"), QStringLiteral("msg-2"))), std::nullopt);

    // Both values are base64url without padding: the bytes of hi? encode as aGk/ in plain base64
    // and as aGk_ here.
    const FrankingProof proof = FrankingProof::fromBytes(key, QByteArrayLiteral("hi?"));
    EXPECT_EQ(proof.openingKeyB64, base64UrlNoPad(key));
    EXPECT_EQ(dumpJson(proof.toJson()),
              QByteArray(R"({"opening_key_b64":")") + base64UrlNoPad(key).toLatin1() + R"(","plaintext_b64":"aGk_"})");
}

TEST_F(FrankingTest, FoundForThirtyDaysAfterTheDayOfWriting)
{
    // Noon of kDay0, the day of writing.
    clock->advance(12 * 3600 * 1000); // noon of day D
    runTask(franking.storeOpeningKey(QStringLiteral("c"), QStringLiteral("m"), QByteArray(32, 'k')));
    runTask(franking.storeEnvelope(QStringLiteral("c"), QStringLiteral("m"), QByteArrayLiteral("plain")));

    // A value is found from its day D through D + 30, that is 31 days; the first millisecond of D
    // + 31 misses it.
    const struct {
        qint64 atMs; // since 00:00 of day D
        bool found;
    } cases[] = {
        {0, true},
        {30 * kDayMs, true},
        {31 * kDayMs - 1, true}, // last millisecond of D + 30
        {31 * kDayMs, false},    // D + 31
        {40 * kDayMs, false},
    };
    // Midnight that starts kDay0.
    const QDateTime dayStart = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.atMs);
        // The clock may move backwards here; each case sets it outright.
        clock->setNow(dayStart.addMSecs(c.atMs));
        EXPECT_EQ(runTask(franking.loadOpeningKey(QStringLiteral("c"), QStringLiteral("m"))).has_value(), c.found);
        EXPECT_EQ(runTask(franking.loadEnvelope(QStringLiteral("c"), QStringLiteral("m"))).has_value(), c.found);
    }
    // Lookups alone remove nothing; the next store does (below).
    EXPECT_TRUE(store->inner.heldForTest(QStringLiteral("velto.frank.c.m.20454")));
}

TEST_F(FrankingTest, ValuesNoLookupCanReachAreRemovedByTheNextStore)
{
    const QDateTime dayStart = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Ten hours into day D.
    clock->setNow(dayStart.addMSecs(10 * 3600 * 1000));
    runTask(franking.storeOpeningKey(QStringLiteral("c"), QStringLiteral("old"), QByteArray(32, 'k')));
    runTask(franking.storeEnvelope(QStringLiteral("c"), QStringLiteral("old"), QByteArrayLiteral("plain")));
    // Day D + 5.
    clock->setNow(dayStart.addMSecs(5 * kDayMs));
    runTask(franking.storeOpeningKey(QStringLiteral("c"), QStringLiteral("later"), QByteArray(32, 'l')));

    // On day D + 30 the first message is still reachable, and a store keeps it.
    clock->setNow(dayStart.addMSecs(30 * kDayMs));
    runTask(franking.storeOpeningKey(QStringLiteral("c"), QStringLiteral("d30"), QByteArray(32, 'm')));
    EXPECT_TRUE(store->inner.heldForTest(FrankingService::openingKeyKey("c", "old", kDay0)));
    EXPECT_EQ(runTask(franking.loadEnvelope(QStringLiteral("c"), QStringLiteral("old"))), QByteArrayLiteral("plain"));

    // From D + 31 no lookup finds it: the next store removes both values and the list.
    clock->setNow(dayStart.addMSecs(31 * kDayMs));
    // Storing a plaintext also prunes; the pruning runs on any store, not only on opening keys.
    runTask(franking.storeEnvelope(QStringLiteral("c"), QStringLiteral("d31"), QByteArrayLiteral("new")));
    EXPECT_FALSE(store->inner.heldForTest(FrankingService::openingKeyKey("c", "old", kDay0)));
    EXPECT_FALSE(store->inner.heldForTest(FrankingService::envelopeKey("c", "old", kDay0)));
    EXPECT_FALSE(store->inner.heldForTest(FrankingService::dayIndexKey(kDay0)));
    // Younger values stay, and so does what was just stored.
    EXPECT_EQ(runTask(franking.loadOpeningKey(QStringLiteral("c"), QStringLiteral("later"))), QByteArray(32, 'l'));
    EXPECT_EQ(runTask(franking.loadEnvelope(QStringLiteral("c"), QStringLiteral("d31"))), QByteArrayLiteral("new"));
    // kDay0 left the list, leaving D + 5, D + 30 and D + 31: 20459, 20484, 20485.
    EXPECT_EQ(store->inner.heldForTest(FrankingService::daysKey())->toStdString(),
              QStringLiteral("[%1,%2,%3]").arg(kDay0 + 5).arg(kDay0 + 30).arg(kDay0 + 31).toStdString());
}

TEST_F(FrankingTest, ServicesOfSeveralScreensKeepOneListPerDay)
{
    FrankingService other{store, FrankingService::systemRandom(), clock};
    // The delay keeps the first store's read pending while the second one starts.
    store->readDelayMs = 5; // both stores are under way at once
    auto a = franking.storeOpeningKey(QStringLiteral("c1"), QStringLiteral("m1"), QByteArray(32, 'a'));
    auto b = other.storeOpeningKey(QStringLiteral("c2"), QStringLiteral("m2"), QByteArray(32, 'b'));
    runTask(std::move(a));
    runTask(std::move(b));
    // Both entries are in the list, so neither store overwrote the other's addition.
    EXPECT_EQ(store->inner.heldForTest(FrankingService::dayIndexKey(kDay0))->toStdString(),
              R"([["c1","m1"],["c2","m2"]])");
}

TEST_F(FrankingTest, LookupReadsThirtyOneDaysNewestFirstAndStopsAtAFailure)
{
    // Three days after kDay0.
    clock->advance(3 * kDayMs);
    EXPECT_EQ(runTask(franking.loadOpeningKey(QStringLiteral("c"), QStringLiteral("m"))), std::nullopt);
    // Thirty-one reads, from today at kDay0 + 3 back to kDay0 - 27, newest first.
    ASSERT_EQ(store->reads.size(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(store->reads[i], QStringLiteral("velto.frank.c.m.%1").arg(kDay0 + 3 - i));

    store->reads.clear();
    // The third read throws; the lookup stops there and reads no older day.
    store->failReadNumber = 3;
    EXPECT_THROW(runTask(franking.loadEnvelope(QStringLiteral("c"), QStringLiteral("m"))), StateError);
    EXPECT_EQ(store->reads.size(), 3);
    // Plaintext lookups use the env keys and also begin with today.
    EXPECT_EQ(store->reads.first(), QStringLiteral("velto.frank.env.c.m.%1").arg(kDay0 + 3));
}

TEST_F(FrankingTest, IdsWithDotsNeverAnswerForAnotherMessage)
{
    // Each pair would share one key if ids went into the key as they are.
    const struct {
        const char *conv, *msg, *otherConv, *otherMsg;
    } pairs[] = {
        {"a.b", "c", "a", "b.c"},
        {"a", "b%2Ec", "a", "b.c"},
        {"env", "x.y", "x", "y"}, // an opening key against another message's plaintext
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.conv);
        const QString conv = QString::fromLatin1(p.conv), msg = QString::fromLatin1(p.msg);
        const QString otherConv = QString::fromLatin1(p.otherConv), otherMsg = QString::fromLatin1(p.otherMsg);
        EXPECT_NE(FrankingService::openingKeyKey(conv, msg, kDay0),
                  FrankingService::openingKeyKey(otherConv, otherMsg, kDay0));
        EXPECT_NE(FrankingService::openingKeyKey(conv, msg, kDay0),
                  FrankingService::envelopeKey(otherConv, otherMsg, kDay0));
        EXPECT_NE(FrankingService::envelopeKey(conv, msg, kDay0),
                  FrankingService::envelopeKey(otherConv, otherMsg, kDay0));

        // Storing under one pair must not make a value appear under the other.
        runTask(franking.storeOpeningKey(conv, msg, QByteArray(32, 'k')));
        EXPECT_EQ(runTask(franking.loadOpeningKey(otherConv, otherMsg)), std::nullopt);
        EXPECT_EQ(runTask(franking.loadEnvelope(otherConv, otherMsg)), std::nullopt);
        EXPECT_EQ(runTask(franking.loadOpeningKey(conv, msg)), QByteArray(32, 'k'));
    }
    // A dot becomes %2E and a percent sign %25, so an escaped id holds no raw dot and the dots
    // between parts stay unambiguous; the id b%2Ec thus escapes to b%252Ec, not to the escaped
    // b.c.
    EXPECT_EQ(FrankingService::openingKeyKey(QStringLiteral("a.b"), QStringLiteral("c%"), 5),
              QStringLiteral("velto.frank.a%2Eb.c%25.5"));
}
