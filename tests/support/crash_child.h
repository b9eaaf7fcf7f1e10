#pragma once
// A child process that crashes on purpose: a test starts its own binary again with
// VELTO_CRASH_CHILD="<mode>:<crash file>", and a static initializer of the test file
// (VELTO_CRASH_CHILD_ENTRY) installs the crash handler the way the program does and
// crashes before any test runs. Modes: "segv" (a real invalid write), "abort",
// "terminate" (an exception leaves a noexcept function).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velto::test {

inline constexpr char kCrashChildEnv[] = "VELTO_CRASH_CHILD";

// Kept out of line, named and local to the test file (not inline: an unoptimised
// build puts inline functions in sections of their own, where the crash handler
// finds their names but not their lines), so that the stack of the report names them.
[[gnu::noinline, clang::no_sanitize("undefined", "address")]] static void crashChildInvalidWrite()
{
    volatile int *volatile nowhere = nullptr;
    *nowhere = 42;
}

[[gnu::noinline]] static void crashChildAbort() { std::abort(); }

[[gnu::noinline]] static void crashChildThrow()
{
    throw std::runtime_error("crash test: the session token is abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS");
}

[[gnu::noinline]] static void crashChildTerminate() noexcept { crashChildThrow(); }

// Runs the child when this process is one; `install` takes the crash file path.
static bool runCrashChildIfAsked(void (*install)(const char *crashFile))
{
    const char *spec = std::getenv(kCrashChildEnv);
    if (!spec || !*spec)
        return false;
    const std::string s(spec);
    const auto colon = s.find(':');
    const std::string mode = s.substr(0, colon);
    install(s.substr(colon + 1).c_str());
    if (mode == "segv")
        crashChildInvalidWrite();
    else if (mode == "abort")
        crashChildAbort();
    else if (mode == "terminate")
        crashChildTerminate();
    std::_Exit(3); // an unknown mode: no crash
}

#define VELTO_CRASH_CHILD_ENTRY(install)                                                                               \
    static const bool velto_crash_child_ran = ::velto::test::runCrashChildIfAsked(install)

// Starts this test binary as a crashing child; answers whether it ended abnormally:
// by the signal, or by a sanitizer that reported the fault and exited.
inline bool runCrashingChild(const QString &mode, const QString &crashFile)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashChildEnv), mode + QLatin1Char(':') + crashFile);
    // The crash is on purpose: a sanitizer's own report of it would only read like a finding.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("handle_segv=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_list_tests")});
    if (!child.waitForFinished(30'000))
        return false;
    return child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0;
}

} // namespace velto::test
