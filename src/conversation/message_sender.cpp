/*
 * Sends the user's messages of one conversation. A content becomes a provisional message and a
 * plaintext; sendEnvelope encrypts that plaintext for each peer device, sends it, keeps the own
 * copy in history and the sent store, and merges the message under the server's seq into the shown
 * list. Text, handed text and media go through sendEnvelope, while forward sets up its own session
 * with the target and sends there. Coroutines that touch this object after an await first check a
 * QPointer, since the screen may close mid-send, and capture session services up front for the
 * work that must finish anyway. Failures land as error strips in ConversationState.
 */
#include "conversation/message_sender.h"

#include "conversation/conversation_kinds.h"
#include "conversation/conversation_platform.h"
#include "conversation/history_sync.h"
#include "conversation/message_kinds.h"
#include "core/core_providers.h"
#include "core/read_receipt_mode.h"
#include "crypto/franking_service.h"
#include "crypto/identity_confirmation.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "messaging/conversation_draft_store.h"
#include "messaging/local_message_store.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace velto {

namespace {

const QString kNoPeerDevices = QStringLiteral("상대방 기기를 찾을 수 없습니다.");
const QString kStaleDevice =
    QStringLiteral("전송 실패: 상대의 기기가 바뀌어 보내지 않았어요. 연결 정보에서 확인하세요.");
const QString kNoForwardTarget = QStringLiteral("전달 대상 기기를 찾을 수 없습니다");
const QString kSendFailed = QStringLiteral("전송 실패: ");

// Pictures past the limit are refused before they are read.
void checkImageSize(qint64 size)
{
    // The limit is shown in whole megabytes, rounded down by the integer division.
    if (size > MessageSender::kMaxImageBytes)
        throw ArgumentError(
            QStringLiteral("사진이 너무 큽니다 (%1 MB까지)").arg(MessageSender::kMaxImageBytes / 1024 / 1024));
}

QByteArray readImageFile(const QString &path)
{
    // The file's reported size is checked before opening, so an oversized file is never read.
    checkImageSize(QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(file.errorString());
    // Read one byte past the limit: a file that grew since is refused too.
    QByteArray bytes = file.read(MessageSender::kMaxImageBytes + 1);
    // At most one byte past the limit is read, which bounds memory: exactly the limit passes,
    // limit plus one fails.
    checkImageSize(bytes.size());
    return bytes;
}

// Keeps an own message's plaintext in the history; it needs nothing of the
// conversation, which may have closed while the message was on its way.
QCoro::Task<> keepOwnSent(std::shared_ptr<HistoryStore> history, HistoryScope where, KeptMessage row)
{
    // Errors are reported, not thrown: the task is detached, so nothing awaits it.
    try {
        const QList<KeptMessage> rows{row};
        co_await history->keep(where, rows);
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("conversation.history_keep"));
    }
}

} // namespace

MessageSender::MessageSender(ConversationSession &session, ConversationState &state, HistorySync &history,
                             QObject *parent)
    : QObject(parent), m_session(session), m_state(state), m_history(history)
{}

ChatMessage MessageSender::provisional(const MessageContent &content) const
{
    ChatMessage m = messageOf(content);
    m.isMine = true;
    setMessageTime(m, m_session.clock()->nowUtc());
    m.seq = m_state.messages().size() + 1;
    return m;
}

bool MessageSender::sharesReading() const { return readReceiptModeProvider(m_session.container()).announcesSharing(); }

QCoro::Task<bool> MessageSender::send(MessageContent content)
{
    // Without end-to-end readiness nothing is sent and no error is set.
    if (!m_state.e2eReady())
        co_return false;
    const QByteArray plaintext = plaintextOf(content);
    co_return co_await sendEnvelope(provisional(content), plaintext);
}

