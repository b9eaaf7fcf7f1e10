#include "hostile_http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace velto::test {

QByteArray HostileHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

HostileHttpServer::HostileHttpServer()
{
    m_behaviour = [](const Request &, QTcpSocket *socket) { respond(socket, 404); };
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_accepted;
            m_sockets << socket;
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
}

HostileHttpServer::~HostileHttpServer()
{
    for (const auto &s : std::as_const(m_sockets))
        if (s)
            s->abort();
}

bool HostileHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString HostileHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

int HostileHttpServer::openConnections() const
{
    int n = 0;
    for (const auto &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void HostileHttpServer::onReadyRead(QTcpSocket *socket)
{
    // One request at a time per connection: headers, then a Content-Length body.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            break;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests << request;
        m_behaviour(request, socket);
    }
}

void HostileHttpServer::respond(QTcpSocket *socket, int status, const QByteArray &body,
                                const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    for (const auto &[k, v] : headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
    socket->write(out);
}

void HostileHttpServer::redirect(QTcpSocket *socket, int status, const QString &location)
{
    respond(socket, status, {}, {{"Location", location.toUtf8()}});
}

void HostileHttpServer::stallAfterHeaders(QTcpSocket *socket, qint64 declaredLength)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(declaredLength) + "\r\n\r\n");
}

void HostileHttpServer::streamForever(QTcpSocket *socket, int chunkBytes)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = QByteArray::number(chunkBytes, 16) + "\r\n" + QByteArray(chunkBytes, ' ') + "\r\n";
    QPointer<QTcpSocket> guard(socket);
    auto pump = [this, guard, chunk, chunkBytes] {
        // Keeps a little in flight: as fast as the client takes it, no faster.
        while (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 4 * chunk.size()) {
            guard->write(chunk);
            m_streamed += chunkBytes;
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, pump);
    pump();
}

void HostileHttpServer::trickle(QTcpSocket *socket, qint64 total, int piece, int everyMs)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(total) + "\r\n\r\n");
    auto *timer = new QTimer(socket);
    auto left = std::make_shared<qint64>(total);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left, piece] {
        const qint64 n = std::min<qint64>(*left, piece);
        socket->write(QByteArray(static_cast<qsizetype>(n), 'm'));
        *left -= n;
        if (*left == 0)
            timer->stop();
    });
    timer->start(everyMs);
}

} // namespace velto::test
