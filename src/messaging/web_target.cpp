/*
 * Decides whether a URL may be fetched and then fetches it. checkWebTarget resolves the host with
 * a time limit and picks an address that passes the public-address rules. fetchWebResource loops
 * over hops and checks each redirect target again before fetchOnce connects to that exact address.
 * fetchOnce pins the connection to the checked address but keeps the original name for Host and
 * certificate verification, reads at most maxBytes, and turns transport failures into
 * ApiException. The address tests work on a 32-bit IPv4 value or on the 16 bytes of an IPv6
 * address, and IPv6 forms that embed IPv4 are judged by the embedded address.
 */
#include "messaging/web_target.h"

#include "foundation/api_exception.h"
#include "foundation/signal_wait.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QCoroFuture>
#include <QCoroSignal>

namespace velto {

namespace {

bool inV4(quint32 a, quint32 net, int bits) { return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits)); }

// Packs four octets big-endian, the same order toIPv4Address returns: v4(192,168,0,0) is
// 0xC0A80000.
quint32 v4(int a, int b, int c, int d) { return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d); }

bool isPublicV4(quint32 a, const WebTargetPolicy &policy)
{
    // Loopback is tested first, so the policy alone decides it; no entry in the refused list
    // covers 127/8.
    if (inV4(a, v4(127, 0, 0, 0), 8))
        return policy.allowLoopback;
    struct Net {
        quint32 net;
        int bits;
    };
    static const Net refused[] = {
        {v4(0, 0, 0, 0), 8},      // unspecified, "this network"
        {v4(10, 0, 0, 0), 8},     // private
        {v4(100, 64, 0, 0), 10},  // shared address space
        {v4(169, 254, 0, 0), 16}, // link-local
        {v4(172, 16, 0, 0), 12},  // private
        {v4(192, 0, 0, 0), 24},   // protocol assignments
        {v4(192, 168, 0, 0), 16}, // private
        {v4(198, 18, 0, 0), 15},  // benchmarking
        {v4(224, 0, 0, 0), 4},    // multicast
        {v4(240, 0, 0, 0), 4},    // reserved, broadcast
    };
    // The first matching prefix refuses the address; an address outside every listed prefix counts
    // as public.
    for (const Net &n : refused)
        if (inV4(a, n.net, n.bits))
            return false;
    return true;
}

// Reads four bytes of the IPv6 address, starting at `at`, as one big-endian IPv4 value.
quint32 v4At(const Q_IPV6ADDR &b, int at)
{
    return quint32(b[at]) << 24 | quint32(b[at + 1]) << 16 | quint32(b[at + 2]) << 8 | quint32(b[at + 3]);
}

bool isPublicV6(const Q_IPV6ADDR &b, const WebTargetPolicy &policy)
{
    // True when bytes [from, to) are all zero.
    auto zeros = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (b[i] != 0)
                return false;
        return true;
    };
    // ::/96 (unspecified, loopback, IPv4-compatible) and ::ffff:0:0/96 (IPv4-mapped)
    // carry an IPv4 address or are special.
    if (zeros(0, 10) && ((b[10] == 0 && b[11] == 0) || (b[10] == 0xff && b[11] == 0xff))) {
        if (b[10] == 0 && zeros(10, 15) && b[15] <= 1) // :: and ::1
            return b[15] == 1 && policy.allowLoopback;
        return isPublicV4(v4At(b, 12), policy);
    }
    // 64:ff9b::/96 translates to the embedded IPv4 address; 2002::/16 tunnels to it.
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zeros(4, 12))
        return isPublicV4(v4At(b, 12), policy);
    // For 2002::/16 the IPv4 address sits in bytes 2 to 5, right after the prefix, not in the last
    // four bytes.
    if (b[0] == 0x20 && b[1] == 0x02)
        return isPublicV4(v4At(b, 2), policy);
    if ((b[0] & 0xfe) == 0xfc) // unique local fc00::/7
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) // link-local fe80::/10
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) // site-local fec0::/10
        return false;
    if (b[0] == 0xff) // multicast
        return false;
    // Any address not caught above, including global unicast, counts as public.
    return true;
}

} // namespace

