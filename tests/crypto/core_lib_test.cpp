// The bridge over the real built library: initialisation and its failures, calls
// and their replies, wire order, session handles and many outstanding calls.
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_api.h"
#include "native_lib_support.h"
#include "run_task.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace velto;
using velto::test::NativeRecorder;
using velto::test::runTask;

namespace {

QByteArray uint32Le(quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&le), 4);
}
QByteArray lenPrefixed(const QByteArray &b) { return uint32Le(quint32(b.size())) + b; }

std::exception_ptr failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <class T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A bridge over the real library with a recorder in front of it.
class CoreLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NativeRecorder::reset();
        lib = std::make_unique<CoreLib>(NativeRecorder::options());
        runTask(lib->init());
    }
    std::unique_ptr<CoreLib> lib;
};

} // namespace

TEST(CoreLibInit, EveryFunctionFailsAtOnceBeforeInit)
{
    CoreLib lib(NativeRecorder::options());
    NativeRecorder::reset();
    CoreLibApi &a = lib.api();
    const QByteArray b("x");
    const std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>> calls = {
        {"aeadOpen", [&] { return discard(a.aeadOpen(b, b, b)); }},
        {"aeadOpenAad", [&] { return discard(a.aeadOpenAad(b, b, b, b)); }},
        {"aeadOpenAadMany",
         [&] {
             return discard(a.aeadOpenAadMany(b, {{b, b, b}}));
         }},
        {"aeadSeal", [&] { return discard(a.aeadSeal(b, b, b)); }},
        {"aeadSealAad", [&] { return discard(a.aeadSealAad(b, b, b, b)); }},
        {"btcAddressFromSecret", [&] { return discard(a.btcAddressFromSecret(b)); }},
        {"frankCommit", [&] { return discard(a.frankCommit(b, b)); }},
        {"generateIdentity", [&] { return discard(a.generateIdentity()); }},
        {"generateMediaKey", [&] { return discard(a.generateMediaKey()); }},
        {"generateMediaNonce", [&] { return discard(a.generateMediaNonce()); }},
        {"publicFromSecret", [&] { return discard(a.publicFromSecret(b)); }},
        {"sessionCreate", [&] { return discard(a.sessionCreate("a", 1)); }},
        {"sessionCreateFromIdentity", [&] { return discard(a.sessionCreateFromIdentity(b, 1, "a", 1)); }},
        {"sessionDecrypt", [&] { return discard(a.sessionDecrypt(nullptr, "a", 1, true, b)); }},
        {"sessionEncrypt", [&] { return discard(a.sessionEncrypt(nullptr, "a", 1, b)); }},
        {"sessionExportIdentity", [&] { return discard(a.sessionExportIdentity(nullptr)); }},
        {"sessionExportState", [&] { return discard(a.sessionExportState(nullptr)); }},
        {"sessionGeneratePrekeyBundle", [&] { return discard(a.sessionGeneratePrekeyBundle(nullptr, 1, 1, 1)); }},
        {"sessionImportState", [&] { return discard(a.sessionImportState(b, 1, "a", 1, b)); }},
        {"sessionProcessPeerBundle", [&] { return a.sessionProcessPeerBundle(nullptr, "a", 1, b); }},
        {"sessionRegistrationId", [&] { return discard(a.sessionRegistrationId(nullptr)); }},
        {"sign", [&] { return discard(a.sign(b, b)); }},
        {"verify", [&] { return discard(a.verify(b, b, b)); }},
        {"walletAddressFromSecret", [&] { return discard(a.walletAddressFromSecret(b)); }},
        {"walletGenerate", [&] { return discard(a.walletGenerate()); }},
        {"walletKeccak256", [&] { return discard(a.walletKeccak256(b)); }},
        {"walletSignDigest", [&] { return discard(a.walletSignDigest(b, b)); }},
    };
    const auto portsBefore = ReplyPorts::instance().openCount();
    for (const auto &[name, call] : calls) {
        QCoro::Task<> task = call();
        ASSERT_TRUE(task.isReady()) << name << " did not fail at once";
        const auto e = failureOf(std::move(task));
        EXPECT_EQ(errorTypeName(e), QStringLiteral("StateError")) << name;
        EXPECT_TRUE(errorText(e).contains(QStringLiteral("initCoreLib"))) << name;
    }
    EXPECT_THROW(lib.directChannel(), NativeNotInitializedError);
    EXPECT_TRUE(NativeRecorder::calls.empty());
    EXPECT_EQ(ReplyPorts::instance().openCount(), portsBefore);
    EXPECT_FALSE(lib.isInitialized());
}

