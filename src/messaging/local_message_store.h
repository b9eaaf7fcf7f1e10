#pragma once
// The plaintext of every message this device sent, by sequence number, kept per
// conversation under "velto.sent." + conversation id as a JSON array of
// {"s", "b", "t"} objects, ascending, at most the 200 newest. The sending device
// gets no envelope of its own message, so this is where the conversation screen
// finds its own texts again.
//
// The values are message plaintexts: they live in the local database, which seals
// them. Changes of one conversation (append, update) run one at a time, in the
// order they were called; other conversations do not wait for them.
#include "foundation/json.h"
#include "foundation/key_value_store.h"
#include "foundation/serial_gate.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

struct SentRecord {
    qint64 s = 0; // sequence number
    QString b;    // body
    QString t;    // local time of sending, ISO 8601 without a zone, as the caller gave it

    bool operator==(const SentRecord &) const = default;
    // "s" a JSON number (required, cut to an integer); "b" and "t" text, absent or
    // null meaning "". Anything else is a FormatError.
    static SentRecord fromJson(const Json &json);
    Json toJson() const;
};

class LocalMessageStore {
public:
    static constexpr int kMaxRecords = 200;
    static inline const QString kPrefix = QStringLiteral("velto.sent.");

    explicit LocalMessageStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // Ascending by sequence number; a missing or damaged value reads as empty.
    QCoro::Task<QList<SentRecord>> getSent(QString conversationId);
    // Adds the record unless one with that sequence number is stored; keeps the 200
    // highest sequence numbers. A damaged stored value is replaced.
    QCoro::Task<> appendSent(QString conversationId, QString time, qint64 seq, QString body);
    // Replaces the body of the record with that sequence number, keeping its time;
    // nothing is written when there is none.
    QCoro::Task<> updateSentText(QString conversationId, qint64 seq, QString body);

    // The stored list of a value, or empty when it is damaged.
    static QList<SentRecord> parseList(const std::optional<QString> &value);

private:
    static QCoro::Task<> writeList(std::shared_ptr<KeyValueStore> store, QString conversationId,
                                   QList<SentRecord> records);

    std::shared_ptr<KeyValueStore> m_store;
    KeyedSerialGate m_gates;
};

} // namespace velto
