// Secrets longer than one credential-store slot are kept in parts with a manifest
// written last. Every case runs over an in-memory credential store and, where the
// run has a Secret Service (VELTO_TEST_KEYRING=1), over the real keyring, with a
// small slot limit so that the parted path is the one taken.
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/secret_store.h"
#include "platform/keychain_credential_store.h"
#include "run_task.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

constexpr int kLimit = 200;

// The credential store under test, with a write that can be made to fail: the
// process dies or the store refuses between two writes of one secret.
class InterruptibleStore final : public CredentialStore {
public:
    explicit InterruptibleStore(std::shared_ptr<CredentialStore> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner->read(key); }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (failWriteNumber > 0 && ++writes == failWriteNumber)
            throw CredentialStoreError(CredentialStoreError::Code::Other, QStringLiteral("interrupted"));
        return m_inner->write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }

    // Fails the n-th write from now (1: the next one); 0: none fails.
    void failWrite(int n)
    {
        failWriteNumber = n;
        writes = 0;
    }
    int failWriteNumber = 0;
    int writes = 0;

private:
    std::shared_ptr<CredentialStore> m_inner;
};

struct Backend {
    const char *name;
    bool keyring;
};

class PartedSecretTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam().keyring) {
            if (qEnvironmentVariable("VELTO_TEST_KEYRING") != QLatin1String("1"))
                GTEST_SKIP() << "no Secret Service for this run (set VELTO_TEST_KEYRING=1 inside a keyring session)";
            raw = std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-tests"));
        } else {
            raw = std::make_shared<InMemoryCredentialStore>();
        }
        os = std::make_shared<InterruptibleStore>(raw);
        secrets = std::make_unique<SecureStorageSecretStore>(os, kLimit);
        key = QStringLiteral("velto.test.%1.e2e").arg(QRandomGenerator::global()->generate64(), 0, 16);
    }
    void TearDown() override
    {
        if (!raw)
            return;
        runTask(raw->remove(key));
        for (const QChar slot : {QLatin1Char('a'), QLatin1Char('b')})
            for (int i = 0; i < 64; ++i)
                runTask(raw->remove(SecureStorageSecretStore::partKey(key, slot, i)));
    }

    static QByteArray bytes(int n, int seed)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char((i * 31 + seed * 7) & 0xFF);
        return b;
    }
    std::optional<QString> stored(const QString &k) { return runTask(raw->read(k)); }
    std::optional<QString> part(QChar slot, int i) { return stored(SecureStorageSecretStore::partKey(key, slot, i)); }
    // How many parts a slot holds, counting from the first.
    int partsIn(QChar slot)
    {
        int n = 0;
        while (part(slot, n))
            ++n;
        return n;
    }

    std::shared_ptr<CredentialStore> raw;
    std::shared_ptr<InterruptibleStore> os;
    std::unique_ptr<SecureStorageSecretStore> secrets;
    QString key;
};

} // namespace

