/*
 * Keeps one WebSocket to the server for a space and access token, reconnects with backoff until
 * told to stop, and turns incoming text frames into typed events emitted on per-type signals.
 * connect() records the token and space tag that reconnects reuse. open() always tears the
 * previous socket down first, and every socket handler checks that its socket is still m_socket,
 * so a superseded socket changes nothing. Once connected, onReady sends a hello carrying the
 * highest sequence seen so far and starts pings. m_manualClose, set by disconnect() and the
 * destructor, stops every path from scheduling a reconnect.
 */
#include "core/ws_client.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

namespace velto {

QString wsConnectionStateText(WsConnectionState state)
{
    switch (state) {
    case WsConnectionState::disconnected:
        return QStringLiteral("WsConnectionState.disconnected");
    case WsConnectionState::connecting:
        return QStringLiteral("WsConnectionState.connecting");
    case WsConnectionState::connected:
        return QStringLiteral("WsConnectionState.connected");
    case WsConnectionState::reconnecting:
        return QStringLiteral("WsConnectionState.reconnecting");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("WsConnectionState.disconnected");
}

WsClient::WsClient(std::shared_ptr<Clock> clock, WsClientOptions options, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_jitter(std::move(options.backoffJitterMs)),
      m_baseUrl(socketBaseUrl(options.restOrigin, options.wsPort))
{
    if (!m_jitter)
        m_jitter = [] { return static_cast<int>(QRandomGenerator::global()->bounded(1000)); };
}

WsClient::~WsClient()
{
    // Set first so nothing that runs during teardown can schedule a reconnect.
    m_manualClose = true;
    tearDown();
}

QString WsClient::socketBaseUrl(const QString &restOrigin, int port)
{
    QString url = restOrigin;
    if (url.startsWith(QLatin1String("https://")))
        url = QStringLiteral("wss://") + url.mid(8);
    else if (url.startsWith(QLatin1String("http://")))
        url = QStringLiteral("ws://") + url.mid(7);
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype lastColon = url.lastIndexOf(QLatin1Char(':'));
    // The test lastColon > scheme + 2 skips the colon of "://", so only a port after the host is
    // cut, and without a port nothing is cut. Either way the given port is appended: an https
    // origin with port 8443, given port 8080, becomes a wss origin ending in ":8080".
    if (scheme >= 0 && lastColon > scheme + 2)
        url.truncate(lastColon);
    return url + QLatin1Char(':') + QString::number(port);
}

QString WsClient::connectionUrl(const QString &spaceTag, const QString &accessToken) const
{
    return m_baseUrl + QStringLiteral("/v1/ws?token=") + accessToken + QStringLiteral("&space=") + spaceTag;
}

// --- connection ------------------------------------------------------------------

void WsClient::connect(const QString &spaceTag, const QString &accessToken)
{
    // A disposed client has ended its streams; a connection could publish nowhere.
    if (m_disposed)
        throw StateError(QStringLiteral("WsClient is disposed"));
    m_manualClose = false;
    m_token = accessToken;
    m_spaceTag = spaceTag;
    open(spaceTag, accessToken);
}

void WsClient::disconnect()
{
    // Set before tearDown so a late error or close cannot arm a reconnect; the remembered token
    // and space tag stay.
    m_manualClose = true;
    tearDown();
    m_state = WsConnectionState::disconnected;
}

void WsClient::dispose()
{
    disconnect();
    // disconnect() runs on every call, but streamsClosed is emitted only once.
    if (m_disposed)
        return;
    m_disposed = true;
    emit streamsClosed();
}

void WsClient::tearDown()
{
    m_readyTimer.cancel();
    m_pingTimer.cancel();
    m_reconnectTimer.cancel();
    m_socketReady = false;
    if (QWebSocket *socket = m_socket.data()) {
        // Cleared before the signals are disconnected, so every handler's socket == m_socket check
        // fails from here on.
        m_socket = nullptr;
        // Nothing of this socket reaches the client any more, whatever it emits now.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // A connected socket gets a clean close; one still opening is aborted.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        else
            socket->abort();
        // deleteLater, because tearDown can run from inside one of this socket's own signal
        // handlers, e.g. error, then onStreamError, then scheduleReconnect.
        socket->deleteLater();
    }
}

void WsClient::open(const QString &spaceTag, const QString &accessToken)
{
    tearDown();
    m_state = WsConnectionState::connecting;
    // The log line names the space but not the token.
    qDebug().noquote() << QStringLiteral("[WsClient] connecting to %1/v1/ws?space=%2").arg(m_baseUrl, spaceTag);

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Every handler first checks that its socket is still the current one: an open
    // superseded by a teardown, a disconnect or a newer open changes nothing.
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        // m_socketReady keeps onReady from running twice for one socket.
        if (socket == m_socket && !m_socketReady)
            onReady(socket);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket != m_socket)
            return;
        // An error before the socket was ready counts as a failed open, and after that as a broken
        // stream; both end in scheduleReconnect.
        if (m_socketReady)
            onStreamError(socket->errorString());
        else
            onOpenFailed(socket->errorString());
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        if (m_socketReady)
            onStreamEnd();
        else
            onOpenFailed(QStringLiteral("closed before the connection was ready"));
    });
    // If neither connected nor a failure arrives within kReadyTimeoutMs, the open counts as failed
    // and a reconnect is scheduled.
    m_readyTimer = m_clock->singleShot(kReadyTimeoutMs, this, [this, socket] {
        if (socket == m_socket && !m_socketReady)
            onOpenFailed(QStringLiteral("not ready within %1 s").arg(kReadyTimeoutMs / 1000));
    });
    socket->open(QUrl(connectionUrl(spaceTag, accessToken)));
}

