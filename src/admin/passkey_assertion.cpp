#include "admin/passkey_assertion.h"

#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

namespace {

// base64url text that decodes; the empty text is no challenge.
bool isBase64Url(const QString &text)
{
    if (text.isEmpty())
        return false;
    try {
        (void)base64UrlDecode(text);
    } catch (const FormatError &) {
        return false;
    }
    return !text.contains(QLatin1Char('='));
}

} // namespace

PasskeyRequest PasskeyRequest::fromOptions(const Json &options)
{
    const JsonReader r(options, "passkey options");
    PasskeyRequest request;
    QList<PasskeyAllowedCredential> allowed;
    if (const Json *list = r.optArray("allowCredentials")) {
        for (const Json &element : *list) {
            if (!element.is_object())
                continue;
            const JsonReader c(element, "allowCredentials");
            PasskeyAllowedCredential credential;
            credential.type = c.stringOr("type", QStringLiteral("public-key"));
            credential.id = c.reqString("id");
            if (!isBase64Url(credential.id))
                c.fail("id", "base64url text");
            if (const Json *transports = c.optArray("transports")) {
                for (const Json &t : *transports) {
                    if (!t.is_string())
                        c.fail("transports", "a list of text");
                    credential.transports << qs(t.get<std::string>());
                }
            }
            allowed.append(credential);
        }
    }
    request.rpId = r.reqString("rpId");
    request.challenge = r.reqString("challenge");
    if (!isBase64Url(request.challenge))
        r.fail("challenge", "base64url text");
    request.timeoutMs = r.optNumberAsInt("timeout");
    request.userVerification = r.optString("userVerification");
    if (!allowed.isEmpty())
        request.allowCredentials = allowed;
    return request;
}

QCoro::Task<std::optional<Json>> platformPasskeyAssertion(Json options)
{
    // Refuses what no authenticator would accept before anything is asked.
    (void)PasskeyRequest::fromOptions(options);
    // No platform passkey authenticator on this desktop: the step-up shows that it
    // waits for one.
    co_return std::nullopt;
}

std::shared_ptr<PasskeyAssertion> passkeyAssertionProvider(AppContainer &c)
{
    return c.get(passkeyAssertionProviderKey,
                 [] { return std::make_shared<PasskeyAssertion>(&platformPasskeyAssertion); });
}

} // namespace velto
