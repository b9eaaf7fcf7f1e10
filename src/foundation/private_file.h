#pragma once
// Files the client keeps for itself: readable by the user only, in folders that
// only the user can enter, and replaced in one step so that an interrupted or
// failed write never leaves a half-written file in place.
#include <QByteArray>
#include <QString>
#include <optional>

namespace velto {

// Replaces the file at `path` with `data` in one step: the bytes go to
// "<path>.tmp" (mode 0600), every write and the flush to disk are checked, and only
// then is the temporary renamed over the file. On any failure (a full disk, a
// short write) the file keeps its previous content, the temporary is removed, and
// the reason is returned; nothing is returned on success.
std::optional<QString> replacePrivateFile(const QString &path, const QByteArray &data);

// Creates `dir` when it is missing and makes it accessible to the user only (0700).
// Returns the reason when that fails.
std::optional<QString> ensurePrivateFolder(const QString &dir);

// Removes what interrupted writes of `path` left behind: "<path>.tmp", and the
// "<path>.XXXXXX" temporaries of earlier versions (six letters or digits). Files
// kept aside on purpose ("<path>.corrupt-...") stay.
void removeLeftoverTemporaries(const QString &path);

} // namespace velto