void WsClient::onReady(QWebSocket *socket)
{
    m_readyTimer.cancel();
    m_socketReady = true;
    m_state = WsConnectionState::connected;
    // Reset for each connection; send() pre-increments, so the hello always goes out with seq 1.
    m_outSeq = 0;
    // Binary frames are never connected: they are dropped without a word.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            handleTextFrame(text);
    });
    Json hello = Json::object();
    hello["type"] = "hello";
    // Carries the highest seq seen so far on fanout and delivery events; the per-conversation acks
    // always go out empty.
    hello["last_received_seq"] = m_lastReceivedSeq;
    hello["last_acked_conversation_seqs"] = Json::object();
    hello["app_version"] = "1.0.0";
    send("hello", std::move(hello));
    m_pingTimer = m_clock->periodic(kPingIntervalMs, this, [this] {
        // Pings go out only while connected; tearDown cancels the timer itself.
        if (m_state == WsConnectionState::connected)
            send("ping", Json{{"type", "ping"}});
    });
    qDebug().noquote() << "[WsClient] connected";
}

void WsClient::onOpenFailed(const QString &error)
{
    qDebug().noquote() << QStringLiteral("[WsClient] connect error: ") + error;
    scheduleReconnect();
}

void WsClient::onStreamError(const QString &error)
{
    qDebug().noquote() << QStringLiteral("[WsClient] stream error: ") + error;
    scheduleReconnect();
}

void WsClient::onStreamEnd()
{
    QWebSocket *socket = m_socket.data();
    // The stream has ended: later signals of this socket are not part of it.
    if (socket)
        QObject::disconnect(socket, nullptr, this, nullptr);
    // Application close codes (4000-4999) lie outside the enumeration's declared
    // values: convert at once, never keep them in the enum type.
    std::optional<int> code;
    if (socket)
        code = static_cast<int>(socket->closeCode());
    const QString codeText = code ? QString::number(*code) : QStringLiteral("null");
    qDebug().noquote() << QStringLiteral("[WsClient] connection closed (code=%1)").arg(codeText);
    // Close codes 4001 and 4008 end the session: the state becomes disconnected and no reconnect
    // is armed.
    if (code == 4001 || code == 4008) {
        qDebug().noquote() << QStringLiteral("[WsClient] fatal close code %1 — not reconnecting").arg(*code);
        m_state = WsConnectionState::disconnected;
        return;
    }
    scheduleReconnect();
}

void WsClient::scheduleReconnect()
{
    if (m_manualClose)
        return;
    // Set before tearDown, which leaves m_state alone, so observers see reconnecting during the
    // wait.
    m_state = WsConnectionState::reconnecting;
    tearDown();
    armReconnect(backoffDelayMs());
}

