#pragma once
#include "foundation/abort_signal.h"
#include "foundation/api_exception.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace velto {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Which redirects a client follows. The client follows them itself, one request at
// a time (at most 10 in a row): 307 and 308 keep the method and the body, 303 (and
// 301 or 302 after a POST) continue with a GET without one.
enum class RedirectPolicy {
    // Only to the same origin (scheme, host and port); any other is refused with a
    // RedirectRefusedError, so that a bearer header and a request body never leave
    // the origin they were meant for. What every client of the service's API uses.
    SameOrigin,
    // Any redirect that does not go from https to http (that one is refused with a
    // RedirectRefusedError). Only for clients that carry no credentials (storage URLs).
    NoLessSafe,
};

// How the receive time-out counts.
enum class ReceiveTimeout {
    // From the request's sending until the whole response has arrived.
    WholeResponse,
    // Silence: the longest time without a byte moving in either direction, so that a
    // large transfer may take as long as it needs while a stalled one is cut off.
    Silence,
};

// Base options of one REST client: set once, never changed.
struct RestOptions {
    QString baseUrl;              // e.g. "https://host/v1"; paths are appended as they are
    int connectTimeoutMs = 10000; // until the request has been handed to the server
    int receiveTimeoutMs = 15000; // from then until the whole response has arrived
    HttpHeaders defaultHeaders = jsonHeaders();
    // Which statuses outside 200..299 come back as a response rather than an
    // ApiException, for a client that reads its own error statuses (and their
    // headers). None by default. A status of 500 or more always fails.
    std::function<bool(int status)> statusIsResponse{};
    // The longest response body the client takes in; a longer one is aborted as soon
    // as it shows (declared length or bytes received) with a ResponseTooLargeError.
    // 0: no limit.
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;
    RedirectPolicy redirects = RedirectPolicy::SameOrigin;
    ReceiveTimeout receiveTimeout = ReceiveTimeout::WholeResponse;
    // The slowest average rate a transfer may keep (bytes moved either way per
    // second), counted from one receive time-out after the request went out; 0: none.
    // A server that sends a byte now and then stays clear of the silence time-out,
    // so this gives every transfer a deadline by its size instead.
    qint64 minBytesPerSecond = 0;

    static constexpr qint64 kDefaultMaxResponseBytes = 16 * 1024 * 1024;
    static HttpHeaders jsonHeaders() { return {{"Content-Type", "application/json"}, {"Accept", "application/json"}}; }
};

// The time-outs of one network reply, counted by timers of our own (Qt's transfer
// time-out only counts inactivity).
struct ReplyTimeouts {
    int connectMs = 10000; // until the request has been handed to the server; 0: none
    int receiveMs = 15000; // from then on, as `receive` counts it; 0: none
    ReceiveTimeout receive = ReceiveTimeout::WholeResponse;
    qint64 minBytesPerSecond = 0; // as RestOptions::minBytesPerSecond

    static ReplyTimeouts of(const RestOptions &options)
    {
        return {options.connectTimeoutMs, options.receiveTimeoutMs, options.receiveTimeout, options.minBytesPerSecond};
    }
};

// The timers of one reply: the connect time-out runs from construction until the
// request has gone out, then the receive time-out (the whole response, or silence
// restarted by every byte moving either way), and the rate floor when one is set.
// When one runs out the reply is aborted and `timedOut` says which. Lives on the
// stack of the call that waits for the reply; destroyed before the reply is.
class ReplyTimers {
public:
    ReplyTimers(QNetworkReply *reply, ReplyTimeouts limits);
    ~ReplyTimers();
    ReplyTimers(const ReplyTimers &) = delete;
    ReplyTimers &operator=(const ReplyTimers &) = delete;

    // A streamed piece arrived: the receive time-out starts again.
    void pieceArrived();
    void stop();
    std::optional<ApiException::Kind> timedOut() const { return m_timedOut; }
    // What ran out, for the ApiException's message.
    QString failureText() const;

private:
    void startReceiving();
    void checkRate();

    QNetworkReply *m_reply;
    ReplyTimeouts m_limits;
    std::unique_ptr<QTimer> m_connect;
    std::unique_ptr<QTimer> m_receive;
    std::unique_ptr<QTimer> m_rate;
    QElapsedTimer m_sentAt;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    bool m_slow = false;
    std::optional<ApiException::Kind> m_timedOut;
};

struct RestResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;

    // The body as a JSON object, read under the limits of one reply; a missing or
    // non-object body is a FormatError.
    Json jsonObject(const char *what = "response") const;
    // The value of the header `name` (compared without regard to case), if present.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

class StreamedResponse;

// The one REST client wrapper every service uses. Calls never retry; failures are
// ApiException with the kind, status and body.
class RestClient {
public:
    explicit RestClient(RestOptions options, QNetworkAccessManager *nam = nullptr);

    const RestOptions &options() const { return m_options; }