TEST(CoreLibInit, InitTwiceFailsAndKeepsTheWorkingBinding)
{
    CoreLib lib(NativeRecorder::options());
    QSignalSpy initialized(&lib, &CoreLib::initialized);
    runTask(lib.init());
    EXPECT_TRUE(lib.isInitialized());
    EXPECT_EQ(initialized.count(), 1);
    EXPECT_TRUE(lib.libraryDescription().contains(test::nativeLibDir()));

    const auto e = failureOf(lib.init());
    EXPECT_EQ(errorTypeName(e), QStringLiteral("StateError"));
    EXPECT_TRUE(errorText(e).contains(QStringLiteral("already initialised")));
    EXPECT_TRUE(lib.isInitialized());
    EXPECT_EQ(runTask(lib.api().generateMediaKey()).size(), 32);
}

TEST(CoreLibInit, AFailedInitLeavesItUninitialisedAndALaterOneRetries)
{
    QTemporaryDir empty;
    int attempts = 0;
    CoreLib::Options o = NativeRecorder::options();
    // The first attempt looks only in an empty directory; the second where the library is.
    o.loader = [&attempts, dir = empty.path()](QStringList dirs) {
        return CoreLib::defaultLoader()(attempts++ == 0 ? QStringList{dir} : dirs);
    };
    CoreLib lib(o);

    const auto e = failureOf(lib.init());
    EXPECT_EQ(errorTypeName(e), QStringLiteral("LibraryLoadError"));
    EXPECT_TRUE(errorText(e).contains(empty.path())) << errorText(e).toStdString();
    EXPECT_FALSE(lib.isInitialized());
    EXPECT_EQ(failureOf([](CoreLib &l) -> QCoro::Task<> { co_await l.api().generateMediaKey(); }(lib)) != nullptr,
              true);

    runTask(lib.init());
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(lib.isInitialized());
    EXPECT_EQ(runTask(lib.api().generateMediaNonce()).size(), 12);
}

TEST(CoreLibInit, AContentHashMismatchNamesBothValues)
{
    CoreLib::Options o = NativeRecorder::options();
    o.expectedContentHash = 0x12345678;
    CoreLib lib(o);
    const auto e = failureOf(lib.init());
    EXPECT_EQ(errorTypeName(e), QStringLiteral("StateError"));
    EXPECT_TRUE(errorText(e).contains(QStringLiteral("0x12345678"))) << errorText(e).toStdString();
    EXPECT_TRUE(errorText(e).contains(QStringLiteral("0x5e17c0e6"))) << errorText(e).toStdString();
    EXPECT_TRUE(errorText(e).contains(QStringLiteral("out of step")));
    EXPECT_FALSE(lib.isInitialized());
}

