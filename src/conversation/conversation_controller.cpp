#include "conversation/conversation_controller.h"
#include "conversation/conversation_platform.h"
#include "core/core_providers.h"
#include "core/dictation_gate.h"
#include "core/read_receipt_mode.h"
#include "core/space_session_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/franking_service.h"
#include "crypto/key_verify_store.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_database.h"
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_aliases.h"
#include "messaging/conversation_draft_store.h"
#include "messaging/conversations_api_service.h"
#include "messaging/last_message_cache.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_message_store.h"
#include "messaging/media_crypto_service.h"
#include "messaging/merge_by_seq.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"
#include "wallet/wallet_service.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace velto {

// --- pure parts -------------------------------------------------------------------

QList<MessageMenuEntry> messageMenuEntries(const ChatMessage &m, std::optional<qint64> pinnedSeq, bool peerKnown)
{
    if (m.isDeleted)
        return {};
    QList<MessageMenuEntry> out{MessageMenuEntry::Reply};
    const bool text = m.isTextMessage();
    if (text)
        out.append(MessageMenuEntry::Forward);
    if (text && m.isMine)
        out.append(MessageMenuEntry::Edit);
    out.append(pinnedSeq == m.seq ? MessageMenuEntry::Unpin : MessageMenuEntry::Pin);
    out.append(MessageMenuEntry::Delete);
    if (peerKnown && !m.isMine) {
        out.append(MessageMenuEntry::Report);
        out.append(MessageMenuEntry::Block);
    }
    return out;
}

QList<ReactionSummary> toggledReactions(const QList<ReactionSummary> &reactions, const QString &emoji)
{
    QList<ReactionSummary> out = reactions;
    std::optional<QString> present;
    for (const ReactionSummary &r : out)
        if (r.mine) {
            present = r.emoji;
            break;
        }
    const auto dropEmpty = [&out] {
        out.erase(std::remove_if(out.begin(), out.end(), [](const ReactionSummary &r) { return r.count <= 0; }),
                  out.end());
    };
    const auto lowerMine = [&out] {
        for (ReactionSummary &r : out)
            if (r.mine) {
                --r.count;
                r.mine = false;
                break;
            }
    };
    if (present == emoji) {
        lowerMine();
        dropEmpty();
        return out;
    }
    lowerMine();
    dropEmpty();
    for (ReactionSummary &r : out)
        if (r.emoji == emoji) {
            ++r.count;
            r.mine = true;
            return out;
        }
    out.append(ReactionSummary{emoji, 1, true});
    return out;
}

const QList<ReportReason> &reportReasons()
{
    static const QList<ReportReason> reasons{
        {QStringLiteral("스팸"), QStringLiteral("spam")},
        {QStringLiteral("괴롭힘"), QStringLiteral("harassment")},
        {QStringLiteral("사기·피싱"), QStringLiteral("scam")},
        {QStringLiteral("성적 콘텐츠"), QStringLiteral("sexual")},
        {QStringLiteral("불법촬영물(CSAM)"), QStringLiteral("csam")},
        {QStringLiteral("폭력"), QStringLiteral("violence")},
        {QStringLiteral("기타"), QStringLiteral("other")},
    };
    return reasons;
}

const QList<TimerChoice> &disappearingChoices()
{
    static const QList<TimerChoice> choices{{QStringLiteral("끄기"), 0},
                                            {QStringLiteral("1시간"), 3600},
                                            {QStringLiteral("1일"), 86400},
                                            {QStringLiteral("1주일"), 604800}};
    return choices;
}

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

const QStringList &builtInStickerAssets()
{
    static const QStringList assets{QStringLiteral("heart_pulse"), QStringLiteral("star_spin"),
                                    QStringLiteral("smiley_blink"), QStringLiteral("check_bounce")};
    return assets;
}

const QList<StickerItem> &fallbackGlyphStickers()
{
    static const QList<StickerItem> glyphs = [] {
        QList<StickerItem> out;
        for (const char *g : {"😀",    "😂", "🥰", "😎",    "😢",    "😡",    "👍", "🙏", "🎉", "\u2764\uFE0F",
                              "🥹", "😭", "🤩", "🫶", "🤔", "🥳", "😴", "🐣", "🍀", "✨"})
            out.append(StickerItem{QString(), QString::fromUtf8(g), std::nullopt});
        return out;
    }();
    return glyphs;
}

QList<StickerItem> pickerStickers(const QList<OwnedPack> &packs)
{
    QList<StickerItem> out;
    for (const OwnedPack &pack : packs)
        for (const StickerItem &s : pack.stickers)
            if (s.isGlyph() || s.imageUrl)
                out.append(s);
    return out.isEmpty() ? fallbackGlyphStickers() : out;
}

// --- the controller -----------------------------------------------------------------

namespace {
const QString kSetUpFailed = QStringLiteral("보안 연결에 실패했어요. 다시 시도해 주세요.");
const QString kNoPeerDevices = QStringLiteral("상대방 기기를 찾을 수 없습니다.");
const QString kNoForwardTarget = QStringLiteral("전달 대상 기기를 찾을 수 없습니다");
const QString kNoWallet = QStringLiteral("지갑이 없어요 — 먼저 지갑을 만들어 주세요.");

QString sentBody(const ChatMessage &m)
{
    if (m.sticker)
        return *m.sticker;
    if (m.media)
        return QStringLiteral("사진");
    return m.text;
}

QByteArray textPlaintext(const QString &body, bool forwarded = false)
{
    Json j = Json::object();
    j["t"] = "text";
    j["body"] = ss(body);
    if (forwarded)
        j["forwarded"] = true;
    return dumpJson(j);
}

// The read marker; its failure waits for the next one.
QCoro::Task<> markReadQuietly(std::shared_ptr<ConversationsApiService> api, QString conv, qint64 seq)
{
    try {
        co_await api->markRead(conv, seq);
    } catch (...) {
    }
}

// An edit replaces the kept plaintext of the message.
QCoro::Task<> keepEdited(std::shared_ptr<HistoryStore> history, HistoryScope where, qint64 seq, QString id, bool mine,
                         QByteArray plaintext)
{
    const QList<qint64> seqs{seq};
    const QList<KeptMessage> rows = co_await history->bySeqs(where, seqs);
    KeptMessage row;
    if (rows.isEmpty()) {
        row.seq = seq;
        row.messageId = id;
        row.mine = mine;
    } else {
        row = rows.first();
    }
    row.plaintext = plaintext;
    row.edited = true;
    const QList<KeptMessage> one{row};
    co_await history->keep(where, one);
}
} // namespace

ConversationController::ConversationController(AppContainer &container, QString conversationId,
                                               std::optional<QString> peerAccountId, QObject *parent)
    : QObject(parent), m_container(container), m_conversationId(std::move(conversationId)),
      m_clock(clockProvider(container)), m_history(historyStoreProvider(container)),
      m_sentStore(localMessageStoreProvider(container)),
      m_franking(std::make_shared<FrankingService>(secretStoreProvider(container), FrankingService::systemRandom(),
                                                   clockProvider(container))),
      m_peerAccountId(std::move(peerAccountId))
{
    m_space = activeSpaceProvider(container).value();
}

ConversationController::~ConversationController() { close(); }

