#include "fake_service.h"
#include "fake_tls.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDebug>
#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace velto::test {

QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString FakeRequest::bearer() const
{
    const QByteArray h = header("Authorization");
    if (!h.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(h.mid(7));
}

Json FakeRequest::json() const { return parseJson(body); }

FakeResponse FakeResponse::json(const Json &value, int status)
{
    return {status, dumpJson(value), "application/json", {}};
}

FakeResponse FakeResponse::error(int status, const QString &detail)
{
    return json(Json{{"detail", ss(detail)}}, status);
}

FakeResponse FakeResponse::empty(int status) { return {status, {}, {}, {}}; }

FakeResponse FakeResponse::raw(int status, QByteArray body, QByteArray contentType)
{
    return {status, std::move(body), std::move(contentType), {}};
}

FakeResponse FakeResponse::streamed(FakeStream stream, QByteArray contentType, int status)
{
    FakeResponse r{status, {}, std::move(contentType), {}};
    r.stream = std::make_shared<FakeStream>(std::move(stream));
    return r;
}

FakeStream FakeStream::ofPieces(const QList<QByteArray> &pieces, int pauseMs)
{
    FakeStream s;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        s.steps.append({pieces[i], i == 0 ? 0 : pauseMs});
    return s;
}

class FakeHttpServer : public QAbstractHttpServer {
public:
    explicit FakeHttpServer(FakeService *owner, bool tls) : m_owner(owner), m_tls(tls) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        FakeRequest r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            r.method = "GET";
            break;
        case QHttpServerRequest::Method::Put:
            r.method = "PUT";
            break;
        case QHttpServerRequest::Method::Delete:
            r.method = "DELETE";
            break;
        case QHttpServerRequest::Method::Post:
            r.method = "POST";
            break;
        case QHttpServerRequest::Method::Head:
            r.method = "HEAD";
            break;
        case QHttpServerRequest::Method::Options:
            r.method = "OPTIONS";
            break;
        case QHttpServerRequest::Method::Patch:
            r.method = "PATCH";
            break;
        default:
            r.method = "OTHER";
            break;
        }
        const QUrl url = request.url();
        r.path = url.path(QUrl::FullyDecoded);
        r.rawPath = url.path(QUrl::FullyEncoded);
        r.query = QUrlQuery(url);
        r.headers = request.headers();
        r.body = request.body();
        r.origin = m_tls ? m_owner->tlsOrigin() : m_owner->origin();
        m_owner->handle(std::move(r), socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        FakeService::write(socket, FakeResponse::error(404, QStringLiteral("not_found")));
    }

private:
    FakeService *m_owner;
    bool m_tls;
};

FakeService::FakeService(Options options) : m_options(options) { installAllFakeRoutes(*this); }

FakeService::~FakeService()
{
    for (auto &s : m_sockets)
        if (s)
            s->abort();
}

bool FakeService::start()
{
    auto http = std::make_unique<FakeHttpServer>(this, false);
    m_httpPort = http->listen(QHostAddress::LocalHost, m_options.httpPort);
    if (m_httpPort == 0)
        return false;
    m_http = std::move(http);
    auto https = std::make_unique<FakeHttpServer>(this, true);
    https->sslSetup(fakeTlsIdentity().certificate, fakeTlsIdentity().key);
    m_httpsPort = https->listen(QHostAddress::LocalHost, 0);
    if (m_httpsPort == 0)
        return false;
    m_https = std::move(https);
    trustFakeTlsIdentity();

    m_ws = new QWebSocketServer(QStringLiteral("velto-fake"), QWebSocketServer::NonSecureMode, this);
    if (!m_ws->listen(QHostAddress::LocalHost, m_options.wsPort))
        return false;
    m_wsPort = m_ws->serverPort();
    connect(m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (m_ws->hasPendingConnections()) {
            QWebSocket *s = m_ws->nextPendingConnection();
            s->setParent(this);
            m_wsUrls << s->requestUrl();
            if (m_wsRefuse) {
                s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("refused"));
                s->deleteLater();
                continue;
            }
            m_sockets << s;
            const QString token = QUrlQuery(s->requestUrl()).queryItemValue(QStringLiteral("token"));
            m_bound.removeIf([](const BoundSocket &b) { return b.socket.isNull(); });
            m_bound.append(BoundSocket{s, token, m_tokenResolver ? m_tokenResolver(token) : QString()});
            connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString &text) {
                m_wsReceived << text;
                emit wsTextReceived(s, text);
                if (m_frameHandlers.isEmpty())
                    return;
                Json frame;
                try {
                    frame = parseJson(text.toUtf8());
                } catch (...) {
                    return;
                }
                if (!frame.is_object() || !frame.contains("type") || !frame["type"].is_string())
                    return;
                const auto handler = m_frameHandlers.constFind(qs(frame["type"].get<std::string>()));
                if (handler != m_frameHandlers.constEnd())
                    (*handler)(s, frame);
            });
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            emit wsConnected(s);
        }
    });
    if (!m_options.quiet)
        qInfo().noquote() << "[FakeService] REST on" << origin() << "websocket on port" << m_wsPort;
    return true;
}

QString FakeService::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort); }

QString FakeService::tlsOrigin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort); }

static QStringList splitPath(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

void FakeService::route(const QByteArray &method, const QString &pattern, FakeHandler handler)
{
    m_routes.append(Route{method, splitPath(pattern), std::move(handler)});
}

bool FakeService::matches(const QStringList &pattern, const QStringList &path, QMap<QString, QString> *params)
{
    if (pattern.size() != path.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i].startsWith(QLatin1Char(':'))) {
            if (params)
                params->insert(pattern[i].mid(1), QUrl::fromPercentEncoding(path[i].toUtf8()));
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    return true;
}

QList<FakeRequest> FakeService::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> out;
    const QStringList p = splitPath(path);
    for (const auto &r : m_requests)
        if (r.method == method && matches(p, splitPath(r.rawPath), nullptr))
            out << r;
    return out;
}

