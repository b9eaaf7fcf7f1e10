#pragma once
// The one realtime connection of the client: a websocket to the service's API
// host as the identity of the active space's session. It greets the server,
// pings every 25 s, reconnects with an exponential back-off, obeys drain notices
// and stops for good on the two fatal close codes. It knows no event of its own
// beyond those: each area registers the frame types it owns with a decoder and
// publishes them on its own streams; sends are wrapped in the shared envelope.
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/ws_envelope.h"

#include "foundation/build_config.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    // The largest message (its frames together) and the largest single frame taken
    // in. A larger one is refused as its header arrives: the client closes the
    // connection (code 1009), reports a WsMessageTooLargeError and reconnects with
    // its back-off. Frames are also read under the JSON limits of one frame.
    qint64 maxIncomingMessageBytes = 1024 * 1024;
    qint64 maxIncomingFrameBytes = 1024 * 1024;
    // How long a ping may go unanswered (by the pong or any other frame) before the
    // connection counts as lost and the client reconnects with its back-off.
    qint64 answerTimeoutMs = 10'000;
};

// A message or frame larger than the client takes in (WsClientOptions).
class WsMessageTooLargeError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "WsMessageTooLargeError"; }
};

class WsClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPingIntervalMs = 25'000;
    static constexpr qint64 kReadyTimeoutMs = 10'000;
    static constexpr qint64 kDefaultDrainMs = 5'000;
    // The first step of the back-off: no reconnect, a drain's included, comes sooner.
    static constexpr qint64 kFirstBackoffMs = 1'000;
    // Bad frames reported per window; the rest of the window's are only counted.
    static constexpr int kFrameReportBurst = 5;
    static constexpr qint64 kFrameReportWindowMs = 60'000;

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
    // A ping is out and nothing has been heard since.
    bool isAwaitingAnswer() const { return m_answerTimer.isActive(); }
    // Bad frames not reported because of the burst limit.
    int unreportedFrames() const { return m_unreportedFrames; }

    // Opens (or replaces) the connection as this identity. Throws StateError once disposed.
    void connect(const QString &spaceTag, const QString &accessToken);
    // Tears the connection down; nothing reconnects until the next connect.
    void disconnect();
    // Disconnects and ends every stream for good (streamsClosed is emitted once).
    void dispose();

    bool isConnected() const { return m_state == WsConnectionState::connected; }
    // Sends one envelope of `type`; a StateError "WS not connected (state=...)"
    // while not connected.
    void send(std::string_view type, Json payload);
    // The same, dropped silently while not connected (typing hints and the like).
    void sendIfConnected(std::string_view type, Json payload);

    // Hands every frame of `type` to `handler` (one handler per type; a later
    // registration replaces the earlier one). A handler that throws drops the frame,
    // which is reported like any frame of the wrong shape. Frames of types nobody
    // registered are dropped silently.
    using FrameHandler = std::function<void(const Json &payload, std::string_view frameType)>;
    void registerFrameType(std::string type, FrameHandler handler);
    // The highest sequence number an event carried so far (rooms, delivery hints).
    void noteReceivedSeq(qint64 seq) { m_lastReceivedSeq = std::max(m_lastReceivedSeq, seq); }

    // Handles one incoming text frame exactly as if the socket had delivered it. A
    // frame of the wrong shape is dropped and reported as uncaught; nothing escapes.
    void handleTextFrame(const QString &text);

signals:
    // The end of every area's stream: emitted once, by dispose.
    void streamsClosed();
    // A connection is open, the first one or one after a loss: frames pushed while
    // the socket was away were not heard.
    void ready();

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
    void dispatch(const WsFrame &frame);
    void requireConnected() const;
    void ping();
    void heard();
    void onNoAnswer();
    // Reports a frame that was dropped, a few per window (a hostile server can send
    // thousands a second).
    void reportFrameFailure(std::exception_ptr error);
    void noteRefusedMessage(QWebSocket *socket);

    std::shared_ptr<Clock> m_clock;
    std::function<int()> m_jitter;
    QString m_baseUrl;
    WsConnectionState m_state = WsConnectionState::disconnected;
    QPointer<QWebSocket> m_socket;
    bool m_socketReady = false;
    ClockTimer m_readyTimer;
    ClockTimer m_pingTimer;
    ClockTimer m_reconnectTimer;
    ClockTimer m_answerTimer;
    qint64 m_maxMessageBytes;
    qint64 m_maxFrameBytes;
    qint64 m_answerTimeoutMs;
    std::optional<qint64> m_frameReportWindowStart;
    int m_frameReports = 0;
    int m_unreportedFrames = 0;
    qint64 m_outSeq = 0;
    bool m_manualClose = false;
    std::optional<QString> m_token;
    std::optional<QString> m_spaceTag;
    qint64 m_lastReceivedSeq = 0;
    std::unordered_map<std::string, FrameHandler> m_handlers;
    int m_attempts = 0;
    bool m_disposed = false;
};

} // namespace velto
