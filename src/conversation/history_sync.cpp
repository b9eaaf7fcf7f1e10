/*
 * Loads and keeps up to date the message list of one open conversation. Kept history is shown
 * first, then server pages are fetched and only envelopes without a matching kept row are
 * decrypted, and the merged result goes into ConversationState. loadMessages, loadOlder and
 * pullAfterCursor each wait for a turn of m_historyGate, so loads and live pulls never interleave.
 * Delivery hints feed a debounced pull through m_changedFrom and m_pullQueued. Read receipts use
 * m_owedReadSeq and m_othersSaidTheyShare, which noteSharing, markNewestRead and refreshReadState
 * all read and update. Owed server deletes and search both rest on the HistoryStore.
 */
#include "conversation/history_sync.h"

#include "conversation/message_kind_registry.h"
#include "core/core_providers.h"
#include "core/read_receipt_mode.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "messaging/last_message_cache.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_message_store.h"
#include "messaging/messaging_providers.h"

#include <QDebug>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <limits>
#include <utility>

namespace velto {

// Walks the corpus from its end, so an ascending corpus comes out newest first. Deleted messages
// are skipped. A query that trims to nothing returns an empty list rather than every message. For
// example, "  Hi " becomes "hi" and matches "Say HI".
QList<ChatMessage> filterSearch(const QList<ChatMessage> &corpus, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    QList<ChatMessage> out;
    for (auto it = corpus.crbegin(); it != corpus.crend(); ++it)
        if (!it->isDeleted && it->text.toLower().contains(q))
            out.append(*it);
    return out;
}

namespace {

// The read marker; its failure waits for the next one.
QCoro::Task<> markReadQuietly(std::shared_ptr<ConversationsApiService> api, QString conv, qint64 seq)
{
    // Every failure is swallowed, because a later read mark covers this seq anyway.
    try {
        co_await api->markRead(conv, seq);
    } catch (...) {
    }
}

// A message this device sent that the server holds no copy of for it.
ChatMessage fromSentRecord(const SentRecord &r)
{
    // Text comes from r.b, time from r.t and seq from r.s. Reactions, edit and delete flags stay
    // at their defaults, since a local record carries none of them.
    ChatMessage m;
    m.text = r.b;
    m.isMine = true;
    setMessageTime(m, r.t);
    m.seq = r.s;
    return m;
}

} // namespace

HistorySync::HistorySync(ConversationSession &session, ConversationState &state, QObject *parent)
    : QObject(parent), m_session(session), m_state(state)
{}

// Cancelling the debounce timer stops a pull from starting after the conversation is closed.
void HistorySync::close() { m_pullDebounce.cancel(); }

ChatMessage HistorySync::decoded(const QByteArray &plaintext) const
{
    return messageFromDecoded(m_session.kinds()->decode(plaintext));
}

// A deleted row is never decoded. A plaintext that fails to decode still yields a shown message
// with empty text, so one bad row cannot hide its seq, time or flags. Reactions of deleted rows
// are dropped.
ChatMessage HistorySync::fromKept(const KeptMessage &k) const
{
    ChatMessage m;
    if (!k.deleted) {
        try {
            m = decoded(k.plaintext);
        } catch (const VeltoError &) {
            m.text.clear();
        }
    }
    m.isMine = k.mine;
    setMessageTime(m, k.serverTime);
    m.seq = k.seq;
    m.reactions = k.deleted ? QList<ReactionSummary>{} : k.reactions;
    m.isDeleted = k.deleted;
    m.isEdited = k.edited;
    return m;
}

// Placeholder for a seq whose envelope the server could not return even alone. It has no time or
// ownership, only seq and fixed text.
ChatMessage HistorySync::tooLargeMark(qint64 seq)
{
    ChatMessage m;
    m.seq = seq;
    m.text = kTooLargeText;
    return m;
}

// Gathers up to kPageLimit entries, counting both loaded items and too-large seqs. A
// ResponseTooLargeError halves the request size, and each full batch doubles it again up to the
// page limit. For example, asking 8 fails, 4 fails, 2 succeeds, then the next request is for 4.
// When even a single message fails, its seq is located, recorded in tooLarge and stepped over.
QCoro::Task<HistorySync::ServerPage> HistorySync::fetchPage(std::optional<qint64> cursor, QString direction)
{
    QPointer<HistorySync> self(this);
    const auto api = m_session.api();
    const QString conv = m_session.conversationId();
    const bool after = direction == QLatin1String("after");
    constexpr int kPage = ConversationsApiService::kPageLimit;
    ServerPage out;
    int limit = kPage;
    while (!out.full()) {
        // Never asks for more than the room left in the page, so items plus too-large marks never
        // exceed kPage.
        const int ask = std::min<int>(limit, kPage - out.items.size() - out.tooLarge.size());
        QList<MessageEnvelopeItem> batch;
        bool tooLarge = false;
        try {
            batch = co_await api->fetchMessages(conv, cursor, direction, ask);
        } catch (const ResponseTooLargeError &) {
            tooLarge = true;
        }
        // A destroyed sync returns whatever was gathered; the caller checks self itself.
        if (!self)
            co_return out;
        if (tooLarge && ask > 1) {
            limit = ask / 2;
            continue;
        }
        // Reached only when ask is 1: the very next message alone is too large.
        if (tooLarge) {
            const std::optional<qint64> big = co_await findTooLarge(cursor, after);
            if (!self || !big)
                co_return out;
            out.tooLarge.append(*big);
            // Moving the cursor to the found seq lets the next request continue past it in the
            // same direction.
            cursor = *big;
            continue;
        }
        out.items.append(batch);
        // A short batch means the server had no more in this direction.
        if (batch.size() < ask)
            break; // nothing more there
        limit = std::min(kPage, limit * 2);
        // The edge is the highest seq when paging "after" and the lowest when paging "before". It
        // becomes the next cursor.
        qint64 edge = after ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        for (const MessageEnvelopeItem &i : std::as_const(batch))
            edge = after ? std::max(edge, i.seq) : std::min(edge, i.seq);
        // Guards against a server that returns seqs at or behind the cursor, which would otherwise
        // loop for ever.
        if (cursor && (after ? edge <= *cursor : edge >= *cursor))
            break; // no way forward
        cursor = edge;
    }
    co_return out;
}

// Finds the seq of the message that cannot be fetched, by asking for single messages starting one
// step further each time. For "after" with cursor 10: probe 11 asks for one message after 11; if
// that loads, 11 is returned as the too-large seq. Gives up after kTooLargeProbes failures, below
// seq 1, or when the sync is destroyed.
QCoro::Task<std::optional<qint64>> HistorySync::findTooLarge(std::optional<qint64> cursor, bool after)
{
    QPointer<HistorySync> self(this);
    const auto api = m_session.api();
    const QString conv = m_session.conversationId();
    if (!cursor) {
        if (after) {
            // Paging forward from nothing starts at seq 0.
            cursor = 0;
        } else {
            // The newest message: the chat list knows its seq.
            const AsyncValue<QList<ConversationListItem>> &list =
                conversationsListProvider(m_session.container()).value();
            // Paging backward from the newest needs a start point; lastMessageSeq 57 gives cursor
            // 58, so probes run 57, 56 and on. Without a known last seq nothing can be located.
            if (list.value)
                for (const ConversationListItem &c : *list.value)
                    if (c.conversationId == conv && c.lastMessageSeq > 0)
                        cursor = c.lastMessageSeq + 1;
            if (!cursor)
                co_return std::nullopt;
        }
    }
    // The first message from the cursor is too large; one a step further on that
    // loads says which seq it was.
    for (int k = 1; k <= kTooLargeProbes; ++k) {
        const qint64 probe = after ? *cursor + k : *cursor - k;
        if (probe < 1)
            break;
        try {
            co_await api->fetchMessages(conv, probe, after ? QStringLiteral("after") : QStringLiteral("before"), 1);
            co_return probe;
        } catch (const ResponseTooLargeError &) {
        }
        if (!self)
            break;
    }
    co_return std::nullopt;
}

// Turns server envelopes into shown messages in ascending seq order, with at most one per seq
// because of the QMap. Sent records and kept rows for all the seqs are read once up front. An
// envelope whose ciphertext digest and message id match a kept row reuses the kept plaintext,
// because the ratchet would refuse a second decryption. Only the remaining envelopes are
// decrypted, in one decryptRun. Tombstones, flag changes and conflicts are written or reported
// after the loop.
QCoro::Task<QList<ChatMessage>> HistorySync::processItems(QList<MessageEnvelopeItem> items)
{
    QPointer<HistorySync> self(this);
    std::sort(items.begin(), items.end(),
              [](const MessageEnvelopeItem &a, const MessageEnvelopeItem &b) { return a.seq < b.seq; });
    QList<qint64> seqs;
    for (const MessageEnvelopeItem &i : items)
        seqs.append(i.seq);
    const HistoryScope where = m_session.scope();
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const std::shared_ptr<LocalMessageStore> sentStore = m_session.sentStore();
    const QList<SentRecord> sentList = co_await sentStore->getSent(m_session.conversationId());
    const QList<KeptMessage> keptList = co_await history->bySeqs(where, seqs);
    if (!self)
        co_return QList<ChatMessage>{};
    QHash<qint64, SentRecord> sent;
    for (const SentRecord &r : sentList)
        sent.insert(r.s, r);
    QHash<qint64, KeptMessage> kept;
    for (const KeptMessage &k : keptList)
        kept.insert(k.seq, k);

    QMap<qint64, ChatMessage> out;
    QList<KeptMessage> flagUpdates;
    QList<KeptMessage> tombstones;
    struct Pending {
        MessageEnvelopeItem item;
        QByteArray ciphertext;
        QByteArray digest;
    };
    QList<Pending> pending;
    int conflicts = 0;
    for (const MessageEnvelopeItem &item : std::as_const(items)) {
        const auto k = kept.constFind(item.seq);
        const bool isKept = k != kept.constEnd();
        // A conflict needs both ids present and different. A kept row without an id, or an
        // envelope without one, falls through to the normal paths.
        if (isKept && !k->messageId.isEmpty() && !item.messageId.isEmpty() && k->messageId != item.messageId) {
            // Another message under a kept seq: the kept one stays as it is.
            ++conflicts;
            ChatMessage m = fromKept(*k);
            m_state.rememberMessageId(k->seq, k->messageId);
            out.insert(item.seq, m);
            continue;
        }
        if (item.isDeleted) {
            // With no plaintext left to read a sender from, ownership comes from the kept row or a
            // local sent record.
            const bool mine = (isKept && k->mine) || sent.contains(item.seq);
            ChatMessage m;
            m.isMine = mine;
            setMessageTime(m, item.createdAt);
            m.seq = item.seq;
            m.isDeleted = true;
            out.insert(item.seq, m);
            // A tombstone is written only when the kept row is missing or not yet deleted, so
            // repeated loads do not rewrite rows that are already tombstones.
            if (!isKept || !k->deleted) {
                KeptMessage tomb;
                tomb.seq = item.seq;
                tomb.messageId = item.messageId;
                tomb.serverTime = item.createdAt;
                tomb.mine = mine;
                tomb.deleted = true;
                tomb.edited = item.isEdited;
                tombstones.append(tomb);
            }
            continue;
        }
        // A row deleted locally stays deleted even when the server still offers its ciphertext.
        if (isKept && k->deleted) {
            // Deleted here for good (a viewed view-once, an own delete): never opened again.
            ChatMessage m;
            m.isMine = k->mine;
            setMessageTime(m, item.createdAt);
            m.seq = item.seq;
            m.isDeleted = true;
            out.insert(item.seq, m);
            continue;
        }
        // Shows a kept row with the server's current reactions and edit flag. The row is queued
        // for updateFlags only when these differ, so unchanged rows cause no write.
        const auto withFlags = [&](const KeptMessage &row) {
            ChatMessage m = fromKept(row);
            m.reactions = item.reactions;
            m.isEdited = item.isEdited;
            m.isRead = false;
            if (row.reactions != item.reactions || row.edited != item.isEdited) {
                KeptMessage f = row;
                f.reactions = item.reactions;
                f.edited = item.isEdited;
                flagUpdates.append(f);
            }
            m_state.rememberMessageId(item.seq, item.messageId);
            out.insert(item.seq, m);
        };
        // An envelope needs both a ciphertext and a type to be decrypted; otherwise it is served
        // from the kept row or a sent record.
        if (item.ciphertext && item.ciphertextType) {
            QByteArray ciphertext;
            try {
                ciphertext = base64UrlDecode(*item.ciphertext);
            } catch (const std::exception &e) {
                // Ciphertext that is not valid base64url is logged and left out of the result.
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << e.what();
                continue;
            }
            const QByteArray digest = HistoryStore::digestOf(ciphertext);
            // The same id and the same ciphertext digest mean this exact envelope was already
            // opened and kept.
            if (isKept && !k->deleted && k->messageId == item.messageId && k->digest == digest) {
                withFlags(*k);
                continue;
            }
            // Without a peer account or an E2E manager the envelope cannot be opened and is left
            // out.
            if (!m_session.peerAccountId() || !m_session.e2e())
                continue;
            pending.append(Pending{item, ciphertext, digest});
            continue;
        }
        if (isKept && !k->deleted) {
            withFlags(*k);
        } else if (const auto r = sent.constFind(item.seq); r != sent.constEnd()) {
            ChatMessage m = fromSentRecord(*r);
            m.seq = item.seq;
            m.reactions = item.reactions;
            m.isEdited = item.isEdited;
            out.insert(item.seq, m);
        }
    }

    if (!pending.isEmpty()) {
        QList<E2eSessionManager::DecryptAttempt> attempts;
        // Both the peer and this device's own account may be the sender, because own messages from
        // other devices arrive encrypted too.
        QStringList senders{*m_session.peerAccountId()};
        if (const auto &own = m_session.myAccountId(); own && !own->isEmpty())
            senders.append(*own);
        for (const Pending &p : std::as_const(pending))
            attempts.append({p.ciphertext, p.item.ciphertextType == 3, senders});
        const QString own = m_session.myAccountId().value_or(QString());
        // Kept inside the manager's turn, before the state that consumed the keys is saved.
        E2eSessionManager::KeepDecrypted keep =
            [history, where, pending, own](const QList<E2eSessionManager::DecryptOutcome> &outcomes) -> QCoro::Task<> {
            QList<KeptMessage> rows;
            for (int i = 0; i < outcomes.size(); ++i) {
                const auto &o = outcomes[i];
                if (!o.message || o.message->status != ReceivedMessage::Status::Delivered)
                    continue;
                const MessageEnvelopeItem &item = pending[i].item;
                KeptMessage row;
                row.seq = item.seq;
                row.messageId = item.messageId;
                row.serverTime = item.createdAt;
                // Ownership is decided by comparing the decrypted sender with this account, not by
                // the envelope.
                row.mine = o.message->senderAccountId == own;
                row.edited = item.isEdited;
                row.reactions = item.reactions;
                row.digest = pending[i].digest;
                row.plaintext = o.message->plaintext;
                rows.append(row);
            }
            co_await history->keep(where, rows);
        };
        const auto e2e = m_session.e2e();
        const QList<E2eSessionManager::DecryptOutcome> outcomes = co_await e2e->decryptRun(attempts, keep);
        if (!self)
            co_return QList<ChatMessage>{};
        // Builds the shown messages from the same outcomes. A plaintext that fails to decode here
        // is logged and not shown, although its row was already kept.
        for (int i = 0; i < outcomes.size(); ++i) {
            const MessageEnvelopeItem &item = pending[i].item;
            const auto &o = outcomes[i];
            if (!o.message || o.message->status != ReceivedMessage::Status::Delivered) {
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << o.error;
                continue;
            }
            try {
                ChatMessage m = decoded(o.message->plaintext);
                m.isMine = o.message->senderAccountId == own;
                setMessageTime(m, item.createdAt);
                m.seq = item.seq;
                m.reactions = item.reactions;
                m.isEdited = item.isEdited;
                m_state.rememberMessageId(item.seq, item.messageId);
                out.insert(item.seq, m);
            } catch (const std::exception &e) {
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << e.what();
            }
        }
    }
    // One report per batch, carrying the count of refused envelopes.
    if (conflicts > 0)
        m_session.report(
            std::make_exception_ptr(HistoryStoreError(
                QStringLiteral("%1 message(s) under the seq of another kept message were refused").arg(conflicts))),
            QStringLiteral("conversation.history_conflict"));
    // Tombstones are written before flags. Either failure is reported, but the decrypted messages
    // are still returned.
    try {
        if (!tombstones.isEmpty())
            co_await history->keep(where, tombstones);
        co_await history->updateFlags(where, flagUpdates);
    } catch (...) {
        if (self)
            m_session.report(std::current_exception(), QStringLiteral("conversation.history_keep"));
    }
    // Values of the QMap, so ascending by seq.
    co_return out.values();
}

// The guard holds the gate for the whole of loadLocked; a live pull waiting on it starts only
// afterwards.
QCoro::Task<> HistorySync::loadMessages()
{
    QPointer<HistorySync> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self)
        co_return;
    co_await loadLocked();
}

