#pragma once
// A stateful in-process fake of the service: REST over HTTP and the websocket, on
// 127.0.0.1. Each area adds its endpoints in a module file (fake_<area>.cpp) that
// registers routes and keeps its own state. Every request is recorded; faults can
// be injected per route (delay, status and body, dropped connection), and open
// websockets can be closed with a given code.
#include "foundation/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <any>
#include <functional>
#include <initializer_list>
#include <memory>
#include <typeindex>
#include <unordered_map>

class QWebSocket;
class QWebSocketServer;
class QTcpSocket;

namespace velto::test {

struct FakeRequest {
    QByteArray method;
    QString path;    // decoded path, e.g. "/v1/accounts/me"
    QString rawPath; // as sent, percent-encoding kept
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QMap<QString, QString> params; // ":name" segments of the matched route (decoded)
    QString origin;                // of the listener it came through: "http://..." or "https://..."

    QByteArray header(const QByteArray &name) const;
    // The token of an "Authorization: Bearer <token>" header, or empty.
    QString bearer() const;
    // The body as JSON; throws FormatError when it is not JSON.
    Json json() const;
};

// A streamed answer: after the head (chunked transfer), each step waits its pause
// and sends its bytes as one chunk; then the body ends, or the connection breaks.
struct FakeStreamStep {
    QByteArray bytes;
    int pauseMs = 0;
};
struct FakeStream {
    QList<FakeStreamStep> steps;
    bool breakOff = false; // close the connection instead of ending the body
    bool noHead = false;   // never answer at all: the head never comes
    // What the client took of it, filled in while it plays.
    struct Log {
        int stepsSent = 0;
        bool finished = false;     // every step went out
        bool clientClosed = false; // the client closed the connection before the end
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();

    // Each piece as one step, `pauseMs` before each after the first.
    static FakeStream ofPieces(const QList<QByteArray> &pieces, int pauseMs = 0);
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Set: the answer is streamed (status, content type and headers as above, no body).
    std::shared_ptr<FakeStream> stream{};

    static FakeResponse json(const Json &value, int status = 200);
    static FakeResponse error(int status, const QString &detail);
    static FakeResponse empty(int status = 204);
    static FakeResponse raw(int status, QByteArray body, QByteArray contentType = "application/octet-stream");
    static FakeResponse streamed(FakeStream stream, QByteArray contentType = "text/event-stream", int status = 200);
    // A 401 "unauthorized" as every module answers a missing or unknown token.
    static FakeResponse unauthorized() { return error(401, QStringLiteral("unauthorized")); }
    // `body` as JSON after a test's edit of it (no edit: as it is).
    static FakeResponse edited(const std::function<void(Json &)> &edit, Json body)
    {
        if (edit)
            edit(body);
        return json(body);
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

// Whether a request body has a string at `key`.
inline bool isText(const Json &o, const char *key) { return o.contains(key) && o[key].is_string(); }

// True when every key of `object` is one of `allowed` (a request carries nothing else).
inline bool onlyKeys(const Json &object, std::initializer_list<const char *> allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char *k) { return it.key() == k; }))
            return false;
    return true;
}

// The wall clock as the service writes timestamps (ISO 8601 with milliseconds, UTC).
inline QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

class FakeService : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 httpPort = 0; // 0: any free port
        quint16 wsPort = 0;
        bool quiet = true;
    };

    explicit FakeService(Options options);
    FakeService() : FakeService(Options{}) {}
    ~FakeService() override;

    // Starts listening on 127.0.0.1; answers false when a port is taken.
    bool start();

    QString origin() const; // "http://127.0.0.1:<port>"
    QString apiBase() const { return origin() + QStringLiteral("/v1"); }
    quint16 httpPort() const { return m_httpPort; }
    // The same routes over TLS, with the process's own certificate for 127.0.0.1
    // (see fake_tls.h), which this process trusts once the service started:
    // "https://127.0.0.1:<port>". For outside services whose rules want https.
    QString tlsOrigin() const;
    quint16 wsPort() const { return m_wsPort; }

    // Routes: `pattern` is an absolute path whose ":name" segments match one segment.
    void route(const QByteArray &method, const QString &pattern, FakeHandler handler);

    // Called with every request as it arrives, before faults and routes answer it
    // (a module's bookkeeping, such as when a device was last seen).
    void observeRequests(std::function<void(const FakeRequest &)> observer) { m_observers.append(std::move(observer)); }

    // --- recording
    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int countTo(const QByteArray &method, const QString &path) const { return int(requestsTo(method, path).size()); }
    void clearRequests() { m_requests.clear(); }

    // --- faults, each for the next `times` requests matching method and path pattern
    void failNext(const QByteArray &method, const QString &pattern, int status, QByteArray body = {}, int times = 1);
    void delayNext(const QByteArray &method, const QString &pattern, int ms, int times = 1);
    // Closes the connection without answering.
    void dropNext(const QByteArray &method, const QString &pattern, int times = 1);

    // --- websocket
    QList<QWebSocket *> sockets() const;
    QList<QUrl> socketUrls() const { return m_wsUrls; } // request URL of every connection ever accepted
    const QList<QString> &wsReceived() const { return m_wsReceived; }
    void clearWsReceived() { m_wsReceived.clear(); }
    void wsSendText(const QString &text); // to every open socket
    void wsSendBinary(const QByteArray &data);
    void wsCloseAll(int code, const QString &reason = {});
    // Refuses websocket handshakes (the client's open then fails) while set.
    void setWsRefuse(bool refuse) { m_wsRefuse = refuse; }

    // --- websocket per account: each socket is bound, when it connects, to the
    // account its "token" query parameter names (empty when it names none).
    using TokenResolver = std::function<QString(const QString &token)>;
    // The account module installs how a token names an account.
    void setSocketAccountResolver(TokenResolver resolver) { m_tokenResolver = std::move(resolver); }
    QString accountOfSocket(const QWebSocket *socket) const;
    QString tokenOfSocket(const QWebSocket *socket) const;
    QList<QWebSocket *> socketsOfAccount(const QString &accountId) const;
    // Sends the text frame to every open socket of the account; answers how many.
    int pushToAccount(const QString &accountId, const QString &frame);
    // A frame as the service sends it: {"type", "envelope_version": "1", "seq",
    // "timestamp", "payload"}, with the service's own growing sequence number.
    QString wsFrame(const QString &type, const Json &payload);
    // Every incoming text frame that is a JSON object of this "type" also goes to `handler`.
    using WsFrameHandler = std::function<void(QWebSocket *socket, const Json &frame)>;
    void onWsFrame(const QString &type, WsFrameHandler handler) { m_frameHandlers.insert(type, handler); }

    // Per-module state, created on first use and owned by the service.
    template <class T>
    T &state()
    {
        auto &slot = m_state[std::type_index(typeid(T))];
        if (!slot.has_value())
            slot = std::make_shared<T>();
        return *std::any_cast<std::shared_ptr<T> &>(slot);
    }

