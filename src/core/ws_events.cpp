/*
 * Reads the payload object of each incoming frame into its event record. Each reader wraps the
 * payload in a JsonReader named after the record and copies the keys the record keeps. When a key
 * is absent it falls back to empty text, zero, false or the record's own default, and it reads
 * some further keys only for their type check. Room content arrives base64url-encoded and is
 * decoded here.
 */
#include "core/ws_events.h"
#include "foundation/codec.h"

namespace velto {
namespace {

qint64 numberOr(const JsonReader &r, const char *key, qint64 fallback)
{
    return r.optNumberAsInt(key).value_or(fallback);
}

// Keys a record reads only to check their type.
void checkTexts(const JsonReader &r, std::initializer_list<const char *> keys)
{
    // The value is thrown away; the read is done only for the check optString makes on a present
    // key's type.
    for (const char *key : keys)
        (void)r.optString(key);
}

} // namespace

QString decodeRoomContent(const QString &content)
{
    // Empty content gives empty text without calling the decoder.
    if (content.isEmpty())
        return {};
    QString text = content;
    // Maps base64url to the standard alphabet and restores the padding the URL form drops. For
    // example, "aGk" has length 3 and gets one "=", and "aGk=" decodes to "hi". A remainder of 1
    // is passed on unpadded.
    text.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    if (text.size() % 4 == 2)
        text += QStringLiteral("==");
    else if (text.size() % 4 == 3)
        text += QLatin1Char('=');
    // A FormatError from either decoding step yields empty text, the same as empty content, so bad
    // content does not fail the frame; other exceptions pass through.
    try {
        return utf8Decode(base64Decode(text));
    } catch (const FormatError &) {
        return {};
    }
}

RoomFanoutEvent RoomFanoutEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "RoomFanoutEvent");
    RoomFanoutEvent e;
    e.roomId = r.stringOr("room_id", {});
    e.messageId = r.stringOr("message_id", {});
    e.seq = numberOr(r, "seq", 0);
    e.senderSpaceId = r.stringOr("sender_space_id", {});
    // Passing the field itself as the fallback keeps the record's default when the key is absent,
    // as msg_type does below; the ids fall back to empty text instead.
    e.trustLabel = r.stringOr("trust_label", e.trustLabel);
    e.msgType = r.stringOr("msg_type", e.msgType);
    e.content = decodeRoomContent(r.stringOr("content", {}));
    e.createdAt = r.stringOr("created_at", {});
    // sender_label is only type-checked; the record does not keep it.
    checkTexts(r, {"sender_label"});
    return e;
}

CallSignalEvent CallSignalEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "CallSignalEvent");
    CallSignalEvent e;
    e.signalType = r.stringOr("signal_type", {});
    e.callId = r.stringOr("call_id", {});
    // These optional fields tell an absent key apart from an empty string.
    e.sdp = r.optString("sdp");
    e.iceCandidate = r.optString("ice_candidate");
    e.callType = r.optString("call_type");
    e.conversationId = r.optString("conversation_id");
    checkTexts(r, {"caller_device_id"});
    return e;
}

CallVerifiedEvent CallVerifiedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "CallVerifiedEvent");
    CallVerifiedEvent e;
    e.sealStatus = r.stringOr("seal_status", e.sealStatus);
    e.institutionName = r.optString("institution_name");
    e.ktSeq = r.optNumberAsInt("kt_seq");
    checkTexts(r, {"call_id", "verified_at"});
    (void)r.optBool("institution_verified");
    return e;
}

CallVerifyEvent CallVerifyEvent::fromPayload(const Json &payload, std::string_view frameType)
{
    const JsonReader r(payload, "CallVerifyEvent");
    CallVerifyEvent e;
    // Only the exact name call_verify_proof gives "proof"; any other name, such as
    // call_verify_challenge, gives "challenge".
    e.kind = frameType == "call_verify_proof" ? QStringLiteral("proof") : QStringLiteral("challenge");
    e.callId = r.stringOr("call_id", {});
    checkTexts(r, {"seal_state"});
    return e;
}

TypingEvent TypingEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "TypingEvent");
    TypingEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    // An absent is_typing reads as false.
    e.isTyping = r.boolOr("is_typing", false);
    checkTexts(r, {"device_id"});
    return e;
}

MessageDeliveredEvent MessageDeliveredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "MessageDeliveredEvent");
    MessageDeliveredEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    e.seq = numberOr(r, "seq", 0);
    checkTexts(r, {"message_id", "recipient_device_id", "delivered_at"});
    return e;
}