QCoro::Task<> HistorySync::loadLocked()
{
    // Nothing loads before E2E is ready; the loading flag is left untouched in that case.
    if (!m_state.e2eReady() || !m_session.api() || !m_session.e2e())
        co_return;
    QPointer<HistorySync> self(this);
    m_state.setLoading(true);
    m_state.notify();
    const HistoryScope where = m_session.scope();
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const QString conv = m_session.conversationId();
    try {
        // What this device kept shows at once, also offline.
        QList<KeptMessage> keptRows;
        try {
            // A failed read of kept rows is reported, but the load goes on to the server with
            // nothing kept shown.
            keptRows = co_await history->newest(where, kKeptPage);
        } catch (...) {
            if (self)
                m_session.report(std::current_exception(), QStringLiteral("conversation.history_read"));
        }
        if (!self)
            co_return;
        QList<ChatMessage> keptShown;
        for (const KeptMessage &k : std::as_const(keptRows))
            keptShown.append(fromKept(k));
        m_state.mergeIncoming(keptShown, true);
        noteSharing(keptShown);
        // A full kept page suggests older rows exist. When nothing was kept, this is corrected
        // from the server page further down.
        m_state.setHasOlder(keptRows.size() == kKeptPage);
        const qint64 newestKept = keptRows.isEmpty() ? 0 : keptRows.last().seq;

        const ServerPage page = co_await fetchPage(std::nullopt, QStringLiteral("before"));
        if (!self)
            co_return;
        // The QMap removes duplicate seqs between the newest page and the gap batches.
        QMap<qint64, MessageEnvelopeItem> items;
        QSet<qint64> tooLarge(page.tooLarge.begin(), page.tooLarge.end());
        // The lowest seq the server page reached, counting too-large seqs; it stays 0 when the
        // page is empty.
        qint64 pageLow = 0;
        for (const MessageEnvelopeItem &i : page.items) {
            items.insert(i.seq, i);
            pageLow = pageLow == 0 ? i.seq : std::min(pageLow, i.seq);
        }
        for (qint64 seq : page.tooLarge)
            pageLow = pageLow == 0 ? seq : std::min(pageLow, seq);
        // Away for more than a page: fetch what lies between, oldest first.
        if (newestKept > 0 && pageLow > newestKept + 1) {
            // Example: newest kept seq 100 and page low 180. Batches are fetched after 100, then
            // after each batch's highest seq, until 180 is reached or a batch brings no progress.
            qint64 cursor = newestKept;
            while (cursor < pageLow) {
                const ServerPage batch = co_await fetchPage(cursor, QStringLiteral("after"));
                if (!self)
                    co_return;
                qint64 high = cursor;
                for (const MessageEnvelopeItem &i : batch.items) {
                    items.insert(i.seq, i);
                    high = std::max(high, i.seq);
                }
                for (qint64 seq : batch.tooLarge) {
                    tooLarge.insert(seq);
                    high = std::max(high, seq);
                }
                if (high <= cursor)
                    break;
                cursor = high;
            }
        }
        if (keptRows.isEmpty())
            m_state.setHasOlder(page.full());
        // Too-large marks are appended after processing; their seqs never pass through decryption.
        QList<ChatMessage> processed = co_await processItems(items.values());
        for (qint64 seq : std::as_const(tooLarge))
            processed.append(tooLargeMark(seq));
        if (!self)
            co_return;
        // A kept message the page leaves out stays: what the server sends (or a forged
        // range) never removes kept history; only a deletion seen as such does.
        // Own sent records of older versions of this device that nothing else shows.
        const std::shared_ptr<LocalMessageStore> sentStore = m_session.sentStore();
        const QList<SentRecord> sent = co_await sentStore->getSent(conv);
        if (!self)
            co_return;
        // Seqs already on screen or just processed. Sent records under these seqs are not added
        // again.
        QSet<qint64> shown;
        for (const ChatMessage &m : m_state.messages())
            shown.insert(m.seq);
        for (const ChatMessage &m : processed)
            shown.insert(m.seq);
        QList<ChatMessage> incoming = processed;
        for (const SentRecord &r : sent) {
            if (shown.contains(r.s))
                continue;
            incoming.append(fromSentRecord(r));
        }
        // The pinned seq is nullopt when the conversation is missing from the chat list or the
        // list is not loaded.
        const AsyncValue<QList<ConversationListItem>> &list = conversationsListProvider(m_session.container()).value();
        std::optional<qint64> pinned;
        if (list.value)
            for (const ConversationListItem &c : *list.value)
                if (c.conversationId == conv)
                    pinned = c.pinnedSeq;
        m_state.setPinnedSeq(pinned);
        m_state.setLoading(false);
        // Server-derived messages replace shown ones with the same seq, so fresh flags win over
        // the kept view shown earlier.
        m_state.mergeOverriding(incoming);
        noteSharing(incoming);
        // These run only after the merge, so the last-message cache, the read mark and the owed
        // deletes see the final list.
        writeLastMessageCache();
        markNewestRead();
        detach(refreshReadState(), QStringLiteral("conversation.read_state"));
        detach(retryPendingDeletes(), QStringLiteral("conversation.view_once_delete"));
    } catch (...) {
        if (!self)
            co_return;
        // Any failure clears loading, sets a visible error text and reports under "e2e.load".
        m_state.setLoading(false);
        m_state.setError(QStringLiteral("메시지 로드 오류: ") + errorText(std::current_exception()));
        m_session.report(std::current_exception(), QStringLiteral("e2e.load"));
    }
}

