/*
 * Sends HTTP requests through Qt's network manager and turns the replies into RestResponse values
 * or ApiException subclasses. Buffered calls go through run, which calls attempt once per hop and
 * follows redirects itself through redirectTarget and redirectMethod. ReplyTimers enforce a
 * connect limit, a receive limit and a minimum byte rate on one reply by aborting it and recording
 * the cause. Streamed calls go through openStreamed and openOnce, which return a StreamedResponse
 * as soon as the status and headers are known. The caller then reads that response piece by piece
 * through next() or streamedBody. Two process-wide managers are created lazily and shared by every
 * client that is not given its own.
 */
#include "foundation/rest_client.h"
#include "foundation/errors.h"
#include "foundation/signal_wait.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace velto {

// An empty body throws FormatError before any parsing, and `what` names the call in both errors;
// otherwise the body is parsed under the reply limits.
Json RestResponse::jsonObject(const char *what) const
{
    if (body.isEmpty())
        throw FormatError(QStringLiteral("%1: the response has no body").arg(QLatin1String(what)));
    return parseJsonObject(body, what, JsonLimits::reply());
}

// A linear, case-insensitive scan: when a name repeats, the first pair wins. Absent gives nullopt,
// which is different from a header that is present but empty.
std::optional<QByteArray> RestResponse::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

namespace {
// The manager is parented to the application object, so it goes away with it. The QPointers below
// then read null, and the next call makes a new manager.
QNetworkAccessManager *makeNetworkManager()
{
    auto *nam = new QNetworkAccessManager(QCoreApplication::instance());
    // Each request sets its own policy (RestOptions::redirects); this is the fallback.
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam;
}
} // namespace

// Keeps its own lazily made manager, separate from the one transferNetworkManager keeps.
QNetworkAccessManager *sharedNetworkManager()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam)
        nam = makeNetworkManager();
    return nam;
}

QNetworkAccessManager *transferNetworkManager()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam)
        nam = makeNetworkManager();
    return nam;
}

// A null `nam` falls back to the shared manager.
RestClient::RestClient(RestOptions options, QNetworkAccessManager *nam)
    : m_options(std::move(options)), m_nam(nam ? nam : sharedNetworkManager())
{}

QCoro::Task<RestResponse> RestClient::send(QByteArray method, QString path, std::optional<QByteArray> body,
                                           HttpHeaders extraHeaders) const
{
    return run(std::move(method), std::move(path), std::move(body), std::move(extraHeaders), {});
}

// Differs from send only in `onChunk`. An empty function makes attempt collect the whole body
// instead.
QCoro::Task<RestResponse> RestClient::sendStreamed(QByteArray method, QString path, std::optional<QByteArray> body,
                                                   HttpHeaders extraHeaders,
                                                   std::function<void(const QByteArray &)> onChunk) const
{
    return run(std::move(method), std::move(path), std::move(body), std::move(extraHeaders), std::move(onChunk));
}

namespace {
// An absent Json means no body at all, which is not the same as a JSON null.
std::optional<QByteArray> encodeBody(const std::optional<Json> &body)
{
    if (!body)
        return std::nullopt;
    return dumpJson(*body);
}
} // namespace

QCoro::Task<RestResponse> RestClient::get(QString path, HttpHeaders headers) const
{
    return send("GET", std::move(path), std::nullopt, std::move(headers));
}
QCoro::Task<RestResponse> RestClient::post(QString path, std::optional<Json> body, HttpHeaders headers) const
{
    return send("POST", std::move(path), encodeBody(body), std::move(headers));
}
QCoro::Task<RestResponse> RestClient::patch(QString path, std::optional<Json> body, HttpHeaders headers) const
{
    return send("PATCH", std::move(path), encodeBody(body), std::move(headers));
}
QCoro::Task<RestResponse> RestClient::put(QString path, std::optional<Json> body, HttpHeaders headers) const
{
    return send("PUT", std::move(path), encodeBody(body), std::move(headers));
}
QCoro::Task<RestResponse> RestClient::del(QString path, std::optional<Json> body, HttpHeaders headers) const
{
    return send("DELETE", std::move(path), encodeBody(body), std::move(headers));
}