QCoro::Task<> MessageSender::sendMessage(QString text)
{
    if (!m_state.e2eReady() || text.trimmed().isEmpty())
        co_return;
    // Taken before the first await, so later steps can tell whether this object was destroyed
    // meanwhile.
    QPointer<MessageSender> self(this);
    // Captured before the reply target is cleared below, so it can be quoted and put back on
    // failure.
    const std::optional<ChatMessage> reply = m_state.replyTo();
    const QString conv = m_session.conversationId();
    // Composer, draft and reply target are cleared before sending, so the screen responds at once.
    m_state.replaceComposerText(QString());
    detach(conversationDraftStoreProvider(m_session.container())->clearDraft(conv),
           QStringLiteral("conversation.draft"));
    m_state.setReplyTo(std::nullopt);
    m_state.notify();
    TextBody body;
    body.body = text;
    std::optional<QString> preview;
    if (reply) {
        preview = quotePreview(*reply);
        body.replySeq = reply->seq;
        body.replyPreview = preview->left(80);
    }
    const MessageContent content = textContent(body);
    ChatMessage message = provisional(content);
    // The own bubble quotes the whole preview; the peer gets its first 80 characters.
    message.replyPreview = preview;
    const bool sent = co_await sendEnvelope(message, plaintextOf(content));
    // A sent message, or a sender destroyed meanwhile, leaves nothing to restore.
    if (!self || sent)
        co_return;
    // The text is not lost: it goes back into an empty composer with its reply target.
    if (m_state.composerText().isEmpty()) {
        m_state.replaceComposerText(text);
        m_state.setReplyTo(reply);
        detach(conversationDraftStoreProvider(m_session.container())->setDraft(conv, text),
               QStringLiteral("conversation.draft"));
        m_state.notify();
    }
}

QCoro::Task<bool> MessageSender::sendHandedText(QString text)
{
    if (!m_state.e2eReady() || text.trimmed().isEmpty())
        co_return false;
    QPointer<MessageSender> self(this);
    // Taken before the await, so the draft can still be restored after the sender is gone.
    const std::shared_ptr<ConversationDraftStore> drafts = conversationDraftStoreProvider(m_session.container());
    const QString conv = m_session.conversationId();
    TextBody body;
    body.body = text;
    const MessageContent content = textContent(body);
    // Handed text goes out without clearing the composer or using the reply target.
    if (co_await sendEnvelope(provisional(content), plaintextOf(content)))
        co_return true;
    // Whatever the person has begun stays behind the text they wrote first.
    const auto ahead = [&text](const QString &begun) {
        // A failed "hi" with "abc" already typed restores "hi\nabc"; with nothing typed, just
        // "hi".
        return begun.isEmpty() ? text : text + QLatin1Char('\n') + begun;
    };
    // With the screen open, the composer is the source and the stored draft follows it.
    if (self) {
        const QString restored = ahead(m_state.composerText());
        m_state.replaceComposerText(restored);
        m_state.notify();
        detach(drafts->setDraft(conv, restored), QStringLiteral("conversation.draft"));
        co_return false;
    }
    // With the screen gone, the stored draft is read and the failed text put ahead of it: draft
    // "abc" becomes "hi\nabc".
    try {
        const QString draft = co_await drafts->getDraft(conv);
        co_await drafts->setDraft(conv, ahead(draft));
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("conversation.draft"));
    }
    co_return false;
}