bool isPublicWebAddress(const QHostAddress &address, const WebTargetPolicy &policy)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isPublicV4(address.toIPv4Address(), policy);
    case QAbstractSocket::IPv6Protocol:
        return isPublicV6(address.toIPv6Address(), policy);
    // Any address that is neither IPv4 nor IPv6, such as a null QHostAddress, is refused.
    default:
        return false;
    }
}

bool isFetchableWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

namespace {

// The host's addresses, or none when the lookup fails or takes too long.
QCoro::Task<QList<QHostAddress>> resolve(QString host, int timeoutMs)
{
    // An address literal skips the lookup and is returned as it is; checkWebTarget still judges
    // it.
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return QList<QHostAddress>{literal};
    // The promise is shared by the lookup callback and the timer. settle ignores every call after
    // the first, so the future receives a single result, whichever of the two fires first.
    auto promise = std::make_shared<QPromise<QList<QHostAddress>>>();
    QFuture<QList<QHostAddress>> future = promise->future();
    promise->start();
    auto settle = [promise](QList<QHostAddress> addresses) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(addresses));
        promise->finish();
    };
    // The lookup and timer handlers use `context`, which lives in this coroutine frame, as their
    // context object.
    QObject context;
    const int id = QHostInfo::lookupHost(host, &context, [settle](const QHostInfo &info) {
        settle(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [settle, id] {
        // On time-out the pending lookup is aborted and an empty list settles the future;
        // checkWebTarget then reports that the host does not resolve.
        QHostInfo::abortHostLookup(id);
        settle({});
    });
    timer.start(timeoutMs);
    co_return co_await future;
}

} // namespace

QCoro::Task<QHostAddress> checkWebTarget(QUrl url, WebTargetPolicy policy, int timeoutMs)
{
    if (!isFetchableWebUrl(url))
        throw WebTargetRefused(QStringLiteral("only http and https addresses with a host are fetched"));
    const QList<QHostAddress> addresses = co_await resolve(url.host(), timeoutMs);
    if (addresses.isEmpty())
        throw WebTargetRefused(QStringLiteral("the host does not resolve"));
    // With everyAddress, one failing address refuses the whole host, and the first resolved
    // address is the one used.
    if (policy.everyAddress) {
        for (const QHostAddress &a : addresses)
            if (!isPublicWebAddress(a, policy))
                throw WebTargetRefused(QStringLiteral("the host resolves to an address that is not public"));
        co_return addresses.first();
    }
    // Without everyAddress, failing addresses are skipped and the first passing one is used.
    for (const QHostAddress &a : addresses)
        if (isPublicWebAddress(a, policy))
            co_return a;
    throw WebTargetRefused(QStringLiteral("the host resolves to no public address"));
}