// Older messages come from kept rows first. The server is asked only when nothing older was kept,
// with the oldest shown seq as the cursor.
QCoro::Task<> HistorySync::loadOlder()
{
    QPointer<HistorySync> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self || m_state.messages().isEmpty() || !m_session.api())
        co_return;
    const qint64 oldest = m_state.messages().first().seq;
    try {
        const std::shared_ptr<HistoryStore> history = m_session.history();
        const QList<KeptMessage> rows = co_await history->before(m_session.scope(), oldest, kKeptPage);
        if (!self)
            co_return;
        if (!rows.isEmpty()) {
            QList<ChatMessage> older;
            for (const KeptMessage &k : rows)
                older.append(fromKept(k));
            m_state.mergeIncoming(older);
            noteSharing(older);
            // Kept rows were found, so more may exist; the next call finds out from the store or
            // the server.
            m_state.setHasOlder(true);
            co_return;
        }
        const ServerPage page = co_await fetchPage(oldest, QStringLiteral("before"));
        if (!self)
            co_return;
        QList<ChatMessage> older = co_await processItems(page.items);
        if (!self)
            co_return;
        for (qint64 seq : page.tooLarge)
            older.append(tooLargeMark(seq));
        // Only a full server page promises more behind it.
        m_state.setHasOlder(page.full());
        m_state.mergeIncoming(older);
        noteSharing(older);
    } catch (...) {
        if (self)
            m_session.report(std::current_exception(), QStringLiteral("e2e.load"));
    }
}

