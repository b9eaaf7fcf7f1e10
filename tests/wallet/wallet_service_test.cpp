// The wallet's secret per space: addresses, signatures and the credential store under it.
#include "wallet/wallet_service.h"
#include "crypto/bridge/native_api.h"
#include "crypto/bridge/native_errors.h"
#include "foundation/foundation_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"
#include "../crypto/native_lib_support.h"
#include "chain_fixture.h"
#include "run_task.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(WalletService, AddressPerSpaceOnlyOnceCreatedAndAStoredValueThatIsNotBase64Throws)
{
    ensureCoreLibInstance();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    WalletService wallet(credentials);
    const auto none = runTask(wallet.address(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(none));
    EXPECT_EQ(std::get<WalletUnavailable<QString>>(none).message, QStringLiteral("지갑 없음"));
    EXPECT_FALSE(credentials->peek(WalletService::storageKey(QStringLiteral("life"))));

    const auto made = runTask(wallet.createWallet(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletOk<QString>>(made));
    const QString address = std::get<WalletOk<QString>>(made).value;
    EXPECT_TRUE(address.startsWith(QStringLiteral("0x")));
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.createWallet(QStringLiteral("life")))).value, address);
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.address(QStringLiteral("life")))).value, address);
    EXPECT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(runTask(wallet.address(QStringLiteral("work")))));

    runTask(credentials->write(WalletService::storageKey(QStringLiteral("work")), QStringLiteral("not*base64")));
    EXPECT_THROW(runTask(wallet.address(QStringLiteral("work"))), FormatError);
}

namespace {

const QString kLifeSpace = QStringLiteral("life");
const QString kWorkSpace = QStringLiteral("work");

// An OS store that is missing, or there but refusing.
class BrokenOsStore final : public CredentialStore {
public:
    explicit BrokenOsStore(CredentialStoreError::Code code) : m_code(code) {}
    QCoro::Task<std::optional<QString>> read(QString) override { throw error(); }
    QCoro::Task<> write(QString, QString) override { throw error(); }
    QCoro::Task<> remove(QString) override { throw error(); }

private:
    CredentialStoreError error() const { return CredentialStoreError(m_code, QStringLiteral("no store here")); }
    CredentialStoreError::Code m_code;
};

} // namespace

TEST(WalletService, BothAddressesAndSignaturesComeFromTheSpacesOwnSecret)
{
    ensureCoreLibInstance();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    WalletService wallet(credentials);
    const QByteArray digest(32, '\x5a');
    EXPECT_EQ(failureOf(runTask(wallet.btcAddress(kLifeSpace))), "지갑 없음");
    EXPECT_EQ(failureOf(runTask(wallet.signDigest(kLifeSpace, digest))), "지갑 없음");
    EXPECT_FALSE(credentials->peek(WalletService::storageKey(kLifeSpace)));

    const QString life = *okValue(runTask(wallet.createWallet(kLifeSpace)));
    EXPECT_FALSE(credentials->peek(WalletService::storageKey(kWorkSpace)));
    const QString work = *okValue(runTask(wallet.createWallet(kWorkSpace)));
    EXPECT_NE(life, work);
    const QString stored = *credentials->peek(WalletService::storageKey(kLifeSpace));
    const QByteArray secret = QByteArray::fromBase64(stored.toLatin1());
    EXPECT_EQ(stored, QString::fromLatin1(secret.toBase64())); // padded standard base64
    runTask(wallet.createWallet(kLifeSpace));
    EXPECT_EQ(*credentials->peek(WalletService::storageKey(kLifeSpace)), stored); // never replaced

    const QString btc = *okValue(runTask(wallet.btcAddress(kLifeSpace)));
    EXPECT_EQ(btc, runTask(btcAddressFromSecret(secret)));
    EXPECT_TRUE(btc.startsWith(QLatin1String("bc1q")));
    EXPECT_NE(*okValue(runTask(wallet.btcAddress(kWorkSpace))), btc);
    const QByteArray signature = *okValue(runTask(wallet.signDigest(kLifeSpace, digest)));
    EXPECT_EQ(signature, runTask(walletSignDigest(secret, digest)));
    EXPECT_THROW(runTask(wallet.signDigest(kLifeSpace, QByteArray(31, '\1'))), VeltoCryptoError);

    // A stored value that is not base64: the Bitcoin address says so, the others throw.
    runTask(credentials->write(WalletService::storageKey(kWorkSpace), QStringLiteral("not*base64")));
    const QString broken = failureOf(runTask(wallet.btcAddress(kWorkSpace)));
    EXPECT_EQ(broken, QStringLiteral("BTC 주소 파생 실패: the stored wallet secret of work is not base64"));
    EXPECT_THROW(runTask(wallet.signDigest(kWorkSpace, digest)), FormatError);
}