QString ConversationController::spaceKey() const
{
    return m_space == VeltoSpace::Work ? QStringLiteral("work") : QStringLiteral("life");
}

HistoryScope ConversationController::scope() const
{
    return HistoryScope{spaceKey(), m_myAccountId.value_or(QString()), m_conversationId};
}

void ConversationController::notify()
{
    if (!m_closed)
        emit changed();
}

void ConversationController::setError(const QString &text)
{
    m_error = text;
    notify();
}

void ConversationController::report(std::exception_ptr error, const QString &tag) const
{
    failureReporterProvider(m_container)->report(error, {}, tag);
}

QString ConversationController::nowIso() const
{
    return ReadMarkerStore::formatLocalTime(m_clock->nowUtc().toLocalTime());
}

ChatMessage ConversationController::provisional() const
{
    ChatMessage m;
    m.isMine = true;
    setMessageTime(m, m_clock->nowUtc());
    m.seq = m_messages.size() + 1;
    return m;
}

int ConversationController::slotOf(qint64 seq) const
{
    for (int i = 0; i < m_messages.size(); ++i)
        if (m_messages[i].seq == seq)
            return i;
    return -1;
}

// --- set-up and close --------------------------------------------------------------

QCoro::Task<> ConversationController::start()
{
    detach(restoreDraft(), QStringLiteral("conversation.draft"));
    detach(initSpeech(), QStringLiteral("conversation.speech"));
    co_await initE2e();
}

QCoro::Task<> ConversationController::restoreDraft()
{
    QPointer<ConversationController> self(this);
    const QString draft = co_await conversationDraftStoreProvider(m_container)->getDraft(m_conversationId);
    if (!self || self->m_closed || draft.isEmpty() || !m_composerText.isEmpty())
        co_return;
    m_composerText = draft;
    emit composerTextReplaced(draft);
    notify();
}

QCoro::Task<> ConversationController::initSpeech()
{
    QPointer<ConversationController> self(this);
    const bool open = co_await isOnDeviceSttPlatformGateOpen();
    if (!self)
        co_return;
    // No recogniser runs on this platform: the gate decides availability alone.
    m_speechAvailable = false;
    (void)open;
    notify();
}

QCoro::Task<> ConversationController::initE2e()
{
    QPointer<ConversationController> self(this);
    const std::optional<AuthSession> session = spaceSessionServiceProvider(m_container)->sessionFor(m_space);
    if (!session || session->accessToken.isEmpty()) {
        setError(QStringLiteral("세션 없음 — 다시 로그인해 주세요."));
        co_return;
    }
    m_myDeviceId = session->deviceId;
    m_myAccountId = session->accountId;
    const RestOptions options = standardRestOptions(m_container.settings().apiBase());
    m_preKeysApi = std::make_shared<PreKeysApiService>(session->accessToken, options);
    m_convApi = std::make_shared<ConversationsApiService>(AuthSessionFacade(session), options);
    try {
        auto e2e = co_await e2eSessionManagersProvider(m_container)->open(session->accountId, m_space);
        if (!self)
            co_return;
        m_e2e = e2e;
        if (!m_peerAccountId) {
            const QList<QString> members = co_await m_convApi->fetchMemberAccountIds(m_conversationId);
            if (!self)
                co_return;
            QList<QString> others;
            for (const QString &id : members)
                if (id != session->accountId)
                    others.append(id);
            if (others.size() == 1)
                m_peerAccountId = others.first();
        }
        if (m_peerAccountId) {
            SerialGate::Guard guard = co_await m_peerGate.turn();
            const QList<PeerDeviceInfo> devices =
                co_await e2e->establishSessionWithPeer(*m_peerAccountId, m_preKeysApi);
            if (!self)
                co_return;
            if (!devices.isEmpty()) {
                m_peerDevices = devices;
                if (!devices.first().identityKey.isEmpty())
                    m_peerIdentityKey = devices.first().identityKey;
            }
        }
        detach(refreshEmblemState(), QStringLiteral("conversation.emblem"));
        m_e2eReady = true;
        notify();
        detach(e2e->replenishOneTimePreKeysIfLow(m_preKeysApi), QStringLiteral("e2e.opk_replenish"));
        if (!m_closed) {
            m_events = conversationEventsProvider(m_container);
            m_subscriptions << connect(m_events.get(), &ConversationEvents::typingStream, this,
                                       [this](const TypingEvent &e) {
                                           if (e.conversationId == m_conversationId)
                                               onPeerTyping(e);
                                       });
            m_subscriptions << connect(m_events.get(), &ConversationEvents::messageDeliveredStream, this,
                                       [this](const MessageDeliveredEvent &e) {
                                           if (e.conversationId == m_conversationId)
                                               onDeliveredHint(e);
                                       });
            const std::shared_ptr<WsClient> ws = wsClientProvider(m_container);
            m_subscriptions << connect(ws.get(), &WsClient::ready, this, [this] {
                // Hints sent while the socket was away are lost: one pull catches up.
                detach(pullAfterCursor(), QStringLiteral("e2e.live_pull"));
            });
        }
    } catch (...) {
        if (!self)
            co_return;
        setError(kSetUpFailed);
        report(std::current_exception(), QStringLiteral("e2e.init"));
        co_return;
    }
    co_await loadMessages();
}

void ConversationController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_peerTypingTimer.cancel();
    m_pullDebounce.cancel();
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    qint64 newest = 0;
    for (const ChatMessage &m : std::as_const(m_messages))
        newest = std::max(newest, m.seq);
    if (newest > 0)
        detach(readMarkerStoreProvider(m_container)->markOpened(m_conversationId, newest),
               QStringLiteral("conversation.read_marker"));
}

// --- history ----------------------------------------------------------------------