    QCoro::Task<RestResponse> send(QByteArray method, QString path, std::optional<QByteArray> body = std::nullopt,
                                   HttpHeaders extraHeaders = {}) const;

    QCoro::Task<RestResponse> get(QString path, HttpHeaders headers = {}) const;
    QCoro::Task<RestResponse> post(QString path, std::optional<Json> body = std::nullopt,
                                   HttpHeaders headers = {}) const;
    QCoro::Task<RestResponse> patch(QString path, std::optional<Json> body = std::nullopt,
                                    HttpHeaders headers = {}) const;
    QCoro::Task<RestResponse> put(QString path, std::optional<Json> body = std::nullopt,
                                  HttpHeaders headers = {}) const;
    QCoro::Task<RestResponse> del(QString path, std::optional<Json> body = std::nullopt,
                                  HttpHeaders headers = {}) const;

    // Streamed response: `onChunk` is called with each piece of the body as it
    // arrives (status 2xx only); the receive time-out then counts silence between
    // pieces rather than the whole transfer.
    QCoro::Task<RestResponse> sendStreamed(QByteArray method, QString path, std::optional<QByteArray> body,
                                           HttpHeaders extraHeaders,
                                           std::function<void(const QByteArray &)> onChunk) const;

    // Head-only receive mode, for answers that stream for as long as the server
    // needs (AI vendors): answers as soon as a 2xx status and its headers have
    // arrived, and the body is then read piece by piece from the StreamedResponse.
    // The receive time-out bounds only the wait for status and headers; the body
    // has no size limit and no time-out. A failure before the body (connection,
    // time-out, a status outside 2xx with up to kStreamErrorBodyBytes of its body)
    // is an ApiException; one while the body is read is a BodyInterruptedError.
    // `abort`, when fired, closes the connection at once: before the head it is an
    // ApiException of kind Cancelled, afterwards the body simply ends.
    QCoro::Task<std::unique_ptr<StreamedResponse>> openStreamed(QByteArray method, QString path,
                                                                std::optional<QByteArray> body,
                                                                HttpHeaders extraHeaders = {},
                                                                std::shared_ptr<AbortSignal> abort = {}) const;
    static constexpr qint64 kStreamErrorBodyBytes = 64 * 1024;

    static HttpHeaders bearer(const QString &accessToken)
    {
        return {{"Authorization", QByteArray("Bearer ") + accessToken.toUtf8()}};
    }

    // Redirects followed in a row before a call fails.
    static constexpr int kMaxRedirects = 10;

private:
    QCoro::Task<RestResponse> run(QByteArray method, QString path, std::optional<QByteArray> body,
                                  HttpHeaders extraHeaders, std::function<void(const QByteArray &)> onChunk) const;
    // One request, no redirect followed: a redirect comes back as a response with
    // its status and headers.
    QCoro::Task<RestResponse> attempt(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                      HttpHeaders extraHeaders, std::function<void(const QByteArray &)> onChunk) const;

    QCoro::Task<std::unique_ptr<StreamedResponse>> openOnce(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                            HttpHeaders extraHeaders,
                                                            std::shared_ptr<AbortSignal> abort) const;

    RestOptions m_options;
    QNetworkAccessManager *m_nam;
};

// A streamed answer whose status and headers have arrived. Nothing beyond Qt's read
// buffer is taken from the network ahead of `next`; destroying it aborts the
// transfer and closes its connection.
class StreamedResponse : public QObject {
    Q_OBJECT
public:
    ~StreamedResponse() override;

    int status() const { return m_status; }
    const HttpHeaders &headers() const { return m_headers; }

    // The next piece of the body as it arrives, at most `maxBytes` of it (0: all
    // that has arrived); none once the body has ended or was aborted.
    // A connection that breaks meanwhile is a BodyInterruptedError.
    QCoro::Task<std::optional<QByteArray>> next(qint64 maxBytes = 0);
    // Stops the transfer; `next` then answers none.
    void abort();

signals:
    // Something moved: head, body bytes or the end.
    void progressed();

private:
    friend class RestClient;
    StreamedResponse(QNetworkReply *reply, ReplyTimeouts limits);

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ReplyTimers> m_timers;
    int m_status = 0;
    HttpHeaders m_headers;
};

// The body of a streamed answer as a lazy sequence of pieces of at most `maxPiece`
// bytes (0: whatever has arrived): read on demand, and aborted when the sequence is
// destroyed.
QCoro::AsyncGenerator<QByteArray> streamedBody(std::unique_ptr<StreamedResponse> response, qint64 maxPiece = 0);

// The process-wide network manager of the UI thread, for calls to the service's API.
QNetworkAccessManager *sharedNetworkManager();
// A second one for media transfers: large or stalled transfers take their
// connections from its own pool and never hold up the API's calls to the same host.
QNetworkAccessManager *transferNetworkManager();

} // namespace velto