void WsClient::armReconnect(qint64 delayMs)
{
    m_reconnectTimer = m_clock->singleShot(delayMs, this, [this] { onReconnectTimer(); });
}

void WsClient::onReconnectTimer()
{
    // Without a remembered identity, that is before any connect(), the timer does nothing.
    if (!m_token || !m_spaceTag)
        return;
    // Each retry, including one armed by a server drain, lengthens the backoff for the next
    // failure.
    ++m_attempts;
    // Copies: open() tears down, and nothing may alias the remembered identity.
    const QString tag = *m_spaceTag;
    const QString token = *m_token;
    open(tag, token);
}

qint64 WsClient::backoffDelayMs() const
{
    // The delay is 2^attempts seconds capped at 30, plus jitter: attempts 0 to 4 give 1, 2, 4, 8
    // and 16 s, so 3 gives 8000 ms plus up to 999. The attempts >= 5 branch keeps the shift from
    // growing without bound.
    const qint64 seconds = m_attempts >= 5 ? 30 : std::min<qint64>(qint64(1) << m_attempts, 30);
    return seconds * 1000 + m_jitter();
}

// --- incoming --------------------------------------------------------------------

void WsClient::handleTextFrame(const QString &text)
{
    std::optional<WsIncomingEvent> event;
    try {
        event = parseIncomingFrame(text.toUtf8());
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("zone.uncaught"));
        return;
    }
    // A frame for which the parser yields no event is ignored.
    if (event)
        publish(std::move(*event));
}

void WsClient::publish(WsIncomingEvent &&incoming)
{
    // After dispose() the streams are closed, so nothing more is emitted.
    if (m_disposed)
        return;
    std::visit(
        [this](auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RoomFanoutEvent>) {
                // std::max keeps the seq from moving backwards when events arrive out of order;
                // only fanout and delivery events advance it.
                m_lastReceivedSeq = std::max(m_lastReceivedSeq, e.seq);
                emit roomFanoutStream(e);
            } else if constexpr (std::is_same_v<E, CallSignalEvent>) {
                emit callSignalStream(e);
            } else if constexpr (std::is_same_v<E, CallVerifiedEvent>) {
                emit callVerifiedStream(e);
            } else if constexpr (std::is_same_v<E, CallVerifyEvent>) {
                emit callVerifyStream(e);
            } else if constexpr (std::is_same_v<E, TypingEvent>) {
                emit typingStream(e);
            } else if constexpr (std::is_same_v<E, MessageDeliveredEvent>) {
                m_lastReceivedSeq = std::max(m_lastReceivedSeq, e.seq);
                emit messageDeliveredStream(e);
            } else if constexpr (std::is_same_v<E, TodoSyncEvent>) {
                emit todoSyncStream(e);
            } else if constexpr (std::is_same_v<E, WsMatchEvent>) {
                emit matchEventStream(e.map);
            } else if constexpr (std::is_same_v<E, LetterReplyArrivedEvent>) {
                emit letterReplyArrivedStream(e);
            } else if constexpr (std::is_same_v<E, LetterExpiredEvent>) {
                emit letterExpiredStream(e);
            } else if constexpr (std::is_same_v<E, VoiceLetterDeliveredEvent>) {
                emit voiceLetterDeliveredStream(e);
            } else if constexpr (std::is_same_v<E, VoiceLetterExpiredEvent>) {
                emit voiceLetterExpiredStream(e);
            } else if constexpr (std::is_same_v<E, AgentJobProgressEvent>) {
                emit agentJobProgressStream(e);
            } else if constexpr (std::is_same_v<E, AgentBotMessageEvent>) {
                emit agentBotMessageStream(e);
            } else if constexpr (std::is_same_v<E, AgentApprovalRequestEvent>) {
                emit agentApprovalRequestStream(e);
            } else if constexpr (std::is_same_v<E, AgentApprovalResolvedEvent>) {
                emit agentApprovalResolvedStream(e);
            } else if constexpr (std::is_same_v<E, TradeStatusUpdateEvent>) {
                emit tradeStatusStream(e);
            } else if constexpr (std::is_same_v<E, GiftReceivedEvent>) {
                emit giftReceivedStream(e);
            } else if constexpr (std::is_same_v<E, ListingExpiredEvent>) {
                emit listingExpiredStream(e);
            } else if constexpr (std::is_same_v<E, WsSessionReady>) {
                qDebug().noquote() << QStringLiteral("[WsClient] session_ready: server_seq=") + jsonForLog(e.serverSeq);
            } else if constexpr (std::is_same_v<E, WsPong>) {
                // The server's answer to our ping carries nothing we use.
            } else if constexpr (std::is_same_v<E, WsServerError>) {
                qDebug().noquote() << QStringLiteral("[WsClient] server error: %1 — %2")
                                          .arg(jsonForLog(e.error), jsonForLog(e.message));
            } else if constexpr (std::is_same_v<E, WsServerDrain>) {
                qDebug().noquote()
                    << QStringLiteral("[WsClient] server_drain: reconnect in %1ms").arg(e.reconnectAfterMs);
                // The socket stays up and usable until the timer's open replaces it.
                if (!m_manualClose)
                    armReconnect(e.reconnectAfterMs);
            } else {
                // Fails the build when an event type is added to the variant without a branch
                // here.
                static_assert(sizeof(E) == 0, "every incoming event needs a branch");
            }
        },
        incoming);
}

