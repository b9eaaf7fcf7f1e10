/*
 * Binds the native crypto library once per process and routes each native call through entry
 * points resolved from it. One initialisation attempt is shared by every caller: it loads the
 * library (off the UI thread by default), checks its content hash against the program's, registers
 * the reply poster, initialises the host interface and attaches a one-time shutdown hook, and only
 * then publishes the state. Until that state exists, bufferFns, directChannel and adoptSession
 * fail through requireState. Buffer and session-count entry points are resolved on first use and
 * cached in the state.
 */
#include "crypto/bridge/core_lib.h"
#include "foundation/signal_wait.h"
#include "foundation/errors.h"
#include "foundation/off_thread_read.h"
#include "foundation/task_helper.h"
#include "crypto/bridge/native_api.h"
#include "crypto/bridge/native_errors.h"

#include <QCoreApplication>
#include <QDebug>
#include <QCoroSignal>
#include <atomic>
#include <cstdlib>

namespace velto {

namespace {

// Holds the library's shutdown callback until shutdownNative takes it; the exchange there hands it
// to at most one caller.
std::atomic<VeltoShutdownFn> g_shutdown{nullptr};

// Runs once when the program's runtime goes down: no reply is accepted any more,
// then the library finishes its queued calls and joins its workers.
void shutdownNative()
{
    ReplyPorts::stopAccepting();
    // exchange(nullptr) leaves null behind, so a second run finds nothing to call.
    if (VeltoShutdownFn fn = g_shutdown.exchange(nullptr))
        fn(nullptr);
}

// Formats through quint32 so a negative hash prints as its two's-complement bits: -1 gives
// 0xffffffff, 255 gives 0x000000ff.
QString hex32(qint32 v) { return QStringLiteral("0x%1").arg(quint32(v), 8, 16, QLatin1Char('0')); }

} // namespace

// Exists only once an attempt has fully succeeded; the library is held shared so direct channels
// copying the pointer keep it loaded.
struct CoreLib::State {
    std::shared_ptr<NativeLibrary> library;
    Interposer interpose;
    std::optional<ArgBufferFns> buffers;
    std::optional<SessionCountFns> sessions;

    // Every entry point is resolved here, so a test interposer sees and may replace each symbol;
    // without one the resolved address is used as is.
    void *resolve(const char *name)
    {
        void *p = library->symbol(name);
        return interpose ? interpose(name, p) : p;
    }
};

// One in-flight initialisation; done and error are set before finished fires, so a caller arriving
// later reads them without waiting.
class CoreLib::Attempt : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
signals:
    void finished();
};

CoreLib &CoreLib::instance()
{
    static CoreLib *lib = new CoreLib(); // lives as long as the process
    return *lib;
}

CoreLib::CoreLib() : CoreLib(Options{}) {}

CoreLib::CoreLib(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_api(std::make_unique<CoreLibApi>(*this))
{
    // With no loader given, the pool-thread one is used, so runAttempt can always call
    // m_options.loader.
    if (!m_options.loader)
        m_options.loader = defaultLoader();
}

CoreLib::~CoreLib() = default;

namespace {
CoreLib::LoadedLibrary openInThread(const QStringList &dirs)
{
    CoreLib::LoadedLibrary loaded;
    loaded.library = NativeLibrary::open(dirs);
    // The hash is read on the same thread that opened the library, so runAttempt can check it
    // without calling into the library again.
    auto hash = reinterpret_cast<int32_t (*)()>(loaded.library->symbol("velto_ffi_content_hash"));
    loaded.contentHash = hash();
    return loaded;
}

// Opening a shared library can block on the disk or the loader's lock, and its
// initialisers run inside dlopen: all of it happens on a pool thread.
QCoro::Task<CoreLib::LoadedLibrary> loadOffThread(QStringList dirs)
{
    auto open = [dirs = std::move(dirs)] { return openInThread(dirs); };
    co_return co_await readOffUiThread<CoreLib::LoadedLibrary>(std::move(open));
}
} // namespace

CoreLib::Loader CoreLib::defaultLoader() { return &loadOffThread; }

QString CoreLib::libraryDescription() const { return m_state ? m_state->library->description() : QString(); }

QCoro::Task<> CoreLib::init()
{
    if (m_state)
        throw StateError(QStringLiteral("The native crypto bridge is already initialised"));
    // The local copy keeps the attempt alive even if runAttempt resets m_attempt before this call
    // resumes.
    auto attempt = m_attempt;
    if (!attempt) {
        attempt = m_attempt = std::make_shared<Attempt>();
        // QCoro tasks start eagerly, so the attempt may already be done when detach returns; the
        // check below then skips the wait.
        detach(runAttempt(attempt), QStringLiteral("crypto.init"));
    }
    if (!attempt->done)
        co_await nextEmission(attempt.get(), &Attempt::finished);
    if (attempt->error)
        std::rethrow_exception(attempt->error);
}

QCoro::Task<> CoreLib::runAttempt(std::shared_ptr<Attempt> attempt)
{
    // Guards every use of this after the loader's await, since the object may be deleted while the
    // library opens.
    QPointer<CoreLib> self(this);
    try {
        QStringList dirs = NativeLibrary::searchDirs();
        if (m_options.searchDirs)
            dirs = *m_options.searchDirs;
        LoadedLibrary loaded = co_await m_options.loader(dirs);
        if (!self)
            throw StateError(QStringLiteral("The native crypto bridge went away during its initialisation"));
        if (!loaded.library)
            throw StateError(QStringLiteral("The native crypto library loader answered no library"));
        // A library built from different sources is refused before any other entry point is
        // resolved or called.
        if (loaded.contentHash != m_options.expectedContentHash)
            throw StateError(QStringLiteral("The native crypto library's content hash %1 does not match this "
                                            "program's %2: the program and the library are out of step")
                                 .arg(hex32(loaded.contentHash), hex32(m_options.expectedContentHash)));

        auto state = std::make_unique<State>();
        state->library = loaded.library;
        state->interpose = m_options.interpose;

        (void)ReplyPorts::instance(); // the receiver of replies lives on this (the UI) thread
        auto registerPoster = reinterpret_cast<void (*)(VeltoPostFn)>(state->resolve("velto_ffi_register_poster"));
        auto initHostApi = reinterpret_cast<intptr_t (*)(void *)>(state->resolve("velto_ffi_init_host_api"));
        registerPoster(&ReplyPorts::post);
        if (const intptr_t rc = initHostApi(nullptr); rc != 0)
            throw StateError(QStringLiteral("The native crypto library refused the host interface (%1)").arg(rc));

        // A function-local static: the shutdown hook is attached once per process, even when
        // several CoreLib instances initialise.
        static std::atomic<bool> shutdownAttached{false};
        if (!shutdownAttached.exchange(true)) {
            auto shutdownCallback =
                reinterpret_cast<VeltoShutdownFn (*)()>(state->resolve("velto_ffi_shutdown_callback"));
            g_shutdown.store(shutdownCallback());
            if (QCoreApplication::instance())
                qAddPostRoutine(&shutdownNative);
            else
                std::atexit(&shutdownNative);
        }

        qDebug().noquote() << QStringLiteral("[CoreLib] initialised: %1").arg(state->library->description());
        // State is published last, so a failure at any earlier step leaves m_state null and the
        // binding uninitialised.
        m_state = std::move(state);
    } catch (...) {
        attempt->error = std::current_exception();
        qDebug().noquote() << QStringLiteral("[CoreLib] initialisation failed: %1").arg(errorText(attempt->error));
    }
    // Only the current attempt is cleared; after a failure the next init starts a fresh one, after
    // a success it throws StateError.
    if (self && m_attempt == attempt)
        m_attempt.reset();
    attempt->done = true;
    emit attempt->finished();
    // initialized fires only for a successful attempt on a live object, after waiters have been
    // released.
    if (self && m_state && !attempt->error)
        emit initialized();
}

namespace {
// The shared outcome of init and the timeout: the first settle wins and later ones are ignored.
class Race : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    std::exception_ptr error;
    void settle(std::exception_ptr e)
    {
        if (settled)
            return;
        settled = true;
        error = std::move(e);
        emit done();
    }
signals:
    void done();
};

// Holds the Race shared so it can still settle after initWithTimeout has returned on a timeout.
QCoro::Task<> raceInit(CoreLib *lib, std::shared_ptr<Race> race)
{
    std::exception_ptr error;
    try {
        co_await lib->init();
    } catch (...) {
        error = std::current_exception();
    }
    race->settle(error);
}
} // namespace

