/*
 * Writes private files by filling "<path>.tmp" with owner-only permissions, flushing and syncing
 * it, then renaming it over the target, so the target keeps either its old content or the complete
 * new content. ensurePrivateFolder makes and narrows the containing folder before such a write,
 * and removeLeftoverTemporaries clears temporaries an interrupted run left behind before the file
 * is read.
 */
#include "foundation/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace velto {

namespace {

constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString temporaryOf(const QString &path) { return path + QStringLiteral(".tmp"); }

bool syncToDisk(QFile &f)
{
#if defined(Q_OS_UNIX)
    return ::fsync(f.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(f.handle()) == 0;
#else
    // On platforms with neither call, this reports success without syncing.
    return true;
#endif
}

} // namespace

std::optional<QString> replacePrivateFile(const QString &path, const QByteArray &data)
{
    const QString tmp = temporaryOf(path);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, kUserOnly))
        return QStringLiteral("cannot create %1: %2").arg(tmp, f.errorString());
    // The reason is built while the device still holds its error text; then the temporary is
    // closed and deleted, so no partial file stays next to the target.
    const auto fail = [&](const QString &what) -> std::optional<QString> {
        const QString reason = QStringLiteral("%1 %2: %3").arg(what, tmp, f.errorString());
        f.close();
        QFile::remove(tmp);
        return reason;
    };
    // A temporary left over with other permissions is narrowed before any byte goes in.
    if (!f.setPermissions(kUserOnly))
        return fail(QStringLiteral("cannot restrict"));
    // The device buffers: a short write may show only when the buffer is flushed,
    // and the flush must succeed before the file may replace the old one.
    if (f.write(data) != data.size())
        return fail(QStringLiteral("short write to"));
    if (!f.flush())
        return fail(QStringLiteral("cannot flush"));
    if (!syncToDisk(f))
        return fail(QStringLiteral("cannot sync"));
    f.close();
    // Closing can still fail, and a temporary that did not close cleanly never replaces the
    // target.
    if (f.error() != QFileDevice::NoError) {
        QFile::remove(tmp);
        return QStringLiteral("cannot close %1: %2").arg(tmp, f.errorString());
    }
    std::error_code ec;
    // The UTF-16 conversion keeps non-ASCII paths intact; an existing target is replaced by the
    // temporary, which sits in the same folder.
    std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                            ec);
    if (ec) {
        QFile::remove(tmp);
        return QStringLiteral("cannot replace %1: %2").arg(path, QString::fromStdString(ec.message()));
    }
    return std::nullopt;
}

std::optional<QString> ensurePrivateFolder(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create the folder %1").arg(dir);
    // The owner also keeps the execute bit, without which the folder could not be entered to reach
    // its files.
    if (!QFile::setPermissions(dir, kUserOnly | QFileDevice::ExeOwner))
        return QStringLiteral("cannot restrict the folder %1").arg(dir);
    return std::nullopt;
}

void removeLeftoverTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QFile::remove(temporaryOf(path));
    // Earlier temporaries are "<name>.XXXXXX": six ASCII letters or digits.
    const auto isEarlier = [](QStringView suffix) {
        // For "prefs.json", "prefs.json.a1B2c3" is removed, while "prefs.json.corrupt-..." has a
        // longer suffix and is kept.
        return suffix.size() == 7 && suffix.front() == u'.' &&
               std::all_of(suffix.begin() + 1, suffix.end(), [](QChar c) {
                   const char16_t u = c.unicode();
                   return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
               });
    };
    const QString prefix = info.fileName();
    const QDir dir = info.absoluteDir();
    // Hidden is included so that names starting with a dot are listed too.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(prefix) && isEarlier(QStringView(name).mid(prefix.size())))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace velto