TEST(CoreLibInit, SearchOrderOfADevelopmentBuild)
{
    const QByteArray saved = qgetenv("VELTO_CRYPTO_LIB_DIR");
    qputenv("VELTO_CRYPTO_LIB_DIR", "/opt/velto-libs");
    EXPECT_EQ(NativeLibrary::searchDirs(),
              (QStringList{QStringLiteral("/opt/velto-libs"), QCoreApplication::applicationDirPath()}));
    qunsetenv("VELTO_CRYPTO_LIB_DIR");
    EXPECT_EQ(NativeLibrary::searchDirs(),
              (QStringList{QDir::current().absoluteFilePath(QStringLiteral("build/app/native")),
                           QCoreApplication::applicationDirPath()}));
    qputenv("VELTO_CRYPTO_LIB_DIR", saved);

    // Every candidate is opened by full path; the message lists the paths tried.
    QTemporaryDir a, b;
    try {
        NativeLibrary::open({a.path(), b.path()});
        FAIL();
    } catch (const LibraryLoadError &e) {
        EXPECT_TRUE(e.message().contains(a.path() + QLatin1Char('/') + NativeLibrary::fileName()));
        EXPECT_TRUE(e.message().contains(b.path() + QLatin1Char('/') + NativeLibrary::fileName()));
    }
    // A missing entry point is an ArgumentError that says how the library was opened.
    auto opened = NativeLibrary::open({a.path(), test::nativeLibDir()});
    EXPECT_TRUE(opened->description().contains(QStringLiteral("not found first")));
    try {
        opened->symbol("velto_ffi_no_such_entry");
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("velto_ffi_no_such_entry")));
        EXPECT_TRUE(e.message().contains(opened->description()));
    }
}