ChatMessage ConversationController::fromKept(const KeptMessage &k) const
{
    ChatMessage m;
    if (!k.deleted) {
        try {
            m = messageFromDecoded(decodeEnvelope(k.plaintext));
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

void ConversationController::mergeIncoming(const QList<ChatMessage> &incoming, bool replace)
{
    m_messages = mergeBySeq(m_messages, incoming, replace);
    notify();
}

// Incoming records replace shown ones with the same seq (a fresh server view of
// flags and edits).
void ConversationController::mergeOverriding(const QList<ChatMessage> &incoming)
{
    QSet<qint64> seqs;
    for (const ChatMessage &m : incoming)
        seqs.insert(m.seq);
    QList<ChatMessage> kept;
    for (const ChatMessage &m : std::as_const(m_messages))
        if (!seqs.contains(m.seq))
            kept.append(m);
    m_messages = mergeBySeq(kept, incoming);
    notify();
}

QCoro::Task<QList<ChatMessage>> ConversationController::processItems(QList<MessageEnvelopeItem> items,
                                                                     bool dropMissingInRange)
{
    QPointer<ConversationController> self(this);
    std::sort(items.begin(), items.end(),
              [](const MessageEnvelopeItem &a, const MessageEnvelopeItem &b) { return a.seq < b.seq; });
    QList<qint64> seqs;
    for (const MessageEnvelopeItem &i : items)
        seqs.append(i.seq);
    const HistoryScope where = scope();
    const std::shared_ptr<HistoryStore> history = m_history;
    const QList<SentRecord> sentList = co_await m_sentStore->getSent(m_conversationId);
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
    for (const MessageEnvelopeItem &item : std::as_const(items)) {
        const auto k = kept.constFind(item.seq);
        const bool isKept = k != kept.constEnd();
        if (item.isDeleted) {
            const bool mine = (isKept && k->mine) || sent.contains(item.seq);
            ChatMessage m;
            m.isMine = mine;
            setMessageTime(m, item.createdAt);
            m.seq = item.seq;
            m.isDeleted = true;
            out.insert(item.seq, m);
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
            m_messageIds.insert(item.seq, item.messageId);
            out.insert(item.seq, m);
        };
        if (item.ciphertext && item.ciphertextType) {
            QByteArray ciphertext;
            try {
                ciphertext = base64UrlDecode(*item.ciphertext);
            } catch (const std::exception &e) {
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << e.what();
                continue;
            }
            const QByteArray digest = HistoryStore::digestOf(ciphertext);
            if (isKept && !k->deleted && k->messageId == item.messageId && k->digest == digest) {
                withFlags(*k);
                continue;
            }
            if (!m_peerAccountId || !m_e2e)
                continue;
            pending.append(Pending{item, ciphertext, digest});
            continue;
        }
        if (isKept && !k->deleted) {
            withFlags(*k);
        } else if (const auto r = sent.constFind(item.seq); r != sent.constEnd()) {
            ChatMessage m;
            m.text = r->b;
            m.isMine = true;
            setMessageTime(m, r->t);
            m.seq = item.seq;
            m.reactions = item.reactions;
            m.isEdited = item.isEdited;
            out.insert(item.seq, m);
        }
    }

    if (!pending.isEmpty()) {
        QList<E2eSessionManager::DecryptAttempt> attempts;
        QStringList senders{*m_peerAccountId};
        if (m_myAccountId && !m_myAccountId->isEmpty())
            senders.append(*m_myAccountId);
        for (const Pending &p : std::as_const(pending))
            attempts.append({p.ciphertext, p.item.ciphertextType == 3, senders});
        const QString own = m_myAccountId.value_or(QString());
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
                row.mine = o.message->senderAccountId == own;
                row.edited = item.isEdited;
                row.reactions = item.reactions;
                row.digest = pending[i].digest;
                row.plaintext = o.message->plaintext;
                rows.append(row);
            }
            co_await history->keep(where, rows);
        };
        const auto e2e = m_e2e;
        const QList<E2eSessionManager::DecryptOutcome> outcomes = co_await e2e->decryptRun(attempts, keep);
        if (!self)
            co_return QList<ChatMessage>{};
        for (int i = 0; i < outcomes.size(); ++i) {
            const MessageEnvelopeItem &item = pending[i].item;
            const auto &o = outcomes[i];
            if (!o.message || o.message->status != ReceivedMessage::Status::Delivered) {
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << o.error;
                continue;
            }
            try {
                ChatMessage m = messageFromDecoded(decodeEnvelope(o.message->plaintext));
                m.isMine = o.message->senderAccountId == own;
                setMessageTime(m, item.createdAt);
                m.seq = item.seq;
                m.reactions = item.reactions;
                m.isEdited = item.isEdited;
                m_messageIds.insert(item.seq, item.messageId);
                out.insert(item.seq, m);
            } catch (const std::exception &e) {
                qDebug().noquote() << "[E2E] decrypt skip seq=" << item.seq << ":" << e.what();
            }
        }
    }
    try {
        if (!tombstones.isEmpty())
            co_await history->keep(where, tombstones);
        co_await history->updateFlags(where, flagUpdates);
        if (dropMissingInRange && !seqs.isEmpty())
            co_await history->dropMissing(where, seqs.first(), seqs.last(), seqs);
    } catch (...) {
        report(std::current_exception(), QStringLiteral("conversation.history_keep"));
    }
    co_return out.values();
}

QCoro::Task<> ConversationController::loadMessages()
{
    QPointer<ConversationController> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self)
        co_return;
    co_await loadLocked();
}

QCoro::Task<> ConversationController::loadLocked()
{
    if (!m_e2eReady || !m_convApi || !m_e2e)
        co_return;
    QPointer<ConversationController> self(this);
    m_loading = true;
    notify();
    const HistoryScope where = scope();
    const std::shared_ptr<HistoryStore> history = m_history;
    const auto api = m_convApi;
    try {
        // What this device kept shows at once, also offline.
        QList<KeptMessage> keptRows;
        try {
            keptRows = co_await history->newest(where, kKeptPage);
        } catch (...) {
            report(std::current_exception(), QStringLiteral("conversation.history_read"));
        }
        if (!self)
            co_return;
        QList<ChatMessage> keptShown;
        for (const KeptMessage &k : std::as_const(keptRows))
            keptShown.append(fromKept(k));
        mergeIncoming(keptShown, true);
        m_hasOlder = keptRows.size() == kKeptPage;
        const qint64 newestKept = keptRows.isEmpty() ? 0 : keptRows.last().seq;

        QList<MessageEnvelopeItem> page = co_await api->fetchMessages(m_conversationId);
        QMap<qint64, MessageEnvelopeItem> items;
        qint64 pageLow = 0, pageHigh = 0;
        for (const MessageEnvelopeItem &i : std::as_const(page)) {
            items.insert(i.seq, i);
            pageLow = pageLow == 0 ? i.seq : std::min(pageLow, i.seq);
            pageHigh = std::max(pageHigh, i.seq);
        }
        // Away for more than a page: fetch what lies between, oldest first.
        if (newestKept > 0 && pageLow > newestKept + 1) {
            qint64 cursor = newestKept;
            while (cursor < pageLow) {
                const QList<MessageEnvelopeItem> batch =
                    co_await api->fetchMessages(m_conversationId, cursor, QStringLiteral("after"));
                qint64 high = cursor;
                for (const MessageEnvelopeItem &i : batch) {
                    items.insert(i.seq, i);
                    high = std::max(high, i.seq);
                }
                if (batch.isEmpty() || high <= cursor)
                    break;
                cursor = high;
            }
        }
        if (!self)
            co_return;
        if (keptRows.isEmpty())
            m_hasOlder = page.size() >= ConversationsApiService::kPageLimit;
        const QList<ChatMessage> processed = co_await processItems(items.values(), false);
        if (!self)
            co_return;
        // A kept message inside the newest page's range that the page no longer holds is gone.
        if (!page.isEmpty()) {
            QList<qint64> present;
            for (const MessageEnvelopeItem &i : std::as_const(page))
                present.append(i.seq);
            try {
                co_await history->dropMissing(where, pageLow, pageHigh, present);
            } catch (...) {
                report(std::current_exception(), QStringLiteral("conversation.history_keep"));
            }
            if (!self)
                co_return;
            const QSet<qint64> presentSet(present.begin(), present.end());
            m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                            [&](const ChatMessage &m) {
                                                return m.seq >= pageLow && m.seq <= pageHigh &&
                                                       !presentSet.contains(m.seq);
                                            }),
                             m_messages.end());
        }
        // Own sent records of older versions of this device that nothing else shows.
        const QList<SentRecord> sent = co_await m_sentStore->getSent(m_conversationId);
        if (!self)
            co_return;
        QSet<qint64> shown;
        for (const ChatMessage &m : std::as_const(m_messages))
            shown.insert(m.seq);
        for (const ChatMessage &m : processed)
            shown.insert(m.seq);
        QList<ChatMessage> incoming = processed;
        for (const SentRecord &r : sent) {
            if (shown.contains(r.s) || (pageLow > 0 && r.s >= pageLow && r.s <= pageHigh))
                continue;
            ChatMessage m;
            m.text = r.b;
            m.isMine = true;
            setMessageTime(m, r.t);
            m.seq = r.s;
            incoming.append(m);
        }
        const AsyncValue<QList<ConversationListItem>> &list = conversationsListProvider(m_container).value();
        m_pinnedSeq.reset();
        if (list.value)
            for (const ConversationListItem &c : *list.value)
                if (c.conversationId == m_conversationId)
                    m_pinnedSeq = c.pinnedSeq;
        m_loading = false;
        mergeOverriding(incoming);
        writeLastMessageCache();
        markNewestRead();
        detach(refreshReadState(), QStringLiteral("conversation.read_state"));
        detach(retryPendingDeletes(), QStringLiteral("conversation.view_once_delete"));
    } catch (...) {
        if (!self)
            co_return;
        m_loading = false;
        setError(QStringLiteral("메시지 로드 오류: ") + errorText(std::current_exception()));
        report(std::current_exception(), QStringLiteral("e2e.load"));
    }
}

