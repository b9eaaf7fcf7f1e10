/*
 * Keeps one websocket to the API host open for a space and identity, and routes incoming text
 * frames to built-in handling or registered handlers. connect stores the identity and calls open,
 * which tears down any earlier socket, wires the new one's signals and arms a ready timeout;
 * onReady sends the hello, starts pinging and emits ready. Open failures, stream errors,
 * unanswered pings and closes all funnel into scheduleReconnect, which tears down and arms a
 * back-off timer whose expiry calls open again with the stored identity. Each socket handler
 * compares its captured socket with m_socket, so a replaced socket's callbacks are ignored.
 */
#include "foundation/ws_client.h"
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
    return QStringLiteral("WsConnectionState.disconnected");
}

WsClient::WsClient(std::shared_ptr<Clock> clock, WsClientOptions options, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_jitter(std::move(options.backoffJitterMs)),
      m_baseUrl(socketBaseUrl(options.restOrigin, options.wsPort)), m_maxMessageBytes(options.maxIncomingMessageBytes),
      m_maxFrameBytes(options.maxIncomingFrameBytes), m_answerTimeoutMs(options.answerTimeoutMs)
{
    // An empty jitter source gets a default drawing 0 to 999 ms uniformly, so backoffDelayMs can
    // always call it.
    if (!m_jitter)
        m_jitter = [] { return static_cast<int>(QRandomGenerator::global()->bounded(1000)); };
}

WsClient::~WsClient()
{
    // With m_manualClose set, scheduleReconnect returns at once, so nothing re-arms a timer from
    // this point.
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
    // Cleared so failures may reconnect again after an earlier disconnect stopped that; the
    // identity is kept for onReconnectTimer.
    m_manualClose = false;
    m_token = accessToken;
    m_spaceTag = spaceTag;
    open(spaceTag, accessToken);
}

void WsClient::disconnect()
{
    m_manualClose = true;
    tearDown();
    m_state = WsConnectionState::disconnected;
}

void WsClient::dispose()
{
    // disconnect runs even on an already disposed client; m_disposed only limits streamsClosed to
    // one emission.
    disconnect();
    if (m_disposed)
        return;
    m_disposed = true;
    emit streamsClosed();
}

void WsClient::tearDown()
{
    // All four timers go, so no ready timeout, ping, pending reconnect or answer deadline outlives
    // the socket.
    m_readyTimer.cancel();
    m_pingTimer.cancel();
    m_reconnectTimer.cancel();
    m_answerTimer.cancel();
    m_socketReady = false;
    if (QWebSocket *socket = m_socket.data()) {
        // m_socket is cleared first, so every handler's socket == m_socket check fails from here
        // on.
        m_socket = nullptr;
        // Nothing of this socket reaches the client any more, whatever it emits now.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // A connected socket gets a close handshake; one still opening is aborted.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        else
            socket->abort();
        // Deleted later, not now: tearDown can run inside one of this socket's own signals, as an
        // error leads through onStreamError and scheduleReconnect to here.
        socket->deleteLater();
    }
}

void WsClient::open(const QString &spaceTag, const QString &accessToken)
{
    // Any earlier socket and all timers go first, a pending reconnect included, so only the newest
    // socket's signals reach the client.
    tearDown();
    m_state = WsConnectionState::connecting;
    qDebug().noquote() << QStringLiteral("[WsClient] connecting to %1/v1/ws?space=%2").arg(m_baseUrl, spaceTag);

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Refused on the frame's header: a message of any declared size costs nothing.
    socket->setMaxAllowedIncomingFrameSize(quint64(std::max<qint64>(m_maxFrameBytes, 0)));
    // Negative option values are clamped to 0 before the unsigned conversion, here and for the
    // frame limit above.
    socket->setMaxAllowedIncomingMessageSize(quint64(std::max<qint64>(m_maxMessageBytes, 0)));
    // Every handler first checks that its socket is still the current one: an open
    // superseded by a teardown, a disconnect or a newer open changes nothing.
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket && !m_socketReady)
            onReady(socket);
    });
    // Before ready, an error is an open failure; after it, a refused oversized message is reported
    // first, then the stream error reconnects.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket != m_socket)
            return;
        if (m_socketReady) {
            noteRefusedMessage(socket);
            onStreamError(socket->errorString());
        } else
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
    // If the socket is not ready within 10 s, the attempt counts as failed and reconnects.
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
    // The state must be connected before the hello below, since send throws StateError otherwise;
    // m_outSeq restarts so each connection's hello carries seq 1.
    m_state = WsConnectionState::connected;
    m_outSeq = 0;
    // Anything heard from the server answers a ping. Binary frames carry nothing
    // else: they are dropped without a word.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket != m_socket)
            return;
        heard();
        handleTextFrame(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        if (socket == m_socket)
            heard();
    });
    QObject::connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (socket == m_socket)
            heard();
    });
    // Carries m_lastReceivedSeq, which noteReceivedSeq only raises and no reconnect resets.
    Json hello = Json::object();
    hello["type"] = "hello";
    hello["last_received_seq"] = m_lastReceivedSeq;
    hello["last_acked_conversation_seqs"] = Json::object();
    hello["app_version"] = "1.0.0";
    send("hello", std::move(hello));
    // Pings start only once ready; tearDown cancels this timer along with the socket.
    m_pingTimer = m_clock->periodic(kPingIntervalMs, this, [this] { ping(); });
    qDebug().noquote() << "[WsClient] connected";
    emit ready();
}