LetterReplyArrivedEvent LetterReplyArrivedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "LetterReplyArrivedEvent");
    LetterReplyArrivedEvent e;
    e.letterId = r.stringOr("letter_id", {});
    e.conversationId = r.stringOr("conversation_id", {});
    e.peerHandle = r.stringOr("peer_handle", e.peerHandle);
    return e;
}

LetterExpiredEvent LetterExpiredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "LetterExpiredEvent");
    // Only letter_id is read; other keys are neither kept nor checked.
    return LetterExpiredEvent{r.stringOr("letter_id", {})};
}

VoiceLetterExpiredEvent VoiceLetterExpiredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "VoiceLetterExpiredEvent");
    return VoiceLetterExpiredEvent{r.stringOr("letter_id", {})};
}

AgentJobProgressEvent AgentJobProgressEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentJobProgressEvent");
    AgentJobProgressEvent e;
    e.jobId = r.stringOr("job_id", {});
    e.botThreadId = r.stringOr("bot_thread_id", {});
    e.state = r.stringOr("state", e.state);
    // progress and event_seq fall back to 0, while label and error_code stay unset when absent.
    e.progress = numberOr(r, "progress", 0);
    e.label = r.optString("label");
    e.errorCode = r.optString("error_code");
    e.eventSeq = numberOr(r, "event_seq", 0);
    (void)r.optBool("recoverable");
    checkTexts(r, {"updated_at"});
    return e;
}

AgentBotMessageEvent AgentBotMessageEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentBotMessageEvent");
    AgentBotMessageEvent e;
    e.botThreadId = r.stringOr("bot_thread_id", {});
    // job_id is optional here, while the progress and approval records fall back to empty text.
    e.jobId = r.optString("job_id");
    e.eventSeq = numberOr(r, "event_seq", 0);
    e.render = r.stringOr("render", e.render);
    e.label = r.optString("label");
    checkTexts(r, {"detail_ref", "created_at"});
    return e;
}

AgentApprovalRequestEvent AgentApprovalRequestEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentApprovalRequestEvent");
    AgentApprovalRequestEvent e;
    e.jobId = r.stringOr("job_id", {});
    e.botThreadId = r.stringOr("bot_thread_id", {});
    e.approvalId = r.stringOr("approval_id", {});
    e.riskTier = r.stringOr("risk_tier", e.riskTier);
    e.summaryLabel = r.stringOr("summary_label", {});
    e.requiresStepUp = r.boolOr("requires_step_up", false);
    checkTexts(r, {"detail_ref", "expires_at", "created_at"});
    return e;
}

AgentApprovalResolvedEvent AgentApprovalResolvedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentApprovalResolvedEvent");
    AgentApprovalResolvedEvent e;
    e.approvalId = r.stringOr("approval_id", {});
    e.decision = r.stringOr("decision", e.decision);
    checkTexts(r, {"job_id", "decided_by_device_id", "next_state", "resolved_at"});
    return e;
}

TodoSyncEvent TodoSyncEvent::fromPayload(const Json &payload)
{
    checkTexts(JsonReader(payload, "TodoSyncEvent"), {"todo_id"});
    return {};
}

VoiceLetterDeliveredEvent VoiceLetterDeliveredEvent::fromPayload(const Json &payload)
{
    checkTexts(JsonReader(payload, "VoiceLetterDeliveredEvent"), {"letter_id"});
    return {};
}

TradeStatusUpdateEvent TradeStatusUpdateEvent::fromPayload(const Json &payload)
{
    checkTexts(JsonReader(payload, "TradeStatusUpdateEvent"), {"order_id", "status", "listing_id", "updated_at"});
    return {};
}

GiftReceivedEvent GiftReceivedEvent::fromPayload(const Json &payload)
{
    checkTexts(JsonReader(payload, "GiftReceivedEvent"), {"grant_id", "product_id", "received_at"});
    return {};
}

ListingExpiredEvent ListingExpiredEvent::fromPayload(const Json &payload)
{
    checkTexts(JsonReader(payload, "ListingExpiredEvent"), {"listing_id", "expired_at"});
    return {};
}

Json matchEventFromPayload(const Json &payload, std::string_view frameType)
{
    // The check holds on its own, whichever caller passes the payload.
    if (!payload.is_object())
        throw FormatError(QStringLiteral("match event: expected a JSON object"));
    // The copy gets the wire name under "type", replacing any "type" the payload had. For example,
    // match_found with {"peer": "p1"} gives {"peer": "p1", "type": "match_found"}.
    Json copy = payload;
    copy["type"] = std::string(frameType);
    return copy;
}

} // namespace velto
