#include "platform/crash_handler.h"
#include "platform/stack_trace.h"

#include "foundation/errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <typeinfo>

#if defined(__linux__)
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace velto {

namespace {

constexpr char kMagic[] = "velto-crash 1";

} // namespace

QString crashFilePath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("crash-report.txt")); }

#if defined(__linux__)

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr int kMaxCrashFrames = 64;

// Everything the signal path needs is prepared here, before any crash.
char g_path[4096];
char g_tmpPath[4112];
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
std::atomic<bool> g_handling = false;
std::atomic<bool> g_written = false;
alignas(16) char g_altStack[64 * 1024];

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "SIGNAL";
}

// A writer that only calls write(2): no allocation, no locks, no stdio.
class RawWriter {
public:
    explicit RawWriter(int fd) : m_fd(fd) {}
    ~RawWriter() { flush(); }

    RawWriter &str(const char *s)
    {
        while (s && *s)
            put(*s++);
        return *this;
    }
    // One line of outside text: line breaks become spaces, at most `limit` bytes.
    RawWriter &line(const char *s, size_t limit)
    {
        for (size_t i = 0; s && s[i] && i < limit; ++i)
            put(s[i] == '\n' || s[i] == '\r' ? ' ' : s[i]);
        return *this;
    }
    RawWriter &hex(uintptr_t v)
    {
        char digits[2 * sizeof(uintptr_t)];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v && n < int(sizeof(digits)));
        while (n > 0)
            put(digits[--n]);
        return *this;
    }
    RawWriter &dec(long v)
    {
        if (v < 0) {
            put('-');
            v = -v;
        }
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < int(sizeof(digits)));
        while (n > 0)
            put(digits[--n]);
        return *this;
    }
    // Copies a file (the process's mappings) through the same buffer.
    void file(const char *path)
    {
        const int in = ::open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return;
        char chunk[1024];
        for (;;) {
            const ssize_t n = ::read(in, chunk, sizeof(chunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                put(chunk[i]);
        }
        ::close(in);
    }
    void flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        m_used = 0;
    }

private:
    void put(char c)
    {
        if (m_used == sizeof(m_buffer))
            flush();
        m_buffer[m_used++] = c;
    }
    int m_fd;
    char m_buffer[2048];
    size_t m_used = 0;
};

// Writes the record under the temporary name and moves it into place.
void writeRecord(const char *type, const char *message, uintptr_t pc, bool hasPc, void *const *frames, int count)
{
    const int fd = ::open(g_tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    {
        RawWriter w(fd);
        w.str(kMagic).str("\n");
        w.str("type ").line(type, 200).str("\n");
        w.str("message ").line(message, 2000).str("\n");
        if (hasPc)
            w.str("pc ").hex(pc).str("\n");
        for (int i = 0; i < count; ++i)
            w.str("frame ").hex(reinterpret_cast<uintptr_t>(frames[i])).str("\n");
        w.str("maps\n");
        w.file("/proc/self/maps");
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(g_tmpPath, g_path);
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    // The first crashing thread writes; the handler is reset to the default action
    // on entry (SA_RESETHAND), so a fault inside it ends the process at once.
    if (!g_handling.exchange(true) && !g_written.load()) {
        uintptr_t pc = 0;
        bool hasPc = false;
#if defined(__x86_64__)
        if (context) {
            pc = uintptr_t(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
            hasPc = true;
        }
#elif defined(__aarch64__)
        if (context) {
            pc = uintptr_t(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
            hasPc = true;
        }
#endif
        void *frames[kMaxCrashFrames];
        const int count = backtrace(frames, kMaxCrashFrames); // loaded at install: no allocation now
        char message[160];
        {
            // "fatal signal SIGSEGV (11) at 0x..." without stdio.
            size_t n = 0;
            auto add = [&](const char *s) {
                while (*s && n + 1 < sizeof(message))
                    message[n++] = *s++;
            };
            add("fatal signal ");
            add(signalName(sig));
            if (info && (sig == SIGSEGV || sig == SIGBUS)) {
                add(" at 0x");
                char digits[2 * sizeof(uintptr_t) + 1];
                int d = 0;
                uintptr_t v = reinterpret_cast<uintptr_t>(info->si_addr);
                do {
                    digits[d++] = "0123456789abcdef"[v & 0xF];
                    v >>= 4;
                } while (v && d < int(sizeof(digits)) - 1);
                while (d > 0 && n + 1 < sizeof(message))
                    message[n++] = digits[--d];
            }
            message[n] = '\0';
        }
        writeRecord(signalName(sig), message, pc, hasPc, frames, count);
        g_written = true;
    }
    // Hand the signal on to whatever was installed before (the default action, or a
    // sanitizer's report). A fault raised by the processor recurs when this handler
    // returns and reaches it; a signal that was sent (kill, raise, abort) is sent again,
    // blocked until the return.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] != sig)
            continue;
        struct sigaction previous = g_previous[i];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            previous.sa_handler = SIG_DFL; // an ignored fault would recur for ever
        ::sigaction(sig, &previous, nullptr);
    }
    if (!info || info->si_code <= 0)
        ::raise(sig);
}

void onTerminate()
{
    QByteArray type = "std::terminate";
    QByteArray message = "terminate called without an active exception";
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const VeltoError &error) {
            type = error.typeName();
            message = error.message().toUtf8();
        } catch (const std::exception &error) {
            int status = 0;
            char *name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
            type = status == 0 && name ? QByteArray(name) : QByteArray(typeid(error).name());
            std::free(name);
            message = error.what();
        } catch (...) {
            type = "unknown exception";
            message = "an exception of an unknown type reached std::terminate";
        }
    }
    if (!g_written.exchange(true)) {
        void *frames[kMaxCrashFrames];
        const int count = backtrace(frames, kMaxCrashFrames);
        writeRecord(type.constData(), message.constData(), 0, false, frames, count);
    }
    std::abort();
}

QByteArray localPath(const QString &path) { return QFile::encodeName(QDir::toNativeSeparators(path)); }

} // namespace