QCoro::Task<> ConversationController::loadOlder()
{
    QPointer<ConversationController> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self || m_messages.isEmpty() || !m_convApi)
        co_return;
    const qint64 oldest = m_messages.first().seq;
    try {
        const QList<KeptMessage> rows = co_await m_history->before(scope(), oldest, kKeptPage);
        if (!self)
            co_return;
        if (!rows.isEmpty()) {
            QList<ChatMessage> older;
            for (const KeptMessage &k : rows)
                older.append(fromKept(k));
            mergeIncoming(older);
            m_hasOlder = true;
            co_return;
        }
        const auto api = m_convApi;
        const QList<MessageEnvelopeItem> page =
            co_await api->fetchMessages(m_conversationId, oldest, QStringLiteral("before"));
        if (!self)
            co_return;
        const QList<ChatMessage> older = co_await processItems(page, false);
        if (!self)
            co_return;
        m_hasOlder = page.size() >= ConversationsApiService::kPageLimit;
        mergeIncoming(older);
    } catch (...) {
        if (self)
            report(std::current_exception(), QStringLiteral("e2e.load"));
    }
}

void ConversationController::onDeliveredHint(const MessageDeliveredEvent &event)
{
    if (m_closed || slotOf(event.seq) >= 0)
        return;
    m_pullDebounce.cancel();
    m_pullDebounce = m_clock->singleShot(kPullDebounceMs, this,
                                         [this] { detach(pullAfterCursor(), QStringLiteral("e2e.live_pull")); });
}

QCoro::Task<> ConversationController::pullAfterCursor()
{
    if (m_pullQueued)
        co_return; // the queued pull will see this message too
    m_pullQueued = true;
    QPointer<ConversationController> self(this);
    SerialGate::Guard guard = co_await m_historyGate.turn();
    if (!self)
        co_return;
    m_pullQueued = false;
    co_await pullLocked();
}

QCoro::Task<> ConversationController::pullLocked()
{
    if (!m_convApi || !m_e2eReady)
        co_return;
    QPointer<ConversationController> self(this);
    const auto api = m_convApi;
    try {
        qint64 cursor = 0;
        for (;;) {
            for (const ChatMessage &m : std::as_const(m_messages))
                cursor = std::max(cursor, m.seq);
            const QList<MessageEnvelopeItem> batch =
                co_await api->fetchMessages(m_conversationId, cursor, QStringLiteral("after"));
            if (!self || batch.isEmpty())
                co_return;
            const QList<ChatMessage> incoming = co_await processItems(batch, false);
            if (!self)
                co_return;
            const bool wasAtBottom = m_atBottom;
            if (!incoming.isEmpty()) {
                mergeIncoming(incoming);
                writeLastMessageCache();
                if (wasAtBottom && !m_messages.isEmpty()) {
                    markNewestRead();
                    if (!m_closed)
                        emit scrollToBottomRequested();
                }
                detach(refreshReadState(), QStringLiteral("conversation.read_state"));
            }
            qint64 high = cursor;
            for (const MessageEnvelopeItem &i : batch)
                high = std::max(high, i.seq);
            // A full page may have more behind it; items nothing shows move the cursor too.
            if (batch.size() < ConversationsApiService::kPageLimit || high <= cursor)
                co_return;
            cursor = high;
        }
    } catch (...) {
        if (self)
            report(std::current_exception(), QStringLiteral("e2e.live_pull"));
    }
}

QCoro::Task<> ConversationController::refreshReadState()
{
    // Ghost: this device neither sends its read state nor shows the peer's.
    if (!m_convApi || !m_myDeviceId || !readReceiptModeProvider(m_container).sharesReadState())
        co_return;
    QPointer<ConversationController> self(this);
    const auto api = m_convApi;
    try {
        const QList<ReadStateItem> states = co_await api->fetchReadState(m_conversationId);
        if (!self || states.isEmpty())
            co_return;
        qint64 highest = 0;
        for (const ReadStateItem &s : states)
            highest = std::max(highest, s.lastReadSeq);
        if (highest != m_peerReadSeq) {
            m_peerReadSeq = highest;
            for (ChatMessage &m : m_messages)
                m.isRead = m.isMine && m.seq <= highest;
            notify();
        }
    } catch (...) {
        // The read mark waits for the next refresh.
    }
}

void ConversationController::markNewestRead()
{
    if (m_messages.isEmpty() || !m_convApi || !readReceiptModeProvider(m_container).sharesReadState())
        return;
    const auto api = m_convApi;
    const QString conv = m_conversationId;
    const qint64 seq = m_messages.last().seq;
    detach(markReadQuietly(api, conv, seq), QStringLiteral("conversation.mark_read"));
}

void ConversationController::writeLastMessageCache()
{
    if (m_messages.isEmpty())
        return;
    const ChatMessage &newest = m_messages.last();
    detach(lastMessageCacheProvider(m_container)
               ->set(m_conversationId, LastMessage{lastMessagePreview(newest), nowIso(), newest.isMine}),
           QStringLiteral("conversation.last_message"));
}

QCoro::Task<> ConversationController::refreshEmblemState()
{
    if (!m_peerAccountId)
        co_return;
    QPointer<ConversationController> self(this);
    KeyVerifyState state = KeyVerifyState::Unverified;
    try {
        KeyVerifyStore store(secretStoreProvider(m_container));
        const auto record = co_await store.read(m_space, *m_peerAccountId);
        state = KeyVerifyStore::resolveState(m_peerIdentityKey.value_or(QString()), record);
    } catch (...) {
        state = KeyVerifyState::Unverified;
    }
    if (!self)
        co_return;
    m_emblemState = state == KeyVerifyState::Verified  ? ConnectionEmblemState::Verified
                    : state == KeyVerifyState::Changed ? ConnectionEmblemState::Warning
                                                       : ConnectionEmblemState::Neutral;
    notify();
}

