// Per-scope sealing of to-do texts and care labels over the real library.
#include "crypto/care_crypto_service.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_api.h"
#include "crypto/todo_crypto_service.h"
#include "foundation/codec.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <QCoroTimer>
#include <gtest/gtest.h>
#include <vector>

using namespace velto;
using velto::test::NativeRecorder;
using velto::test::runTask;

namespace {

class ScopeCryptoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = std::make_shared<CoreLib>(NativeRecorder::options());
        runTask(lib->init());
        store = std::make_shared<InMemoryCredentialStore>();
        crypto = std::make_shared<TodoCryptoService>(store, lib);
        care = std::make_unique<CareCryptoService>(crypto);
        NativeRecorder::reset();
    }
    std::optional<QString> open(const QString &sealed, const QString &kind = QStringLiteral("title"),
                                const QString &scope = QStringLiteral("work"),
                                const QString &item = QStringLiteral("42"))
    {
        return runTask(crypto->decrypt(sealed, kind, scope, item));
    }
    QString seal(const QString &text, const QString &kind = QStringLiteral("title"),
                 const QString &scope = QStringLiteral("work"), const QString &item = QStringLiteral("42"))
    {
        return runTask(crypto->encrypt(text, kind, scope, item));
    }

    std::shared_ptr<CoreLib> lib;
    std::shared_ptr<InMemoryCredentialStore> store;
    std::shared_ptr<TodoCryptoService> crypto;
    std::unique_ptr<CareCryptoService> care;
};

const QString kWorkKey = QStringLiteral("velto.ssk.work.v1");

// A credential store that answers its reads later, as the OS keyring does, and
// counts them.
class SlowScopeKeyStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    InMemoryCredentialStore inner;
    int reads = 0;
};

} // namespace

TEST_F(ScopeCryptoTest, SealedTextsOpenOnlyWithTheirScopeKindAndItem)
{
    const QString sealed = seal(QStringLiteral("보고서 마감"));
    EXPECT_EQ(open(sealed), QStringLiteral("보고서 마감"));

    // The key is stored under the scope's name as 32 bytes of unpadded base64url.
    const auto storedKey = store->peek(kWorkKey);
    ASSERT_TRUE(storedKey);
    EXPECT_FALSE(storedKey->contains(QLatin1Char('=')));
    EXPECT_EQ(base64UrlDecode(*storedKey).size(), 32);

    EXPECT_EQ(open(sealed, QStringLiteral("title"), QStringLiteral("work"), QStringLiteral("43")), std::nullopt);
    EXPECT_EQ(open(sealed, QStringLiteral("care_label")), std::nullopt);
    EXPECT_EQ(open(sealed, QStringLiteral("title"), QStringLiteral("work"), QString()), std::nullopt);

    EXPECT_NE(seal(QStringLiteral("보고서 마감")), sealed); // a new nonce every time

    // Another scope has its own key: the text does not open there.
    seal(QStringLiteral("x"), QStringLiteral("title"), QStringLiteral("life"));
    EXPECT_NE(store->peek(QStringLiteral("velto.ssk.life.v1")), storedKey);
    EXPECT_EQ(open(sealed, QStringLiteral("title"), QStringLiteral("life")), std::nullopt);
}

TEST_F(ScopeCryptoTest, TheEmptyTextSealsToNonceAndTag)
{
    const QString sealed = seal(QString());
    EXPECT_EQ(base64UrlDecode(sealed).size(), 12 + 16);
    EXPECT_EQ(open(sealed), QString());
}

TEST_F(ScopeCryptoTest, ValuesThatCannotOpenGiveNothing)
{
    const QByteArray raw = base64UrlDecode(seal(QStringLiteral("t")));
    NativeRecorder::reset();
    // Too short, undecodable, or not base64url at all: nothing, and no library call.
    EXPECT_EQ(open(base64UrlNoPad(raw.left(12))), std::nullopt);
    EXPECT_EQ(open(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(open(QStringLiteral("not base64!")), std::nullopt);
    EXPECT_EQ(open(QString()), std::nullopt);
    EXPECT_TRUE(NativeRecorder::calls.empty());

    // 13 bytes and more go to the library.
    EXPECT_EQ(open(base64UrlNoPad(raw.left(13))), std::nullopt);
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_AEAD_OPEN_AAD), 1);

    QByteArray tampered = raw;
    tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 1);
    EXPECT_EQ(open(base64UrlNoPad(tampered)), std::nullopt);
}