namespace {

// Any Qt error not listed here becomes Unknown. That includes SSL errors other than a failed
// handshake.
ApiException::Kind kindOf(QNetworkReply::NetworkError e)
{
    using E = QNetworkReply::NetworkError;
    switch (e) {
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
        return ApiException::Kind::ConnectionError;
    case E::SslHandshakeFailedError:
        return ApiException::Kind::BadCertificate;
    case E::OperationCanceledError:
        return ApiException::Kind::Cancelled;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return ApiException::Kind::ReceiveTimeout;
    default:
        return ApiException::Kind::Unknown;
    }
}

} // namespace

namespace {

// 256 KiB (262144 bytes), used as the cap on each reply's read buffer.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// The address of a call. An id from outside that reads "." or ".." (however its dots
// are escaped) would be resolved away as a dot-segment and send the call, with the
// session's bearer, to another resource: such a path is refused before any request.
QUrl requestUrl(const QString &baseUrl, const QString &path)
{
    // Only the part before '?' is checked, so the query may contain dots. For example
    // "/x/%2E%2E?a=.." throws, while "/v1.2/x" passes because its segment does not decode to a dot
    // segment.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    const QStringView route = QStringView(path).left(query < 0 ? path.size() : query);
    for (const QStringView segment : route.split(QLatin1Char('/'))) {
        // A segment with no '.' and no '%' cannot decode to "." or "..", so it is skipped without
        // decoding.
        if (!segment.contains(QLatin1Char('.')) && !segment.contains(QLatin1Char('%')))
            continue;
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            throw ArgumentError(QStringLiteral("a request path may not hold a dot segment: ") + path);
    }
    // The base is joined as plain text, not resolved, so any path already in the base URL is kept.
    return QUrl(baseUrl + path);
}

// Scheme, host and port, with the scheme's default port filled in.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &u) { return u.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// 300 and 304 are not treated as redirects.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// The connect timer runs until startReceiving stops it, and the receive timer aborts on silence or
// on overrun. The rate timer polls every 250 ms. Every connection uses the reply as its context,
// so no callback outlives the reply.
ReplyTimers::ReplyTimers(QNetworkReply *reply, ReplyTimeouts limits)
    : m_reply(reply), m_limits(limits), m_connect(std::make_unique<QTimer>()), m_receive(std::make_unique<QTimer>()),
      m_rate(std::make_unique<QTimer>())
{
    m_connect->setSingleShot(true);
    m_receive->setSingleShot(true);
    // The cause is recorded before abort(), so that attempt can tell this time-out apart from the
    // cancellation error that abort produces.
    QObject::connect(m_connect.get(), &QTimer::timeout, m_reply, [this] {
        m_timedOut = ApiException::Kind::ConnectTimeout;
        m_reply->abort();
    });
    QObject::connect(m_receive.get(), &QTimer::timeout, m_reply, [this] {
        m_timedOut = ApiException::Kind::ReceiveTimeout;
        m_reply->abort();
    });
    QObject::connect(m_rate.get(), &QTimer::timeout, m_reply, [this] { checkRate(); });
    // Once the request is out, the connect limit no longer applies.
    QObject::connect(m_reply, &QNetworkReply::requestSent, m_connect.get(), [this] { startReceiving(); });
    const bool silence = m_limits.receive == ReceiveTimeout::Silence;
    // In silence mode bytes moving either way show the connection alive: a long upload
    // is not a connect time-out, and a long download is not a receive time-out. The
    // rate floor counts them in either mode.
    QObject::connect(m_reply, &QNetworkReply::uploadProgress, m_connect.get(), [this, silence](qint64 sent, qint64) {
        // Taking the maximum keeps the counter from going backwards if a later report is lower.
        m_sent = std::max(m_sent, sent);
        if (sent > 0 && silence)
            startReceiving();
    });
    QObject::connect(m_reply, &QNetworkReply::downloadProgress, m_connect.get(),
                     [this, silence](qint64 received, qint64) {
                         m_received = std::max(m_received, received);
                         if (received > 0 && silence)
                             startReceiving();
                     });
    // A value of 0 or less means no connect limit.
    if (m_limits.connectMs > 0)
        m_connect->start(m_limits.connectMs);
}

ReplyTimers::~ReplyTimers() = default;

// This may run many times, and each call restarts the receive timer. The start time and the rate
// timer are set only on the first call.
void ReplyTimers::startReceiving()
{
    m_connect->stop();
    if (m_limits.receiveMs > 0)
        m_receive->start(m_limits.receiveMs);
    if (!m_sentAt.isValid()) {
        m_sentAt.start();
        if (m_limits.minBytesPerSecond > 0)
            m_rate->start(250);
    }
}

// attempt calls this only for 2xx chunks handed to onChunk, so each delivered chunk restarts the
// receive limit.
void ReplyTimers::pieceArrived()
{
    if (m_limits.receiveMs > 0)
        m_receive->start(m_limits.receiveMs);
}

// Example: with receiveMs 10000 and a floor of 1000 B/s, nothing is checked before 10 s. At 15 s,
// counted is 5000 ms, so at least 5000 bytes sent plus received are needed. A negative receiveMs
// gives no grace.
void ReplyTimers::checkRate()
{
    // One receive time-out of grace for the server to get going, then the bytes moved
    // must keep up with the floor's pace since then: a transfer of n bytes has at
    // most grace + n / rate.
    const qint64 grace = std::max(0, m_limits.receiveMs);
    const qint64 counted = m_sentAt.elapsed() - grace;
    // Once another timer has fired, the rate check does nothing more.
    if (counted <= 0 || m_timedOut)
        return;
    // Multiplying before dividing keeps sub-second precision.
    if (m_sent + m_received < m_limits.minBytesPerSecond * counted / 1000) {
        m_slow = true;
        m_timedOut = ApiException::Kind::ReceiveTimeout;
        m_reply->abort();
    }
}

// Called once the reply is finished, so that no timer aborts it or overwrites the recorded cause
// afterwards.
void ReplyTimers::stop()
{
    m_connect->stop();
    m_receive->stop();
    m_rate->stop();
}

// A connect time-out is reported first, then slowness, then the receive wording for the active
// mode.
QString ReplyTimers::failureText() const
{
    if (m_timedOut == ApiException::Kind::ConnectTimeout)
        return QStringLiteral("connection took longer than %1 ms").arg(m_limits.connectMs);
    if (m_slow)
        return QStringLiteral("slower than %1 bytes per second").arg(m_limits.minBytesPerSecond);
    return m_limits.receive == ReceiveTimeout::Silence
               ? QStringLiteral("nothing received for %1 ms").arg(m_limits.receiveMs)
               : QStringLiteral("receiving took longer than %1 ms").arg(m_limits.receiveMs);
}

namespace {

// Where a redirect answer leads when the client follows it; none when the answer is
// no redirect. A refused redirect, or one too many, throws.
std::optional<QUrl> redirectTarget(const RestOptions &options, const QUrl &url, int status,
                                   const std::optional<QByteArray> &location, int followed, const QString &what,
                                   const QByteArray &body)
{
    // With no redirect to follow, the answer goes back to the caller unchanged.
    if (!isRedirectStatus(status) || !location || location->isEmpty())
        return std::nullopt;
    const QUrl target = url.resolved(QUrl::fromEncoded(*location));
    // SameOrigin requires the same scheme, host and port. Otherwise any http or https target is
    // allowed except a move from https to http.
    const bool refused =
        !target.isValid() ||
        (options.redirects == RedirectPolicy::SameOrigin
             ? !sameOrigin(url, target)
             : (url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")) ||
                   (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")));
    // The error keeps only the target's scheme, host and port.
    if (refused)
        throw RedirectRefusedError(
            status, target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                        .toString());
    // `followed` counts the hops already taken. With kMaxRedirects set to N, N redirects are
    // followed, and the redirect answer that arrives after them throws.
    if (followed == RestClient::kMaxRedirects)
        throw ApiException(ApiException::Kind::BadResponse, status, body,
                           QStringLiteral("%1: more than %2 redirects").arg(what).arg(RestClient::kMaxRedirects));
    return target;
}

// A 303, or a 301 or 302 after a POST, goes on as a GET without a body.
void redirectMethod(int status, QByteArray &method, std::optional<QByteArray> &body)
{
    // A 307 or 308 keeps its method and body. A 303 turns any method except HEAD into GET, and the
    // body is dropped even for HEAD.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        if (method != "HEAD")
            method = "GET";
        body.reset();
    }
}

} // namespace

// Qt's own following of redirects (6.4) may send the original request a second time
// when the redirect comes back on a busy machine, and then fail the call: a POST
// would reach the service twice. Each redirect is therefore a request of our own.
QCoro::Task<RestResponse> RestClient::run(QByteArray method, QString path, std::optional<QByteArray> body,
                                          HttpHeaders extraHeaders,
                                          std::function<void(const QByteArray &)> onChunk) const
{
    // Error texts keep naming the original method and path, even after redirects.
    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(method), path);
    QUrl url = requestUrl(m_options.baseUrl, path);
    for (int followed = 0;; ++followed) {
        // attempt throws on failures; redirect answers come back as ordinary responses for
        // redirectTarget to judge.
        RestResponse response = co_await attempt(method, url, body, extraHeaders, onChunk);
        const std::optional<QUrl> target =
            redirectTarget(m_options, url, response.status, response.header("Location"), followed, what, response.body);
        if (!target)
            co_return response;
        // The default and extra headers are sent again unchanged to the next target.
        redirectMethod(response.status, method, body);
        url = *target;
    }
}

QCoro::Task<RestResponse> RestClient::attempt(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                              HttpHeaders extraHeaders,
                                              std::function<void(const QByteArray &)> onChunk) const
{
    const QString path = url.path();
    QNetworkRequest request(url);
    // Extra headers are set after the defaults, so an extra header with the same name replaces the
    // default.
    for (const auto &[k, v] : m_options.defaultHeaders)
        request.setRawHeader(k, v);
    for (const auto &[k, v] : extraHeaders)
        request.setRawHeader(k, v);
    // Our own timers decide; Qt's transfer time-out would only count inactivity.
    request.setTransferTimeout(0);
    // Redirects come back as they are; run() decides whether and how to follow them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The reply is released with deleteLater on every exit, including throws, so it is never
    // deleted while Qt may still be delivering one of its signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        body ? m_nam->sendCustomRequest(request, method, *body) : m_nam->sendCustomRequest(request, method),
        [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *r = reply.get();

    bool tooLarge = false;
    const qint64 maxBytes = m_options.maxResponseBytes;
    // A limit of 0 or less means no size limit.
    if (maxBytes > 0) {
        // A declared length beyond the limit: refused on the headers.
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
            bool known = false;
            // When the header is absent or unparsable, `known` stays false and only the byte count
            // in take enforces the limit.
            const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            // The `!tooLarge` test keeps abort() from running twice.
            if (known && declared > maxBytes && !tooLarge) {
                tooLarge = true;
                r->abort();
            }
        });
    }

