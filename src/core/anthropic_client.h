#pragma once
// Anthropic's messages API on the member's own key: the requests the assistant's
// back end and the work AI features send, their headers, the key probe, and the
// credential-store entries where the key and the consent to use it live, shared by
// both so that a key or a consent given in either place serves both.
#include "core/vendor_call.h"
#include "foundation/json.h"

#include <QString>
#include <QCoroTask>

class QNetworkAccessManager;

namespace velto {

class AnthropicClient {
public:
    static inline const QString kKeyEntry = QStringLiteral("claude_api_key::work");
    static inline const QString kConsentEntry = QStringLiteral("ai_consent::work");
    static inline const QString kApiVersion = QStringLiteral("2023-06-01");
    static inline const QString kMessagesPath = QStringLiteral("/messages");
    // The smallest model answers the key probe.
    static inline const QString kProbeModel = QStringLiteral("claude-haiku-4-5");

    struct Options {
        // The vendor's API with its "/v1" prefix.
        QString baseUrl;
        int connectTimeoutMs = 15'000;
        int receiveTimeoutMs = 30'000;
        // 0: the HTTP client's own limit.
        qint64 maxReplyBytes = 0;
        // The key goes to an https origin or nowhere (every build but a development one).
        bool httpsOnly = false;
    };

    // One client per key: it speaks only to the vendor's origin.
    AnthropicClient(Options options, QString key, QNetworkAccessManager *network = nullptr);

    // The vendor's headers for `key`, in the order they are sent.
    static HttpHeaders headers(const QString &key);
    // The one-token request of the key probe.
    static Json probeBody();

    // A request to the messages endpoint, for a caller that sends it itself (a stream).
    VendorCall call(QByteArray body, HttpHeaders extraHeaders = {}) const;
    // Sends `body` to the messages endpoint. An origin that must be https and is not
    // fails with a connection ApiException before anything is sent.
    QCoro::Task<RestResponse> post(Json body) const;
    // Probes the key with `probeBody`; see VendorKeyProbe.
    QCoro::Task<VendorKeyProbe> probeKey() const;

private:
    Options m_options;
    QString m_key;
    QNetworkAccessManager *m_network;
};

} // namespace velto