void WsClient::ping()
{
    // A tick while connecting, reconnecting or disconnected sends nothing, and send would throw
    // then.
    if (m_state != WsConnectionState::connected)
        return;
    send("ping", Json{{"type", "ping"}});
    // A protocol ping as well: every server answers it, whatever it makes of ours.
    if (m_socket)
        m_socket->ping();
    // A half-open connection accepts the ping and answers nothing.
    if (!m_answerTimer.isActive() && m_answerTimeoutMs > 0)
        m_answerTimer = m_clock->singleShot(m_answerTimeoutMs, this, [this] { onNoAnswer(); });
}

// Any frame or pong cancels the answer deadline; the next ping arms a fresh one.
void WsClient::heard() { m_answerTimer.cancel(); }

void WsClient::onNoAnswer()
{
    // A deadline that fires after the connection already left the connected state is ignored.
    if (m_state != WsConnectionState::connected)
        return;
    qDebug().noquote()
        << QStringLiteral("[WsClient] no answer to ping within %1 ms: connection lost").arg(m_answerTimeoutMs);
    scheduleReconnect();
}

void WsClient::noteRefusedMessage(QWebSocket *socket)
{
    // Only a close with code 1009 (too much data) means the size limits refused a message; other
    // errors report nothing here.
    if (!socket || socket->closeCode() != QWebSocketProtocol::CloseCodeTooMuchData)
        return;
    reportFrameFailure(std::make_exception_ptr(WsMessageTooLargeError(
        QStringLiteral("websocket message refused: larger than %1 bytes (or a frame larger than %2)")
            .arg(m_maxMessageBytes)
            .arg(m_maxFrameBytes))));
}

void WsClient::reportFrameFailure(std::exception_ptr error)
{
    // Example: failures at 0, 10 and 20 s share one window; the first five are reported, the sixth
    // is only counted and logged once, and a failure at 60 s or later starts a new window.
    const qint64 now = m_clock->nowMs();
    if (!m_frameReportWindowStart || now - *m_frameReportWindowStart >= kFrameReportWindowMs) {
        m_frameReportWindowStart = now;
        m_frameReports = 0;
    }
    if (++m_frameReports <= kFrameReportBurst) {
        reportUncaught(error, QStringLiteral("zone.uncaught"));
        return;
    }
    ++m_unreportedFrames;
    if (m_frameReports == kFrameReportBurst + 1)
        qDebug().noquote() << "[WsClient] more bad frames; not reported until the minute is over";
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
    m_answerTimer.cancel();
    noteRefusedMessage(socket);
    const QString codeText = code ? QString::number(*code) : QStringLiteral("null");
    qDebug().noquote() << QStringLiteral("[WsClient] connection closed (code=%1)").arg(codeText);
    // Codes 4001 and 4008 leave the state disconnected with no reconnect armed; send and ping then
    // do nothing useful until the next connect.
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
    // Set before tearDown, which leaves the state as is, so isConnected reads false while waiting.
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
    // Both are set only by connect, so before any connect the timer does nothing.
    if (!m_token || !m_spaceTag)
        return;
    ++m_attempts;
    // Copies: open() tears down, and nothing may alias the remembered identity.
    const QString tag = *m_spaceTag;
    const QString token = *m_token;
    open(tag, token);
}