// A hint for a seq already shown means that message changed, so the lowest such seq is remembered
// for a re-read. Each hint restarts the timer, so a burst of hints leads to one pull
// kPullDebounceMs after the last.
void HistorySync::onDeliveredHint(const MessageDeliveredEvent &event)
{
    if (m_state.isClosed())
        return;
    if (m_state.slotOf(event.seq) >= 0)
        m_changedFrom = std::min(m_changedFrom.value_or(event.seq), event.seq);
    m_pullDebounce.cancel();
    m_pullDebounce = m_session.clock()->singleShot(
        kPullDebounceMs, this, [this] { detach(pullAfterCursor(), QStringLiteral("e2e.live_pull")); });
}

QCoro::Task<> HistorySync::pullAfterCursor()
{
    // While one pull waits for the gate, later calls return at once. The flag clears when the turn
    // is won, so a hint that arrives during the pull queues another one.
    if (m_pullQueued)
        co_return; // the queued pull will see this message too
    m_pullQueued = true;
    QPointer<HistorySync> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self)
        co_return;
    m_pullQueued = false;
    co_await pullLocked();
}

QCoro::Task<> HistorySync::pullLocked()
{
    if (!m_session.api() || !m_state.e2eReady())
        co_return;
    QPointer<HistorySync> self(this);
    // Changed messages are read again from the oldest of them on; what is read then
    // replaces what is shown.
    const std::optional<qint64> changedFrom = std::exchange(m_changedFrom, std::nullopt);
    try {
        // Starting one below the changed seq includes it in the "after" page. For example, a
        // change at 42 starts the cursor at 41.
        qint64 cursor = changedFrom ? *changedFrom - 1 : 0;
        for (;;) {
            // A plain pull never goes back behind the newest shown seq, even if the shown list
            // moved during earlier rounds.
            if (!changedFrom)
                cursor = std::max(cursor, m_state.newestSeq());
            const ServerPage page = co_await fetchPage(cursor, QStringLiteral("after"));
            if (!self || (page.items.isEmpty() && page.tooLarge.isEmpty()))
                co_return;
            QList<ChatMessage> incoming = co_await processItems(page.items);
            if (!self)
                co_return;
            for (qint64 seq : page.tooLarge)
                incoming.append(tooLargeMark(seq));
            // Read before merging, since merging may change whether the view is at the bottom.
            const bool wasAtBottom = m_state.atBottom();
            if (!incoming.isEmpty()) {
                if (changedFrom) {
                    m_state.mergeOverriding(incoming);
                    // Read again, own messages carry no read mark yet.
                    m_state.setPeerReadSeq(m_state.peerReadSeq());
                    m_state.notify();
                } else {
                    m_state.mergeIncoming(incoming);
                }
                noteSharing(incoming);
                writeLastMessageCache();
                if (wasAtBottom && !m_state.messages().isEmpty()) {
                    markNewestRead();
                    m_state.requestScrollToBottom();
                }
                detach(refreshReadState(), QStringLiteral("conversation.read_state"));
            }
            // High counts loaded items and too-large seqs, so a page that shows nothing still
            // moves the cursor.
            qint64 high = cursor;
            for (const MessageEnvelopeItem &i : page.items)
                high = std::max(high, i.seq);
            for (qint64 seq : page.tooLarge)
                high = std::max(high, seq);
            // A full page may have more behind it; items nothing shows move the cursor too.
            if (!page.full() || high <= cursor)
                co_return;
            cursor = high;
        }
    } catch (...) {
        if (!self)
            co_return;
        // The changed messages are read again at the next pull.
        if (changedFrom)
            m_changedFrom = std::min(m_changedFrom.value_or(*changedFrom), *changedFrom);
        m_session.report(std::current_exception(), QStringLiteral("e2e.live_pull"));
    }
}