TEST_F(ScopeCryptoTest, ManyValuesOpenInOneCallEachAsAloneItWould)
{
    const QString good = seal(QStringLiteral("보고서"));
    const QString other =
        seal(QStringLiteral("회의"), QStringLiteral("title"), QStringLiteral("work"), QStringLiteral("43"));
    QByteArray raw = base64UrlDecode(good);
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
    // Sealed right, but its plaintext is not UTF-8.
    const QByteArray key = base64UrlDecode(*store->peek(kWorkKey)), nonce(12, '\x05');
    const QString notUtf8 =
        base64UrlNoPad(nonce + runTask(lib->api().aeadSealAad(key, nonce, "\xff\xfe", "work|title|42")));
    const QList<SealedText> texts = {
        {good, QStringLiteral("42")},
        {base64UrlNoPad(raw), QStringLiteral("42")}, // forged
        {other, QStringLiteral("42")},               // bound to another item
        {other, QStringLiteral("43")},
        {base64UrlNoPad(raw.left(12)), QStringLiteral("42")},  // too short: not sent
        {QStringLiteral("not base64!"), QStringLiteral("42")}, // not sent
        {seal(QString()), QStringLiteral("42")},               // the empty text
        {notUtf8, QStringLiteral("42")},
        {good, QStringLiteral("42")},
    };
    NativeRecorder::reset();
    const QList<std::optional<QString>> many =
        runTask(crypto->decryptMany(texts, QStringLiteral("title"), QStringLiteral("work")));
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_AEAD_OPEN_AAD_MANY), 1);
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_AEAD_OPEN_AAD), 0);
    ASSERT_EQ(many.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(many[i], open(texts[i].sealed, QStringLiteral("title"), QStringLiteral("work"), texts[i].itemId))
            << i;
    EXPECT_EQ(many[0], QStringLiteral("보고서"));
    EXPECT_EQ(many[3], QStringLiteral("회의"));
    EXPECT_EQ(many[6], QString());

    // Nothing decodable, or no key for the scope: nothing opens and the library is not asked.
    NativeRecorder::reset();
    EXPECT_EQ(
        runTask(crypto->decryptMany({{QStringLiteral("a"), {}}}, QStringLiteral("title"), QStringLiteral("work"))),
        (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(runTask(crypto->decryptMany(texts, QStringLiteral("title"), QStringLiteral("nokey"))),
              QList<std::optional<QString>>(texts.size()));
    EXPECT_TRUE(NativeRecorder::calls.empty());
    EXPECT_TRUE(runTask(crypto->decryptMany({}, QStringLiteral("title"), QStringLiteral("work"))).isEmpty());

    // An unreadable stored key fails the whole batch, as it fails each single opening.
    store->poke(kWorkKey, QStringLiteral("***not base64url***"));
    EXPECT_THROW(runTask(crypto->decryptMany(texts, QStringLiteral("title"), QStringLiteral("work"))), ScopeKeyError);
}

TEST_F(ScopeCryptoTest, ManyValuesBeyondOneCallsBoundsSplitInOrder)
{
    QList<SealedText> texts;
    const QString a = seal(QStringLiteral("가")), b = seal(QStringLiteral("나"));
    for (int i = 0; i < VELTO_AEAD_OPEN_MANY_MAX_ITEMS + 10; ++i)
        texts.append({i % 2 ? b : a, QStringLiteral("42")});
    NativeRecorder::reset();
    const QList<std::optional<QString>> many =
        runTask(crypto->decryptMany(texts, QStringLiteral("title"), QStringLiteral("work")));
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_AEAD_OPEN_AAD_MANY), 2);
    ASSERT_EQ(many.size(), texts.size());
    for (qsizetype i = 0; i < many.size(); ++i)
        ASSERT_EQ(many[i], i % 2 ? QStringLiteral("나") : QStringLiteral("가")) << i;
}

