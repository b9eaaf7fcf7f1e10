#include "platform/stack_trace.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#if defined(__linux__)
#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <memory>

namespace velto {

namespace {

constexpr int kMaxFrames = 64;

struct Symbol {
    QString function;
    QString file;
    int line = 0;
};

QString demangled(const char *name)
{
    if (!name || !*name)
        return {};
#if defined(__linux__)
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && out)
        return QString::fromUtf8(out.get());
#endif
    return QString::fromUtf8(name);
}

QString hex(quintptr value) { return QStringLiteral("0x") + QString::number(value, 16); }

#if defined(__linux__)

// One state for the process: it reads the debug information of every module on
// first use and keeps it. A module without debug information is no error.
backtrace_state *debugInfo()
{
    static backtrace_state *state = backtrace_create_state(
        nullptr, /*threaded=*/1, [](void *, const char *, int) {}, nullptr);
    return state;
}

// Every function at `pc`, innermost inlined one first; the symbol table's name
// where the debug information has none.
QList<Symbol> symbolsAt(quintptr pc)
{
    QList<Symbol> out;
    backtrace_state *state = debugInfo();
    if (!state)
        return out;
    backtrace_pcinfo(
        state, pc,
        [](void *data, uintptr_t, const char *file, int line, const char *function) -> int {
            if (function || file) {
                static_cast<QList<Symbol> *>(data)->append(Symbol{
                    demangled(function), file ? QFileInfo(QString::fromUtf8(file)).fileName() : QString(), line});
            }
            return 0;
        },
        [](void *, const char *, int) {}, &out);
    if (out.isEmpty() || out.first().function.isEmpty()) {
        QString name;
        backtrace_syminfo(
            state, pc,
            [](void *data, uintptr_t, const char *symbol, uintptr_t, uintptr_t) {
                *static_cast<QString *>(data) = demangled(symbol);
            },
            [](void *, const char *, int) {}, &name);
        if (out.isEmpty() && !name.isEmpty())
            out.append(Symbol{name, {}, 0});
        else if (!out.isEmpty())
            out.first().function = name;
    }
    return out;
}

// "libfoo.so+0x1234" for an address of this process.
QString moduleOffset(quintptr pc)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(pc), &info) && info.dli_fname)
        return QFileInfo(QString::fromUtf8(info.dli_fname)).fileName() + QLatin1Char('+') +
               hex(pc - reinterpret_cast<quintptr>(info.dli_fbase));
    return hex(pc);
}

#endif

// Appends the lines of one address; `fallback` names it when nothing is known.
void appendFrame(QStringList &lines, quintptr pc, const QString &fallback)
{
    QList<Symbol> symbols;
#if defined(__linux__)
    symbols = symbolsAt(pc);
#endif
    bool any = false;
    for (const Symbol &s : symbols) {
        if (s.function.isEmpty() && s.file.isEmpty())
            continue;
        QString line = QStringLiteral("#%1 ").arg(lines.size());
        line += s.function.isEmpty() ? fallback : s.function;
        if (!s.file.isEmpty())
            line += QStringLiteral(" (%1:%2)").arg(s.file).arg(s.line);
        lines << line;
        any = true;
    }
    if (!any)
        lines << QStringLiteral("#%1 %2").arg(lines.size()).arg(fallback);
}

QList<ModuleMapping> currentMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    return parseModuleMappings(QString::fromUtf8(maps.readAll()));
}

} // namespace

QString currentStackTrace(int skip)
{
#if defined(__linux__)
    backtrace_state *state = debugInfo();
    if (!state)
        return {};
    QList<quintptr> pcs;
    // The unwinder's addresses already point into the call, not after it.
    backtrace_simple(
        state, 1 + skip,
        [](void *data, uintptr_t pc) -> int {
            auto *out = static_cast<QList<quintptr> *>(data);
            out->append(pc);
            return out->size() >= kMaxFrames ? 1 : 0;
        },
        [](void *, const char *, int) {}, &pcs);
    QStringList lines;
    for (const quintptr pc : std::as_const(pcs))
        appendFrame(lines, pc, moduleOffset(pc));
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skip);
    return {};
#endif
}

QList<ModuleMapping> parseModuleMappings(const QString &maps)
{
    QList<ModuleMapping> out;
    const QStringList lines = maps.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // start-end perms offset dev inode [path]; the path may hold spaces.
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() < 6 || !parts[5].startsWith(QLatin1Char('/')))
            continue;
        const QStringList range = parts[0].split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        ModuleMapping m;
        if (range.size() != 2)
            continue;
        m.start = range[0].toULongLong(&ok1, 16);
        m.end = range[1].toULongLong(&ok2, 16);
        m.fileOffset = parts[2].toULongLong(&ok3, 16);
        m.device = parts[3];
        m.inode = parts[4].toULongLong(&ok4, 10);
        const qsizetype pathAt = line.indexOf(QLatin1Char('/'));
        m.path = line.mid(pathAt).trimmed();
        if (!ok1 || !ok2 || !ok3 || !ok4 || m.end <= m.start)
            continue;
        out << m;
    }
    return out;
}

QString symbolisePastFrames(const QList<quintptr> &frames, const QList<ModuleMapping> &pastMappings, bool exactFirst)
{
    const QList<ModuleMapping> now = currentMappings();
    QStringList lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const quintptr pc = frames[i] - ((exactFirst && i == 0) || frames[i] == 0 ? 0 : 1);
        const ModuleMapping *past = nullptr;
        for (const ModuleMapping &m : pastMappings) {
            if (pc >= m.start && pc < m.end) {
                past = &m;
                break;
            }
        }
        if (!past) {
            lines << QStringLiteral("#%1 %2").arg(lines.size()).arg(hex(frames[i]));
            continue;
        }
        const quintptr fileOffset = pc - past->start + past->fileOffset;
        const QString fallback = QFileInfo(past->path).fileName() + QLatin1Char('+') + hex(fileOffset);
        // The same file mapped here: its address in this process has the same symbol.
        std::optional<quintptr> here;
        for (const ModuleMapping &m : now) {
            if (m.path == past->path && m.inode == past->inode && m.device == past->device &&
                fileOffset >= m.fileOffset && fileOffset < m.fileOffset + (m.end - m.start)) {
                here = m.start + (fileOffset - m.fileOffset);
                break;
            }
        }
        if (here)
            appendFrame(lines, *here, fallback);
        else
            lines << QStringLiteral("#%1 %2").arg(lines.size()).arg(fallback);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace velto