TEST_P(PartedSecretTest, ValuesRoundTripOnBothSidesOfTheLimit)
{
    struct Case {
        int bytes;
        int parts; // 0: kept whole under the key
    };
    // Base64 text of n bytes is 4 * ceil(n / 3) characters.
    for (const Case &c : {Case{0, 0}, Case{150, 0}, Case{151, 2}, Case{1000, 7}, Case{6600, 44}}) {
        SCOPED_TRACE(c.bytes);
        const QByteArray value = bytes(c.bytes, c.bytes);
        runTask(secrets->write(key, value));
        EXPECT_EQ(runTask(secrets->read(key)), std::optional<QByteArray>(value));
        const QString under = stored(key).value_or(QString());
        if (c.parts == 0) {
            EXPECT_EQ(under, base64Encode(value)); // the usual form, readable by any earlier version
            EXPECT_EQ(partsIn(QLatin1Char('a')) + partsIn(QLatin1Char('b')), 0);
            continue;
        }
        EXPECT_TRUE(under.startsWith(QLatin1String("velto.parts.v1:"))) << under.toStdString();
        EXPECT_LE(under.size(), kLimit);
        const QChar slot = under.at(15);
        ASSERT_EQ(partsIn(slot), c.parts);
        QString joined;
        for (int i = 0; i < c.parts; ++i) {
            const QString p = *part(slot, i);
            EXPECT_LE(p.size(), kLimit);
            joined += p;
        }
        EXPECT_EQ(joined, base64Encode(value));
        // The other slot holds nothing of it.
        EXPECT_EQ(partsIn(slot == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a')), 0);
    }
}

TEST_P(PartedSecretTest, AnInterruptedWriteLeavesThePreviousValueReadable)
{
    const QByteArray first = bytes(1000, 1); // 7 parts
    runTask(secrets->write(key, first));

    // Interrupted at a part, then at the manifest (the 8th write of a 7-part value):
    // the value in force stays what it was, in full.
    for (const int failAt : {3, 8}) {
        SCOPED_TRACE(failAt);
        os->failWrite(failAt);
        EXPECT_THROW(runTask(secrets->write(key, bytes(1000, 2))), CredentialStoreError);
        os->failWrite(0);
        EXPECT_EQ(runTask(secrets->read(key)), std::optional<QByteArray>(first));
    }

    // The next write goes through and leaves no stray part of the interrupted one.
    const QByteArray third = bytes(400, 3); // 3 parts
    runTask(secrets->write(key, third));
    EXPECT_EQ(runTask(secrets->read(key)), std::optional<QByteArray>(third));
    EXPECT_EQ(partsIn(QLatin1Char('a')) + partsIn(QLatin1Char('b')), 3);

    // A short value replaces a parted one: its parts go.
    runTask(secrets->write(key, bytes(10, 4)));
    EXPECT_EQ(runTask(secrets->read(key)), std::optional<QByteArray>(bytes(10, 4)));
    EXPECT_EQ(partsIn(QLatin1Char('a')) + partsIn(QLatin1Char('b')), 0);
}

TEST_P(PartedSecretTest, AMissingOrAlteredPartIsReportedNeverReturnedCutShort)
{
    const QByteArray value = bytes(1000, 5);
    runTask(secrets->write(key, value));
    const QChar slot = stored(key)->at(15);
    const QString third = *part(slot, 2);

    runTask(raw->remove(SecureStorageSecretStore::partKey(key, slot, 2)));
    try {
        runTask(secrets->read(key));
        ADD_FAILURE() << "a value with a missing part was returned";
    } catch (const IncompleteSecretError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("part 3 of 7 is missing"))) << e.message().toStdString();
    }

    // Present but not what was written (another value's part of the same length).
    QString altered = third;
    altered[0] = altered[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    runTask(raw->write(SecureStorageSecretStore::partKey(key, slot, 2), altered));
    EXPECT_THROW(runTask(secrets->read(key)), IncompleteSecretError);

    // A manifest that cannot be read.
    for (const char *bad : {"velto.parts.v1:", "velto.parts.v1:c:7:1336:00", "velto.parts.v1:a:x:1:00"}) {
        runTask(raw->write(key, QString::fromLatin1(bad)));
        EXPECT_THROW(runTask(secrets->read(key)), IncompleteSecretError) << bad;
    }
}

TEST_P(PartedSecretTest, DeleteRemovesEveryPart)
{
    runTask(secrets->write(key, bytes(1000, 6)));
    // Parts an interrupted write left in the other slot go as well.
    os->failWrite(4);
    EXPECT_THROW(runTask(secrets->write(key, bytes(900, 7))), CredentialStoreError);
    os->failWrite(0);
    ASSERT_GT(partsIn(QLatin1Char('a')) + partsIn(QLatin1Char('b')), 7);

    runTask(secrets->remove(key));
    EXPECT_EQ(runTask(secrets->read(key)), std::nullopt);
    EXPECT_EQ(stored(key), std::nullopt);
    EXPECT_EQ(partsIn(QLatin1Char('a')), 0);
    EXPECT_EQ(partsIn(QLatin1Char('b')), 0);
    EXPECT_NO_THROW(runTask(secrets->remove(key)));
}

INSTANTIATE_TEST_SUITE_P(Backends, PartedSecretTest,
                         ::testing::Values(Backend{"memory", false}, Backend{"keyring", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SecretStoreLimit, PlatformLimitAndTheSmallestLimit)
{
    auto raw = std::make_shared<InMemoryCredentialStore>();
#ifdef Q_OS_WIN
    EXPECT_EQ(SecureStorageSecretStore::platformValueLimit(), 2560);
#else
    // The Secret Service holds any size: no parts unless a limit is given.
    EXPECT_EQ(SecureStorageSecretStore::platformValueLimit(), 0);
    SecureStorageSecretStore unlimited(raw);
    runTask(unlimited.write(QStringLiteral("velto.big"), QByteArray(10000, 'x')));
    EXPECT_EQ(raw->peek(QStringLiteral("velto.big"))->size(), 13336);
#endif
    // A manifest must fit in one slot: smaller limits are raised.
    EXPECT_EQ(SecureStorageSecretStore(raw, 10).valueLimit(), SecureStorageSecretStore::kMinValueLimit);
}