TEST_F(ScopeCryptoTest, OpeningWithoutAKeyNeverMakesOne)
{
    const QString sealed = seal(QStringLiteral("t"));
    store->remove(kWorkKey);
    EXPECT_EQ(open(sealed), std::nullopt);
    EXPECT_EQ(open(QStringLiteral("AAAA")), std::nullopt);
    EXPECT_EQ(store->peek(kWorkKey), std::nullopt);
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_GENERATE_MEDIA_KEY), 1); // the one of seal()
}

TEST_F(ScopeCryptoTest, AnUnreadableStoredKeyIsKeptAndReported)
{
    const QString sealed = seal(QStringLiteral("t"));
    const QString shortKey = base64UrlNoPad(QByteArray(16, 'k'));
    for (const QString &bad : {shortKey, QStringLiteral("***not base64url***")}) {
        store->poke(kWorkKey, bad);
        EXPECT_THROW(seal(QStringLiteral("new")), ScopeKeyError);
        EXPECT_THROW(open(sealed), ScopeKeyError);
        EXPECT_EQ(store->peek(kWorkKey), bad) << "the stored key was replaced";
    }
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_GENERATE_MEDIA_KEY), 1); // only the first seal()
}

TEST_F(ScopeCryptoTest, TwoFirstUsesOfAScopeShareOneKey)
{
    auto a = crypto->encrypt(QStringLiteral("a"), QStringLiteral("title"), QStringLiteral("team"), QString());
    auto b = crypto->encrypt(QStringLiteral("b"), QStringLiteral("title"), QStringLiteral("team"), QString());
    auto c = crypto->decrypt(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), QStringLiteral("title"),
                             QStringLiteral("team"), QString());
    const QString sealedA = runTask(std::move(a));
    const QString sealedB = runTask(std::move(b));
    EXPECT_EQ(runTask(std::move(c)), std::nullopt);
    EXPECT_EQ(NativeRecorder::countOf(VELTO_FN_GENERATE_MEDIA_KEY), 1);
    EXPECT_EQ(open(sealedA, QStringLiteral("title"), QStringLiteral("team"), QString()), QStringLiteral("a"));
    EXPECT_EQ(open(sealedB, QStringLiteral("title"), QStringLiteral("team"), QString()), QStringLiteral("b"));
}

TEST_F(ScopeCryptoTest, EncryptFailsWhenTheLibraryIsNotLoaded)
{
    TodoCryptoService service(store, std::make_shared<CoreLib>(NativeRecorder::options()));
    EXPECT_THROW(
        runTask(service.encrypt(QStringLiteral("t"), QStringLiteral("title"), QStringLiteral("work"), QString())),
        StateError);
    EXPECT_EQ(store->peek(kWorkKey), std::nullopt);
}

TEST_F(ScopeCryptoTest, CareLabelsTravelAsHex)
{
    const QString hex = runTask(care->sealLabelHex(QStringLiteral("산책"), QStringLiteral("life"), QString()));
    EXPECT_EQ(hex, hex.toLower());
    EXPECT_EQ(hex.size(), 2 * (12 + QStringLiteral("산책").toUtf8().size() + 16));
    EXPECT_EQ(runTask(care->openLabelHex(hex, QStringLiteral("life"), QString())), QStringLiteral("산책"));
    EXPECT_EQ(runTask(care->openLabelHex(hex.toUpper(), QStringLiteral("life"), QString())), QStringLiteral("산책"));
    // Bound to the care kind with an empty item id.
    EXPECT_EQ(open(base64UrlNoPad(QByteArray::fromHex(hex.toLatin1())), QStringLiteral("care_label"),
                   QStringLiteral("life"), QString()),
              QStringLiteral("산책"));
    EXPECT_EQ(runTask(care->openLabelHex(hex, QStringLiteral("work"), QString())), std::nullopt);

    for (const QString &bad : {QString(), hex.left(hex.size() - 1), QStringLiteral("zz") + hex.mid(2)})
        EXPECT_EQ(runTask(care->openLabelHex(bad, QStringLiteral("life"), QString())), std::nullopt)
            << bad.toStdString();
}