qint64 WsClient::backoffDelayMs() const
{
    // Attempts 0 to 4 give 1, 2, 4, 8 and 16 s, from 5 on 30 s, plus jitter; since
    // onReconnectTimer counts before opening, the first reconnect after a loss waits 1000 + 0..999
    // ms.
    const qint64 seconds = m_attempts >= 5 ? 30 : std::min<qint64>(qint64(1) << m_attempts, 30);
    return seconds * 1000 + m_jitter();
}

// --- incoming --------------------------------------------------------------------

void WsClient::handleTextFrame(const QString &text)
{
    // Frames arriving after dispose are dropped, so no handler publishes on ended streams.
    if (m_disposed)
        return;
    JsonLimits limits = JsonLimits::frame();
    // The per-frame JSON limits are kept except the byte limit, which follows the configured
    // message size.
    limits.maxBytes = m_maxMessageBytes;
    try {
        if (const std::optional<WsFrame> frame = parseIncomingFrame(text.toUtf8(), limits))
            dispatch(*frame);
    } catch (...) {
        // Parse errors and exceptions thrown by registered handlers both land here, rate-limited.
        reportFrameFailure(std::current_exception());
    }
}

void WsClient::registerFrameType(std::string type, FrameHandler handler)
{
    m_handlers[std::move(type)] = std::move(handler);
}

void WsClient::dispatch(const WsFrame &frame)
{
    const std::string &type = frame.type;
    const Json &payload = frame.payload;
    // Built-in types are matched first, so a handler registered for session_ready, pong, error or
    // server_drain never runs.
    if (type == "session_ready") {
        const auto it = payload.find("server_seq");
        qDebug().noquote() << QStringLiteral("[WsClient] session_ready: server_seq=") +
                                  jsonForLog(it == payload.end() ? Json() : *it);
    } else if (type == "pong") {
        // The server's answer to our ping carries nothing we use.
    } else if (type == "error") {
        const auto error = payload.find("error");
        const auto message = payload.find("message");
        qDebug().noquote() << QStringLiteral("[WsClient] server error: %1 — %2")
                                  .arg(jsonForLog(error == payload.end() ? Json() : *error),
                                       jsonForLog(message == payload.end() ? Json() : *message));
    } else if (type == "server_drain") {
        // A reconnect_after_ms of 0 becomes 1000 ms by the max below; without the key the wait is
        // 5000 ms.
        const qint64 after =
            JsonReader(payload, "server_drain").optNumberAsInt("reconnect_after_ms").value_or(kDefaultDrainMs);
        // Never sooner than the back-off's first step: a server that drains with 0 ms
        // on every connection would otherwise have the client reconnect without pause.
        const qint64 delay = std::max(after, kFirstBackoffMs);
        qDebug().noquote() << QStringLiteral("[WsClient] server_drain: reconnect in %1ms").arg(delay);
        // The socket stays up and usable until the timer's open replaces it.
        if (!m_manualClose)
            armReconnect(delay);
    } else if (const auto it = m_handlers.find(type); it != m_handlers.end()) {
        const FrameHandler handler = it->second; // a handler may register others meanwhile
        handler(payload, type);
    }
}

// --- outgoing --------------------------------------------------------------------

void WsClient::send(std::string_view type, Json payload)
{
    // Throws before the sequence number advances when not connected.
    requireConnected();
    // nowMs() * 1000 has zero microsecond digits, so the timestamp shows milliseconds only; the
    // sequence advances even when the socket is gone and nothing is sent.
    const Json envelope = buildEnvelope(type, ++m_outSeq, m_clock->nowMs() * 1000, std::move(payload));
    if (!m_socket)
        return;
    const QByteArray text = dumpJson(envelope);
    m_socket->sendTextMessage(QString::fromUtf8(text));
}

void WsClient::requireConnected() const
{
    if (m_state != WsConnectionState::connected)
        throw StateError(QStringLiteral("WS not connected (state=%1)").arg(wsConnectionStateText(m_state)));
}

void WsClient::sendIfConnected(std::string_view type, Json payload)
{
    if (m_state == WsConnectionState::connected)
        send(type, std::move(payload));
}

} // namespace velto
