#include "messaging/read_markers.h"

#include <QPointer>
#include <algorithm>

namespace velto {

QString ReadMarkerStore::formatLocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> ReadMarkerStore::parseLocalTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<qint64> ReadMarkerStore::parseSeq(const QString &text)
{
    // A whole decimal number, optionally signed, and nothing else.
    const qsizetype start = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() == start || text.size() > 20)
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> ReadMarkerStore::lastOpened(QString conversationId)
{
    const auto store = m_store;
    const std::optional<QString> text = co_await store->read(kOpenedPrefix + conversationId);
    co_return text ? parseLocalTime(*text) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> ReadMarkerStore::lastReadSeq(QString conversationId)
{
    const auto store = m_store;
    const std::optional<QString> text = co_await store->read(kReadSeqPrefix + conversationId);
    co_return text ? parseSeq(*text) : std::nullopt;
}

QCoro::Task<> ReadMarkerStore::markOpened(QString conversationId, qint64 seq)
{
    QPointer<ReadMarkerStore> self(this);
    const auto store = m_store;
    const QString now = formatLocalTime(m_clock->nowUtc());
    // Both writes are queued at once and land in this order.
    auto opened = store->write(kOpenedPrefix + conversationId, now);
    auto readSeq = store->write(kReadSeqPrefix + conversationId, QString::number(seq));
    co_await std::move(opened);
    co_await std::move(readSeq);
    if (self)
        emit self->markersWritten(conversationId, RowMarkers{parseLocalTime(now), std::optional<qint64>(seq)});
}

bool isUnread(const std::optional<RowMarkers> &markers, const std::optional<LastMessage> &cached, qint64 lastMessageSeq)
{
    if (!markers)
        return false;
    // New messages never hide behind the user's own newest preview.
    if (markers->lastReadSeq && *markers->lastReadSeq < lastMessageSeq)
        return true;
    if (!cached || cached->m)
        return false;
    const std::optional<QDateTime> written = ReadMarkerStore::parseLocalTime(cached->t);
    if (!written)
        return false;
    if (!markers->lastOpened)
        return true;
    return *written > *markers->lastOpened;
}

std::optional<qint64> unreadCount(const std::optional<RowMarkers> &markers, qint64 lastMessageSeq)
{
    if (!markers)
        return std::nullopt;
    if (!markers->lastReadSeq) {
        if (lastMessageSeq <= 0)
            return std::nullopt;
        return std::clamp<qint64>(lastMessageSeq, 1, 99);
    }
    const qint64 unread = lastMessageSeq - *markers->lastReadSeq;
    if (unread > 0)
        return unread;
    return std::nullopt;
}

UnreadBadge unreadBadge(const std::optional<RowMarkers> &markers, const std::optional<LastMessage> &cached,
                        qint64 lastMessageSeq, bool muted)
{
    if (muted)
        return {};
    return UnreadBadge{isUnread(markers, cached, lastMessageSeq), unreadCount(markers, lastMessageSeq)};
}

} // namespace velto
