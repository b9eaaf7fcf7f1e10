#pragma once
// Read markers of the chat list, and the unread flag and count a conversation row
// shows from them.
//
// Per conversation, in the local database:
//   "velto.opened." + id   the local date and time of the last open, ISO 8601
//                          without a zone ("2026-01-01T09:30:00.000")
//   "velto.readseq." + id  the newest sequence number seen at that open, in decimal
//
// Contract: the chat list calls `markOpened` with the row's `lastMessageSeq` before
// it opens a conversation, and the conversation screen calls `markOpened` with the
// newest sequence number it has shown when it closes. Messages that arrive while a
// conversation is closed then always count as unread, also when the newest cached
// preview is the user's own.
#include "foundation/clock.h"
#include "foundation/key_value_store.h"
#include "messaging/last_message_cache.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// What a row knows once it has read its markers.
struct RowMarkers {
    std::optional<QDateTime> lastOpened;
    std::optional<qint64> lastReadSeq;
};

// Emits `markersWritten` after each `markOpened`, so a list that shows the row
// follows an open made elsewhere (the conversation screen marks its close).
class ReadMarkerStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kOpenedPrefix = QStringLiteral("velto.opened.");
    static inline const QString kReadSeqPrefix = QStringLiteral("velto.readseq.");

    ReadMarkerStore(std::shared_ptr<KeyValueStore> store, std::shared_ptr<Clock> clock)
        : m_store(std::move(store)), m_clock(std::move(clock))
    {}

    // None when missing or not a date and time.
    QCoro::Task<std::optional<QDateTime>> lastOpened(QString conversationId);
    // None when missing or not a whole decimal number.
    QCoro::Task<std::optional<qint64>> lastReadSeq(QString conversationId);
    // The current local time, then `seq`.
    QCoro::Task<> markOpened(QString conversationId, qint64 seq);

signals:
    void markersWritten(const QString &conversationId, const velto::RowMarkers &markers);

public:
    // The stored form of a local time: milliseconds, no zone.
    static QString formatLocalTime(const QDateTime &time);
    static std::optional<QDateTime> parseLocalTime(const QString &text);
    static std::optional<qint64> parseSeq(const QString &text);

private:
    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<Clock> m_clock;
};

// The unread flag. False until the markers are read (`markers` none). True when a
// stored read sequence is below `lastMessageSeq`. Otherwise: false without a cached
// preview, for the user's own preview or an unreadable preview time; true when the
// conversation was never opened; else true exactly when the preview is newer than
// the last open.
bool isUnread(const std::optional<RowMarkers> &markers, const std::optional<LastMessage> &cached,
              qint64 lastMessageSeq);

// The unread count. None until the markers are read. Without a read sequence: none
// for a `lastMessageSeq` of 0 or less, else `lastMessageSeq` clamped to 1..99. With
// one: the difference when above 0 (no cap), else none.
std::optional<qint64> unreadCount(const std::optional<RowMarkers> &markers, qint64 lastMessageSeq);

// What the row shows: the mark only when unread and not muted (a count of none
// with the mark is a plain dot); the count only when not muted.
struct UnreadBadge {
    bool mark = false;
    std::optional<qint64> count;

    bool operator==(const UnreadBadge &) const = default;
};
UnreadBadge unreadBadge(const std::optional<RowMarkers> &markers, const std::optional<LastMessage> &cached,
                        qint64 lastMessageSeq, bool muted);

} // namespace velto

Q_DECLARE_METATYPE(velto::RowMarkers)