void ConversationController::onPeerTyping(const TypingEvent &event)
{
    if (m_closed)
        return;
    m_peerTyping = event.isTyping;
    m_peerTypingTimer.cancel();
    if (event.isTyping)
        m_peerTypingTimer = m_clock->singleShot(kPeerTypingMs, this, [this] {
            m_peerTyping = false;
            notify();
        });
    notify();
}

// --- composer -----------------------------------------------------------------------

void ConversationController::setComposerText(const QString &text)
{
    m_composerText = text;
    detach(conversationDraftStoreProvider(m_container)->setDraft(m_conversationId, text),
           QStringLiteral("conversation.draft"));
    if (!m_e2eReady)
        return;
    const bool typing = !text.isEmpty();
    const qint64 now = m_clock->nowMs();
    if (typing && m_lastTypingSentAtMs && now - *m_lastTypingSentAtMs <= kTypingIntervalMs)
        return;
    m_lastTypingSentAtMs = now;
    conversationEventsProvider(m_container)->sendTyping(m_conversationId, typing);
}

void ConversationController::setReplyTo(std::optional<ChatMessage> message)
{
    m_replyTo = std::move(message);
    notify();
}

QCoro::Task<> ConversationController::sendMessage(QString text)
{
    if (!m_e2eReady || text.trimmed().isEmpty())
        co_return;
    QPointer<ConversationController> self(this);
    const std::optional<ChatMessage> reply = m_replyTo;
    m_composerText.clear();
    emit composerTextReplaced(QString());
    detach(conversationDraftStoreProvider(m_container)->clearDraft(m_conversationId),
           QStringLiteral("conversation.draft"));
    m_replyTo.reset();
    notify();
    Json j = Json::object();
    j["t"] = "text";
    j["body"] = ss(text);
    ChatMessage message = provisional();
    message.text = text;
    if (reply) {
        const QString preview = reply->previewText();
        Json r = Json::object();
        r["seq"] = reply->seq;
        r["preview"] = ss(preview.left(80));
        j["reply"] = std::move(r);
        message.replySeq = reply->seq;
        message.replyPreview = preview;
    }
    const bool sent = co_await sendEnvelope(message, dumpJson(j));
    if (!self || sent)
        co_return;
    // The text is not lost: it goes back into an empty composer with its reply target.
    if (m_composerText.isEmpty()) {
        m_composerText = text;
        m_replyTo = reply;
        emit composerTextReplaced(text);
        detach(conversationDraftStoreProvider(m_container)->setDraft(m_conversationId, text),
               QStringLiteral("conversation.draft"));
        notify();
    }
}

QCoro::Task<QList<PeerDeviceInfo>> ConversationController::peerDevices()
{
    QPointer<ConversationController> self(this);
    // One set-up at a time: two would each spend a one-time prekey and replace each
    // other's session.
    SerialGate::Guard guard = co_await m_peerGate.turn();
    if (!self)
        co_return QList<PeerDeviceInfo>{};
    if (m_peerDevices && !m_peerDevices->isEmpty())
        co_return QList<PeerDeviceInfo>(*m_peerDevices);
    const auto e2e = m_e2e;
    const QList<PeerDeviceInfo> devices = co_await e2e->establishSessionWithPeer(*m_peerAccountId, m_preKeysApi);
    if (!self)
        co_return devices;
    if (!devices.isEmpty()) {
        m_peerDevices = devices;
        if (!m_peerIdentityKey && !devices.first().identityKey.isEmpty())
            m_peerIdentityKey = devices.first().identityKey;
    }
    co_return devices;
}

QCoro::Task<QList<EncryptedEnvelope>> ConversationController::envelopesFor(QList<PeerDeviceInfo> devices,
                                                                           QString accountId, QByteArray plaintext)
{
    const auto e2e = m_e2e;
    QList<EncryptedEnvelope> out;
    for (const DeviceEncryptedMessage &sealed : co_await e2e->encryptToAllDevices(devices, accountId, plaintext))
        out.append({sealed.deviceId, sealed.message.ciphertext, sealed.message.isPreKey});
    co_return out;
}

QCoro::Task<> ConversationController::keepSent(ChatMessage shown, QString messageId, QByteArray plaintext)
{
    const std::shared_ptr<HistoryStore> history = m_history;
    const HistoryScope where = scope();
    const QString iso = m_clock->nowUtc().toString(Qt::ISODateWithMs);
    try {
        KeptMessage row;
        row.seq = shown.seq;
        row.messageId = messageId;
        row.serverTime = iso;
        row.mine = true;
        row.plaintext = plaintext;
        QList<KeptMessage> rows{row};
        co_await history->keep(where, rows);
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("conversation.history_keep"));
    }
}

QCoro::Task<bool> ConversationController::sendEnvelope(ChatMessage message, QByteArray plaintext)
{
    if (!m_peerAccountId || !m_e2e || !m_convApi)
        co_return false;
    QPointer<ConversationController> self(this);
    const QString peer = *m_peerAccountId;
    const auto api = m_convApi;
    const auto e2e = m_e2e;
    const auto franking = m_franking;
    const QString conv = m_conversationId;
    try {
        const QList<PeerDeviceInfo> devices = co_await peerDevices();
        if (!self)
            co_return false;
        if (devices.isEmpty()) {
            setError(kNoPeerDevices);
            co_return false;
        }
        std::optional<FrankCommitResult> frank;
        try {
            frank = co_await franking->commit(plaintext);
        } catch (...) {
            frank.reset(); // sent without a franking tag
        }
        QList<EncryptedEnvelope> envelopes = co_await envelopesFor(devices, peer, plaintext);
        if (!self)
            co_return false;
        // Copies for the own other devices. Without a device id of its own (a desktop
        // taken over by linking) this device cannot leave itself out, so it sends none.
        if (m_myAccountId && m_myDeviceId && !m_myAccountId->isEmpty() && !m_myDeviceId->isEmpty()) {
            try {
                if (!m_ownDevices) {
                    const QList<PeerDeviceInfo> own =
                        co_await e2e->establishSessionWithOwnDevices(*m_myAccountId, m_preKeysApi, *m_myDeviceId);
                    if (!self)
                        co_return false;
                    m_ownDevices = own;
                }
                if (!m_ownDevices->isEmpty())
                    envelopes += co_await envelopesFor(*m_ownDevices, *m_myAccountId, plaintext);
            } catch (...) {
                report(std::current_exception(), QStringLiteral("e2e.self_sync"));
            }
        }
        const QString clientId = generateClientId(m_clock->nowUtc().toMSecsSinceEpoch() * 1000);
        // Named: a converted temporary in a co_await argument is not safe with GCC 12.
        std::optional<QString> frankTag;
        if (frank)
            frankTag = base64UrlNoPad(frank->commitment);
        const SendMessageResult result = co_await api->sendEncryptedMessage(clientId, conv, envelopes, frankTag);
        if (frank) {
            detach(franking->storeOpeningKey(conv, result.messageId, frank->openingKey), QStringLiteral("e2e.send"));
            detach(franking->storeEnvelope(conv, result.messageId, plaintext), QStringLiteral("e2e.send"));
        }
        ChatMessage shown = message;
        shown.seq = result.seq;
        shown.reactions.clear();
        // Kept whether or not the screen is still open: a reload shows it as it was.
        detach(keepSent(shown, result.messageId, plaintext), QStringLiteral("conversation.history_keep"));
        detach(m_sentStore->appendSent(conv, nowIso(), result.seq, sentBody(shown)), QStringLiteral("e2e.send"));
        if (!self)
            co_return true;
        shown.isRead = result.seq <= m_peerReadSeq;
        m_messageIds.insert(result.seq, result.messageId);
        mergeIncoming(QList<ChatMessage>{shown});
        m_springSeq = result.seq;
        notify();
        if (!m_closed)
            emit scrollToBottomRequested();
        writeLastMessageCache();
        co_return true;
    } catch (...) {
        if (self) {
            setError(QStringLiteral("전송 실패: ") + errorText(std::current_exception()));
            report(std::current_exception(), QStringLiteral("e2e.send"));
        }
        co_return false;
    }
}