// Fetches everyone's read state, keeps the highest seq read by anyone other than this space as the
// peer read seq, and sends a read mark held back earlier if the mode now allows it. Errors are
// dropped until the next refresh.
QCoro::Task<> HistorySync::refreshReadState()
{
    // Ghost: this device neither sends its read state nor shows the peer's.
    if (!m_session.api() || !m_session.myDeviceId() || !readReceiptModeProvider(m_session.container()).showsReadState())
        co_return;
    // Taken now: the container may be gone by the time the answer is in (the sync can
    // outlive it while its screen is being torn down), and nothing of it is read after.
    const ReadReceiptMode mode = readReceiptModeProvider(m_session.container()).value();
    QPointer<HistorySync> self(this);
    const auto api = m_session.api();
    try {
        const QList<ReadStateItem> states = co_await api->fetchReadState(m_session.conversationId());
        if (!self || states.isEmpty())
            co_return;
        // Only the others' reading counts: the own entry moves whenever this account opens
        // the conversation, and would mark its own newest message read.
        const QString own = m_session.mySpaceId();
        // Without its own space id the own entry cannot be told apart, so nothing is applied.
        if (own.isEmpty())
            co_return;
        qint64 highest = 0;
        for (const ReadStateItem &s : states)
            if (s.spaceId != own)
                highest = std::max(highest, s.lastReadSeq);
        if (highest != m_state.peerReadSeq()) {
            m_state.setPeerReadSeq(highest);
            m_state.notify();
        }
        // Held back until the others were seen to share theirs: owed now.
        if (m_owedReadSeq && ReadReceiptModeNotifier::sendsReadState(mode, othersShare())) {
            const qint64 owed = *m_owedReadSeq;
            m_owedReadSeq.reset();
            detach(markReadQuietly(api, m_session.conversationId(), owed), QStringLiteral("conversation.mark_read"));
        }
    } catch (...) {
        // The read mark waits for the next refresh.
    }
}

