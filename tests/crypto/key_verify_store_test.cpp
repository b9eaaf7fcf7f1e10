// Key verification records: storage key, tolerant reading, state resolution, writing.
#include "foundation/codec.h"
#include "foundation/credential_store.h"
#include "foundation/secret_store.h"
#include "crypto/key_verify_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// A credential store whose read always throws AccessDenied. It shows that store failures pass out
// of KeyVerifyStore::read instead of reading as "no record".
class LockedCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("store locked"));
        // Never reached, but the co_return makes read a coroutine, so the throw is raised when the
        // task runs rather than when read is called.
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// The peer account id used in every storage key below.
const QString kPeer = QStringLiteral("acc-7");

} // namespace

TEST(KeyVerifyStore, StorageKeyNamesSpaceAndPeer)
{
    // The key format is a fixed prefix, the lower-case space name, the peer id and a "v1" suffix.
    EXPECT_EQ(KeyVerifyStore::storeKey(VeltoSpace::Life, kPeer), QStringLiteral("velto.keyverify.life.acc-7.v1"));
    EXPECT_EQ(KeyVerifyStore::storeKey(VeltoSpace::Work, kPeer), QStringLiteral("velto.keyverify.work.acc-7.v1"));
}

TEST(KeyVerifyStore, UnreadableRecordsReadAsNoneAndStoreFailuresPass)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    KeyVerifyStore store(secrets);
    const QString key = KeyVerifyStore::storeKey(VeltoSpace::Life, kPeer);
    // Nothing stored yet reads as nullopt, not as an error.
    EXPECT_EQ(runTask(store.read(VeltoSpace::Life, kPeer)), std::nullopt);

    struct Case {
        const char *name;
        QByteArray stored;
    };
    // Each case stores bytes that cannot be a record: an invalid UTF-8 byte, broken JSON, an
    // array, null, a numeric "at", a missing peerIk and a null verifiedFp. All of them must read
    // as none without throwing.
    for (const Case &c : {Case{"not UTF-8", QByteArray("{\"verifiedFp\":\"\xff\"}")}, Case{"not JSON", "{verifiedFp"},
                          Case{"a list", R"(["verifiedFp","peerIk","at"])"}, Case{"null", "null"},
                          Case{"at is a number", R"({"verifiedFp":"fp","peerIk":"ik","at":1700000000})"},
                          Case{"peerIk missing", R"({"verifiedFp":"fp","at":"t"})"},
                          Case{"verifiedFp null", R"({"verifiedFp":null,"peerIk":"ik","at":"t"})"}}) {
        SCOPED_TRACE(c.name);
        // Raw bytes are written under the same key, replacing the previous case's value.
        runTask(secrets->write(key, c.stored));
        const auto record = runTask(store.read(VeltoSpace::Life, kPeer));
        EXPECT_EQ(record, std::nullopt);
        // An unreadable record resolves to Unverified, exactly like a peer that was never
        // verified.
        EXPECT_EQ(KeyVerifyStore::resolveState(QStringLiteral("ik"), record), KeyVerifyState::Unverified);
    }

    // Unknown extra fields are ignored as long as the three known ones are well-formed strings.
    runTask(secrets->write(key, R"({"verifiedFp":"fp","peerIk":"ik","at":"t","extra":1})"));
    EXPECT_EQ(runTask(store.read(VeltoSpace::Life, kPeer)), (VerifiedRecord{"fp", "ik", "t"}));
    // The Work space uses a different storage key, so the Life record is not visible there.
    EXPECT_EQ(runTask(store.read(VeltoSpace::Work, kPeer)), std::nullopt); // another space, another key

    // Through the credential store: a value that is not base64 is an unreadable record...
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    // poke places text in the credential store directly. The secret store layer expects base64
    // there, and a value that fails to decode reads as no record.
    credentials->poke(key, QStringLiteral("not base64!"));
    EXPECT_EQ(
        runTask(KeyVerifyStore(std::make_shared<SecureStorageSecretStore>(credentials)).read(VeltoSpace::Life, kPeer)),
        std::nullopt);
    // ...while a failing store is the caller's to handle.
    KeyVerifyStore locked(std::make_shared<SecureStorageSecretStore>(std::make_shared<LockedCredentialStore>()));
    // A store that cannot be accessed, by contrast, throws CredentialStoreError out of read.
    EXPECT_THROW(runTask(locked.read(VeltoSpace::Life, kPeer)), CredentialStoreError);
}