// --- outgoing --------------------------------------------------------------------

void WsClient::send(std::string_view type, Json payload)
{
    // The seq is used up even when there is no socket and the message is dropped; the timestamp is
    // the clock's milliseconds times 1000.
    const Json envelope = buildEnvelope(type, ++m_outSeq, m_clock->nowMs() * 1000, std::move(payload));
    if (!m_socket)
        return;
    const QByteArray text = dumpJson(envelope);
    m_socket->sendTextMessage(QString::fromUtf8(text));
}

void WsClient::requireConnected() const
{
    // The text names the state, e.g. "WS not connected (state=WsConnectionState.reconnecting)".
    if (m_state != WsConnectionState::connected)
        throw StateError(QStringLiteral("WS not connected (state=%1)").arg(wsConnectionStateText(m_state)));
}

void WsClient::sendTyping(const QString &conversationId, bool isTyping)
{
    // Typing is best-effort and is dropped silently while not connected, unlike room messages and
    // call signals, which throw.
    if (m_state != WsConnectionState::connected)
        return;
    Json payload = Json::object();
    payload["type"] = "typing";
    payload["conversation_id"] = ss(conversationId);
    payload["is_typing"] = isTyping;
    send("typing", std::move(payload));
}

void WsClient::sendRoomMessage(const QString &clientMessageId, const QString &roomId, const QString &text)
{
    requireConnected();
    Json payload = Json::object();
    payload["type"] = "room_message";
    payload["room_id"] = ss(roomId);
    payload["client_message_id"] = ss(clientMessageId);
    payload["msg_type"] = "text";
    // The content goes out base64-encoded from its UTF-8 bytes.
    payload["content"] = ss(base64Encode(text.toUtf8()));
    send("room_message", std::move(payload));
}

void WsClient::sendCallSignal(const QString &callId, const QString &conversationId, const QString &signalType,
                              const std::optional<QString> &sdp, const std::optional<QString> &iceCandidate,
                              const std::optional<QString> &callType)
{
    requireConnected();
    Json payload = Json::object();
    payload["type"] = "call_signal";
    payload["call_id"] = ss(callId);
    payload["signal_type"] = ss(signalType);
    payload["conversation_id"] = ss(conversationId);
    // Optional parts are left out entirely when absent, not sent as null.
    if (sdp)
        payload["sdp"] = ss(*sdp);
    if (iceCandidate)
        payload["ice_candidate"] = ss(*iceCandidate);
    if (callType)
        payload["call_type"] = ss(*callType);
    send("call_signal", std::move(payload));
}

void WsClient::sendMatchSignal(const Json &payload)
{
    // The shape is checked before the connection state, so a bad payload throws even while
    // disconnected; a good one is then dropped silently if not connected.
    if (!payload.is_object())
        throw ArgumentError(QStringLiteral("match signal payload must be a JSON object"));
    if (m_state != WsConnectionState::connected)
        return;
    send("match_signal", payload);
}

} // namespace velto
