#pragma once
// Fetching addresses that other people put into messages (link previews, and the
// images of their cards). A sender must not be able to make the receiving client
// reach into its own machine or network, so every fetch goes through one check:
// - only http and https, with a host;
// - the host's addresses are resolved first and only public ones are used: no
//   loopback, private, shared, link-local, unspecified, multicast or reserved
//   targets (IPv4-mapped IPv6 addresses count as their IPv4 address);
// - the connection goes to the address that was checked (the name is not resolved
//   a second time), with the original host in the "Host" header and for the
//   certificate check;
// - the same check runs again at every redirect, followed by hand;
// - at most `maxBytes` of the body are read.
#include "foundation/errors.h"
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <QCoroTask>

class QNetworkAccessManager;

namespace velto {

// The address was refused before any request to it.
class WebTargetRefused : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "WebTargetRefused"; }
};

struct WebTargetPolicy {
    // Loopback targets pass too (tests against local fixture servers only).
    bool allowLoopback = false;
    // Every address the name resolves to must pass, not only the one connected to:
    // for a client that resolves the name again itself (the media player).
    bool everyAddress = false;
};

// Whether a resolved address may be reached.
bool isPublicWebAddress(const QHostAddress &address, const WebTargetPolicy &policy = {});
// Whether the address's form may be fetched at all: http or https with a host.
bool isFetchableWebUrl(const QUrl &url);

// The checked address to connect to for `url`: resolves its host (an address
// literal as it is) and answers the first permitted address; throws
// WebTargetRefused when the form is not fetchable or no address is permitted (with
// `everyAddress`, when any is not), and when the name does not resolve within
// `timeoutMs`.
QCoro::Task<QHostAddress> checkWebTarget(QUrl url, WebTargetPolicy policy = {}, int timeoutMs = 5000);

struct WebFetchOptions {
    WebTargetPolicy policy;
    int connectTimeoutMs = 5000; // name lookup and connection, per hop
    int receiveTimeoutMs = 5000; // from the request sent to the whole body, per hop
    qint64 maxBytes = 1 << 20;   // more is not read
    int maxRedirects = 5;
    HttpHeaders headers;
};

struct WebFetchResult {
    int status = 0;
    QUrl url;               // after redirects
    QByteArray contentType; // the header as sent, empty when none
    QByteArray body;        // at most maxBytes
    bool truncated = false; // the body went on beyond maxBytes
};

// GET with the checks above; cookies are neither sent nor kept. Throws
// WebTargetRefused for a refused target (also one a redirect leads to),
// ApiException for connection failures, time-outs and too many redirects; any
// status that arrives is answered, not thrown.
QCoro::Task<WebFetchResult> fetchWebResource(QUrl url, WebFetchOptions options, QNetworkAccessManager *nam = nullptr);

} // namespace velto
