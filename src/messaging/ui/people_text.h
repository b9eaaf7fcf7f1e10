#pragma once
// Pure text rules of the people, album and group screens.
#include "core/auth_session.h"

#include <QString>
#include <exception>
#include <optional>

namespace velto {

// An account id of at most 12 UTF-16 units whole, else its first 6, "…" and its last 6.
QString peopleShortId(const QString &accountId);
// Trimmed, one leading "@" dropped, trimmed again, lower case.
QString normalizeContactQuery(const QString &query);
// The user name whenever the service sent one (even empty), else the short id.
QString contactDisplayName(const QString &accountId, const std::optional<QString> &username);
// The first grapheme of `text` (never half of a surrogate pair), or "".
QString firstGrapheme(const QString &text);
// The first grapheme in upper case, or "?" for an empty text.
QString initialOf(const QString &displayName);
// The people screen's texts for a failure: 401, 403, 404, no status, another
// status, anything else.
QString peopleFriendlyError(const std::exception_ptr &error);
// A refused redeem by its detail code, else `peopleFriendlyError`.
QString redeemErrorText(const std::exception_ptr &error);

} // namespace velto
