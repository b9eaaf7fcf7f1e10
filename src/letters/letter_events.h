#pragma once
// The websocket events of letter and voice-letter notices: their records, read from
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

// Bare signals keep nothing, but their keys must still have the right type.
struct LetterReplyArrivedEvent {
    QString letterId;
    QString conversationId;
    QString peerHandle = QStringLiteral("별빛-00");

    static LetterReplyArrivedEvent fromPayload(const Json &payload);
    bool operator==(const LetterReplyArrivedEvent &) const = default;
};

struct LetterExpiredEvent {
    QString letterId;

    static LetterExpiredEvent fromPayload(const Json &payload);
    bool operator==(const LetterExpiredEvent &) const = default;
};

struct VoiceLetterDeliveredEvent {
    static VoiceLetterDeliveredEvent fromPayload(const Json &payload);
    bool operator==(const VoiceLetterDeliveredEvent &) const = default;
};

struct VoiceLetterExpiredEvent {
    QString letterId;

    static VoiceLetterExpiredEvent fromPayload(const Json &payload);
    bool operator==(const VoiceLetterExpiredEvent &) const = default;
};

// Registers the area's frame types on the websocket and publishes each on its stream.
class LetterEvents : public QObject {
    Q_OBJECT
public:
    explicit LetterEvents(std::shared_ptr<WsClient> ws);

signals:
    void letterReplyArrivedStream(const velto::LetterReplyArrivedEvent &event);
    void letterExpiredStream(const velto::LetterExpiredEvent &event);
    void voiceLetterDeliveredStream(const velto::VoiceLetterDeliveredEvent &event);
    void voiceLetterExpiredStream(const velto::VoiceLetterExpiredEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(letterEventsProvider, WsHubSlot<LetterEvents>);
std::shared_ptr<LetterEvents> letterEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::LetterReplyArrivedEvent)
Q_DECLARE_METATYPE(velto::LetterExpiredEvent)
Q_DECLARE_METATYPE(velto::VoiceLetterDeliveredEvent)
Q_DECLARE_METATYPE(velto::VoiceLetterExpiredEvent)