// Marks the last shown seq read, or, when the mode does not send yet, keeps the highest such seq
// as owed. The owed value only grows: max of 30 and 25 stays 30.
void HistorySync::markNewestRead()
{
    if (m_state.messages().isEmpty() || !m_session.api())
        return;
    const ReadReceiptModeNotifier &mode = readReceiptModeProvider(m_session.container());
    const qint64 newest = m_state.messages().last().seq;
    if (!mode.sendsReadState(othersShare())) {
        // Ambient: kept until the others share theirs (a ghost owes nothing).
        if (mode.showsReadState())
            m_owedReadSeq = std::max(m_owedReadSeq.value_or(0), newest);
        return;
    }
    m_owedReadSeq.reset();
    detach(markReadQuietly(m_session.api(), m_session.conversationId(), newest),
           QStringLiteral("conversation.mark_read"));
}

// Latches once any message not sent by this account says it shares reading; later calls return
// early. Latching flushes an owed read mark if the mode would send when others share.
void HistorySync::noteSharing(const QList<ChatMessage> &shown)
{
    if (m_othersSaidTheyShare)
        return;
    m_othersSaidTheyShare =
        std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage &m) { return !m.isMine && m.sharesReading; });
    if (!m_othersSaidTheyShare || !m_owedReadSeq || !m_session.api() ||
        !readReceiptModeProvider(m_session.container()).sendsReadState(true))
        return;
    const qint64 owed = *std::exchange(m_owedReadSeq, std::nullopt);
    detach(markReadQuietly(m_session.api(), m_session.conversationId(), owed),
           QStringLiteral("conversation.mark_read"));
}