QCoro::Task<bool> MessageSender::sendEnvelope(ChatMessage message, QByteArray plaintext)
{
    // Without a peer, an e2e service or an api there is nothing to send to; false comes back with
    // no error.
    if (!m_session.peerAccountId() || !m_session.e2e() || !m_session.api())
        co_return false;
    QPointer<MessageSender> self(this);
    // Copied before the first await, so the storing after the send still works once the screen has
    // closed.
    const auto api = m_session.api();
    const auto franking = m_session.franking();
    const std::shared_ptr<LocalMessageStore> sentStore = m_session.sentStore();
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const std::shared_ptr<Clock> clock = m_session.clock();
    const HistoryScope where = m_session.scope();
    const QString conv = m_session.conversationId();
    // A StaleDeviceError from any step below is handled apart from other failures.
    try {
        const QList<PeerDeviceInfo> devices = co_await m_session.peerDevices();
        if (!self)
            co_return false;
        if (devices.isEmpty()) {
            // Left out because its change waits for confirmation: the panel says more.
            const QList<IdentityChange> waiting =
                pendingIdentityChanges(co_await m_session.e2e()->identityChanges(*m_session.peerAccountId()));
            if (!self)
                co_return false;
            if (waiting.isEmpty())
                m_state.setError(kNoPeerDevices);
            else
                m_state.setStaleDeviceError(kStaleDevice);
            co_return false;
        }
        std::optional<FrankCommitResult> frank;
        try {
            frank = co_await franking->commit(plaintext);
        } catch (...) {
            frank.reset(); // sent without a franking tag
        }
        if (!self)
            co_return false;
        // The same plaintext is sealed for each device found.
        const QList<EncryptedEnvelope> envelopes = co_await m_session.sealForAll(devices, plaintext);
        if (!self)
            co_return false;
        const QString clientId = m_session.newClientId();
        // Named: a converted temporary in a co_await argument is not safe with GCC 12.
        std::optional<QString> frankTag;
        if (frank)
            frankTag = base64UrlNoPad(frank->commitment);
        const SendMessageResult result = co_await api->sendEncryptedMessage(clientId, conv, envelopes, frankTag);
        // The opening key and the plaintext are stored under the server's message id only when a
        // commitment went out.
        if (frank) {
            detach(franking->storeOpeningKey(conv, result.messageId, frank->openingKey), QStringLiteral("e2e.send"));
            detach(franking->storeEnvelope(conv, result.messageId, plaintext), QStringLiteral("e2e.send"));
        }
        ChatMessage shown = message;
        // The server's seq replaces the provisional one, and the shown copy starts with no
        // reactions.
        shown.seq = result.seq;
        shown.reactions.clear();
        // Kept whether or not the screen is still open: a reload shows it as it was.
        KeptMessage row;
        row.seq = result.seq;
        row.messageId = result.messageId;
        // The kept time is this device's clock at sending, not a time the server returned.
        row.serverTime = clock->nowUtc().toString(Qt::ISODateWithMs);
        row.mine = true;
        row.plaintext = plaintext;
        detach(keepOwnSent(history, where, row), QStringLiteral("conversation.history_keep"));
        // The sent store gets the local time and the body that sentRecordBody chooses for the
        // message's kind.
        detach(sentStore->appendSent(conv, ReadMarkerStore::formatLocalTime(clock->nowUtc().toLocalTime()), result.seq,
                                     sentRecordBody(shown)),
               QStringLiteral("e2e.send"));
        // The message went out, so true is returned even when the screen closed; only the shown
        // state is skipped.
        if (!self)
            co_return true;
        // Shown as read when the peer's read mark is at or past the new seq: peer read 42, new seq
        // 41 shows read.
        shown.isRead = result.seq <= m_state.peerReadSeq();
        m_state.rememberMessageId(result.seq, result.messageId);
        m_state.mergeIncoming(QList<ChatMessage>{shown});
        m_state.setSpringSeq(result.seq);
        m_state.notify();
        m_state.clearStaleDeviceError();
        m_state.requestScrollToBottom();
        m_history.writeLastMessageCache();
        co_return true;
    } catch (const StaleDeviceError &) {
        if (self) {
            // Nothing went out; the devices are looked up again on the next send.
            m_session.forgetPeerDevices();
            m_state.setStaleDeviceError(kStaleDevice);
        }
        co_return false;
    } catch (...) {
        if (self) {
            // The kSendFailed prefix is what sendMedia looks for to swap in its own prefix.
            m_state.setError(kSendFailed + errorText(std::current_exception()));
            m_session.report(std::current_exception(), QStringLiteral("e2e.send"));
        }
        co_return false;
    }
}