TEST(KeyVerifyStore, StateComparesTheExactKeyText)
{
    // Appending '=' to this key keeps the decoded bytes the same but changes the text, which is
    // what the padding case relies on.
    const QString ik = base64UrlNoPad(QByteArray(32, '\x05')); // 43 characters, no padding
    const VerifiedRecord record{QStringLiteral("fp"), ik, QStringLiteral("2024-05-01T00:00:00Z")};
    struct Case {
        const char *name;
        QString current;
        std::optional<VerifiedRecord> record;
        KeyVerifyState state;
    };
    // Without a record the state is Unverified, whatever the current key is. With a record, only
    // identical text gives Verified; any other text, including an empty current key, gives
    // Changed.
    for (const Case &c :
         {Case{"no record", ik, std::nullopt, KeyVerifyState::Unverified},
          Case{"no record, no device", QString(), std::nullopt, KeyVerifyState::Unverified},
          Case{"same key", ik, record, KeyVerifyState::Verified},
          Case{"padding differs", ik + QLatin1Char('='), record, KeyVerifyState::Changed},
          Case{"another key", base64UrlNoPad(QByteArray(32, '\x06')), record, KeyVerifyState::Changed},
          Case{"no device", QString(), record, KeyVerifyState::Changed},
          // An empty recorded key must not match "no key known".
          Case{"empty recorded key, no device", QString(), VerifiedRecord{"fp", "", "t"}, KeyVerifyState::Changed}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyVerifyStore::resolveState(c.current, c.record), c.state);
    }
}

TEST(KeyVerifyStore, AWrittenRecordReadsBackInTheStoredForm)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    KeyVerifyStore store(secrets);
    // A fingerprint containing a space and a short key show that values are stored exactly as
    // given.
    const VerifiedRecord record{QStringLiteral("12345 67890"), QStringLiteral("aWs"),
                                QStringLiteral("2024-05-01T09:00:00Z")};
    runTask(store.write(VeltoSpace::Work, kPeer, record));

    // The key is spelled out literally to pin the storage format; heldForTest returns the stored
    // bytes or null.
    const QByteArray *raw = secrets->heldForTest(QStringLiteral("velto.keyverify.work.acc-7.v1"));
    ASSERT_TRUE(raw);
    // The stored form is compact JSON with fields in the order verifiedFp, peerIk, at, and no
    // changedAt until markChanged is called.
    EXPECT_EQ(*raw, QByteArray(R"({"verifiedFp":"12345 67890","peerIk":"aWs","at":"2024-05-01T09:00:00Z"})"));
    const auto back = runTask(store.read(VeltoSpace::Work, kPeer));
    EXPECT_EQ(back, record);
    EXPECT_EQ(KeyVerifyStore::resolveState(QStringLiteral("aWs"), back), KeyVerifyState::Verified);

    // A record with an empty peerIk is refused before anything is stored; otherwise it could never
    // resolve to Verified.
    EXPECT_THROW(runTask(store.write(VeltoSpace::Life, kPeer, VerifiedRecord{"fp", "", "t"})), ArgumentError);
    EXPECT_EQ(secrets->heldForTest(KeyVerifyStore::storeKey(VeltoSpace::Life, kPeer)), nullptr);
}

TEST(KeyVerifyStore, AChangeOfThePeersDevicesResetsTheVerification)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    KeyVerifyStore store(secrets);
    // Nothing verified: nothing to reset, nothing written.
    runTask(store.markChanged(VeltoSpace::Life, kPeer, QStringLiteral("2024-06-01T00:00:00Z")));
    EXPECT_EQ(secrets->heldForTest(KeyVerifyStore::storeKey(VeltoSpace::Life, kPeer)), nullptr);

    runTask(store.write(VeltoSpace::Life, kPeer, VerifiedRecord{"fp", "aWs", "2024-05-01T09:00:00Z"}));
    runTask(store.markChanged(VeltoSpace::Life, kPeer, QStringLiteral("2024-06-01T00:00:00Z")));
    // markChanged adds changedAt after the existing fields and leaves them untouched.
    EXPECT_EQ(*secrets->heldForTest(KeyVerifyStore::storeKey(VeltoSpace::Life, kPeer)),
              QByteArray(R"({"verifiedFp":"fp","peerIk":"aWs","at":"2024-05-01T09:00:00Z",)"
                         R"("changedAt":"2024-06-01T00:00:00Z"})"));
    const auto back = runTask(store.read(VeltoSpace::Life, kPeer));
    // Changed even where the compared key is still the verified one (another device changed).
    EXPECT_EQ(KeyVerifyStore::resolveState(QStringLiteral("aWs"), back), KeyVerifyState::Changed);
    // The first change is the one kept; a new verification starts over.
    runTask(store.markChanged(VeltoSpace::Life, kPeer, QStringLiteral("2024-07-01T00:00:00Z")));
    // A second markChanged keeps the first timestamp (June), not the later one (July).
    EXPECT_EQ(runTask(store.read(VeltoSpace::Life, kPeer))->changedAt, QStringLiteral("2024-06-01T00:00:00Z"));
    // write replaces the whole record and drops changedAt, so the new key resolves to Verified
    // again.
    runTask(store.write(VeltoSpace::Life, kPeer, VerifiedRecord{"fp2", "bWs", "2024-08-01T00:00:00Z"}));
    EXPECT_EQ(KeyVerifyStore::resolveState(QStringLiteral("bWs"), runTask(store.read(VeltoSpace::Life, kPeer))),
              KeyVerifyState::Verified);
}