TEST(WalletService, AMissingOrLockedStoreIsAFailureNeverNoWallet)
{
    ensureCoreLibInstance();
    for (const auto code : {CredentialStoreError::Code::Unavailable, CredentialStoreError::Code::AccessDenied}) {
        SCOPED_TRACE(int(code));
        // As the application wires it: the OS store behind the run's memory fallback.
        AppContainer c;
        const auto fallback = std::make_shared<FallbackCredentialStore>(std::make_shared<BrokenOsStore>(code));
        c.override(credentialStoreProviderKey, fallback);
        c.override(credentialStoreFallbackProviderKey, fallback);
        const auto wallet = walletServiceProvider(c);
        EXPECT_THROW(runTask(wallet->address(kLifeSpace)), CredentialStoreError);
        EXPECT_THROW(runTask(wallet->createWallet(kLifeSpace)), CredentialStoreError);
        EXPECT_THROW(runTask(wallet->signDigest(kLifeSpace, QByteArray(32, '\1'))), CredentialStoreError);
        EXPECT_TRUE(
            failureOf(runTask(wallet->btcAddress(kLifeSpace))).startsWith(QStringLiteral("BTC 주소 파생 실패: ")));
        // Nothing was kept for the run either: a key in memory would die with its funds.
        std::optional<QString> kept;
        try {
            kept = runTask(fallback->read(WalletService::storageKey(kLifeSpace)));
        } catch (const CredentialStoreError &) {
        }
        EXPECT_FALSE(kept);
    }
}

// The real throw-away keyring of the test run (VELTO_TEST_KEYRING=1).
TEST(WalletServiceKeyring, TheSecretLivesInTheKeyringAndNeverInTheLog)
{
    if (qEnvironmentVariable("VELTO_TEST_KEYRING") != QLatin1String("1"))
        GTEST_SKIP() << "no Secret Service for this run (set VELTO_TEST_KEYRING=1 inside a keyring session)";
    ensureCoreLibInstance();
    const auto os = std::make_shared<KeychainCredentialStore>(
        QStringLiteral("velto-tests-wallet-%1").arg(QRandomGenerator::global()->generate64(), 0, 16));
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
    WalletService wallet(os);
    const QString address = *okValue(runTask(wallet.createWallet(kLifeSpace)));
    EXPECT_EQ(*okValue(runTask(wallet.address(kLifeSpace))), address);
    EXPECT_TRUE(okValue(runTask(wallet.btcAddress(kLifeSpace))));
    EXPECT_TRUE(okValue(runTask(wallet.signDigest(kLifeSpace, QByteArray(32, '\2')))));
    EXPECT_EQ(failureOf(runTask(wallet.address(kWorkSpace))), "지갑 없음");
    qInstallMessageHandler(previous);

    const std::optional<QString> stored = runTask(os->read(WalletService::storageKey(kLifeSpace)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(runTask(walletAddressFromSecret(QByteArray::fromBase64(stored->toLatin1()))), address);
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains(*stored));
        EXPECT_FALSE(line.contains(QString::fromLatin1(QByteArray::fromBase64(stored->toLatin1()).toHex())));
    }
    runTask(os->remove(WalletService::storageKey(kLifeSpace)));
}