    // The body is taken in as it arrives, through a bounded read buffer: Qt stops
    // reading from the network while that buffer is full, so no more than the limit
    // and one buffer of a body ever sits in memory.
    r->setReadBufferSize(kReadBufferBytes);
    ReplyTimers timers(r, ReplyTimeouts::of(m_options));
    QByteArray received;
    qint64 total = 0;
    // Every piece counts toward the limit, error bodies included. Example: with a limit of 1000,
    // pieces of 600 and then 500 bring the total to 1100, so the reply is aborted and the second
    // piece is discarded.
    const auto take = [&] {
        if (tooLarge)
            return;
        const QByteArray piece = r->readAll();
        if (piece.isEmpty())
            return;
        total += piece.size();
        if (maxBytes > 0 && total > maxBytes) {
            tooLarge = true;
            r->abort();
            return;
        }
        // Only 2xx bodies are streamed to onChunk; other bodies are collected, so the error can
        // carry them.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (onChunk && status >= 200 && status < 300) {
            timers.pieceArrived();
            onChunk(piece);
            return;
        }
        received += piece;
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, take);

    // Checking isFinished first avoids waiting for a signal that has already fired.
    if (!r->isFinished())
        co_await nextEmission(r, &QNetworkReply::finished);
    timers.stop();

