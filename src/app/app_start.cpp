#include "app/startup_probe.h"
#include "app/app_start.h"

#include "app/ui/velto_app.h"
#include "core/core_providers.h"
#include "core/error_reporter.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_library.h"
#include "crypto/crypto_providers.h"
#include "onboarding/onboarding_providers.h"
#include "platform/crash_handler.h"
#include "platform/platform_providers.h"
#include "platform/stack_trace.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <atomic>

namespace velto {

namespace {

std::atomic<bool> g_nativeLoadFailed = false;

struct HookState {
    std::shared_ptr<FailureReporter> reporter;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};
HookState &hooks()
{
    static HookState s;
    return s;
}

// Set while a framework message is being reported, so a message raised by the
// reporting itself is not reported again.
thread_local bool t_inFrameworkHook = false;

void frameworkMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    HookState &h = hooks();
    if (h.previous)
        h.previous(type, context, message);
    else
        qt_message_output(type, context, message);
    if ((type != QtCriticalMsg && type != QtFatalMsg) || t_inFrameworkHook || !h.reporter)
        return;
    // The stack of the thread that raised the message, from the caller of this handler.
    QString stack = currentStackTrace(1);
    if (context.file)
        stack = QStringLiteral("at %1:%2 %3\n")
                    .arg(QString::fromUtf8(context.file))
                    .arg(context.line)
                    .arg(QString::fromUtf8(context.function ? context.function : "")) +
                stack;
    const QString kind = type == QtFatalMsg ? QStringLiteral("QtFatal") : QStringLiteral("QtCritical");
    auto send = [kind, message, stack] {
        t_inFrameworkHook = true;
        if (hooks().reporter)
            hooks().reporter->reportText(kind, message, stack, kFrameworkErrorTag);
        t_inFrameworkHook = false;
    };
    // The reporter lives on the UI thread; messages of other threads are handed over.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        send();
    else
        QMetaObject::invokeMethod(app, send, Qt::QueuedConnection);
}

} // namespace

bool nativeCryptoLoadFailed() { return g_nativeLoadFailed.load(); }
void markNativeCryptoLoadFailed() { g_nativeLoadFailed = true; }
void resetNativeCryptoLoadFailedForTests() { g_nativeLoadFailed = false; }

QString nativeCryptoFileName() { return NativeLibrary::fileName(); }

void installErrorHooks(std::shared_ptr<FailureReporter> reporter, const QString &crashFile)
{
    HookState &h = hooks();
    h.reporter = std::move(reporter);
    if (!h.installed) {
        h.previous = qInstallMessageHandler(frameworkMessageHandler);
        h.installed = true;
    }
    setUncaughtHandler([](std::exception_ptr e, const QString &tag) {
        if (hooks().reporter)
            hooks().reporter->report(e, currentStackTrace(1), tag);
    });
    if (!crashFile.isEmpty())
        installCrashHandler(crashFile);
}

void uninstallErrorHooks()
{
    HookState &h = hooks();
    if (h.installed) {
        qInstallMessageHandler(h.previous);
        h.previous = nullptr;
        h.installed = false;
    }
    h.reporter = {};
    setUncaughtHandler({});
    uninstallCrashHandler();
}

bool reportPlatformError(std::exception_ptr error)
{
    if (hooks().reporter)
        hooks().reporter->report(error, currentStackTrace(1), kPlatformUncaughtTag);
    else
        qWarning().noquote() << "[Start] platform error:" << errorText(error);
    return true;
}

bool reportEarlierCrash(const QString &crashFile, FailureReporter &reporter)
{
    const std::optional<CrashRecord> crash = takeCrashRecord(crashFile);
    if (!crash)
        return false;
    qDebug().noquote() << "[Start] the previous run crashed:" << crash->errorType;
    reporter.reportText(crash->errorType, crash->message, crash->stack, kPlatformUncaughtTag);
    return true;
}

QString appCrashFile(const AppSettings &settings)
{
    QString dir = settings.dataDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return crashFilePath(dir);
}

int runEventLoop()
{
    for (;;) {
        try {
            return QApplication::exec();
        } catch (...) {
            // The loop is entered again: the report itself needs it to be sent.
            reportPlatformError(std::current_exception());
        }
    }
}

VeltoApplication::VeltoApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VeltoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaught(std::current_exception(), kZoneUncaughtTag); // with the stack of this handler
        return false;
    }
}

QCoro::Task<bool> loadNativeCrypto(CoreLib &lib, Clock &clock, std::shared_ptr<FailureReporter> reporter,
                                   std::chrono::milliseconds timeout)
{
    if (lib.isInitialized())
        co_return true; // loaded earlier in this process (a second root view)
    try {
        co_await lib.initWithTimeout(clock, timeout);
        qDebug().noquote() << "[Start] native crypto library ready:" << lib.libraryDescription();
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qDebug().noquote() << "[Start] native crypto library failed:" << errorText(error);
        markNativeCryptoLoadFailed();
        if (reporter)
            reporter->report(error, QString(), kFfiInitTag);
    }
    co_return false;
}

QCoro::Task<std::unique_ptr<VeltoApp>> startApp(AppContainer &container, StartOptions options)
{
    QPointer<AppContainer> guard(&container);
    if (options.initDiagnostics)
        errorReporterProvider(container)->init();
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(container);
    if (options.installHooks) {
        const QString crashFile = appCrashFile(container.settings());
        reportEarlierCrash(crashFile, *reporter);
        installErrorHooks(reporter, crashFile);
    }
    // The desktop's settings are asked for now, so that their answer is in before the
    // first screen (which may need reduced motion from its first frame).
    (void)settingsPortalProvider(container);
    const std::shared_ptr<CoreLib> lib = coreLibProvider(container);
    std::shared_ptr<Clock> clock = clockProvider(container);
    co_await loadNativeCrypto(*lib, *clock, reporter);
    StartupProbe::mark("native");
    if (!guard)
        throw StateError(QStringLiteral("the container went away during start-up"));
    VeltoApp::Options appOptions;
    appOptions.ktCheck = std::move(options.ktCheck);
    // The redirect keeps a first launch at the wizard's step or before it.
    AppContainer *c = &container;
    appOptions.onboardingStep = [c] { return int(onboardingProvider(*c).state().step); };
    co_return std::make_unique<VeltoApp>(container, std::move(appOptions));
}

} // namespace velto