signals:
    void requestReceived(const QString &method, const QString &path);
    void wsConnected(QWebSocket *socket);
    void wsTextReceived(QWebSocket *socket, const QString &text);

private:
    friend class FakeHttpServer;
    struct Route {
        QByteArray method;
        QStringList segments;
        FakeHandler handler;
    };
    struct Fault {
        enum Kind { Fail, Delay, Drop } kind;
        QByteArray method;
        QStringList segments;
        int times;
        int status = 0;
        QByteArray body;
        int ms = 0;
    };
    void handle(FakeRequest request, QTcpSocket *socket);
    static bool matches(const QStringList &pattern, const QStringList &path, QMap<QString, QString> *params);
    static void write(QPointer<QTcpSocket> socket, const FakeResponse &response);
    static void playStream(QPointer<QTcpSocket> socket, std::shared_ptr<FakeStream> stream, int step);

    Options m_options;
    std::unique_ptr<QObject> m_http;
    std::unique_ptr<QObject> m_https;
    quint16 m_httpsPort = 0;
    QWebSocketServer *m_ws = nullptr;
    quint16 m_httpPort = 0;
    quint16 m_wsPort = 0;
    QList<Route> m_routes;
    QList<std::function<void(const FakeRequest &)>> m_observers;
    QList<Fault> m_faults;
    QList<FakeRequest> m_requests;
    struct BoundSocket {
        QPointer<QWebSocket> socket;
        QString token;
        QString accountId;
    };
    QList<QPointer<QWebSocket>> m_sockets;
    QList<BoundSocket> m_bound;
    TokenResolver m_tokenResolver;
    qint64 m_wsSeq = 0;
    QList<QUrl> m_wsUrls;
    QList<QString> m_wsReceived;
    bool m_wsRefuse = false;
    QHash<QString, WsFrameHandler> m_frameHandlers;
    std::unordered_map<std::type_index, std::any> m_state;
};

// Every module's routes; each module file defines its install function.
void installAllFakeRoutes(FakeService &service);

} // namespace velto::test
