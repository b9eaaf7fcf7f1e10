#pragma once
// A websocket server written on a bare TCP server, for what a well-behaved one
// never does: it completes the handshake, records the client's text messages, and
// otherwise sends exactly the bytes a test chooses (frames of any declared length,
// fragments, or nothing at all: it never answers a ping unless told to).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

namespace velto::test {

class RawWsServer : public QObject {
    Q_OBJECT
public:
    enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

    RawWsServer();
    ~RawWsServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Connections whose handshake completed, in order; the last is the current one.
    int connections() const { return int(m_open.size()); }
    bool isOpen(int connection) const;
    // Text messages the client sent, over every connection.
    const QStringList &received() const { return m_received; }
    // Protocol-level pings the client sent.
    int pingsReceived() const { return m_pings; }

    // Answers application pings ({"type":"ping"}) with a "pong" frame, and
    // protocol pings with a pong; off by default (a half-open connection).
    void setAnswerPings(bool answer) { m_answerPings = answer; }

    // An unmasked frame to the newest connection: header (FIN flag, opcode, the
    // length as declared) and then `payload`, which may be shorter than declared.
    void sendFrame(Opcode opcode, const QByteArray &payload, bool fin = true, std::optional<quint64> declared = {});
    void sendText(const QString &text) { sendFrame(Text, text.toUtf8()); }
    void sendRaw(const QByteArray &bytes);

private:
    void onReadyRead(QTcpSocket *socket);
    void readFrames(QTcpSocket *socket, QByteArray &buffer);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_upgraded;
    QStringList m_received;
    int m_pings = 0;
    bool m_answerPings = false;
};

} // namespace velto::test