void installCrashHandler(const QString &path)
{
    const QByteArray target = localPath(path);
    const QByteArray tmp = target + ".tmp";
    if (size_t(tmp.size()) >= sizeof(g_tmpPath)) {
        qDebug().noquote() << "[Crash] crash file path too long; fatal signals are not recorded";
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::memcpy(g_path, target.constData(), size_t(target.size()) + 1);
    std::memcpy(g_tmpPath, tmp.constData(), size_t(tmp.size()) + 1);
    if (g_installed)
        return;

    // backtrace() loads the unwinder on its first call; do it now, not in a handler.
    // Asked for no frames it loads it and walks nothing: a walk would read the
    // program's unwind tables, which then stay resident (0.3 MiB) for nothing.
    void *warm[1];
    (void)backtrace(warm, 0);

    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof(g_altStack);
    alt.ss_flags = 0;
    ::sigaltstack(&alt, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_previousTerminate = std::set_terminate(&onTerminate);
    g_handling = false;
    g_written = false;
    g_installed = true;
}

void uninstallCrashHandler()
{
    if (!g_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
    g_installed = false;
}

bool crashHandlerInstalled() { return g_installed; }

#else

void installCrashHandler(const QString &) {}
void uninstallCrashHandler() {}
bool crashHandlerInstalled() { return false; }

#endif

std::optional<CrashRecord> takeCrashRecord(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        file.close();
    }
    // Gone before it is parsed: whatever happens next, it is not read twice.
    QFile::remove(path);

    const QString text = QString::fromUtf8(content);
    const qsizetype mapsAt = text.indexOf(QStringLiteral("\nmaps\n"));
    const QStringList lines = text.left(mapsAt < 0 ? text.size() : mapsAt).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first() != QLatin1String(kMagic)) {
        qDebug().noquote() << "[Crash] dropped a crash file that is not a crash record";
        return std::nullopt;
    }
    CrashRecord record;
    std::optional<quintptr> pc;
    QList<quintptr> frames;
    for (const QString &line : lines.mid(1)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString key = line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1);
        bool ok = false;
        if (key == QLatin1String("type")) {
            record.errorType = value;
        } else if (key == QLatin1String("message")) {
            record.message = value;
        } else if (key == QLatin1String("pc")) {
            const quintptr v = value.toULongLong(&ok, 16);
            if (ok)
                pc = v;
        } else if (key == QLatin1String("frame")) {
            const quintptr v = value.toULongLong(&ok, 16);
            if (ok)
                frames << v;
        }
    }
    if (record.errorType.isEmpty())
        record.errorType = QStringLiteral("crash");
    if (record.message.isEmpty())
        record.message = QStringLiteral("the previous run ended abnormally");

    // A signal's own frames (the handler, the kernel's trampoline) come before the
    // faulting instruction: the stack starts there.
    bool exactFirst = false;
    if (pc) {
        const qsizetype at = frames.indexOf(*pc);
        frames = at >= 0 ? frames.mid(at) : QList<quintptr>{*pc} + frames;
        exactFirst = true;
    }
    const QList<ModuleMapping> mappings =
        mapsAt < 0 ? QList<ModuleMapping>{} : parseModuleMappings(text.mid(mapsAt + 6));
    record.stack = symbolisePastFrames(frames, mappings, exactFirst);
    return record;
}

} // namespace velto