QCoro::Task<bool> MessageSender::sendMedia(QByteArray bytes, QString mime, std::optional<qint64> durationMs,
                                           bool viewOnce, QString failure)
{
    QPointer<MessageSender> self(this);
    // Read before the await, while this object is known to exist.
    const bool shares = sharesReading();
    try {
        const MediaRef ref = co_await mediaCryptoServiceProvider(m_session.container())
                                 ->encryptAndUpload(bytes, mime, durationMs, viewOnce);
        if (!self)
            co_return false;
        const MessageContent content = mediaContent(ref);
        // Media bodies carry the reading flag taken before the upload.
        if (co_await sendEnvelope(provisional(content), encodeContent(content, shares)))
            co_return true;
        // The send pipeline's own text names the step; this one names what was sent.
        if (self && m_state.error() && m_state.error()->startsWith(kSendFailed))
            m_state.setError(failure + m_state.error()->mid(kSendFailed.size()));
    } catch (...) {
        if (self)
            m_state.setError(failure + errorText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<> MessageSender::sendVoice(QString filePath, qint64 durationMs)
{
    if (!m_state.e2eReady())
        co_return;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_state.setError(QStringLiteral("음성 전송 실패: the recording cannot be read: ") + file.errorString());
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The recording file is removed only after the message went out; on failure it stays on disk.
    if (co_await sendMedia(bytes, QStringLiteral("audio/mp4"), durationMs, false, QStringLiteral("음성 전송 실패: ")))
        QFile::remove(filePath);
}

QCoro::Task<> MessageSender::attachImage(bool viewOnce)
{
    if (!m_state.e2eReady())
        co_return;
    QPointer<MessageSender> self(this);
    const std::optional<QString> path = co_await imageFilePickerProvider(m_session.container())->pickImage();
    // A cancelled pick yields none and sends nothing.
    if (!self || !path)
        co_return;
    co_await attachImageFile(*path, viewOnce);
}

QCoro::Task<> MessageSender::attachImageFile(QString path, bool viewOnce)
{
    if (!m_state.e2eReady())
        co_return;
    QByteArray bytes;
    try {
        // Size and read errors show as an attachment error and send nothing.
        bytes = readImageFile(path);
    } catch (...) {
        m_state.setError(QStringLiteral("첨부 전송 실패: ") + errorText(std::current_exception()));
        co_return;
    }
    co_await sendMedia(bytes, mimeForPath(path), std::nullopt, viewOnce, QStringLiteral("첨부 전송 실패: "));
}

QCoro::Task<> MessageSender::attachImageBytes(QByteArray bytes, QString mime, bool viewOnce)
{
    if (!m_state.e2eReady())
        co_return;
    try {
        // Handed bytes get the same size limit as picked files.
        checkImageSize(bytes.size());
    } catch (...) {
        m_state.setError(QStringLiteral("첨부 전송 실패: ") + errorText(std::current_exception()));
        co_return;
    }
    co_await sendMedia(bytes, mime, std::nullopt, viewOnce, QStringLiteral("첨부 전송 실패: "));
}

QCoro::Task<> MessageSender::forward(ChatMessage message, QString target)
{
    // Only text is forwarded; a message with empty or blank text returns without an error.
    if (!m_session.e2e() || !m_session.preKeysApi() || message.text.trimmed().isEmpty())
        co_return;
    QPointer<MessageSender> self(this);
    const auto api = m_session.api();
    const auto e2e = m_session.e2e();
    const auto preKeys = m_session.preKeysApi();
    const std::shared_ptr<LocalMessageStore> sentStore = m_session.sentStore();
    const std::shared_ptr<HistoryStore> history = m_session.history();
    const bool shares = sharesReading();
    try {
        const QList<QString> members = co_await api->fetchMemberAccountIds(target);
        if (!self)
            co_return;
        QList<QString> others;
        // The own account is dropped: members [me, A] leave [A] and the forward goes on; [me, A,
        // B] leave two and fail.
        for (const QString &id : members)
            if (id != m_session.myAccountId().value_or(QString()))
                others.append(id);
        // Only a one-to-one conversation has a peer to encrypt to.
        if (others.size() != 1) {
            m_state.setError(kNoForwardTarget);
            co_return;
        }
        // A session is set up with the target's peer, unlike sendEnvelope, which uses this
        // conversation's known devices.
        const QList<PeerDeviceInfo> devices = co_await e2e->establishSessionWithPeer(others.first(), preKeys);
        if (!self)
            co_return;
        if (devices.isEmpty()) {
            m_state.setError(kNoForwardTarget);
            co_return;
        }
        TextBody body;
        body.body = message.text.trimmed();
        body.forwarded = true;
        // The forwarded body carries only the trimmed text and the forwarded mark; reply data and
        // the message's content kind are not carried.
        const QByteArray plaintext = encodeContent(textContent(body), shares);
        QList<EncryptedEnvelope> envelopes = co_await m_session.sealFor(devices, others.first(), plaintext);
        if (!self)
            co_return;
        // The own other devices get the forwarded copy as they get every sent message.
        envelopes += co_await m_session.sealForOwnDevices(plaintext);
        if (!self)
            co_return;
        // Sent to the target conversation; no franking commitment is made for a forward.
        const SendMessageResult result = co_await api->sendEncryptedMessage(m_session.newClientId(), target, envelopes);
        if (!self)
            co_return;
        // Recorded under the target's id, with the trimmed text as body and the session's nowIso
        // time.
        detach(sentStore->appendSent(target, m_session.nowIso(), result.seq, body.body), QStringLiteral("e2e.forward"));
        // This conversation's scope with the conversation swapped for the target, so the copy is
        // kept where the target's history reads it.
        HistoryScope where = m_session.scope();
        where.conversation = target;
        KeptMessage row;
        row.seq = result.seq;
        row.messageId = result.messageId;
        row.serverTime = m_session.clock()->nowUtc().toString(Qt::ISODateWithMs);
        row.mine = true;
        row.plaintext = plaintext;
        detach(history->keep(where, QList<KeptMessage>{row}), QStringLiteral("conversation.history_keep"));
        m_state.requestSnack(QStringLiteral("전달했습니다"), 4000);
    } catch (...) {
        // Every failure shows the same short error; unlike sendEnvelope it is not reported through
        // the session.
        if (self)
            m_state.setError(QStringLiteral("전달 실패"));
    }
}

} // namespace velto
