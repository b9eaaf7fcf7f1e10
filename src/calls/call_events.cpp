/*
 * Turns call, verification and matching frames from the websocket into records and republishes
 * them as Qt signals, and sends call and match signals back. The constructor registers one handler
 * per frame type on the shared WsClient. Each handler parses the payload before anything else and
 * emits only if the hub still exists. The two verify frame types share one stream, and so do the
 * three matching types.
 */
#include "calls/call_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

Json matchEventFromPayload(const Json &payload, std::string_view frameType)
{
    if (!payload.is_object())
        throw FormatError(QStringLiteral("match event: expected a JSON object"));
    // Works on a copy, so the caller's payload is untouched; an existing "type" is overwritten,
    // e.g. {"type":"x","a":1} with match_found gives {"type":"match_found","a":1}.
    Json copy = payload;
    copy["type"] = std::string(frameType);
    return copy;
}

CallSignalEvent CallSignalEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "CallSignalEvent");
    CallSignalEvent e;
    e.signalType = r.stringOr("signal_type", {});
    e.callId = r.stringOr("call_id", {});
    e.sdp = r.optString("sdp");
    e.iceCandidate = r.optString("ice_candidate");
    e.callType = r.optString("call_type");
    e.conversationId = r.optString("conversation_id");
    wsCheckTexts(r, {"caller_device_id"});
    return e;
}

CallVerifiedEvent CallVerifiedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "CallVerifiedEvent");
    CallVerifiedEvent e;
    e.callId = r.stringOr("call_id", {});
    // Passing the field's own value as the fallback keeps "red" when seal_status is absent or
    // null.
    e.sealStatus = r.stringOr("seal_status", e.sealStatus);
    e.institutionName = r.optString("institution_name");
    e.ktSeq = r.optNumberAsInt("kt_seq");
    wsCheckTexts(r, {"verified_at"});
    (void)r.optBool("institution_verified");
    return e;
}

CallVerifyEvent CallVerifyEvent::fromPayload(const Json &payload, std::string_view frameType)
{
    const JsonReader r(payload, "CallVerifyEvent");
    CallVerifyEvent e;
    e.kind = frameType == "call_verify_proof" ? QStringLiteral("proof") : QStringLiteral("challenge");
    e.callId = r.stringOr("call_id", {});
    wsCheckTexts(r, {"seal_state"});
    return e;
}

CallEvents::CallEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<CallEvents> self(this);
    // Parsing runs before the self check, so a malformed payload throws from the handler even
    // after the hub is gone.
    m_ws->registerFrameType("call_signal", [self](const Json &payload, std::string_view) {
        const CallSignalEvent e = CallSignalEvent::fromPayload(payload);
        if (self)
            emit self->callSignalStream(e);
    });
    m_ws->registerFrameType("call_verified", [self](const Json &payload, std::string_view) {
        const CallVerifiedEvent e = CallVerifiedEvent::fromPayload(payload);
        if (self)
            emit self->callVerifiedStream(e);
    });
    // Both verify frame types feed callVerifyStream; the frame type passed through decides whether
    // the kind is challenge or proof.
    m_ws->registerFrameType("call_verify_challenge", [self](const Json &payload, std::string_view type) {
        const CallVerifyEvent e = CallVerifyEvent::fromPayload(payload, type);
        if (self)
            emit self->callVerifyStream(e);
    });
    m_ws->registerFrameType("call_verify_proof", [self](const Json &payload, std::string_view type) {
        const CallVerifyEvent e = CallVerifyEvent::fromPayload(payload, type);
        if (self)
            emit self->callVerifyStream(e);
    });
    // Matching frames are not parsed into records; listeners tell them apart only by the "type"
    // key that matchEventFromPayload writes.
    m_ws->registerFrameType("match_found", [self](const Json &payload, std::string_view type) {
        const Json e = matchEventFromPayload(payload, type);
        if (self)
            emit self->matchEventStream(e);
    });
    m_ws->registerFrameType("match_skipped", [self](const Json &payload, std::string_view type) {
        const Json e = matchEventFromPayload(payload, type);
        if (self)
            emit self->matchEventStream(e);
    });
    m_ws->registerFrameType("match_signal", [self](const Json &payload, std::string_view type) {
        const Json e = matchEventFromPayload(payload, type);
        if (self)
            emit self->matchEventStream(e);
    });
}

void CallEvents::sendCallSignal(const QString &callId, const QString &conversationId, const QString &signalType,
                                const std::optional<QString> &sdp, const std::optional<QString> &iceCandidate,
                                const std::optional<QString> &callType)
{
    // Optional fields are left out rather than sent as null, while conversation_id is always sent,
    // even when empty.
    Json payload = Json::object();
    payload["type"] = "call_signal";
    payload["call_id"] = ss(callId);
    payload["signal_type"] = ss(signalType);
    payload["conversation_id"] = ss(conversationId);
    if (sdp)
        payload["sdp"] = ss(*sdp);
    if (iceCandidate)
        payload["ice_candidate"] = ss(*iceCandidate);
    if (callType)
        payload["call_type"] = ss(*callType);
    // This uses send, not sendIfConnected, so a closed socket reaches the caller as an error
    // instead of a silent drop.
    m_ws->send("call_signal", std::move(payload));
}

void CallEvents::sendMatchSignal(const Json &payload)
{
    // The object check comes first, so a non-object payload throws even while disconnected.
    if (!payload.is_object())
        throw ArgumentError(QStringLiteral("match signal payload must be a JSON object"));
    m_ws->sendIfConnected("match_signal", payload);
}

// The hub is resolved through wsEventHub under callEventsProviderKey; which WsClient it is built
// with is decided there.
std::shared_ptr<CallEvents> callEventsProvider(AppContainer &c) { return wsEventHub(c, callEventsProviderKey); }

} // namespace velto