namespace {
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release()
    {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

QCoro::Task<> startUp(CoreLib &lib, Clock &clock, bool &done, std::exception_ptr &error)
{
    try {
        co_await lib.initWithTimeout(clock, std::chrono::milliseconds(8000));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

QCoro::Task<CoreLib::LoadedLibrary> gatedLoad(Gate *gate, QStringList dirs)
{
    if (!gate->open)
        co_await qCoro(gate, &Gate::opened);
    co_return co_await CoreLib::defaultLoader()(dirs);
}
} // namespace

TEST(CoreLibInit, StartUpGivesUpAfterEightSecondsWhileTheLoadGoesOn)
{
    Gate gate;
    CoreLib::Options o = NativeRecorder::options();
    // A library whose loading hangs until the test lets it go on.
    o.loader = [&gate](QStringList dirs) { return gatedLoad(&gate, std::move(dirs)); };
    CoreLib lib(o);
    auto clock = std::make_shared<ManualClock>();

    bool finished = false;
    std::exception_ptr error;
    auto start = startUp(lib, *clock, finished, error);

    clock->advance(7999);
    test::spin(20);
    EXPECT_FALSE(finished);
    clock->advance(1);
    ASSERT_TRUE(test::runUntil([&] { return finished; }, 1000));
    EXPECT_EQ(errorTypeName(error), QStringLiteral("TimeoutError"));
    EXPECT_FALSE(lib.isInitialized());

    // A call made in the meantime still fails at once.
    EXPECT_NE(failureOf([](CoreLib &l) -> QCoro::Task<> { co_await l.api().generateMediaKey(); }(lib)), nullptr);

    // The load was not cancelled: when it finishes, the binding is initialised.
    gate.release();
    ASSERT_TRUE(test::runUntil([&] { return lib.isInitialized(); }, 5000));
    EXPECT_EQ(runTask(lib.api().generateMediaKey()).size(), 32);
}

TEST(CoreLibInit, AnInitThatFinishesInTimeNeedsNoTimerAndConcurrentInitsShareOneAttempt)
{
    int loads = 0;
    Gate gate;
    CoreLib::Options o = NativeRecorder::options();
    o.loader = [&loads, &gate](QStringList dirs) {
        ++loads;
        return gatedLoad(&gate, std::move(dirs));
    };
    CoreLib lib(o);
    auto clock = std::make_shared<ManualClock>();
    auto first = lib.initWithTimeout(*clock, std::chrono::milliseconds(8000));
    auto second = lib.init();
    EXPECT_FALSE(lib.isInitialized());
    gate.release();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(lib.isInitialized());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(CoreLibTest, ResultsOfEachTypeFromTheRealLibrary)
{
    CoreLibApi &a = lib->api();
    const QByteArray key(32, '\x07'), nonce(12, '\x01'), text("hello");
    const QByteArray sealed = runTask(a.aeadSeal(key, nonce, text));
    EXPECT_EQ(sealed.size(), text.size() + 16);
    EXPECT_EQ(runTask(a.aeadOpen(key, nonce, sealed)), text);
    EXPECT_EQ(runTask(a.aeadSeal(key, nonce, QByteArray())).size(), 16);

    const QByteArray sealedAad = runTask(a.aeadSealAad(key, nonce, text, "ad"));
    EXPECT_EQ(runTask(a.aeadOpenAad(key, nonce, sealedAad, "ad")), text);
    // Many at once: each item in its place, a failing one alone.
    const QList<std::optional<QByteArray>> many = runTask(a.aeadOpenAadMany(key, {{nonce, sealedAad, "ad"},
                                                                                  {nonce, sealedAad, "other ad"},
                                                                                  {nonce.left(11), sealedAad, "ad"},
                                                                                  {nonce, sealedAad.left(15), "ad"},
                                                                                  {nonce, sealedAad, "ad"}}));
    EXPECT_EQ(many, (QList<std::optional<QByteArray>>{text, std::nullopt, std::nullopt, std::nullopt, text}));
    EXPECT_TRUE(runTask(a.aeadOpenAadMany(key, {})).isEmpty());

    auto [publicKey, secretKey] = runTask(a.generateIdentity());
    EXPECT_EQ(runTask(a.publicFromSecret(secretKey)), publicKey);
    const QByteArray sig = runTask(a.sign(secretKey, "msg"));
    EXPECT_TRUE(runTask(a.verify(publicKey, "msg", sig)));
    EXPECT_FALSE(runTask(a.verify(publicKey, "other", sig)));

    auto [walletSecret, address] = runTask(a.walletGenerate());
    EXPECT_TRUE(address.startsWith(QStringLiteral("0x")));
    EXPECT_EQ(runTask(a.walletAddressFromSecret(walletSecret)), address);
    EXPECT_EQ(runTask(a.walletKeccak256(QByteArray())).toHex(),
              QByteArray("c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"));
}

TEST_F(CoreLibTest, ErrorRepliesOfTheRealLibrary)
{
    CoreLibApi &a = lib->api();
    const QByteArray key(32, '\x07'), nonce(12, '\x01');
    const QByteArray sealedAad = runTask(a.aeadSealAad(key, nonce, "text", "ad"));
    try {
        runTask(a.aeadOpenAad(key, nonce, sealedAad, "other ad"));
        FAIL();
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::verifyFailed);
    }
    // A wrong key or more items than one call may carry fail the whole call.
    for (const auto &[badKey, count] : {std::pair(QByteArray(31, 'k'), 1), std::pair(key, 4097)}) {
        try {
            runTask(a.aeadOpenAadMany(badKey, QList<AeadSealedItem>(count, {nonce, sealedAad, "ad"})));
            FAIL() << count;
        } catch (const VeltoCryptoError &e) {
            EXPECT_EQ(e.value(), VeltoCryptoError::badInput);
        }
    }
    try {
        runTask(a.aeadSeal(QByteArray(31, 'k'), nonce, "text"));
        FAIL();
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("VeltoCryptoError.badInput"));
    }
    try {
        runTask(a.sessionImportState("not an identity", 1, "alice", 1, "not a state"));
        FAIL();
    } catch (const SessionError &e) {
        EXPECT_EQ(e.value(), SessionError::badInput);
    }
    // A function without an error type answers malformed arguments with a general error.
    try {
        runTask([](CoreLib &l) -> QCoro::Task<> {
            const QByteArray reply = co_await l.call(VELTO_FN_GENERATE_MEDIA_KEY, [](RequestWriter &w) { w.u32(1); });
            openReply(reply, NativeErrorKind::None);
        }(*lib));
        FAIL();
    } catch (const NativeReplyError &e) {
        EXPECT_EQ(e.rawReply(), QByteArray::fromHex("0100000000"));
    }
    // An unknown function is a panic with the library's text.
    try {
        runTask([](CoreLib &l) -> QCoro::Task<> {
            const QByteArray reply = co_await l.call(99, [](RequestWriter &) {});
            openReply(reply, NativeErrorKind::None);
        }(*lib));
        FAIL();
    } catch (const PanicError &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
}

TEST_F(CoreLibTest, ArgumentsGoOutInWireOrder)
{
    CoreLibApi &a = lib->api();
    const SessionHandle session = runTask(a.sessionCreate("alice", 1));
    NativeRecorder::reset();

    runTask(a.sessionGeneratePrekeyBundle(session, 7, 1, 1));
    runTask(a.verify(QByteArray(32, 'P'), "M", QByteArray(64, 'S')));
    try {
        runTask(a.walletSignDigest("K", "D"));
    } catch (const VeltoCryptoError &) {
    }
    runTask(a.sessionCreate(QString(QChar(0xE9)), 1));
    ASSERT_EQ(NativeRecorder::calls.size(), 4u);

    const auto &bundle = NativeRecorder::calls[0];
    EXPECT_EQ(bundle.functionId, VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE);
    ASSERT_EQ(bundle.args.size(), 8 + 12);
    EXPECT_EQ(bundle.args.mid(8).toHex(), QByteArray("070000000100000001000000"));
    // The pointer is the session's, with the count taken for this call.
    EXPECT_EQ(qFromLittleEndian<quint64>(bundle.args.constData()), quint64(quintptr(NativeRecorder::lastRetained)));

    EXPECT_EQ(NativeRecorder::calls[1].args,
              lenPrefixed(QByteArray(32, 'P')) + lenPrefixed("M") + lenPrefixed(QByteArray(64, 'S')));
    EXPECT_EQ(NativeRecorder::calls[2].args, lenPrefixed("K") + lenPrefixed("D"));
    EXPECT_EQ(NativeRecorder::calls[3].args.toHex(), QByteArray("02000000c3a9"
                                                                "01000000"));
}

TEST_F(CoreLibTest, EachCallTakesItsOwnCountAndTheHandleOutlivesThem)
{
    CoreLibApi &a = lib->api();
    SessionHandle session = runTask(a.sessionCreate("alice", 1));
    EXPECT_GT(session->externalSize(), 0);
    const quint32 registrationId = runTask(a.sessionRegistrationId(session));
    NativeRecorder::reset();

    // Two calls outstanding at once with the same handle: two counts go out.
    auto first = a.sessionRegistrationId(session);
    auto second = a.sessionRegistrationId(session);
    EXPECT_EQ(NativeRecorder::retains, 2);
    EXPECT_EQ(NativeRecorder::releases, 0);
    ASSERT_EQ(NativeRecorder::calls.size(), 2u);
    EXPECT_EQ(NativeRecorder::calls[0].args, NativeRecorder::calls[1].args); // the same pointer
    EXPECT_EQ(runTask(std::move(second)), registrationId);
    EXPECT_EQ(runTask(std::move(first)), registrationId);

    // Still usable afterwards, and the library released its own counts.
    EXPECT_EQ(runTask(a.sessionRegistrationId(session)), registrationId);
    EXPECT_FALSE(runTask(a.sessionExportState(session)).isEmpty());
    EXPECT_EQ(NativeRecorder::releases, 0);

    // Released: its one count goes back once, and every later use is refused
    // without a call.
    session->release();
    session->release();
    EXPECT_EQ(NativeRecorder::releases, 1);
    const auto callsBefore = NativeRecorder::calls.size();
    const auto e = failureOf(discard(a.sessionRegistrationId(session)));
    EXPECT_EQ(errorTypeName(e), QStringLiteral("DisposedHandleError"));
    EXPECT_EQ(NativeRecorder::calls.size(), callsBefore);

    // A handle that is simply dropped gives its count back too.
    SessionHandle other = runTask(a.sessionCreate("bob", 1));
    const int releases = NativeRecorder::releases;
    other.reset();
    EXPECT_EQ(NativeRecorder::releases, releases + 1);

    EXPECT_EQ(errorTypeName(failureOf(discard(a.sessionExportState(nullptr)))), QStringLiteral("ArgumentError"));
}

TEST_F(CoreLibTest, AnEndToEndExchangeThroughTheBridge)
{
    CoreLibApi &a = lib->api();
    SessionHandle alice = runTask(a.sessionCreate("alice", 1));
    SessionHandle bob = runTask(a.sessionCreate("bob", 1));
    const QByteArray bundle = runTask(a.sessionGeneratePrekeyBundle(bob, 1, 1, 1));
    runTask(a.sessionProcessPeerBundle(alice, "bob", 1, bundle));
    auto [isPreKey, ciphertext] = runTask(a.sessionEncrypt(alice, "bob", 1, "안녕"));
    EXPECT_TRUE(isPreKey);
    EXPECT_EQ(runTask(a.sessionDecrypt(bob, "alice", 1, isPreKey, ciphertext)), QByteArray("안녕"));
    try {
        runTask(a.sessionDecrypt(bob, "alice", 1, isPreKey, ciphertext)); // a replay
        FAIL();
    } catch (const SessionError &e) {
        EXPECT_EQ(e.value(), SessionError::protocol);
    }

    // State exported and imported carries on where it stood.
    const QByteArray identity = runTask(a.sessionExportIdentity(bob));
    const quint32 registrationId = runTask(a.sessionRegistrationId(bob));
    SessionHandle bob2 =
        runTask(a.sessionImportState(identity, registrationId, "bob", 1, runTask(a.sessionExportState(bob))));
    auto [again, second] = runTask(a.sessionEncrypt(alice, "bob", 1, "둘"));
    EXPECT_EQ(runTask(a.sessionDecrypt(bob2, "alice", 1, again, second)), QByteArray("둘"));
    SessionHandle fresh = runTask(a.sessionCreateFromIdentity(identity, registrationId, "bob", 1));
    EXPECT_EQ(runTask(a.sessionRegistrationId(fresh)), registrationId);
}

TEST_F(CoreLibTest, ManyOutstandingCallsEachGetTheirOwnReply)
{
    CoreLibApi &a = lib->api();
    const QByteArray key(32, '\x05'), nonce(12, '\x09');
    constexpr int kCalls = 200;
    std::vector<QCoro::Task<QByteArray>> tasks;
    tasks.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i)
        tasks.push_back(a.aeadSeal(key, nonce, QByteArray::number(i).repeated(i % 7 + 1)));
    EXPECT_GE(ReplyPorts::instance().openCount(), 1u);
    for (int i = 0; i < kCalls; ++i) {
        const QByteArray sealed = runTask(std::move(tasks[size_t(i)]));
        EXPECT_EQ(runTask(a.aeadOpen(key, nonce, sealed)), QByteArray::number(i).repeated(i % 7 + 1)) << i;
    }
    EXPECT_EQ(ReplyPorts::instance().openCount(), 0u);
}

TEST_F(CoreLibTest, DirectCallsFromOtherThreadsNeedNothingOfTheUiThread)
{
    // The UI thread only joins the callers below: a reply that went through its
    // event loop would never arrive.
    const DirectChannel channel = lib->directChannel();
    const QByteArray key(32, '\x05'), nonce(12, '\x09');
    const auto portsBefore = ReplyPorts::instance().openCount();
    constexpr int kThreads = 6;
    std::vector<QByteArray> plain(kThreads), opened(kThreads);
    std::vector<std::optional<VeltoCryptoError::Value>> refused(kThreads);
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i) {
        // One photo-sized payload among small ones.
        plain[size_t(i)] = i == 0 ? QByteArray(3 << 20, '\x5a') : QByteArray::number(i).repeated(i * 100);
        callers.emplace_back([&, i] {
            const QByteArray sealed = aeadSealDirect(channel, key, nonce, plain[size_t(i)]);
            opened[size_t(i)] = aeadOpenDirect(channel, key, nonce, sealed);
            QByteArray tampered = sealed;
            tampered[0] = char(tampered[0] ^ 0x01);
            try {
                aeadOpenDirect(channel, key, nonce, tampered);
            } catch (const VeltoCryptoError &e) {
                refused[size_t(i)] = e.value();
            }
        });
    }
    for (std::thread &t : callers)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(opened[size_t(i)], plain[size_t(i)]) << i;
        EXPECT_EQ(refused[size_t(i)], VeltoCryptoError::verifyFailed) << i;
    }
    EXPECT_EQ(ReplyPorts::instance().openCount(), portsBefore);
    try {
        aeadSealDirect(channel, QByteArray(31, 'k'), nonce, "text");
        FAIL();
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::badInput);
    }
}

