#pragma once
// The websocket events of call signalling, call verification and matching: their records, read from
// the frame payloads, and the hub that publishes them. Every payload key is
// optional: an absent or null key takes the field's default, and a present key of
// the wrong type fails the whole record with a FormatError (the frame is dropped
// and reported). Keys that a record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace velto {

class WsClient;

struct CallSignalEvent {
    QString signalType;
    QString callId;
    std::optional<QString> sdp;
    std::optional<QString> iceCandidate;
    std::optional<QString> callType;
    std::optional<QString> conversationId;

    static CallSignalEvent fromPayload(const Json &payload);
    bool operator==(const CallSignalEvent &) const = default;
};

// The service's verdict on a call's caller; it applies only to the call it names.
struct CallVerifiedEvent {
    QString callId;
    QString sealStatus = QStringLiteral("red");
    std::optional<QString> institutionName;
    std::optional<qint64> ktSeq;

    static CallVerifiedEvent fromPayload(const Json &payload);
    bool operator==(const CallVerifiedEvent &) const = default;
};

// One step of call verification; `kind` comes from the frame type.
struct CallVerifyEvent {
    QString kind; // "challenge" or "proof"
    QString callId;

    // `frameType` is "call_verify_proof" (kind "proof") or anything else (kind "challenge").
    static CallVerifyEvent fromPayload(const Json &payload, std::string_view frameType);
    bool operator==(const CallVerifyEvent &) const = default;
};

// A matching event ("match_found", "match_skipped", "match_signal"): a copy of the
// payload with "type" set to the frame type.
Json matchEventFromPayload(const Json &payload, std::string_view frameType);

// Registers the area's frame types on the websocket and publishes each on its stream.
class CallEvents : public QObject {
    Q_OBJECT
public:
    explicit CallEvents(std::shared_ptr<WsClient> ws);
    // Throws StateError "WS not connected (state=...)" while not connected.
    void sendCallSignal(const QString &callId, const QString &conversationId, const QString &signalType,
                        const std::optional<QString> &sdp = std::nullopt,
                        const std::optional<QString> &iceCandidate = std::nullopt,
                        const std::optional<QString> &callType = std::nullopt);
    // Sends the map unchanged as a "match_signal" payload; dropped silently while not
    // connected. Throws ArgumentError when the payload is not a JSON object.
    void sendMatchSignal(const Json &payload);

signals:
    void callSignalStream(const velto::CallSignalEvent &event);
    void callVerifiedStream(const velto::CallVerifiedEvent &event);
    void callVerifyStream(const velto::CallVerifyEvent &event);
    void matchEventStream(const velto::Json &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(callEventsProvider, WsHubSlot<CallEvents>);
std::shared_ptr<CallEvents> callEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::CallSignalEvent)
Q_DECLARE_METATYPE(velto::CallVerifiedEvent)
Q_DECLARE_METATYPE(velto::CallVerifyEvent)
