#pragma once
// Notes the user keeps for themself, on this device only. They are private text,
// so they live in the local database, which seals its values: under
// "velto.note_to_self.v1" a JSON list of strings, newest first, each string the
// JSON object {"text", "created_at"} of one note (local time without a zone,
// milliseconds always written).
#include "foundation/key_value_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct SelfNote {
    QString text;
    QDateTime createdAt; // local time

    bool operator==(const SelfNote &) const = default;
};

// One note as its stored string.
QString encodeSelfNote(const SelfNote &note);
// The note of a stored string; none when it is not a JSON object with a text
// "text". A missing or unreadable "created_at" becomes `loadedAt`.
std::optional<SelfNote> decodeSelfNote(const QString &stored, const QDateTime &loadedAt);
// Newest first; notes of the same time keep their order.
void sortSelfNotes(QList<SelfNote> &notes);
// "방금", "n분 전", "n시간 전", "n일 전", then from 7 days the date "yyyy.MM.dd".
QString selfNoteRelativeTime(const QDateTime &createdAt, const QDateTime &now);

class NoteToSelfStore {
public:
    static inline const QString kKey = QStringLiteral("velto.note_to_self.v1");

    explicit NoteToSelfStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // The stored notes newest first; unreadable entries are left out, and a stored
    // value that is no list of strings reads as no notes.
    QCoro::Task<QList<SelfNote>> load(QDateTime loadedAt);
    // Writes the whole list; writes land in the order they were made.
    QCoro::Task<> save(QList<SelfNote> notes);

private:
    std::shared_ptr<KeyValueStore> m_store;
};

} // namespace velto