    RestResponse response;
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // This check catches an abort during the transfer. The one after take() catches bytes still
    // buffered at the end that push the total over the limit.
    if (tooLarge)
        throw ResponseTooLargeError(statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt,
                                    maxBytes);
    // Drains bytes that arrived with `finished` but without a readyRead.
    take();
    if (tooLarge)
        throw ResponseTooLargeError(statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt,
                                    maxBytes);
    response.body = received;
    response.headers = r->rawHeaderPairs();

    // The recorded time-out takes precedence, because the abort made Qt report a cancellation.
    if (const auto timedOut = timers.timedOut())
        throw ApiException(*timedOut, std::nullopt, {}, timers.failureText());
    const bool complete = r->error() == QNetworkReply::NoError;
    // A status together with a completed transfer, or any non-2xx status, is treated as an HTTP
    // answer. A 2xx whose body broke off falls through to the network-error path.
    if (statusAttr.isValid() && (complete || statusAttr.toInt() < 200 || statusAttr.toInt() > 299)) {
        response.status = statusAttr.toInt();
        // Accepted answers are any 2xx, a status below 500 that statusIsResponse admits, and a
        // redirect that has a Location for run to judge. Every 5xx throws.
        const bool accepted =
            (response.status >= 200 && response.status <= 299) ||
            (response.status < 500 && m_options.statusIsResponse && m_options.statusIsResponse(response.status)) ||
            (isRedirectStatus(response.status) && !r->rawHeader("Location").isEmpty());
        if (!accepted)
            throw ApiException(ApiException::Kind::BadResponse, response.status, response.body,
                               QStringLiteral("%1 %2 answered %3")
                                   .arg(QString::fromLatin1(method), path, QString::number(response.status)));
        co_return response;
    }
    // No status is known on this path, so the exception carries none.
    const auto kind = kindOf(r->error());
    QString text = r->errorString();
    if (kind == ApiException::Kind::ConnectionError)
        text = QStringLiteral("Connection error: ") + text;
    throw ApiException(kind, std::nullopt, response.body, text);
}

} // namespace velto

