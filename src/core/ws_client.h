#pragma once
// The one realtime connection of the client: a websocket to the service's API
// host as the identity of the active space's session. It greets the server,
// pings every 25 s, reconnects with an exponential back-off, obeys drain notices
// and stops for good on the two fatal close codes. Incoming frames are published
// on one Qt signal per event stream; sends are wrapped in the shared envelope.
#include "foundation/clock.h"
#include "foundation/json.h"
#include "core/ws_envelope.h"
#include "core/ws_events.h"

#include "foundation/build_config.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace velto {

enum class WsConnectionState { disconnected, connecting, connected, reconnecting };

// "WsConnectionState.connected" and so on.
QString wsConnectionStateText(WsConnectionState state);

struct WsClientOptions {
    // Origin of the REST API ("https://host[:port]"); the socket goes to the same host.
    QString restOrigin = QStringLiteral(VELTO_API_ORIGIN);
    int wsPort = VELTO_WS_PORT;
    // Random part of each back-off delay, 0..999 ms; empty: a uniform pseudo-random source.
    std::function<int()> backoffJitterMs;
};

class WsClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPingIntervalMs = 25'000;
    static constexpr qint64 kReadyTimeoutMs = 10'000;
    static constexpr qint64 kDefaultDrainMs = 5'000;

    explicit WsClient(std::shared_ptr<Clock> clock, WsClientOptions options = {}, QObject *parent = nullptr);
    ~WsClient() override;

    // "https://h[:p]" -> "wss://h:<port>", "http://h[:p]" -> "ws://h:<port>".
    static QString socketBaseUrl(const QString &restOrigin, int port);
    QString baseUrl() const { return m_baseUrl; }
    // base + "/v1/ws?token=" + token + "&space=" + tag, joined as they are.
    QString connectionUrl(const QString &spaceTag, const QString &accessToken) const;

    WsConnectionState state() const { return m_state; }
    qint64 lastReceivedSeq() const { return m_lastReceivedSeq; }
    int reconnectAttempts() const { return m_attempts; }
    bool isDisposed() const { return m_disposed; }

    // Opens (or replaces) the connection as this identity. Throws StateError once disposed.
    void connect(const QString &spaceTag, const QString &accessToken);
    // Tears the connection down; nothing reconnects until the next connect.
    void disconnect();
    // Disconnects and ends every stream for good (streamsClosed is emitted once).
    void dispose();

    // Dropped silently while not connected.
    void sendTyping(const QString &conversationId, bool isTyping);
    // Throw StateError "WS not connected (state=...)" while not connected.
    void sendRoomMessage(const QString &clientMessageId, const QString &roomId, const QString &text);
    void sendCallSignal(const QString &callId, const QString &conversationId, const QString &signalType,
                        const std::optional<QString> &sdp = std::nullopt,
                        const std::optional<QString> &iceCandidate = std::nullopt,
                        const std::optional<QString> &callType = std::nullopt);
    // Sends the map unchanged as a "match_signal" payload; dropped silently while not
    // connected. Throws ArgumentError when the payload is not a JSON object.
    void sendMatchSignal(const Json &payload);

    // Handles one incoming text frame exactly as if the socket had delivered it. A
    // frame of the wrong shape is dropped and reported as uncaught; nothing escapes.
    void handleTextFrame(const QString &text);

signals:
    void roomFanoutStream(const velto::RoomFanoutEvent &event);
    void callSignalStream(const velto::CallSignalEvent &event);
    void callVerifiedStream(const velto::CallVerifiedEvent &event);
    void callVerifyStream(const velto::CallVerifyEvent &event);
    void typingStream(const velto::TypingEvent &event);
    void messageDeliveredStream(const velto::MessageDeliveredEvent &event);
    void todoSyncStream(const velto::TodoSyncEvent &event);
    void matchEventStream(const velto::Json &event);
    void letterReplyArrivedStream(const velto::LetterReplyArrivedEvent &event);
    void letterExpiredStream(const velto::LetterExpiredEvent &event);
    void voiceLetterDeliveredStream(const velto::VoiceLetterDeliveredEvent &event);
    void voiceLetterExpiredStream(const velto::VoiceLetterExpiredEvent &event);
    void agentJobProgressStream(const velto::AgentJobProgressEvent &event);
    void agentBotMessageStream(const velto::AgentBotMessageEvent &event);
    void agentApprovalRequestStream(const velto::AgentApprovalRequestEvent &event);
    void agentApprovalResolvedStream(const velto::AgentApprovalResolvedEvent &event);
    void tradeStatusStream(const velto::TradeStatusUpdateEvent &event);
    void giftReceivedStream(const velto::GiftReceivedEvent &event);
    void listingExpiredStream(const velto::ListingExpiredEvent &event);
    // The end of every stream above: emitted once, by dispose.
    void streamsClosed();

private:
    void open(const QString &spaceTag, const QString &accessToken);
    void tearDown();
    void onReady(QWebSocket *socket);
    void onOpenFailed(const QString &error);
    void onStreamError(const QString &error);
    void onStreamEnd();
    void scheduleReconnect();
    void armReconnect(qint64 delayMs);
    void onReconnectTimer();
    qint64 backoffDelayMs() const;
    void publish(WsIncomingEvent &&event);
    void send(std::string_view type, Json payload);
    void requireConnected() const;

    std::shared_ptr<Clock> m_clock;
    std::function<int()> m_jitter;
    QString m_baseUrl;
    WsConnectionState m_state = WsConnectionState::disconnected;
    QPointer<QWebSocket> m_socket;
    bool m_socketReady = false;
    ClockTimer m_readyTimer;
    ClockTimer m_pingTimer;
    ClockTimer m_reconnectTimer;
    qint64 m_outSeq = 0;
    bool m_manualClose = false;
    std::optional<QString> m_token;
    std::optional<QString> m_spaceTag;
    qint64 m_lastReceivedSeq = 0;
    int m_attempts = 0;
    bool m_disposed = false;
};

} // namespace velto