TEST_F(ScopeCryptoTest, CareLabelBoundToOneEventOpensOnlyThere)
{
    const QString hex =
        runTask(care->sealLabelHex(QStringLiteral("엄마"), QStringLiteral("life"), QStringLiteral("ev-1")));
    EXPECT_EQ(runTask(care->openLabelHex(hex, QStringLiteral("life"), QStringLiteral("ev-1"))), QStringLiteral("엄마"));
    for (const QString &other : {QStringLiteral("ev-2"), QString()})
        EXPECT_EQ(runTask(care->openLabelHex(hex, QStringLiteral("life"), other)), std::nullopt) << other.toStdString();
}

TEST_F(ScopeCryptoTest, TextsOpenedTogetherReadTheScopeKeyOnce)
{
    auto slow = std::make_shared<SlowScopeKeyStore>();
    auto service = std::make_shared<TodoCryptoService>(slow, lib);
    const QString sealed = runTask(
        service->encrypt(QStringLiteral("엄마"), QStringLiteral("care_label"), QStringLiteral("life"), QString()));
    slow->reads = 0;
    // A list opens every label at once: one read of the key serves them all.
    std::vector<QCoro::Task<std::optional<QString>>> openings;
    openings.reserve(20);
    for (int i = 0; i < 20; ++i)
        openings.push_back(service->decrypt(sealed, QStringLiteral("care_label"), QStringLiteral("life"), QString()));
    for (auto &opening : openings)
        EXPECT_EQ(runTask(std::move(opening)), QStringLiteral("엄마"));
    EXPECT_EQ(slow->reads, 1);
    // Later opens ask the store again: a key removed since no longer opens anything.
    runTask(slow->remove(QStringLiteral("velto.ssk.life.v1")));
    EXPECT_EQ(runTask(service->decrypt(sealed, QStringLiteral("care_label"), QStringLiteral("life"), QString())),
              std::nullopt);
    EXPECT_EQ(slow->reads, 2);
    // A seal while a read that finds nothing runs waits for it, then makes the key.
    auto opening = service->decrypt(sealed, QStringLiteral("care_label"), QStringLiteral("life"), QString());
    auto sealing =
        service->encrypt(QStringLiteral("아빠"), QStringLiteral("care_label"), QStringLiteral("life"), QString());
    EXPECT_EQ(runTask(std::move(opening)), std::nullopt);
    const QString resealed = runTask(std::move(sealing));
    EXPECT_EQ(runTask(service->decrypt(resealed, QStringLiteral("care_label"), QStringLiteral("life"), QString())),
              QStringLiteral("아빠"));
}

TEST_F(ScopeCryptoTest, ARunKeepsEachScopeKeyOnceReadOrMade)
{
    auto slow = std::make_shared<SlowScopeKeyStore>();
    auto service = std::make_shared<TodoCryptoService>(slow, lib, TodoCryptoService::KeyMemory::Run);
    const auto openWork = [&](const QString &sealed) {
        return runTask(service->decrypt(sealed, QStringLiteral("title"), QStringLiteral("work"), QStringLiteral("1")));
    };
    // A scope without a key is asked again later: nothing is kept for it.
    EXPECT_EQ(openWork(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")), std::nullopt);
    const QString sealed = runTask(service->encrypt(QStringLiteral("보고서"), QStringLiteral("title"),
                                                    QStringLiteral("work"), QStringLiteral("1")));
    const int readsAfterMaking = slow->reads;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(openWork(sealed), QStringLiteral("보고서"));
    EXPECT_EQ(slow->reads, readsAfterMaking) << "the key made in this run was asked for again";

    // A key that was already stored is read once, then kept.
    auto second = std::make_shared<TodoCryptoService>(slow, lib, TodoCryptoService::KeyMemory::Run);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            runTask(second->decrypt(sealed, QStringLiteral("title"), QStringLiteral("work"), QStringLiteral("1"))),
            QStringLiteral("보고서"));
    EXPECT_EQ(slow->reads, readsAfterMaking + 1);
}
