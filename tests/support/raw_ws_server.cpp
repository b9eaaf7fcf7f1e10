/*
 * Speaks just enough of the websocket protocol over a loopback TCP server to let a test control
 * every byte. Each accepted socket gets its own byte buffer in m_buffers: onReadyRead appends what
 * arrived, answers the upgrade once the whole request header is in, and hands the rest to
 * readFrames, which consumes complete frames and leaves a partial one for the next read. Upgraded
 * sockets join m_open in handshake order, and sendFrame and sendRaw write only to the last of
 * them. Sockets are parented to the server, so they are deleted with it.
 */
#include "raw_ws_server.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QtEndian>

namespace velto::test {

namespace {

// The accept value is the Base64 of the SHA-1 of the client's key followed by the fixed suffix.
QByteArray acceptKey(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

// The first byte holds FIN in bit 7 and the opcode in the low four bits. The mask bit is never
// set, so frames go out unmasked. A length of 300, for example, is written as 126 followed by the
// two bytes 0x01 0x2C.
QByteArray frameHeader(quint8 opcode, bool fin, quint64 length)
{
    QByteArray h;
    h.append(char((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
    if (length < 126) {
        h.append(char(length));
    } else if (length <= 0xffff) {
        h.append(char(126));
        char b[2];
        qToBigEndian(quint16(length), b);
        h.append(b, 2);
    } else {
        h.append(char(127));
        char b[8];
        qToBigEndian(length, b);
        h.append(b, 8);
    }
    return h;
}

} // namespace

RawWsServer::RawWsServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
}

RawWsServer::~RawWsServer()
{
    // A QPointer is null once its socket was deleted, so only sockets that still exist are
    // aborted.
    for (const auto &s : std::as_const(m_open))
        if (s)
            s->abort();
}

// Port 0 lets the system choose a free port, which port() then reports.
bool RawWsServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

bool RawWsServer::isOpen(int connection) const
{
    // value() answers a null pointer for an index outside the list, so an unknown connection reads
    // as not open.
    const auto &s = m_open.value(connection);
    return s && s->state() == QAbstractSocket::ConnectedState;
}

void RawWsServer::onReadyRead(QTcpSocket *socket)
{
    // operator[] creates an empty buffer on a socket's first read, and the buffer persists between
    // reads.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (!m_upgraded.value(socket)) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray key;
        // Lines are split on '\n', and trimmed() drops the '\r'. Without a key header, the key
        // stays empty and a reply is still sent.
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("sec-websocket-key", Qt::CaseInsensitive) == 0)
                key = line.mid(colon + 1).trimmed();
        }
        // Removing the header and its four-byte terminator keeps any frame bytes that came in the
        // same read for readFrames.
        buffer.remove(0, end + 4);
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      acceptKey(key) + "\r\n\r\n");
        m_upgraded[socket] = true;
        m_open << socket;
    }
    readFrames(socket, buffer);
}

void RawWsServer::readFrames(QTcpSocket *socket, QByteArray &buffer)
{
    // The client's frames are masked and small: no fragments expected.
    for (;;) {
        if (buffer.size() < 2)
            return;
        const auto b0 = quint8(buffer[0]);
        const auto b1 = quint8(buffer[1]);
        qsizetype at = 2;
        quint64 length = b1 & 0x7f;
        // 126 means a 16-bit length in bytes 2-3; 127 means a 64-bit length in bytes 2-9.
        if (length == 126) {
            if (buffer.size() < 4)
                return;
            length = qFromBigEndian<quint16>(buffer.constData() + 2);
            at = 4;
        } else if (length == 127) {
            if (buffer.size() < 10)
                return;
            length = qFromBigEndian<quint64>(buffer.constData() + 2);
            at = 10;
        }
        const bool masked = b1 & 0x80;
        const qsizetype maskAt = at;
        if (masked)
            at += 4;
        // An incomplete frame stays in the buffer until more bytes arrive.
        if (quint64(buffer.size()) < quint64(at) + length)
            return;
        QByteArray payload = buffer.mid(at, qsizetype(length));
        if (masked)
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ buffer[maskAt + (i % 4)]);
        buffer.remove(0, at + qsizetype(length));
        switch (b0 & 0x0f) {
        case Text: {
            const QString text = QString::fromUtf8(payload);
            m_received << text;
            // This is a literal substring match, so a ping written with spaces around the colon is
            // not answered.
            if (m_answerPings && text.contains(QLatin1String("\"type\":\"ping\""))) {
                const QByteArray pong = R"({"type":"pong","payload":{}})";
                socket->write(frameHeader(Text, true, quint64(pong.size())) + pong);
            }
            break;
        }
        case Ping:
            ++m_pings;
            if (m_answerPings)
                socket->write(frameHeader(Pong, true, quint64(payload.size())) + payload);
            break;
        // Close, binary, continuation and pong frames are consumed and ignored.
        default:
            break;
        }
    }
}

void RawWsServer::sendFrame(Opcode opcode, const QByteArray &payload, bool fin, std::optional<quint64> declared)
{
    // A declared length overrides the payload's size, so the header can promise more bytes than
    // follow.
    sendRaw(frameHeader(opcode, fin, declared.value_or(quint64(payload.size()))) + payload);
}

void RawWsServer::sendRaw(const QByteArray &bytes)
{
    // Bytes go only to the newest connection. Nothing is sent when there is none or it was
    // deleted.
    if (!m_open.isEmpty() && m_open.last())
        m_open.last()->write(bytes);
}

} // namespace velto::test
