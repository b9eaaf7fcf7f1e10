#pragma once
// What ends the process cannot be reported while it ends: nothing can be sent any
// more. Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// std::terminate therefore write the failure to a crash file, with the stack's
// return addresses and the process's module mappings; the next start reads it,
// symbolises the stack against the same files, reports it once and deletes it.
// The signal path uses only async-signal-safe calls and writes the file under a
// temporary name first, so a crash while writing leaves no half record.
#include <QString>
#include <optional>

namespace velto {

// A failure of an earlier run, ready to report.
struct CrashRecord {
    QString errorType; // "SIGSEGV", or the type of the exception that reached std::terminate
    QString message;
    QString stack; // symbolised, one frame per line
};

// The crash file in the application's data folder.
QString crashFilePath(const QString &dataDir);

// Installs the signal handlers (on an alternate stack for this thread, so that a
// stack overflow is caught too) and the terminate handler, writing to `path`.
// Installing again moves the file; uninstalling restores what was there before.
void installCrashHandler(const QString &path);
void uninstallCrashHandler();
bool crashHandlerInstalled();

// The record an earlier run left at `path`, or none. The file is deleted before it
// is read, so each crash is reported once, and a file that is not a crash record
// is dropped with a debug line.
std::optional<CrashRecord> takeCrashRecord(const QString &path);

} // namespace velto