void FakeService::failNext(const QByteArray &method, const QString &pattern, int status, QByteArray body, int times)
{
    m_faults.append(Fault{Fault::Fail, method, splitPath(pattern), times, status, std::move(body), 0});
}

void FakeService::delayNext(const QByteArray &method, const QString &pattern, int ms, int times)
{
    m_faults.append(Fault{Fault::Delay, method, splitPath(pattern), times, 0, {}, ms});
}

void FakeService::dropNext(const QByteArray &method, const QString &pattern, int times)
{
    m_faults.append(Fault{Fault::Drop, method, splitPath(pattern), times, 0, {}, 0});
}

void FakeService::write(QPointer<QTcpSocket> socket, const FakeResponse &response)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (response.stream) {
        const std::shared_ptr<FakeStream> stream = response.stream;
        if (stream->noHead)
            return;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [log = stream->log] {
            if (!log->finished)
                log->clientClosed = true;
        });
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fake\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto &[k, v] : response.headers)
            head += k + ": " + v + "\r\n";
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(head);
        playStream(socket, stream, 0);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Fake\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    socket->write(out);
}

void FakeService::playStream(QPointer<QTcpSocket> socket, std::shared_ptr<FakeStream> stream, int step)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (step >= stream->steps.size()) {
        stream->log->finished = true;
        if (stream->breakOff) {
            // What was written goes out first; then the connection drops mid-body.
            QTimer::singleShot(50, socket, [socket] {
                if (socket)
                    socket->abort();
            });
            return;
        }
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const FakeStreamStep &next = stream->steps[step];
    const auto send = [socket, stream, step] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray &bytes = stream->steps[step].bytes;
        if (!bytes.isEmpty())
            socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        stream->log->stepsSent = step + 1;
        playStream(socket, stream, step + 1);
    };
    if (next.pauseMs > 0)
        QTimer::singleShot(next.pauseMs, socket, send);
    else
        send();
}

void FakeService::handle(FakeRequest request, QTcpSocket *rawSocket)
{
    QPointer<QTcpSocket> socket(rawSocket);
    const QStringList segs = splitPath(request.rawPath);
    m_requests.append(request);
    emit requestReceived(QString::fromLatin1(request.method), request.path);
    for (const auto &observe : m_observers)
        observe(request);

    int delayMs = 0;
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (f.method != request.method || !matches(f.segments, segs, nullptr))
            continue;
        const Fault fault = f;
        if (--f.times <= 0)
            m_faults.removeAt(i--);
        if (fault.kind == Fault::Delay) {
            delayMs += fault.ms;
            continue;
        }
        if (fault.kind == Fault::Drop) {
            if (socket)
                socket->abort();
            return;
        }
        const FakeResponse resp = FakeResponse::raw(fault.status, fault.body, "application/json");
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, [socket, resp] { write(socket, resp); });
        else
            write(socket, resp);
        return;
    }

    FakeResponse response = FakeResponse::error(404, QStringLiteral("not_found"));
    for (const Route &r : m_routes) {
        QMap<QString, QString> params;
        if (r.method == request.method && matches(r.segments, segs, &params)) {
            request.params = params;
            try {
                response = r.handler(request);
            } catch (const std::exception &e) {
                response = FakeResponse::error(400, QStringLiteral("bad_request: %1").arg(QString::fromUtf8(e.what())));
            }
            break;
        }
    }
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, [socket, response] { write(socket, response); });
    else
        write(socket, response);
}

QList<QWebSocket *> FakeService::sockets() const
{
    QList<QWebSocket *> out;
    for (const auto &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            out << s.data();
    return out;
}

void FakeService::wsSendText(const QString &text)
{
    for (auto *s : sockets())
        s->sendTextMessage(text);
}

QString FakeService::accountOfSocket(const QWebSocket *socket) const
{
    for (const BoundSocket &b : m_bound)
        if (b.socket == socket)
            return b.accountId;
    return {};
}

QString FakeService::tokenOfSocket(const QWebSocket *socket) const
{
    for (const BoundSocket &b : m_bound)
        if (b.socket == socket)
            return b.token;
    return {};
}

QList<QWebSocket *> FakeService::socketsOfAccount(const QString &accountId) const
{
    QList<QWebSocket *> out;
    if (accountId.isEmpty())
        return out;
    for (const BoundSocket &b : m_bound)
        if (b.socket && b.accountId == accountId && b.socket->state() == QAbstractSocket::ConnectedState)
            out << b.socket.data();
    return out;
}

int FakeService::pushToAccount(const QString &accountId, const QString &frame)
{
    const QList<QWebSocket *> targets = socketsOfAccount(accountId);
    for (QWebSocket *s : targets)
        s->sendTextMessage(frame);
    return int(targets.size());
}

QString FakeService::wsFrame(const QString &type, const Json &payload)
{
    Json envelope = Json::object();
    envelope["type"] = ss(type);
    envelope["envelope_version"] = "1";
    envelope["seq"] = ++m_wsSeq;
    envelope["timestamp"] = ss(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    envelope["payload"] = payload;
    return QString::fromUtf8(dumpJson(envelope));
}

void FakeService::wsSendBinary(const QByteArray &data)
{
    for (auto *s : sockets())
        s->sendBinaryMessage(data);
}

void FakeService::wsCloseAll(int code, const QString &reason)
{
    for (auto *s : sockets())
        s->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

} // namespace velto::test