namespace velto {

// Funnels the reply's three signals into one `progressed`, so a waiter wakes on any change and
// then re-checks the state.
StreamedResponse::StreamedResponse(QNetworkReply *reply, ReplyTimeouts limits)
    : m_reply(reply), m_timers(std::make_unique<ReplyTimers>(reply, limits))
{
    const auto moved = [this] { emit progressed(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, moved);
    connect(reply, &QNetworkReply::readyRead, this, moved);
    connect(reply, &QNetworkReply::finished, this, moved);
}

// Dropping the response closes its connection.
StreamedResponse::~StreamedResponse() { abort(); }

// Repeated calls do nothing, because m_reply is cleared first. Disconnecting before abort() keeps
// the aborting reply from emitting `progressed` again.
void StreamedResponse::abort()
{
    if (m_timers)
        m_timers->stop();
    m_timers.reset();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

// Buffered bytes are returned first, even after the reply has finished. A clean end or an earlier
// abort gives nullopt. A maxBytes of 0 or less reads everything available.
QCoro::Task<std::optional<QByteArray>> StreamedResponse::next(qint64 maxBytes)
{
    for (;;) {
        if (!m_reply)
            co_return std::nullopt;
        if (m_reply->bytesAvailable() > 0) {
            QByteArray piece = maxBytes > 0 ? m_reply->read(maxBytes) : m_reply->readAll();
            co_return piece;
        }
        if (m_reply->isFinished()) {
            if (m_reply->error() == QNetworkReply::NoError)
                co_return std::nullopt;
            const QString text = QStringLiteral("the answer broke off: ") + m_reply->errorString();
            abort();
            throw BodyInterruptedError(m_status, text);
        }
        // Waits for any movement, then loops to re-check.
        co_await nextEmission(this, &StreamedResponse::progressed);
    }
}

// The generator owns the response; destroying the generator early aborts the connection.
QCoro::AsyncGenerator<QByteArray> streamedBody(std::unique_ptr<StreamedResponse> response, qint64 maxPiece)
{
    while (std::optional<QByteArray> piece = co_await response->next(maxPiece))
        co_yield *piece;
}

// The same redirect loop as run, but a redirect response is dropped, closing its connection,
// before the next hop.
QCoro::Task<std::unique_ptr<StreamedResponse>> RestClient::openStreamed(QByteArray method, QString path,
                                                                        std::optional<QByteArray> body,
                                                                        HttpHeaders extraHeaders,
                                                                        std::shared_ptr<AbortSignal> abort) const
{
    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(method), path);
    QUrl url = requestUrl(m_options.baseUrl, path);
    for (int followed = 0;; ++followed) {
        std::unique_ptr<StreamedResponse> response = co_await openOnce(method, url, body, extraHeaders, abort);
        // A RestResponse is built only to reuse its header lookup.
        const RestResponse head{response->status(), {}, response->headers()};
        const std::optional<QUrl> target =
            redirectTarget(m_options, url, head.status, head.header("Location"), followed, what, {});
        if (!target)
            co_return response;
        response.reset();
        redirectMethod(head.status, method, body);
        url = *target;
    }
}

QCoro::Task<std::unique_ptr<StreamedResponse>> RestClient::openOnce(QByteArray method, QUrl url,
                                                                    std::optional<QByteArray> body,
                                                                    HttpHeaders extraHeaders,
                                                                    std::shared_ptr<AbortSignal> abort) const
{
    // Returns an exception value, so each check throws a fresh one.
    const auto aborted = [] {
        return ApiException(ApiException::Kind::Cancelled, std::nullopt, {}, QStringLiteral("the request was aborted"));
    };
    // An already-aborted signal means nothing is sent.
    if (abort && abort->isAborted())
        throw aborted();
    const QString path = url.path();
    QNetworkRequest request(url);
    for (const auto &[k, v] : m_options.defaultHeaders)
        request.setRawHeader(k, v);
    for (const auto &[k, v] : extraHeaders)
        request.setRawHeader(k, v);
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *r =
        body ? m_nam->sendCustomRequest(request, method, *body) : m_nam->sendCustomRequest(request, method);
    // Qt stops reading from the network while this buffer is full: a reader that
    // pauses holds back the server instead of filling memory.
    r->setReadBufferSize(kReadBufferBytes);
    // The whole-response receive time-out runs only until the head has arrived.
    std::unique_ptr<StreamedResponse> response(new StreamedResponse(
        r, ReplyTimeouts{m_options.connectTimeoutMs, m_options.receiveTimeoutMs, ReceiveTimeout::WholeResponse, 0}));
    if (abort) {
        // Closes the connection now and wakes whoever waits on it; the reply is not
        // touched again once aborted.
        StreamedResponse *watched = response.get();
        // The response is the connection's context, so the connection ends when the response is
        // destroyed.
        QObject::connect(abort.get(), &AbortSignal::aborted, watched, [watched] {
            watched->abort();
            emit watched->progressed();
        });
    }
    for (;;) {
        if (abort && abort->isAborted())
            throw aborted();
        // A valid status attribute means the head has arrived.
        if (r->isFinished() || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            break;
        co_await nextEmission(response.get(), &StreamedResponse::progressed);
    }

    // A recorded time-out takes precedence over Qt's error.
    const auto failed = [&]() -> ApiException {
        if (const auto timedOut = response->m_timers->timedOut())
            return ApiException(*timedOut, std::nullopt, {}, response->m_timers->failureText());
        const auto kind = kindOf(r->error());
        QString text = r->errorString();
        if (kind == ApiException::Kind::ConnectionError)
            text = QStringLiteral("Connection error: ") + text;
        return ApiException(kind, std::nullopt, {}, text);
    };
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The reply finished without any HTTP answer.
    if (!statusAttr.isValid())
        throw failed();
    response->m_status = statusAttr.toInt();
    response->m_headers = r->rawHeaderPairs();
    const int status = response->m_status;
    // Stopping the timers leaves the caller's reading pace unlimited by them.
    if (status >= 200 && status <= 299) {
        response->m_timers->stop();
        co_return response;
    }
    // Redirect responses are returned with their timers still running; openStreamed drops them
    // straight away.
    if (isRedirectStatus(status) && !r->rawHeader("Location").isEmpty())
        co_return response;
    // A refusal: its body says why, read within the same time-out and only so far.
    QByteArray errorBody;
    // The timers are still running, so the receive limit also bounds this read.
    for (;;) {
        if (abort && abort->isAborted())
            throw aborted();
        // Reads at most the remaining room. For example, with a cap of 4096 and 3000 bytes held,
        // at most 1096 more are read.
        errorBody += r->read(kStreamErrorBodyBytes - errorBody.size());
        if (errorBody.size() >= kStreamErrorBodyBytes || r->isFinished() || response->m_timers->timedOut())
            break;
        co_await nextEmission(response.get(), &StreamedResponse::progressed);
    }
    // The exception carries whatever part of the body was read.
    throw ApiException(ApiException::Kind::BadResponse, status, errorBody,
                       QStringLiteral("%1 %2 answered %3").arg(QString::fromLatin1(method), path).arg(status));
}

} // namespace velto