// The preview time is the local current time, not the message's time.
void HistorySync::writeLastMessageCache()
{
    if (m_state.messages().isEmpty())
        return;
    const ChatMessage &newest = m_state.messages().last();
    detach(lastMessageCacheProvider(m_session.container())
               ->set(m_session.conversationId(),
                     LastMessage{lastMessagePreview(newest), m_session.nowIso(), newest.isMine}),
           QStringLiteral("conversation.last_message"));
}

// Retries each owed delete once per call. A 4xx answer counts as final and drops the entry, so a
// 404 is removed while a 503 or a network error stays for the next load.
QCoro::Task<> HistorySync::retryPendingDeletes()
{
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const HistoryScope where = m_session.scope();
    const auto api = m_session.api();
    if (!api)
        co_return;
    const QList<qint64> seqs = co_await history->pendingDeletes(where);
    for (qint64 seq : seqs) {
        bool done = false;
        try {
            co_await api->deleteMessage(where.conversation, seq);
            done = true;
        } catch (const ApiException &e) {
            // Refused for good: nothing to try again.
            done = e.status() && *e.status() >= 400 && *e.status() < 500;
        } catch (...) {
        }
        if (done)
            co_await history->removePendingDelete(where, seq);
    }
}

// Sent records with a body first, then the shown messages, which overwrite records under the same
// seq. The result is ascending by seq.
QCoro::Task<QList<ChatMessage>> HistorySync::searchCorpus()
{
    QPointer<HistorySync> self(this);
    const std::shared_ptr<LocalMessageStore> sentStore = m_session.sentStore();
    const QList<SentRecord> sent = co_await sentStore->getSent(m_session.conversationId());
    if (!self)
        co_return QList<ChatMessage>{};
    QMap<qint64, ChatMessage> bySeq;
    for (const SentRecord &r : sent) {
        if (r.b.isEmpty())
            continue;
        bySeq.insert(r.s, fromSentRecord(r));
    }
    for (const ChatMessage &m : m_state.messages())
        bySeq.insert(m.seq, m);
    co_return bySeq.values();
}

// Joins kept rows matched in the store with shown or sent messages that were never kept, without
// duplicate seqs, and sorts newest first. The stable sort keeps kept results ahead when seqs tie.
QCoro::Task<QList<ChatMessage>> HistorySync::search(QString query)
{
    QPointer<HistorySync> self(this);
    const std::shared_ptr<HistoryStore> history = m_session.history();
    // The kinds as they are now, read on the store's worker.
    HistoryStore::SearchedText searched = [table = m_session.kinds()->table()](const QByteArray &plaintext) {
        return decodeEnvelope(*table, plaintext).text;
    };
    const QList<KeptMessage> rows = co_await history->search(m_session.scope(), query, std::move(searched));
    QList<ChatMessage> found;
    if (!self)
        co_return found;
    QSet<qint64> seen;
    for (const KeptMessage &k : rows) {
        found.append(fromKept(k));
        seen.insert(k.seq);
    }
    // Shown messages that were never kept (older own records) count too.
    for (const ChatMessage &m : filterSearch(co_await searchCorpus(), query))
        if (!seen.contains(m.seq))
            found.append(m);
    std::stable_sort(found.begin(), found.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.seq > b.seq; });
    co_return found;
}

} // namespace velto
