#pragma once
#include "foundation/clock.h"
#include "crypto/bridge/ffi_codec.h"
#include "crypto/bridge/native_library.h"
#include "crypto/bridge/reply_ports.h"
#include "crypto/bridge/signal_session.h"

#include <QObject>
#include <QStringList>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class CoreLibApi;

// A way to call the library from a thread other than the UI thread, for calls
// whose arguments or result are large: the calling thread writes the arguments
// straight into the library's buffer, dispatches, and waits there for the reply,
// which the library's worker hands over directly. Neither the bytes nor the wait
// touch the UI thread. Made on the UI thread by `CoreLib::directChannel()`; a copy
// may then be used from any thread (it holds only the library's entry points, which
// are safe from any thread, and keeps the library loaded).
class DirectChannel {
public:
    // Encodes, dispatches and blocks until the reply bytes are here.
    template <class Encode>
    QByteArray call(int32_t functionId, Encode &&encode) const
    {
        RequestWriter writer(m_fns);
        encode(writer);
        const std::shared_ptr<DirectReply> reply = ReplyPorts::openDirect();
        writer.dispatch(functionId, reply->port());
        return reply->wait();
    }

private:
    friend class CoreLib;
    DirectChannel(ArgBufferFns fns, std::shared_ptr<NativeLibrary> library) : m_fns(fns), m_library(std::move(library))
    {}
    ArgBufferFns m_fns;
    std::shared_ptr<NativeLibrary> m_library;
};

// The binding of the native crypto library: one process-wide instance
// (`CoreLib::instance()`), uninitialised until `init` succeeds. Every native
// function is one call: the arguments are written into a buffer of the library's
// memory and handed to its dispatcher together with a one-shot reply port; the
// reply comes back later on the UI thread and completes the call's task.
class CoreLib : public QObject {
    Q_OBJECT
public:
    struct LoadedLibrary {
        std::shared_ptr<NativeLibrary> library;
        qint32 contentHash = 0; // what the library's content-hash entry point answered
    };
    // Opens the library and reads its content hash. The default does both on a pool
    // thread, so a slow disk or loader never holds up the UI thread.
    using Loader = std::function<QCoro::Task<LoadedLibrary>(QStringList dirs)>;
    // Lets a test wrap an entry point: gets the symbol's name and resolved address,
    // answers the address to use.
    using Interposer = std::function<void *(const char *symbol, void *resolved)>;

    struct Options {
        std::optional<QStringList> searchDirs; // default: NativeLibrary::searchDirs() at each init
        Loader loader;                         // default: defaultLoader()
        qint32 expectedContentHash = VELTO_CRYPTO_FFI_CONTENT_HASH;
        Interposer interpose;
    };

    static CoreLib &instance();
    static Loader defaultLoader();

    CoreLib();
    explicit CoreLib(Options options, QObject *parent = nullptr);
    ~CoreLib() override;

    // Loads the library and sets up the bridge. A StateError when already
    // initialised; a failed attempt leaves the binding uninitialised and the next
    // call starts again. A call while an attempt runs waits for that attempt.
    QCoro::Task<> init();
    // `init` with a time limit measured on `clock`: a TimeoutError when it runs
    // out. The attempt itself goes on and may still initialise the binding later.
    QCoro::Task<> initWithTimeout(Clock &clock, std::chrono::milliseconds timeout);

    bool isInitialized() const { return m_state != nullptr; }
    // How the library was opened (empty before init).
    QString libraryDescription() const;

    // The native functions; each fails with a StateError while uninitialised.
    CoreLibApi &api() { return *m_api; }

    // --- used by CoreLibApi --------------------------------------------------------
    // Encodes one call's arguments, dispatches it and answers the awaitable reply.
    template <class Encode>
    ReplyAwaiter call(int32_t functionId, Encode &&encode)
    {
        RequestWriter writer(bufferFns());
        encode(writer);
        auto pending = ReplyPorts::instance().open();
        writer.dispatch(functionId, pending->port);
        return ReplyAwaiter(std::move(pending));
    }
    // The binding's channel for calls made off the UI thread (UI thread; a
    // StateError while uninitialised).
    DirectChannel directChannel();
    // Adopts the count that came with a session in a reply.
    std::shared_ptr<SignalSession> adoptSession(void *native, qint32 externalSize);

signals:
    void initialized();

private:
    struct State;
    class Attempt;
    QCoro::Task<> runAttempt(std::shared_ptr<Attempt> attempt);
    State &requireState();
    const ArgBufferFns &bufferFns();

    Options m_options;
    std::unique_ptr<State> m_state;
    std::shared_ptr<Attempt> m_attempt;
    std::unique_ptr<CoreLibApi> m_api;
};

// Initialises `CoreLib::instance()` (see CoreLib::init).
QCoro::Task<> initCoreLib();
// For start-up: `initCoreLib` limited to `timeout` on `clock` (TimeoutError).
QCoro::Task<> initCoreLibWithTimeout(Clock &clock, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));

} // namespace velto
