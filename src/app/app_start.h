#pragma once
// The process start-up: diagnostics, the three error hooks, the native crypto
// library with its time limit, then the root view.
#include "foundation/app_container.h"
#include "foundation/clock.h"
#include "foundation/failure_reporter.h"

#include <QApplication>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace velto {

class CoreLib;
class VeltoApp;

// Diagnostic tags of the start-up hooks.
inline const QString kFrameworkErrorTag = QStringLiteral("framework.error");
inline const QString kPlatformUncaughtTag = QStringLiteral("platform.uncaught");
inline const QString kZoneUncaughtTag = QStringLiteral("zone.uncaught");
inline const QString kFfiInitTag = QStringLiteral("ffi.init");

inline constexpr std::chrono::milliseconds kNativeLoadTimeout{8000};

// Set once when the native crypto library failed to load or timed out; nothing clears it
// (a late success neither).
bool nativeCryptoLoadFailed();
void markNativeCryptoLoadFailed();
// Tests only: back to the start-of-process value.
void resetNativeCryptoLoadFailedForTests();

// The file name of the native crypto library on this platform.
QString nativeCryptoFileName();

// Installs the framework hook (Qt's critical and fatal messages, still printed the
// default way first), the platform hook and the zone hook (detached coroutines and
// exceptions escaping event handlers through VeltoApplication::notify). With a
// crash file, fatal signals and std::terminate are written there for the next
// start (platform/crash_handler.h). Every report carries the stack where the hook
// caught the failure.
void installErrorHooks(std::shared_ptr<FailureReporter> reporter, const QString &crashFile = {});
// Restores Qt's previous message handler and the crash handlers and drops the hooks (tests).
void uninstallErrorHooks();

// The platform hook: failures raised inside platform layers, exceptions that
// escape the event loop and the crashes of earlier runs land here. Answers true:
// the failure counts as handled.
bool reportPlatformError(std::exception_ptr error);

// Reports the crash an earlier run left in `crashFile` under "platform.uncaught",
// once (the file is deleted). Answers whether there was one.
bool reportEarlierCrash(const QString &crashFile, FailureReporter &reporter);

// Where the application keeps its crash file: in the settings' data folder, else
// the platform's application data folder.
QString appCrashFile(const AppSettings &settings);

// Runs the event loop until the application quits. An exception that escapes the
// loop itself is reported through the platform hook, and the loop goes on.
int runEventLoop();

// The application object: catches exceptions that escape event handlers and
// reports them as "zone.uncaught" instead of letting them end the process.
class VeltoApplication : public QApplication {
    Q_OBJECT
public:
    VeltoApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Loads the native crypto library with the 8-second limit on `clock`. Any failure,
// the time-out included, is reported under "ffi.init" and sets the load-failure
// flag; nothing is rethrown. Answers whether the library is ready.
QCoro::Task<bool> loadNativeCrypto(CoreLib &lib, Clock &clock, std::shared_ptr<FailureReporter> reporter,
                                   std::chrono::milliseconds timeout = kNativeLoadTimeout);

struct StartOptions {
    bool initDiagnostics = true; // collect the device data for the diagnostics reporter
    bool installHooks = true;
    std::function<QCoro::Task<>()> ktCheck; // the key-transparency check the root view runs; none by default
};

// The whole start-up in its order, with the container's failure reporter and
// native binding; answers the root view (not yet shown).
QCoro::Task<std::unique_ptr<VeltoApp>> startApp(AppContainer &container, StartOptions options);

} // namespace velto