namespace {
QCoro::Task<> awaitReply(std::shared_ptr<PendingReply> pending, QByteArray &out)
{
    ReplyAwaiter reply(std::move(pending));
    out = co_await std::move(reply);
}
} // namespace

TEST(ReplyPorts, RepliesPostedFromOtherThreadsInAnyOrderReachTheirOwnCalls)
{
    ReplyPorts &ports = ReplyPorts::instance();
    std::vector<std::shared_ptr<PendingReply>> pending;
    std::vector<QByteArray> got(5);
    std::vector<QCoro::Task<>> waiters;
    for (int i = 0; i < 5; ++i) {
        pending.push_back(ports.open());
        waiters.push_back(awaitReply(pending.back(), got[size_t(i)]));
    }
    std::thread poster([&] {
        for (int i = 4; i >= 0; --i) {
            const uint8_t b = uint8_t(i);
            EXPECT_TRUE(ReplyPorts::post(pending[size_t(i)]->port, &b, 1));
        }
        const uint8_t extra = 9; // a second message on a closed port is dropped
        ReplyPorts::post(pending[0]->port, &extra, 1);
    });
    poster.join();
    for (auto &w : waiters)
        runTask(std::move(w));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[size_t(i)], QByteArray(1, char(i)));
    test::spin(10);
    EXPECT_EQ(got[0], QByteArray(1, char(0)));
}

