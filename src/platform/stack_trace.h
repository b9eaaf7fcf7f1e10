#pragma once
// Symbolised stacks for failure reports: the calling thread's stack now, or the
// return addresses that an earlier run of the program wrote down when it crashed.
// One frame per line, "#<n> <function> (<file>:<line>)" where the debug
// information knows them, "#<n> <module>+0x<offset>" where it does not. Source
// files are named without their folders.
#include <QList>
#include <QString>

namespace velto {

// The calling thread's stack, without this function's own frame and `skip` more.
QString currentStackTrace(int skip = 0);

// A module mapping of an earlier process: its address range, where the range
// starts in the file, and the file's identity.
struct ModuleMapping {
    quintptr start = 0;
    quintptr end = 0;
    quintptr fileOffset = 0;
    QString device; // "fd:01"
    quint64 inode = 0;
    QString path;
};

// Parses the lines of a /proc/<pid>/maps listing; lines without a file are kept
// out, malformed lines are skipped.
QList<ModuleMapping> parseModuleMappings(const QString &maps);

// The addresses of an earlier process, symbolised against the same files where
// this process has them mapped (same device and inode), else named by module and
// offset. `exactFirst`: the first address is the faulting instruction itself, not
// a return address.
QString symbolisePastFrames(const QList<quintptr> &frames, const QList<ModuleMapping> &pastMappings, bool exactFirst);

} // namespace velto