namespace {

bool isRedirect(int status)
{
    // Only these statuses are followed; a 300 or 304, for example, is returned as the result.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    int status = 0;
    QByteArray contentType;
    QByteArray location;
    QByteArray body;
    bool truncated = false;
};

QCoro::Task<Hop> fetchOnce(QNetworkAccessManager *nam, QUrl url, QHostAddress target, const WebFetchOptions &options)
{
    QUrl pinned = url;
    pinned.setHost(target.toString());
    QNetworkRequest request(pinned);
    QByteArray host = QUrl::toAce(url.host());
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    request.setRawHeader("Host", host);
    request.setPeerVerifyName(url.host());
    // A connection verified for one name is never reused for another on the same address.
    request.setRawHeader("Connection", "close");
    // Caller headers are set after Host and Connection, so a caller header with the same name
    // replaces those values.
    for (const auto &[k, v] : options.headers)
        request.setRawHeader(k, v);
    // Redirects come back as replies instead of being followed, so fetchWebResource can check each
    // target before connecting.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's own transfer timeout is off; ReplyTimers is given connectTimeoutMs and receiveTimeoutMs
    // instead.
    request.setTransferTimeout(0);

    // The custom deleter calls deleteLater instead of deleting at once when the coroutine ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nam->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *r = reply.get();
    Hop hop;
    // Appends what is readable, up to maxBytes. The chunk that crosses the limit is cut to the
    // remaining room, marks the hop truncated and aborts the reply. Example: with maxBytes
    // 1048576, 1048000 bytes held and a 4096-byte chunk, 576 bytes are kept.
    auto take = [&] {
        const QByteArray chunk = r->readAll();
        const qint64 room = options.maxBytes - hop.body.size();
        if (chunk.size() > room) {
            hop.body.append(chunk.left(room));
            hop.truncated = true;
            r->abort();
            return;
        }
        hop.body.append(chunk);
    };
    // After truncation, further readyRead signals read nothing.
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        if (!hop.truncated)
            take();
    });
    ReplyTimers timers(r, ReplyTimeouts{options.connectTimeoutMs, options.receiveTimeoutMs});
    // The reply may already be finished here; in that case the finished signal is not awaited.
    if (!r->isFinished())
        co_await nextEmission(r, &QNetworkReply::finished);
    timers.stop();
    // Collects what arrived between the last readyRead and finished.
    if (!hop.truncated && r->isReadable())
        take();

    // A time-out is thrown before the status is looked at, so a server that sent headers but
    // stalled still fails.
    if (const auto timedOut = timers.timedOut())
        throw ApiException(*timedOut, std::nullopt, {}, timers.failureText());
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no response headers arrived, so the failure is reported as a connection
    // error.
    if (!status.isValid())
        throw ApiException(ApiException::Kind::ConnectionError, std::nullopt, {},
                           QStringLiteral("Connection error: ") + r->errorString());
    // A reply cut short by the size limit is still a reply; another failure after the
    // status arrived (connection lost mid-body) is not.
    // (Qt numbers network and proxy failures below 200, content and server statuses above.)
    if (!hop.truncated && r->error() != QNetworkReply::NoError && int(r->error()) < 200)
        throw ApiException(ApiException::Kind::ConnectionError, status.toInt(), {},
                           QStringLiteral("Connection error: ") + r->errorString());
    // Any status that arrived, including 4xx and 5xx, goes back to the caller as data.
    hop.status = status.toInt();
    hop.contentType = r->rawHeader("Content-Type");
    hop.location = r->rawHeader("Location");
    co_return hop;
}

} // namespace

QCoro::Task<WebFetchResult> fetchWebResource(QUrl url, WebFetchOptions options, QNetworkAccessManager *nam)
{
    // With no manager given, the shared one is used. The QPointer notices if the manager is
    // deleted while the target check is awaited.
    if (!nam)
        nam = sharedNetworkManager();
    QPointer<QNetworkAccessManager> manager(nam);
    // Each pass checks and fetches one hop, and `redirects` counts the hops already followed. With
    // maxRedirects 5, five redirects are followed and a sixth throws.
    for (int redirects = 0;; ++redirects) {
        const QHostAddress target = co_await checkWebTarget(url, options.policy, options.connectTimeoutMs);
        if (!manager)
            throw ApiException(ApiException::Kind::Cancelled, std::nullopt, {}, QStringLiteral("fetch cancelled"));
        Hop hop = co_await fetchOnce(manager, url, target, options);
        // A redirect status without a Location header ends the loop and is returned like any other
        // status.
        if (isRedirect(hop.status) && !hop.location.isEmpty()) {
            if (redirects >= options.maxRedirects)
                throw ApiException(ApiException::Kind::BadResponse, hop.status, {},
                                   QStringLiteral("more than %1 redirects").arg(options.maxRedirects));
            // A relative Location resolves against the current URL. The next pass checks the new
            // URL's form and addresses again before any request.
            const QUrl next = url.resolved(QUrl::fromEncoded(hop.location));
            if (!next.isValid())
                throw WebTargetRefused(QStringLiteral("a redirect to an invalid address"));
            url = next;
            continue;
        }
        WebFetchResult result;
        result.status = hop.status;
        // The last URL fetched, after every followed redirect.
        result.url = url;
        result.contentType = hop.contentType;
        result.body = std::move(hop.body);
        result.truncated = hop.truncated;
        co_return result;
    }
}

} // namespace velto