TEST(CoreLibInstance, TheTopLevelFunctionsUseTheProcessWideBinding)
{
    test::ensureCoreLibInstance();
    EXPECT_TRUE(CoreLib::instance().isInitialized());
    const QByteArray key = runTask(generateMediaKey());
    const QByteArray nonce = runTask(generateMediaNonce());
    const QByteArray sealed = runTask(aeadSealAad(key, nonce, "p", "ad"));
    EXPECT_EQ(runTask(aeadOpenAad(key, nonce, sealed, "ad")), QByteArray("p"));
    EXPECT_EQ(errorTypeName(failureOf(initCoreLib())), QStringLiteral("StateError"));

    // The same functions with the bytes handled on a pool thread.
    const QByteArray photo = QByteArray("\xff\xd8 photo ", 9).repeated(200000);
    const QByteArray sealedPhoto = runTask(aeadSealOffThread(key, nonce, photo));
    EXPECT_EQ(runTask(aeadOpen(key, nonce, sealedPhoto)), photo);
    EXPECT_EQ(runTask(aeadOpenOffThread(key, nonce, sealedPhoto)), photo);
    EXPECT_EQ(runTask(aeadOpenOffThread(key, nonce, runTask(aeadSeal(key, nonce, QByteArray())))), QByteArray());
    try {
        runTask(aeadOpenOffThread(key, nonce, sealedPhoto.left(sealedPhoto.size() - 1)));
        FAIL() << "a cut ciphertext must not open";
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::verifyFailed);
    }
}

#include "core_lib_test.moc"
