/*
 * Turns a user's action on a message into a change on the server, the shown conversation state and
 * the kept history, and supplies the pure pieces the message menu, reactions, report sheet and
 * timer sheet use. Edit, delete, pin, unpin and react each build an OptimisticUpdate: apply
 * changes the shown state at once, call sends to the server, undo puts the earlier state back, and
 * failure is the text shown; applyOptimistically runs it. After the server accepts, the kept
 * history and sent store are updated by detached tasks. Coroutines hold a QPointer and stop after
 * an await once the object is gone. A timer the user sets wins over the saved timer that
 * restoreDisappearing reads back.
 */
#include "conversation/message_actions.h"

#include "conversation/conversation_kinds.h"
#include "conversation/message_kinds.h"
#include "conversation/optimistic_update.h"
#include "core/core_providers.h"
#include "core/read_receipt_mode.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/key_value_store.h"
#include "foundation/task_helper.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_aliases.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_message_store.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"

#include <QPointer>
#include <algorithm>

namespace velto {

// --- pure parts -------------------------------------------------------------------

QList<MessageMenuEntry> messageMenuEntries(const ChatMessage &m, std::optional<qint64> pinnedSeq, bool peerKnown)
{
    // A deleted message offers no menu at all.
    if (m.isDeleted)
        return {};
    // Reply comes first for every message that is not deleted. Forward is offered only for text,
    // and Edit only for text the user sent.
    QList<MessageMenuEntry> out{MessageMenuEntry::Reply};
    const bool text = m.isTextMessage();
    if (text)
        out.append(MessageMenuEntry::Forward);
    if (text && m.isMine)
        out.append(MessageMenuEntry::Edit);
    // With nothing pinned, the nullopt never equals the seq, so the entry is Pin; it is Unpin only
    // on the pinned message itself.
    out.append(pinnedSeq == m.seq ? MessageMenuEntry::Unpin : MessageMenuEntry::Pin);
    out.append(MessageMenuEntry::Delete);
    // Report and Block need a known peer account and apply only to received messages.
    if (peerKnown && !m.isMine) {
        out.append(MessageMenuEntry::Report);
        out.append(MessageMenuEntry::Block);
    }
    return out;
}

// The user holds at most one reaction here: tapping it again takes it back, and tapping another
// moves it. For example, with [👍 2 mine, ❤️ 1], tapping ❤️ gives [👍 1, ❤️ 2 mine]. Tapping 👍 on [👍
// 1 mine] leaves an empty list.
QList<ReactionSummary> toggledReactions(const QList<ReactionSummary> &reactions, const QString &emoji)
{
    QList<ReactionSummary> out = reactions;
    std::optional<QString> present;
    for (const ReactionSummary &r : out)
        if (r.mine) {
            present = r.emoji;
            break;
        }
    // Drops entries whose count fell to zero, so an emoji that only this user had used disappears.
    const auto dropEmpty = [&out] {
        out.erase(std::remove_if(out.begin(), out.end(), [](const ReactionSummary &r) { return r.count <= 0; }),
                  out.end());
    };
    // Only the first entry marked mine is lowered, the one `present` was read from.
    const auto lowerMine = [&out] {
        for (ReactionSummary &r : out)
            if (r.mine) {
                --r.count;
                r.mine = false;
                break;
            }
    };
    // A nullopt `present` never equals the emoji, so with no own reaction this branch is skipped.
    if (present == emoji) {
        lowerMine();
        dropEmpty();
        return out;
    }
    // The earlier own reaction is withdrawn before the new one is counted, so the user never holds
    // two.
    lowerMine();
    dropEmpty();
    for (ReactionSummary &r : out)
        if (r.emoji == emoji) {
            ++r.count;
            r.mine = true;
            return out;
        }
    // An emoji nobody used yet is appended at the end with a count of one.
    out.append(ReactionSummary{emoji, 1, true});
    return out;
}

// Each pair is the label shown in the sheet and a code. The list is built once on first use and
// shared.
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

// Each pair is a label and seconds; 0 is the "off" choice, which setDisappearing sends as no
// timer.
const QList<TimerChoice> &disappearingChoices()
{
    static const QList<TimerChoice> choices{{QStringLiteral("끄기"), 0},
                                            {QStringLiteral("1시간"), 3600},
                                            {QStringLiteral("1일"), 86400},
                                            {QStringLiteral("1주일"), 604800}};
    return choices;
}

// --- the actions ------------------------------------------------------------------

namespace {

// An edit replaces the kept plaintext of the message.
QCoro::Task<> keepEdited(std::shared_ptr<HistoryStore> history, HistoryScope where, qint64 seq, QString id, bool mine,
                         QByteArray plaintext)
{
    // An existing kept row keeps its other fields. When the message was never kept, a new row is
    // built from seq, id and owner so that the edit is still stored.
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

MessageActions::MessageActions(ConversationSession &session, ConversationState &state, QObject *parent)
    : QObject(parent), m_session(session), m_state(state)
{}

// The self pointer is checked after every await. If the actions object is destroyed while waiting,
// the rest is skipped quietly.
QCoro::Task<> MessageActions::sendEdit(qint64 seq, bool mine, QString text)
{
    QPointer<MessageActions> self(this);
    TextBody body;
    body.body = text;
    // The new text says what every message of this device says of its reading.
    const QByteArray plaintext =
        encodeContent(textContent(body), readReceiptModeProvider(m_session.container()).announcesSharing());
    const auto api = m_session.api();
    // The peer's devices are fetched first because the new text is sealed separately for each of
    // them.
    const QList<PeerDeviceInfo> devices = co_await m_session.peerDevices();
    if (!self)
        co_return;
    // The own other devices get the new text too.
    const QList<EncryptedEnvelope> envelopes = co_await m_session.sealForAll(devices, plaintext);
    if (!self)
        co_return;
    const QString conv = m_session.conversationId();
    co_await api->editMessage(conv, envelopes, seq);
    if (!self)
        co_return;
    // These run only after the server accepted the edit. They are detached, so the edit does not
    // wait for them.
    detach(m_session.sentStore()->updateSentText(conv, seq, text), QStringLiteral("e2e.edit"));
    // QHash::value gives an empty id when the seq has no known message id.
    detach(keepEdited(m_session.history(), m_session.scope(), seq, m_state.messageIds().value(seq), mine, plaintext),
           QStringLiteral("conversation.history_keep"));
}

// Needs the API, the e2e service and a known peer. Trimmed text that is blank or the same as the
// shown text sends nothing. A message that is not shown (slot -1) is left alone.
QCoro::Task<> MessageActions::handleEdit(ChatMessage message, QString newText)
{
    if (!m_session.api() || !m_session.e2e() || !m_session.peerAccountId())
        co_return;
    const QString text = newText.trimmed();
    if (text.isEmpty() || text == message.text)
        co_return;
    const int slot = m_state.slotOf(message.seq);
    if (slot < 0)
        co_return;
    // A copy taken before apply runs, so undo can put the whole message back as it was.
    const ChatMessage before = m_state.messages()[slot];
    const qint64 seq = message.seq;
    const bool mine = message.isMine;
    OptimisticUpdate update;
    update.apply = [this, seq, text] {
        m_state.changeMessage(seq, [&text](ChatMessage &m) {
            m.text = text;
            m.isEdited = true;
        });
    };
    update.call = [this, seq, mine, text] { return sendEdit(seq, mine, text); };
    update.undo = [this, before] { m_state.restoreMessage(before); };
    update.failure = QStringLiteral("편집 실패");
    co_await applyOptimistically(this, m_state, std::move(update));
}

// The tomb is written only after the server delete returns, and only its flags are updated in the
// kept row.
QCoro::Task<> MessageActions::sendDelete(qint64 seq, bool mine)
{
    QPointer<MessageActions> self(this);
    const auto api = m_session.api();
    co_await api->deleteMessage(m_session.conversationId(), seq);
    if (!self)
        co_return;
    KeptMessage tomb;
    tomb.seq = seq;
    tomb.messageId = m_state.messageIds().value(seq);
    tomb.mine = mine;
    tomb.deleted = true;
    detach(m_session.history()->updateFlags(m_session.scope(), QList<KeptMessage>{tomb}),
           QStringLiteral("conversation.history_keep"));
}

QCoro::Task<> MessageActions::handleDelete(ChatMessage message)
{
    if (!m_session.api())
        co_return;
    const int slot = m_state.slotOf(message.seq);
    if (slot < 0)
        co_return;
    const ChatMessage before = m_state.messages()[slot];
    const qint64 seq = message.seq;
    // Read before apply clears the pin, since undo needs to know whether this message held it.
    const bool wasPinned = m_state.pinnedSeq() == seq;
    OptimisticUpdate update;
    update.apply = [this, seq, wasPinned] {
        m_state.changeMessage(seq, [](ChatMessage &m) { m.isDeleted = true; });
        if (wasPinned)
            m_state.setPinnedSeq(std::nullopt);
    };
    // `mine` is taken from the shown copy rather than the caller's message.
    update.call = [this, seq, mine = before.isMine] { return sendDelete(seq, mine); };
    // The message comes back, and with it the pin it held (the server never dropped it),
    // unless another message was pinned meanwhile.
    update.undo = [this, before, wasPinned] {
        m_state.restoreMessage(before);
        if (wasPinned && !m_state.pinnedSeq())
            m_state.setPinnedSeq(before.seq);
    };
    update.failure = QStringLiteral("삭제 실패");
    co_await applyOptimistically(this, m_state, std::move(update));
}

// A nullopt seq clears the pin. Once the server accepts, the chat list is refreshed.
QCoro::Task<> MessageActions::sendPin(std::optional<qint64> seq)
{
    QPointer<MessageActions> self(this);
    const auto api = m_session.api();
    co_await api->setPin(m_session.conversationId(), seq);
    if (self)
        detach(conversationsListProvider(m_session.container()).refresh(), QStringLiteral("conversation.pin"));
}

QCoro::Task<> MessageActions::handlePin(ChatMessage message)
{
    if (!m_session.api())
        co_return;
    const std::optional<qint64> previous = m_state.pinnedSeq();
    // Tapping the pinned message unpins it. Any other message replaces whatever was pinned, and
    // undo restores that previous pin.
    const std::optional<qint64> next = previous == message.seq ? std::nullopt : std::optional<qint64>(message.seq);
    OptimisticUpdate update;
    update.apply = [this, next] { m_state.setPinnedSeq(next); };
    update.call = [this, next] { return sendPin(next); };
    update.undo = [this, previous] { m_state.setPinnedSeq(previous); };
    update.failure = QStringLiteral("고정 변경 실패");
    co_await applyOptimistically(this, m_state, std::move(update));
}

QCoro::Task<> MessageActions::unpin()
{
    if (!m_session.api())
        co_return;
    // Even when nothing was pinned, the unpin is still sent; undo then restores nullopt.
    const std::optional<qint64> previous = m_state.pinnedSeq();
    OptimisticUpdate update;
    update.apply = [this] { m_state.setPinnedSeq(std::nullopt); };
    update.call = [this] { return sendPin(std::nullopt); };
    update.undo = [this, previous] { m_state.setPinnedSeq(previous); };
    update.failure = QStringLiteral("고정 해제 실패");
    co_await applyOptimistically(this, m_state, std::move(update));
}

// Taking back calls removeReaction without an emoji; otherwise the emoji is added for this seq.
QCoro::Task<> MessageActions::sendReaction(qint64 seq, QString emoji, bool takeBack)
{
    const auto api = m_session.api();
    const QString conv = m_session.conversationId();
    if (takeBack)
        co_await api->removeReaction(conv, seq);
    else
        co_await api->addReaction(conv, emoji, seq);
}

QCoro::Task<> MessageActions::handleReaction(ChatMessage message, QString emoji)
{
    const int slot = m_state.slotOf(message.seq);
    if (!m_session.api() || slot < 0)
        co_return;
    const ChatMessage before = m_state.messages()[slot];
    // The user's own reaction before the tap. takeBack is true exactly when the tap matches it,
    // the same case toggledReactions treats as taking back.
    std::optional<QString> present;
    for (const ReactionSummary &r : before.reactions)
        if (r.mine) {
            present = r.emoji;
            break;
        }
    const qint64 seq = message.seq;
    const QList<ReactionSummary> after = toggledReactions(before.reactions, emoji);
    OptimisticUpdate update;
    update.apply = [this, seq, after] {
        m_state.changeMessage(seq, [&after](ChatMessage &m) { m.reactions = after; });
    };
    update.call = [this, seq, emoji, takeBack = present == emoji] { return sendReaction(seq, emoji, takeBack); };
    update.undo = [this, before] { m_state.restoreMessage(before); };
    update.failure = QStringLiteral("반응 전송 실패");
    co_await applyOptimistically(this, m_state, std::move(update));
}

// A message with no known id cannot be reported; the user is told so in a 4-second snack.
QCoro::Task<> MessageActions::handleReport(ChatMessage message, QString reasonCode)
{
    if (!m_session.api() || !m_session.peerAccountId() || m_state.isClosed())
        co_return;
    QPointer<MessageActions> self(this);
    const auto id = m_state.messageIds().constFind(message.seq);
    if (id == m_state.messageIds().constEnd()) {
        m_state.requestSnack(QStringLiteral("이 메시지는 신고할 수 없습니다 (메시지 ID를 알 수 없음)."), 4000);
        co_return;
    }
    // A received message's own words are the evidence.
    std::optional<QString> evidence;
    // Only a received message with text sends evidence: its UTF-8 bytes in unpadded base64url. The
    // user's own messages and media send none.
    if (!message.isMine && !message.text.isEmpty())
        evidence = base64UrlNoPad(message.text.toUtf8());
    const auto api = m_session.api();
    try {
        const std::optional<QString> reported = m_session.peerAccountId();
        // A copy: the ids may change while the report is on its way.
        const QString messageId = *id; // NOLINT(performance-unnecessary-copy-initialization)
        co_await api->reportMessage(m_session.conversationId(), messageId, reasonCode, reported, evidence);
        if (self)
            m_state.requestSnack(QStringLiteral("신고가 접수되었습니다."), 2000);
    } catch (...) {
        if (self)
            m_state.setError(QStringLiteral("신고 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> MessageActions::handleBlock()
{
    // Blocking needs a known peer account and an open conversation; failures are shown like report
    // failures.
    if (!m_session.peerAccountId() || m_state.isClosed())
        co_return;
    QPointer<MessageActions> self(this);
    const auto contacts = contactsApiServiceProvider(m_session.container());
    try {
        const QString peer = *m_session.peerAccountId();
        co_await contacts->blockContact(peer);
        if (self)
            m_state.requestSnack(QStringLiteral("차단되었습니다."), 2000);
    } catch (...) {
        if (self)
            m_state.setError(QStringLiteral("차단 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> MessageActions::rename(QString alias)
{
    co_await aliasProvider(m_session.container()).setAlias(m_session.conversationId(), alias);
}

// Lists every other conversation in the loaded chat list, the current one skipped. Without an
// alias, the label is "대화 " plus the first 8 characters of the id. The result is empty while the
// list has no value.
QList<ForwardTarget> MessageActions::forwardTargets() const
{
    QList<ForwardTarget> out;
    const AsyncValue<QList<ConversationListItem>> &list = conversationsListProvider(m_session.container()).value();
    const QHash<QString, QString> &aliases = aliasProvider(m_session.container()).value();
    if (list.value)
        for (const ConversationListItem &c : *list.value) {
            if (c.conversationId == m_session.conversationId())
                continue;
            const QString alias = aliases.value(c.conversationId);
            out.append(
                {c.conversationId, alias.isEmpty() ? QStringLiteral("대화 ") + c.conversationId.left(8) : alias});
        }
    return out;
}

QCoro::Task<std::optional<QByteArray>> MessageActions::openViewOnce(ChatMessage message)
{
    const MediaRef *ref = mediaOf(message);
    if (!ref || !m_session.api())
        co_return std::nullopt;
    QPointer<MessageActions> self(this);
    // Copied before the await so the download does not depend on the message's storage.
    const MediaRef media = *ref;
    try {
        // Gives the decrypted bytes, or nullopt after any failure, which also shows an error.
        const QByteArray bytes = co_await mediaCryptoServiceProvider(m_session.container())->downloadAndDecrypt(media);
        co_return bytes;
    } catch (...) {
        if (self)
            m_state.setError(QStringLiteral("사진을 열 수 없습니다"));
        co_return std::nullopt;
    }
}

QCoro::Task<> MessageActions::viewOnceClosed(ChatMessage message)
{
    // notify only when changeMessage reports that it changed a shown message.
    if (m_state.changeMessage(message.seq, [](ChatMessage &m) { m.isDeleted = true; }))
        m_state.notify();
    // History, scope and API are taken into locals before any await, because no self check follows
    // and the members are not touched after waiting.
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const HistoryScope where = m_session.scope();
    const auto api = m_session.api();
    // Gone here for good, whatever the server answers; its delete is retried at
    // later loads until it succeeds or is refused.
    KeptMessage tomb;
    tomb.seq = message.seq;
    tomb.messageId = m_state.messageIds().value(message.seq);
    tomb.mine = message.isMine;
    tomb.deleted = true;
    const QList<KeptMessage> tombs{tomb};
    try {
        // The tomb is kept and the delete is marked as owed before the server is asked, so a crash
        // or failure still leaves it owed.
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
        // A 4xx answer counts as refused and the owed delete is dropped. For example, a 404 is
        // dropped, while a 503 or a network error stays owed for retryPendingDeletes.
        refused = e.status() && *e.status() >= 400 && *e.status() < 500;
    } catch (...) {
        // Tried again at the next load.
    }
    if (refused)
        co_await history->removePendingDelete(where, message.seq);
}

// A choice of 0 asks for no timer. What is stored and shown is the ttl the server answers, not the
// one asked.
QCoro::Task<> MessageActions::setDisappearing(qint64 seconds)
{
    if (!m_session.api())
        co_return;
    QPointer<MessageActions> self(this);
    const auto api = m_session.api();
    try {
        std::optional<qint64> asked;
        if (seconds != 0)
            asked = seconds;
        const QString conv = m_session.conversationId();
        const std::optional<qint64> ttl = co_await api->setDisappearing(conv, asked);
        const std::shared_ptr<KeyValueStore> kept = deviceSettingsStoreProvider(m_session.container());
        const QString key = kDisappearingPrefix + conv;
        // A positive ttl is saved under the prefix plus the conversation id; anything else removes
        // the entry. This runs even if the object is gone, since it uses only locals.
        if (ttl && *ttl > 0)
            detach(kept->write(key, QString::number(*ttl)), QStringLiteral("conversation.disappearing"));
        else
            detach(kept->remove(key), QStringLiteral("conversation.disappearing"));
        if (!self)
            co_return;
        // Marks that the user set a timer, so a later restoreDisappearing does not replace it with
        // the saved value.
        m_disappearingSet = true;
        m_state.setDisappearingTtl(ttl);
        m_state.notify();
    } catch (...) {
        if (self)
            m_state.setError(QStringLiteral("타이머를 설정할 수 없습니다"));
    }
}

QCoro::Task<> MessageActions::restoreDisappearing()
{
    QPointer<MessageActions> self(this);
    const std::shared_ptr<KeyValueStore> kept = deviceSettingsStoreProvider(m_session.container());
    const std::optional<QString> value = co_await kept->read(kDisappearingPrefix + m_session.conversationId());
    // Nothing is applied if the object is gone, the user already set a timer, the conversation is
    // closed, or nothing was saved.
    if (!self || m_disappearingSet || m_state.isClosed() || !value)
        co_return;
    bool ok = false;
    // ok stays false for text that is not a whole number; "3600", for example, gives 3600 seconds.
    const qint64 seconds = value->toLongLong(&ok);
    // A damaged entry is no timer.
    if (!ok || seconds <= 0)
        co_return;
    m_state.setDisappearingTtl(seconds);
    m_state.notify();
}

} // namespace velto
