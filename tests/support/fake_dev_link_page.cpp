// The standalone fake plays the phone for local runs: a page where a desktop's
// transfer code is pasted and approved as the demo account.
#include "fake_account.h"
#include "fake_devices.h"
#include "foundation/codec.h"

#include <QUrlQuery>
#include <optional>
#include <sodium.h>

namespace velto::test {

namespace {

struct DemoPhone {
    QByteArray secretKey; // Ed25519, libsodium's 64-byte form
    QString accountId;
};

const char *const kPageHead = "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                              "<title>Velto fake: link a desktop</title></head><body>"
                              "<h1>데스크톱 연결 (개발용)</h1>";
const char *const kForm = "<form method=\"post\" action=\"/dev/link\">"
                          "<label for=\"code\">데스크톱에 표시된 코드</label><br>"
                          "<textarea id=\"code\" name=\"code\" rows=\"4\" cols=\"60\"></textarea><br>"
                          "<button type=\"submit\">연결 승인</button></form>";

FakeResponse page(int status, const QString &message)
{
    QByteArray html = kPageHead;
    if (!message.isEmpty())
        html += "<p role=\"status\">" + message.toHtmlEscaped().toUtf8() + "</p>";
    html += kForm;
    html += "</body></html>";
    return FakeResponse::raw(status, html, "text/html; charset=utf-8");
}

// The transfer code's fields, when the code reads as one.
std::optional<Json> decodeCode(const QString &raw)
{
    try {
        QString code = raw.trimmed();
        while (code.size() % 4 != 0)
            code += QLatin1Char('=');
        const Json j = parseJsonObject(utf8Decode(base64UrlDecode(code)).toUtf8(), "transfer code");
        for (const char *key : {"l", "n", "k", "s"})
            if (!j.contains(key) || !j[key].is_string())
                return std::nullopt;
        return j;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

bool deviceSignatureHolds(const Json &code)
{
    try {
        QString hex = qs(code["l"].get<std::string>()).remove(QLatin1Char('-'));
        if (hex.size() < 32)
            return false;
        const QByteArray key = base64UrlDecode(qs(code["k"].get<std::string>()));
        const QByteArray sig = base64UrlDecode(qs(code["s"].get<std::string>()));
        const QByteArray message =
            QByteArray("\x06\x01", 2) + hexDecode(hex.left(32)) + qs(code["n"].get<std::string>()).toUtf8() + key;
        return key.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
               crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                           reinterpret_cast<const unsigned char *>(message.constData()),
                                           size_t(message.size()),
                                           reinterpret_cast<const unsigned char *>(key.constData())) == 0;
    } catch (const FormatError &) {
        return false;
    }
}

// The demo account, registered with a key of its own the first time it is needed.
const FakeAccount &demoAccount(FakeService &service)
{
    auto &phone = service.state<DemoPhone>();
    auto &accounts = service.state<FakeAccounts>();
    if (const FakeAccount *known = accounts.byId(phone.accountId))
        return *known;
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    phone.secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()),
                        reinterpret_cast<unsigned char *>(phone.secretKey.data()));
    FakeAccount a;
    a.accountId = QStringLiteral("acc-demo");
    a.deviceId = QStringLiteral("dev-demo");
    a.spaceId = QStringLiteral("space-demo");
    a.identityKey = base64UrlNoPad(pk);
    a.devicePlatform = QStringLiteral("ios");
    a.createdAt = accounts.nowIso();
    a.displayName = QStringLiteral("Demo");
    accounts.accounts.push_back(a);
    phone.accountId = a.accountId;
    accounts.issueToken(a.accountId); // registers the phone as the account's own device
    return accounts.accounts.back();
}

} // namespace

void installDevLinkPage(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/dev/link"), [](const FakeRequest &) { return page(200, {}); });
    service.route("POST", QStringLiteral("/dev/link"), [svc](const FakeRequest &req) {
        const QUrlQuery form(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        const std::optional<Json> code = decodeCode(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
        if (!code || !deviceSignatureHolds(*code))
            return page(400, QStringLiteral("코드를 다시 확인해 주세요."));
        const FakeAccount &account = demoAccount(*svc);
        const QByteArray key = base64UrlDecode(qs((*code)["k"].get<std::string>()));
        const QByteArray message = QByteArray(1, '\x06') + qs((*code)["n"].get<std::string>()).toUtf8() + key;
        QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
        const QByteArray &sk = svc->state<DemoPhone>().secretKey;
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                             reinterpret_cast<const unsigned char *>(sk.constData()));
        const FakeResponse answer = completeFakeLink(*svc, account,
                                                     Json{{"link_id", (*code)["l"]},
                                                          {"ik_desktop_pub", (*code)["k"]},
                                                          {"account_sig", ss(base64UrlNoPad(sig))}});
        if (answer.status != 200)
            return page(answer.status, QStringLiteral("연결하지 못했습니다 (%1).").arg(answer.status));
        return page(200, QStringLiteral("연결됐습니다: 데모 계정으로 승인했습니다."));
    });
}

} // namespace velto::test
