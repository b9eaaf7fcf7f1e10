// The secure secret store over the real OS credential store. These run only where
// a Secret Service is available for the test run (VELTO_TEST_KEYRING=1: a private
// D-Bus session with an unlocked gnome-keyring); elsewhere they are skipped.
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

class KeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("VELTO_TEST_KEYRING") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service for this run (set VELTO_TEST_KEYRING=1 inside a keyring session)";
        m_os = std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-tests"));
        m_secrets = std::make_unique<SecureStorageSecretStore>(m_os);
    }
    void TearDown() override
    {
        if (!m_os)
            return;
        for (const auto &k : m_used)
            runTask(m_os->remove(k));
    }
    // Keys unique to this run, so parallel or earlier runs cannot interfere.
    QString key(const char *name)
    {
        const QString k = QStringLiteral("velto.test.%1.%2")
                              .arg(QRandomGenerator::global()->generate64(), 0, 16)
                              .arg(QLatin1String(name));
        m_used << k;
        return k;
    }

    std::shared_ptr<KeychainCredentialStore> m_os;
    std::unique_ptr<SecureStorageSecretStore> m_secrets;
    QStringList m_used;
};

TEST_F(KeychainSecretStoreTest, RoundTripsBytesAndStoresPaddedBase64)
{
    const QString k = key("identity");
    QByteArray secret(32, '\0');
    for (int i = 0; i < secret.size(); ++i)
        secret[i] = char(0xE0 + i); // high bytes, including ones that are not UTF-8
    runTask(m_secrets->write(k, secret));

    const auto raw = runTask(m_os->read(k));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 44);
    EXPECT_TRUE(raw->endsWith(QLatin1Char('=')));
    EXPECT_EQ(*raw, base64Encode(secret));

    EXPECT_EQ(runTask(m_secrets->read(k)), std::optional<QByteArray>(secret));

    // A second write replaces the first.
    runTask(m_secrets->write(k, QByteArray("\x01\x02\x03", 3)));
    EXPECT_EQ(runTask(m_secrets->read(k)), std::optional<QByteArray>(QByteArray("\x01\x02\x03", 3)));
}

TEST_F(KeychainSecretStoreTest, ZeroByteValueReadsBackEmptyNotAbsent)
{
    const QString k = key("empty");
    runTask(m_secrets->write(k, QByteArray()));
    const auto back = runTask(m_secrets->read(k));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isEmpty());
}

TEST_F(KeychainSecretStoreTest, AbsentKeyReadsAbsentAndDeleteIsIdempotent)
{
    const QString k = key("gone");
    EXPECT_EQ(runTask(m_secrets->read(k)), std::nullopt);
    EXPECT_NO_THROW(runTask(m_secrets->remove(k))); // never stored

    runTask(m_secrets->write(k, QByteArray("x")));
    runTask(m_secrets->remove(k));
    EXPECT_EQ(runTask(m_secrets->read(k)), std::nullopt);
    EXPECT_NO_THROW(runTask(m_secrets->remove(k))); // already removed
}

TEST_F(KeychainSecretStoreTest, NonBase64ValueFailsWithFormatErrorAndStaysStored)
{
    const QString k = key("corrupt");
    runTask(m_os->write(k, QStringLiteral("not base64!")));
    EXPECT_THROW(runTask(m_secrets->read(k)), FormatError);
    EXPECT_EQ(runTask(m_os->read(k)), std::optional<QString>(QStringLiteral("not base64!")));
}

TEST_F(KeychainSecretStoreTest, TextValuesSurviveUnchanged)
{
    // The same store keeps the text values of sessions and flags.
    const QString k = key("session");
    const QString json = QStringLiteral(R"({"token":"é한글\u0000x","n":4.0})");
    runTask(m_os->write(k, json));
    EXPECT_EQ(runTask(m_os->read(k)), std::optional<QString>(json));
}

TEST_F(KeychainSecretStoreTest, FallbackStoreUsesTheOsStoreWhenItIsThere)
{
    FallbackCredentialStore store(m_os);
    const QString k = key("through-fallback");
    runTask(store.write(k, QStringLiteral("v")));
    EXPECT_FALSE(store.usingMemoryFallback());
    EXPECT_EQ(runTask(m_os->read(k)), std::optional<QString>(QStringLiteral("v")));
}

} // namespace
