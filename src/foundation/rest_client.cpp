#include "foundation/rest_client.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace velto {

Json RestResponse::jsonObject(const char *what) const
{
    if (body.isEmpty())
        throw FormatError(QStringLiteral("%1: the response has no body").arg(QLatin1String(what)));
    return parseJsonObject(body, what);
}

std::optional<QByteArray> RestResponse::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

QNetworkAccessManager *sharedNetworkManager()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects are followed only when they keep the same protection.
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return nam;
}

RestClient::RestClient(RestOptions options, QNetworkAccessManager *nam)
    : m_options(std::move(options)), m_nam(nam ? nam : sharedNetworkManager())
{}

QCoro::Task<RestResponse> RestClient::send(QByteArray method, QString path, std::optional<QByteArray> body,
                                           HttpHeaders extraHeaders) const
{
    return run(std::move(method), std::move(path), std::move(body), std::move(extraHeaders), {});
}

QCoro::Task<RestResponse> RestClient::sendStreamed(QByteArray method, QString path, std::optional<QByteArray> body,
                                                   HttpHeaders extraHeaders,
                                                   std::function<void(const QByteArray &)> onChunk) const
{
    return run(std::move(method), std::move(path), std::move(body), std::move(extraHeaders), std::move(onChunk));
}

namespace {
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

QCoro::Task<RestResponse> RestClient::run(QByteArray method, QString path, std::optional<QByteArray> body,
                                          HttpHeaders extraHeaders,
                                          std::function<void(const QByteArray &)> onChunk) const
{
    QNetworkRequest request(QUrl(m_options.baseUrl + path));
    for (const auto &[k, v] : m_options.defaultHeaders)
        request.setRawHeader(k, v);
    for (const auto &[k, v] : extraHeaders)
        request.setRawHeader(k, v);
    // Our own timers decide; Qt's transfer time-out would only count inactivity.
    request.setTransferTimeout(0);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        body ? m_nam->sendCustomRequest(request, method, *body) : m_nam->sendCustomRequest(request, method),
        [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *r = reply.get();

    std::optional<ApiException::Kind> timedOut;
    QTimer connectTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, r, [&] {
        timedOut = ApiException::Kind::ConnectTimeout;
        r->abort();
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, r, [&] {
        timedOut = ApiException::Kind::ReceiveTimeout;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::requestSent, &connectTimer, [&] {
        connectTimer.stop();
        if (m_options.receiveTimeoutMs > 0)
            receiveTimer.start(m_options.receiveTimeoutMs);
    });

    QByteArray received;
    bool streaming = false;
    if (onChunk) {
        QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 200 && status < 300) {
                streaming = true;
                if (m_options.receiveTimeoutMs > 0)
                    receiveTimer.start(m_options.receiveTimeoutMs);
                onChunk(r->readAll());
            }
        });
    }
    if (m_options.connectTimeoutMs > 0)
        connectTimer.start(m_options.connectTimeoutMs);

    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    connectTimer.stop();
    receiveTimer.stop();

    RestResponse response;
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    received += r->readAll();
    if (streaming && onChunk && !received.isEmpty()) {
        onChunk(received);
        received.clear();
    }
    response.body = received;
    response.headers = r->rawHeaderPairs();

    if (timedOut) {
        const QString what = *timedOut == ApiException::Kind::ConnectTimeout
                                 ? QStringLiteral("connection took longer than %1 ms").arg(m_options.connectTimeoutMs)
                                 : QStringLiteral("receiving took longer than %1 ms").arg(m_options.receiveTimeoutMs);
        throw ApiException(*timedOut, std::nullopt, {}, what);
    }
    const bool complete = r->error() == QNetworkReply::NoError;
    if (statusAttr.isValid() && (complete || statusAttr.toInt() < 200 || statusAttr.toInt() > 299)) {
        response.status = statusAttr.toInt();
        const bool accepted =
            (response.status >= 200 && response.status <= 299) ||
            (response.status < 500 && m_options.statusIsResponse && m_options.statusIsResponse(response.status));
        if (!accepted)
            throw ApiException(
                ApiException::Kind::BadResponse, response.status, response.body,
                QStringLiteral("%1 %2 answered %3").arg(QString::fromLatin1(method), path).arg(response.status));
        co_return response;
    }
    const auto kind = kindOf(r->error());
    QString text = r->errorString();
    if (kind == ApiException::Kind::ConnectionError)
        text = QStringLiteral("Connection error: ") + text;
    throw ApiException(kind, std::nullopt, response.body, text);
}

} // namespace velto
