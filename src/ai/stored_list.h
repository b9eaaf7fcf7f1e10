#pragma once
// Lists kept as one JSON array under one credential-store key (the AI chats, their
// index, the MCP entries). Reading never throws on what is stored: an entry that
// cannot be read is skipped, and a value that is not an array at all reads as the
// empty list. Either way the store says so, and the damaged value is copied under
// a side key before the next write replaces it, so nothing the user kept is lost
// to one bad entry.
#include "foundation/credential_store.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

template <class T>
struct StoredList {
    QList<T> items;
    qsizetype skipped = 0;        // array elements that could not be read
    bool wholeUnreadable = false; // not JSON, or JSON but not an array
    std::optional<QString> raw;   // the stored text as read

    bool damaged() const { return skipped > 0 || wholeUnreadable; }
};

// Where a damaged value is kept before a write replaces it.
inline QString storedListSideKey(const QString &key) { return key + QStringLiteral("::unreadable"); }

// Reads `raw` (absent or empty: the empty list) with `read` for each element;
// `read` throws FormatError (or any VeltoError) for an element it cannot read.
template <class T, class Read>
StoredList<T> readStoredList(std::optional<QString> raw, Read read)
{
    StoredList<T> out;
    out.raw = std::move(raw);
    if (!out.raw || out.raw->isEmpty())
        return out;
    Json json;
    try {
        json = parseJson(out.raw->toUtf8(), JsonLimits::storedFile());
    } catch (const FormatError &) {
        out.wholeUnreadable = true;
        return out;
    }
    if (!json.is_array()) {
        out.wholeUnreadable = true;
        return out;
    }
    for (const Json &element : json) {
        try {
            out.items.append(read(element));
        } catch (const VeltoError &) {
            ++out.skipped;
        }
    }
    return out;
}

// Says what was wrong with the value under `key`, never what it holds.
template <class T>
void reportStoredList(const std::shared_ptr<FailureReporter> &reporter, const QString &key, const StoredList<T> &list)
{
    if (!reporter || !list.damaged())
        return;
    const QString message = list.wholeUnreadable
                                ? QStringLiteral("%1: the stored value is not a list; read as empty").arg(key)
                                : QStringLiteral("%1: %2 unreadable entries skipped").arg(key).arg(list.skipped);
    reporter->reportText(QStringLiteral("FormatError"), message, {}, QStringLiteral("ai.stored_list_damaged"));
}

// Before a write replaces a damaged value: keeps it under the side key.
inline QCoro::Task<> keepDamagedAside(CredentialStore &store, QString key, bool damaged, std::optional<QString> raw)
{
    if (damaged && raw)
        co_await store.write(storedListSideKey(key), *raw);
}

} // namespace velto
