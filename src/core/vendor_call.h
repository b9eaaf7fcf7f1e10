#pragma once
// One request to an AI vendor straight from this device, with the member's own key:
// what the assistant's back ends and the work AI features share. The key rides in
// a header, so a call keeps to the vendor's origin (no redirect elsewhere) and, but
// in a development build, to an https one. The failure texts are short fixed texts
// shown as they stand.
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velto {

namespace vendor_text {
inline QString keyInvalid() { return QStringLiteral("키가 올바르지 않아요."); }
inline QString keyForbidden() { return QStringLiteral("이 키에 권한이 없어요."); }
inline QString rateLimited() { return QStringLiteral("잠시 후 다시 시도해 주세요 (요청 한도)."); }
inline QString cannotConnect() { return QStringLiteral("연결할 수 없어요 (네트워크 확인)."); }
inline QString keyEmpty() { return QStringLiteral("키가 비어 있어요."); }
// "연결할 수 없어요 (201)." for a probe answered with an unexpected success status.
inline QString unexpectedStatus(int status) { return QStringLiteral("연결할 수 없어요 (%1).").arg(status); }
// A vendor origin that is not https outside a development build: no key goes there.
inline QString insecureVendor() { return QStringLiteral("보안 연결(https)이 아닌 주소에는 키를 보내지 않아요."); }
// A call the vendor refused, by its answer's status (none: no answer at all).
QString refusal(std::optional<int> status);
} // namespace vendor_text

// One request to a vendor: its client options, path, body and extra headers, and
// whether its origin must be https.
struct VendorCall {
    RestOptions options;
    QString path;
    QByteArray body;
    HttpHeaders extraHeaders;
    bool httpsOnly = false;

    // Whether it may go out: a call that must be https and is not is refused.
    bool allowed() const;
};

// Client options for one call: the base URL (a trailing slash dropped, since every
// path starts with one), the vendor's headers in order, the time-outs, and
// redirects kept to the same origin.
RestOptions vendorRestOptions(const QString &baseUrl, const HttpHeaders &headers, int connectTimeoutMs,
                              int receiveTimeoutMs);

// What a key probe found.
struct VendorKeyProbe {
    enum class Outcome {
        Accepted,    // answered 200
        EmptyKey,    // nothing was sent
        NotHttps,    // the origin must be https and is not: nothing was sent
        OtherStatus, // answered with a success status other than 200 (`status`)
        Refused,     // failed: an error status (`status`) or no answer at all
    };
    Outcome outcome = Outcome::Accepted;
    std::optional<int> status;

    // None when accepted, else the fixed text for it.
    std::optional<QString> failureText() const;
};

// Probes a key with the request `build` makes (called only for a key that is not
// empty and so never with an empty one). Never throws.
QCoro::Task<VendorKeyProbe> probeVendorKey(std::optional<QString> key, std::function<VendorCall()> build,
                                           QNetworkAccessManager *network = nullptr);

} // namespace velto