namespace {

// Pictures past the limit are refused before they are read.
void checkImageSize(qint64 size)
{
    if (size > ConversationController::kMaxImageBytes)
        throw ArgumentError(
            QStringLiteral("사진이 너무 큽니다 (%1 MB까지)").arg(ConversationController::kMaxImageBytes / 1024 / 1024));
}

QByteArray readImageFile(const QString &path)
{
    checkImageSize(QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(file.errorString());
    // Read one byte past the limit: a file that grew since is refused too.
    const QByteArray bytes = file.read(ConversationController::kMaxImageBytes + 1);
    checkImageSize(bytes.size());
    return bytes;
}

} // namespace

QCoro::Task<bool> ConversationController::sendMedia(QByteArray bytes, QString mime, std::optional<qint64> durationMs,
                                                    bool viewOnce, QString failure)
{
    QPointer<ConversationController> self(this);
    try {
        const MediaRef ref =
            co_await mediaCryptoServiceProvider(m_container)->encryptAndUpload(bytes, mime, durationMs, viewOnce);
        if (!self)
            co_return false;
        ChatMessage message = provisional();
        message.media = ref;
        if (co_await sendEnvelope(message, dumpJson(ref.toJson())))
            co_return true;
        // The send pipeline's own text names the step; this one names what was sent.
        if (self && m_error && m_error->startsWith(QStringLiteral("전송 실패: ")))
            setError(failure + m_error->mid(7));
    } catch (...) {
        if (self)
            setError(failure + errorText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<> ConversationController::sendVoice(QString filePath, qint64 durationMs)
{
    if (!m_e2eReady)
        co_return;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("음성 전송 실패: the recording cannot be read: ") + file.errorString());
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (co_await sendMedia(bytes, QStringLiteral("audio/mp4"), durationMs, false, QStringLiteral("음성 전송 실패: ")))
        QFile::remove(filePath);
}

QCoro::Task<> ConversationController::attachImage(bool viewOnce)
{
    if (!m_e2eReady)
        co_return;
    QPointer<ConversationController> self(this);
    const std::optional<QString> path = co_await imageFilePickerProvider(m_container)->pickImage();
    if (!self || !path)
        co_return;
    co_await attachImageFile(*path, viewOnce);
}

QCoro::Task<> ConversationController::attachImageFile(QString path, bool viewOnce)
{
    if (!m_e2eReady)
        co_return;
    QByteArray bytes;
    try {
        bytes = readImageFile(path);
    } catch (...) {
        setError(QStringLiteral("첨부 전송 실패: ") + errorText(std::current_exception()));
        co_return;
    }
    co_await sendMedia(bytes, mimeForPath(path), std::nullopt, viewOnce, QStringLiteral("첨부 전송 실패: "));
}

QCoro::Task<> ConversationController::attachImageBytes(QByteArray bytes, QString mime, bool viewOnce)
{
    if (!m_e2eReady)
        co_return;
    try {
        checkImageSize(bytes.size());
    } catch (...) {
        setError(QStringLiteral("첨부 전송 실패: ") + errorText(std::current_exception()));
        co_return;
    }
    co_await sendMedia(bytes, mime, std::nullopt, viewOnce, QStringLiteral("첨부 전송 실패: "));
}

QCoro::Task<> ConversationController::sendSticker(StickerItem item)
{
    if (!m_e2eReady)
        co_return;
    Json j = Json::object();
    j["t"] = "sticker";
    ChatMessage message = provisional();
    if (item.isGlyph()) {
        j["glyph"] = ss(*item.glyph);
        message.sticker = item.glyph;
    } else {
        j["sticker_id"] = ss(item.stickerId);
        message.stickerId = item.stickerId;
        message.stickerImageUrl = item.imageUrl;
    }
    co_await sendEnvelope(message, dumpJson(j));
}

QCoro::Task<> ConversationController::sendStickerAsset(QString name)
{
    if (!m_e2eReady || name.isEmpty())
        co_return;
    Json j = Json::object();
    j["t"] = "sticker";
    j["asset"] = ss(name);
    ChatMessage message = provisional();
    message.stickerAsset = name;
    co_await sendEnvelope(message, dumpJson(j));
}

QCoro::Task<> ConversationController::startPaymentRequest(PaymentSheet sheet)
{
    QPointer<ConversationController> self(this);
    std::optional<QString> address;
    try {
        const WalletResult<QString> result = co_await walletServiceProvider(m_container)->address(spaceKey());
        if (const auto *ok = std::get_if<WalletOk<QString>>(&result))
            address = ok->value;
    } catch (...) {
        // A wallet that cannot be read counts as none.
        address.reset();
    }
    if (!self)
        co_return;
    if (!address) {
        setError(kNoWallet);
        co_return;
    }
    const std::optional<PaymentRequest> request = co_await sheet(*address);
    if (!self || !request)
        co_return;
    ChatMessage message = provisional();
    message.paymentRequest = request;
    co_await sendEnvelope(message, request->encode());
}

// --- message actions ----------------------------------------------------------------

QCoro::Task<> ConversationController::handleEdit(ChatMessage message, QString newText)
{
    if (!m_convApi || !m_e2e || !m_peerAccountId)
        co_return;
    const QString text = newText.trimmed();
    if (text.isEmpty() || text == message.text)
        co_return;
    const int slot = slotOf(message.seq);
    if (slot < 0)
        co_return;
    QPointer<ConversationController> self(this);
    const ChatMessage before = m_messages[slot];
    ChatMessage edited = before;
    edited.text = text;
    edited.isEdited = true;
    m_messages[slot] = edited;
    notify();
    const QByteArray plaintext = textPlaintext(text);
    const auto api = m_convApi;
    try {
        const QList<PeerDeviceInfo> devices = co_await peerDevices();
        if (!self)
            co_return;
        QList<EncryptedEnvelope> envelopes = co_await envelopesFor(devices, *m_peerAccountId, plaintext);
        // The own other devices get the new text too.
        if (m_myAccountId && m_myDeviceId && !m_myAccountId->isEmpty() && !m_myDeviceId->isEmpty()) {
            try {
                if (!m_ownDevices) {
                    const auto e2e = m_e2e;
                    const QList<PeerDeviceInfo> own =
                        co_await e2e->establishSessionWithOwnDevices(*m_myAccountId, m_preKeysApi, *m_myDeviceId);
                    if (!self)
                        co_return;
                    m_ownDevices = own;
                }
                if (!m_ownDevices->isEmpty())
                    envelopes += co_await envelopesFor(*m_ownDevices, *m_myAccountId, plaintext);
            } catch (...) {
                report(std::current_exception(), QStringLiteral("e2e.self_sync"));
            }
        }
        co_await api->editMessage(m_conversationId, envelopes, message.seq);
        detach(m_sentStore->updateSentText(m_conversationId, message.seq, text), QStringLiteral("e2e.edit"));
        const QString messageId = m_messageIds.value(message.seq);
        const std::shared_ptr<HistoryStore> history = m_history;
        const HistoryScope where = scope();
        detach(keepEdited(history, where, message.seq, messageId, message.isMine, plaintext),
               QStringLiteral("conversation.history_keep"));
    } catch (...) {
        if (!self)
            co_return;
        const int now = slotOf(message.seq);
        if (now >= 0)
            m_messages[now] = before;
        setError(QStringLiteral("편집 실패"));
    }
}

QList<ForwardTarget> ConversationController::forwardTargets() const
{
    QList<ForwardTarget> out;
    const AsyncValue<QList<ConversationListItem>> &list = conversationsListProvider(m_container).value();
    const QHash<QString, QString> &aliases = aliasProvider(m_container).value();
    if (list.value)
        for (const ConversationListItem &c : *list.value) {
            if (c.conversationId == m_conversationId)
                continue;
            const QString alias = aliases.value(c.conversationId);
            out.append(
                {c.conversationId, alias.isEmpty() ? QStringLiteral("대화 ") + c.conversationId.left(8) : alias});
        }
    return out;
}

QCoro::Task<> ConversationController::handleForward(ChatMessage message, QString target)
{
    if (!m_e2e || !m_preKeysApi || message.text.trimmed().isEmpty())
        co_return;
    QPointer<ConversationController> self(this);
    const auto api = m_convApi;
    const auto e2e = m_e2e;
    try {
        const QList<QString> members = co_await api->fetchMemberAccountIds(target);
        if (!self)
            co_return;
        QList<QString> others;
        for (const QString &id : members)
            if (id != m_myAccountId.value_or(QString()))
                others.append(id);
        // Only a one-to-one conversation has a peer to encrypt to.
        if (others.size() != 1) {
            setError(kNoForwardTarget);
            co_return;
        }
        const QList<PeerDeviceInfo> devices = co_await e2e->establishSessionWithPeer(others.first(), m_preKeysApi);
        if (!self)
            co_return;
        if (devices.isEmpty()) {
            setError(kNoForwardTarget);
            co_return;
        }
        const QByteArray plaintext = textPlaintext(message.text.trimmed(), true);
        const QList<EncryptedEnvelope> envelopes = co_await envelopesFor(devices, others.first(), plaintext);
        const SendMessageResult result = co_await api->sendEncryptedMessage(
            generateClientId(m_clock->nowUtc().toMSecsSinceEpoch() * 1000), target, envelopes);
        detach(m_sentStore->appendSent(target, nowIso(), result.seq, message.text.trimmed()),
               QStringLiteral("e2e.forward"));
        const std::shared_ptr<HistoryStore> history = m_history;
        HistoryScope where = scope();
        where.conversation = target;
        const QString iso = m_clock->nowUtc().toString(Qt::ISODateWithMs);
        KeptMessage row;
        row.seq = result.seq;
        row.messageId = result.messageId;
        row.serverTime = iso;
        row.mine = true;
        row.plaintext = plaintext;
        detach(history->keep(where, QList<KeptMessage>{row}), QStringLiteral("conversation.history_keep"));
        if (self && !m_closed)
            emit snackRequested(QStringLiteral("전달했습니다"), 4000);
    } catch (...) {
        if (self)
            setError(QStringLiteral("전달 실패"));
    }
}

QCoro::Task<> ConversationController::handleDelete(ChatMessage message)
{
    if (!m_convApi)
        co_return;
    const int slot = slotOf(message.seq);
    if (slot < 0)
        co_return;
    QPointer<ConversationController> self(this);
    const ChatMessage before = m_messages[slot];
    ChatMessage gone = before;
    gone.isDeleted = true;
    m_messages[slot] = gone;
    if (m_pinnedSeq == message.seq)
        m_pinnedSeq.reset();
    notify();
    const auto api = m_convApi;
    try {
        co_await api->deleteMessage(m_conversationId, message.seq);
        KeptMessage tomb;
        tomb.seq = message.seq;
        tomb.messageId = m_messageIds.value(message.seq);
        tomb.mine = before.isMine;
        tomb.deleted = true;
        detach(m_history->updateFlags(scope(), QList<KeptMessage>{tomb}), QStringLiteral("conversation.history_keep"));
    } catch (...) {
        if (!self)
            co_return;
        const int now = slotOf(message.seq);
        if (now >= 0)
            m_messages[now] = before;
        setError(QStringLiteral("삭제 실패"));
    }
}

QCoro::Task<> ConversationController::handlePin(ChatMessage message)
{
    if (!m_convApi)
        co_return;
    QPointer<ConversationController> self(this);
    const std::optional<qint64> previous = m_pinnedSeq;
    const std::optional<qint64> next = m_pinnedSeq == message.seq ? std::nullopt : std::optional<qint64>(message.seq);
    m_pinnedSeq = next;
    notify();
    const auto api = m_convApi;
    try {
        co_await api->setPin(m_conversationId, next);
        if (self)
            detach(conversationsListProvider(m_container).refresh(), QStringLiteral("conversation.pin"));
    } catch (...) {
        if (!self)
            co_return;
        m_pinnedSeq = previous;
        setError(QStringLiteral("고정 변경 실패"));
    }
}

QCoro::Task<> ConversationController::unpin()
{
    if (!m_convApi)
        co_return;
    QPointer<ConversationController> self(this);
    const std::optional<qint64> previous = m_pinnedSeq;
    m_pinnedSeq.reset();
    notify();
    const auto api = m_convApi;
    try {
        const std::optional<qint64> none;
        co_await api->setPin(m_conversationId, none);
        if (self)
            detach(conversationsListProvider(m_container).refresh(), QStringLiteral("conversation.pin"));
    } catch (...) {
        if (!self)
            co_return;
        m_pinnedSeq = previous;
        setError(QStringLiteral("고정 해제 실패"));
    }
}

QCoro::Task<> ConversationController::handleReaction(ChatMessage message, QString emoji)
{
    const int slot = slotOf(message.seq);
    if (!m_convApi || slot < 0)
        co_return;
    QPointer<ConversationController> self(this);
    const ChatMessage before = m_messages[slot];
    std::optional<QString> present;
    for (const ReactionSummary &r : before.reactions)
        if (r.mine) {
            present = r.emoji;
            break;
        }
    ChatMessage after = before;
    after.reactions = toggledReactions(before.reactions, emoji);
    m_messages[slot] = after;
    notify();
    const auto api = m_convApi;
    try {
        if (present == emoji)
            co_await api->removeReaction(m_conversationId, message.seq);
        else
            co_await api->addReaction(m_conversationId, emoji, message.seq);
    } catch (...) {
        if (!self)
            co_return;
        const int now = slotOf(message.seq);
        if (now >= 0)
            m_messages[now] = before;
        setError(QStringLiteral("반응 전송 실패"));
    }
}

QCoro::Task<> ConversationController::handleReport(ChatMessage message, QString reasonCode)
{
    if (!m_convApi || !m_peerAccountId || m_closed)
        co_return;
    QPointer<ConversationController> self(this);
    const auto id = m_messageIds.constFind(message.seq);
    if (id == m_messageIds.constEnd()) {
        emit snackRequested(QStringLiteral("이 메시지는 신고할 수 없습니다 (메시지 ID를 알 수 없음)."), 4000);
        co_return;
    }
    std::optional<QString> evidence;
    if (!message.isMine && !message.text.isEmpty())
        evidence = base64UrlNoPad(message.text.toUtf8());
    const auto api = m_convApi;
    try {
        const std::optional<QString> reported = m_peerAccountId;
        const QString messageId = *id;
        co_await api->reportMessage(m_conversationId, messageId, reasonCode, reported, evidence);
        if (self && !m_closed)
            emit snackRequested(QStringLiteral("신고가 접수되었습니다."), 2000);
    } catch (...) {
        if (self)
            setError(QStringLiteral("신고 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> ConversationController::handleBlock()
{
    if (!m_peerAccountId || m_closed)
        co_return;
    QPointer<ConversationController> self(this);
    const auto contacts = contactsApiServiceProvider(m_container);
    try {
        co_await contacts->blockContact(*m_peerAccountId);
        if (self && !m_closed)
            emit snackRequested(QStringLiteral("차단되었습니다."), 2000);
    } catch (...) {
        if (self)
            setError(QStringLiteral("차단 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> ConversationController::rename(QString alias)
{
    co_await aliasProvider(m_container).setAlias(m_conversationId, alias);
}

QCoro::Task<std::optional<QByteArray>> ConversationController::openViewOnce(ChatMessage message)
{
    if (!message.media || !m_convApi)
        co_return std::nullopt;
    QPointer<ConversationController> self(this);
    try {
        const QByteArray bytes = co_await mediaCryptoServiceProvider(m_container)->downloadAndDecrypt(*message.media);
        co_return bytes;
    } catch (...) {
        if (self)
            setError(QStringLiteral("사진을 열 수 없습니다"));
        co_return std::nullopt;
    }
}

QCoro::Task<> ConversationController::viewOnceClosed(ChatMessage message)
{
    QPointer<ConversationController> self(this);
    const int slot = slotOf(message.seq);
    if (slot >= 0) {
        m_messages[slot].isDeleted = true;
        notify();
    }
    const std::shared_ptr<HistoryStore> history = m_history;
    const HistoryScope where = scope();
    const auto api = m_convApi;
    // Gone here for good, whatever the server answers; its delete is retried at
    // later loads until it succeeds or is refused.
    KeptMessage tomb;
    tomb.seq = message.seq;
    tomb.messageId = m_messageIds.value(message.seq);
    tomb.mine = message.isMine;
    tomb.deleted = true;
    const QList<KeptMessage> tombs{tomb};
    try {
        co_await history->keep(where, tombs);
        co_await history->addPendingDelete(where, message.seq);
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("conversation.history_keep"));
    }
    if (!api)
        co_return;
    bool refused = false;
    try {
        co_await api->deleteMessage(where.conversation, message.seq);
        co_await history->removePendingDelete(where, message.seq);
    } catch (const ApiException &e) {
        refused = e.status() && *e.status() >= 400 && *e.status() < 500;
    } catch (...) {
        // Tried again at the next load.
    }
    if (refused)
        co_await history->removePendingDelete(where, message.seq);
}

QCoro::Task<> ConversationController::retryPendingDeletes()
{
    const std::shared_ptr<HistoryStore> history = m_history;
    const HistoryScope where = scope();
    const auto api = m_convApi;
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

QCoro::Task<> ConversationController::setDisappearing(qint64 seconds)
{
    if (!m_convApi)
        co_return;
    QPointer<ConversationController> self(this);
    const auto api = m_convApi;
    try {
        std::optional<qint64> asked;
        if (seconds != 0)
            asked = seconds;
        const std::optional<qint64> ttl = co_await api->setDisappearing(m_conversationId, asked);
        if (!self)
            co_return;
        m_disappearingTtl = ttl;
        notify();
    } catch (...) {
        if (self)
            setError(QStringLiteral("타이머를 설정할 수 없습니다"));
    }
}

QCoro::Task<QList<ChatMessage>> ConversationController::searchCorpus()
{
    QPointer<ConversationController> self(this);
    const QList<SentRecord> sent = co_await m_sentStore->getSent(m_conversationId);
    if (!self)
        co_return QList<ChatMessage>{};
    QMap<qint64, ChatMessage> bySeq;
    for (const SentRecord &r : sent) {
        if (r.b.isEmpty())
            continue;
        ChatMessage m;
        m.text = r.b;
        m.isMine = true;
        setMessageTime(m, r.t);
        m.seq = r.s;
        bySeq.insert(r.s, m);
    }
    for (const ChatMessage &m : std::as_const(m_messages))
        bySeq.insert(m.seq, m);
    co_return bySeq.values();
}

QCoro::Task<QList<ChatMessage>> ConversationController::search(QString query)
{
    QPointer<ConversationController> self(this);
    const QList<KeptMessage> rows = co_await m_history->search(scope(), query);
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

QHash<QString, MediaRef> ConversationController::albumsMediaMap() const
{
    QHash<QString, MediaRef> out;
    for (const ChatMessage &m : m_messages)
        if (m.media)
            out.insert(m.media->mediaId, *m.media);
    return out;
}

void ConversationController::scrollToSeq(qint64 seq)
{
    // A message older than the shown rows is paged in by the view first.
    const bool older = m_hasOlder && !m_messages.isEmpty() && seq < m_messages.first().seq;
    if ((slotOf(seq) >= 0 || older) && !m_closed)
        emit scrollToSeqRequested(seq);
}

// --- providers -----------------------------------------------------------------------

std::shared_ptr<HistoryStore> historyStoreProvider(AppContainer &c)
{
    return c.get(historyStoreProviderKey, [&c]() -> std::shared_ptr<HistoryStore> {
        QString path;
        if (const auto database = std::dynamic_pointer_cast<LocalDatabase>(localDatabaseProvider(c)))
            path = database->path();
        // A key that dies with the run would leave rows nobody can open: from the
        // moment the credentials are in memory (at start or later), so is the history.
        std::weak_ptr<FallbackCredentialStore> fallback = credentialStoreFallbackProvider(c);
        return std::make_shared<HistoryStore>(path, credentialStoreProvider(c), QStringLiteral("velto.history.key.v1"),
                                              reportTo(failureReporterProvider(c)), [fallback] {
                                                  const std::shared_ptr<FallbackCredentialStore> store =
                                                      fallback.lock();
                                                  return store && store->usingMemoryFallback();
                                              });
    });
}

ConversationControllerFactory conversationControllerFactoryProvider(AppContainer &c)
{
    return *c.get(conversationControllerFactoryProviderKey, [&c] {
        AppContainer *container = &c;
        return std::make_shared<ConversationControllerFactory>(
            [container](QString conversationId, std::optional<QString> peer) {
                return std::make_unique<ConversationController>(*container, std::move(conversationId), std::move(peer));
            });
    });
}

} // namespace velto