QCoro::Task<> CoreLib::initWithTimeout(Clock &clock, std::chrono::milliseconds timeout)
{
    auto race = std::make_shared<Race>();
    detach(raceInit(this, race), QStringLiteral("crypto.init"));
    // init can settle synchronously, for example with StateError when already initialised; then no
    // timer is set.
    if (!race->settled) {
        const qint64 ms = timeout.count();
        ClockTimer timer = clock.singleShot(ms, race.get(), [r = race.get(), ms] {
            r->settle(std::make_exception_ptr(
                TimeoutError(QStringLiteral("The native crypto library did not initialise within %1 ms").arg(ms))));
        });
        co_await nextEmission(race.get(), &Race::done);
    }
    if (race->error)
        std::rethrow_exception(race->error);
}

CoreLib::State &CoreLib::requireState()
{
    if (!m_state)
        throw NativeNotInitializedError();
    return *m_state;
}

const ArgBufferFns &CoreLib::bufferFns()
{
    State &s = requireState();
    // The three buffer entry points are resolved on first use and cached for the state's lifetime.
    if (!s.buffers) {
        ArgBufferFns fns;
        fns.alloc = reinterpret_cast<VeltoBufferAllocFn>(s.resolve("velto_ffi_buffer_alloc"));
        fns.resize = reinterpret_cast<VeltoBufferResizeFn>(s.resolve("velto_ffi_buffer_resize"));
        fns.dispatch = reinterpret_cast<VeltoDispatchFn>(s.resolve("velto_ffi_dispatch"));
        s.buffers = fns;
    }
    return *s.buffers;
}

DirectChannel CoreLib::directChannel()
{
    // The entry points are resolved here, on the UI thread: the state that caches
    // them is not shared with other threads.
    const ArgBufferFns &fns = bufferFns();
    // The channel copies the cached entry points and shares the library, keeping it loaded while
    // any copy exists.
    return DirectChannel(fns, m_state->library);
}

std::shared_ptr<SignalSession> CoreLib::adoptSession(void *native, qint32 externalSize)
{
    State &s = requireState();
    if (!s.sessions) {
        SessionCountFns fns;
        fns.retain = reinterpret_cast<void (*)(void *)>(s.resolve("velto_ffi_session_retain"));
        fns.release = reinterpret_cast<void (*)(void *)>(s.resolve("velto_ffi_session_release"));
        s.sessions = fns;
    }
    return std::make_shared<SignalSession>(native, externalSize, *s.sessions);
}

QCoro::Task<> initCoreLib() { return CoreLib::instance().init(); }

QCoro::Task<> initCoreLibWithTimeout(Clock &clock, std::chrono::milliseconds timeout)
{
    return CoreLib::instance().initWithTimeout(clock, timeout);
}

} // namespace velto

#include "core_lib.moc"
