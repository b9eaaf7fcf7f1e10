// The Secret Service client: its session cipher on its own, and, where the run has a
// Secret Service (VELTO_TEST_KEYRING=1), items shared with QtKeychain in the keychain
// module, in both directions, so credentials stored by earlier versions are found.
#include "foundation/errors.h"
#include "platform/keychain_credential_store.h"
#include "platform/keychain_module.h"
#include "platform/secret_service_client.h"
#include "run_task.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;
using velto::test::runUntil;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

TEST(SecretServiceSession, BothEndsDeriveOneKeyAndOutOfRangePeersAreRefused)
{
    const secret_service::DhKeys a = secret_service::dhGenerate();
    const secret_service::DhKeys b = secret_service::dhGenerate();
    const QByteArray key = secret_service::dhSessionKey(a.privateKey, b.publicKey);
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(key, secret_service::dhSessionKey(b.privateKey, a.publicKey));
    EXPECT_NE(key, secret_service::dhSessionKey(a.privateKey, a.publicKey));

    // 0, 1, p - 1 and p give a secret anyone can compute.
    const QByteArray p =
        hex("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
            "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
            "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
    QByteArray pMinusOne = p;
    pMinusOne[pMinusOne.size() - 1] = char(0xFE);
    for (const QByteArray &peer : {QByteArray(), hex("00"), hex("01"), pMinusOne, p})
        EXPECT_TRUE(secret_service::dhSessionKey(a.privateKey, peer).isEmpty()) << peer.toHex().right(8).toStdString();
}

TEST(SecretServiceSession, SessionKeyMatchesAnIndependentComputation)
{
    // Worked out apart from the client: HKDF-SHA256 (zero salt, no info) of
    // peer^x mod p in 128 bytes, the first 16 bytes of it. A wrong prime, byte order
    // or padding of the shared secret gives another key than the keyring daemon's.
    const QByteArray x =
        hex("1f40fc92da241694750979ee6cf582f2d5d7d28e18335de05abc54d0560e0f5302860c652bf08d560252aa5e74210546"
            "f369fbbbce8c12cfc7957b2652fe9a755267768822ee624d48fce15ec5ca79cbd602cb7f4c2157a516556991f22ef8c7"
            "b5ef7b18d1ff41c59370efb0858651d44a936c11b7b144c48fe04df3c6a3e8da");
    const QByteArray peer =
        hex("5581d2099ebed189b24257e7fa774374bbd74237e5bb7967de618c3b0a02324ff32e92d441bfc9d2a937839bfe4c1888"
            "e035b609bb239760eb2f874a216d751f5352a1eef1bda11753289d5ec033b55b286a5155052b96c98bfef8332f1cb58e"
            "9caaa0f457b9dca3c1366ba48412c4e747b1067dfbff8e8e612d192d5bb59a71");
    EXPECT_EQ(secret_service::dhSessionKey(x, peer).toHex(), QByteArray("670d94637597b16380d8c202b5158b06"));
}

TEST(SecretServiceSession, CipherRoundTripsAndRefusesWhatDoesNotDecrypt)
{
    // The first block of the CBC-AES128 example of NIST SP 800-38A (F.2.1).
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray sealed = secret_service::encrypt(key, iv, hex("6bc1bee22e409f96e93d7e117393172a"));
    EXPECT_EQ(sealed.size(), 32); // a whole block of padding follows a whole block
    EXPECT_EQ(sealed.left(16), hex("7649abac8119b246cee98e9b12e9197d"));

    for (const QByteArray &plain :
         {QByteArray(), QByteArray("x"), QByteArray(15, 'a'), QByteArray(16, 'b'), QByteArray("é한글\0x", 11)}) {
        const QByteArray c = secret_service::encrypt(key, iv, plain);
        EXPECT_EQ(c.size() % 16, 0);
        EXPECT_EQ(secret_service::decrypt(key, iv, c), std::optional<QByteArray>(plain)) << plain.size();
    }
    QByteArray tampered = secret_service::encrypt(key, iv, QByteArray("secret"));
    tampered[tampered.size() - 1] = char(tampered.back() ^ 0x01); // breaks the padding
    EXPECT_EQ(secret_service::decrypt(key, iv, tampered), std::nullopt);
    EXPECT_EQ(secret_service::decrypt(key, iv, sealed.left(20)), std::nullopt); // not whole blocks
    EXPECT_EQ(secret_service::decrypt(key, iv, QByteArray()), std::nullopt);
    EXPECT_EQ(secret_service::decrypt(key.left(8), iv, sealed), std::nullopt);
}

class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("VELTO_TEST_KEYRING") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service for this run (set VELTO_TEST_KEYRING=1 inside a keyring session)";
        m_store = std::make_shared<KeychainCredentialStore>(m_service);
    }
    void TearDown() override
    {
        if (!m_store)
            return;
        for (const auto &k : m_used)
            runTask(m_store->remove(k));
    }
    QString key(const char *name)
    {
        QString k = QStringLiteral("velto.test.%1.%2")
                        .arg(QRandomGenerator::global()->generate64(), 0, 16)
                        .arg(QLatin1String(name));
        m_used << k;
        return k;
    }
    // One operation through QtKeychain in the module, as earlier versions stored.
    KeychainOutcome viaModule(KeychainOp op, const QString &k, const QString &value = {})
    {
        KeychainOutcome result;
        bool done = false;
        KeychainModule::shared().run(op, m_service, k, value, [&](const KeychainOutcome &o) {
            result = o;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 10000));
        return result;
    }

    const QString m_service = QStringLiteral("velto-tests");
    std::shared_ptr<KeychainCredentialStore> m_store;
    QStringList m_used;
};

TEST_F(SecretServiceKeyringTest, ItemsAreSharedWithQtKeychainBothWays)
{
    const QString old = key("stored-by-qtkeychain");
    const QString text = QStringLiteral(R"({"token":"é한글","n":4})");
    ASSERT_EQ(viaModule(KeychainOp::Write, old, text).status, KeychainOutcome::Status::Ok);
    EXPECT_EQ(runTask(m_store->read(old)), std::optional<QString>(text));
    // A write replaces QtKeychain's item instead of adding a second one.
    runTask(m_store->write(old, QStringLiteral("replaced")));
    EXPECT_EQ(viaModule(KeychainOp::Read, old).text, QStringLiteral("replaced"));
    runTask(m_store->remove(old));
    EXPECT_EQ(viaModule(KeychainOp::Read, old).status, KeychainOutcome::Status::NotFound);

    const QString fresh = key("stored-here");
    runTask(m_store->write(fresh, QStringLiteral("v")));
    const KeychainOutcome back = viaModule(KeychainOp::Read, fresh);
    EXPECT_EQ(back.status, KeychainOutcome::Status::Ok);
    EXPECT_EQ(back.text, QStringLiteral("v"));
    ASSERT_EQ(viaModule(KeychainOp::Remove, fresh).status, KeychainOutcome::Status::Ok);
    EXPECT_EQ(runTask(m_store->read(fresh)), std::nullopt);
}

} // namespace
