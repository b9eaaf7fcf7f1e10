#pragma once
// A loopback HTTP server that answers exactly as a test scripts it: redirects to
// another origin, bodies that never end, answers that stall after the headers. Two
// instances are two origins. Every request is recorded with its headers and body.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

namespace velto::test {

class HostileHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    // Answers one request on its connection (write, stall, stream, close...).
    using Behaviour = std::function<void(const Request &, QTcpSocket *)>;

    HostileHttpServer();
    ~HostileHttpServer() override;

    bool listen();
    QString origin() const; // "http://127.0.0.1:<port>"
    quint16 port() const { return m_server.serverPort(); }

    // The answer to every later request; by default 404 with an empty body.
    void setBehaviour(Behaviour behaviour) { m_behaviour = std::move(behaviour); }
    const QList<Request> &requests() const { return m_requests; }
    // Connections accepted so far and connections open now.
    int connectionsAccepted() const { return m_accepted; }
    int openConnections() const;
    // Bytes written by `streamForever` so far, over all connections.
    qint64 streamedBytes() const { return m_streamed; }

    // A complete answer (Content-Length framing, connection kept open).
    static void respond(QTcpSocket *socket, int status, const QByteArray &body = {},
                        const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // A redirect with the given status to `location`.
    static void redirect(QTcpSocket *socket, int status, const QString &location);
    // Headers of a 200 answer, then nothing: the connection stays open and silent.
    static void stallAfterHeaders(QTcpSocket *socket, qint64 declaredLength = 1'000'000);
    // A chunked 200 answer that never ends: `chunk` after `chunk`, as fast as the
    // client reads, until the client goes away.
    void streamForever(QTcpSocket *socket, int chunkBytes = 64 * 1024);
    // A 200 answer of `total` bytes sent `piece` bytes at a time, one every `everyMs`.
    void trickle(QTcpSocket *socket, qint64 total, int piece, int everyMs);

private:
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Behaviour m_behaviour;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_accepted = 0;
    qint64 m_streamed = 0;
};

} // namespace velto::test
