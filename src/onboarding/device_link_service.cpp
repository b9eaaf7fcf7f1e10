/*
 * Carries out both ends of a desktop link over the device-link client, the native crypto library,
 * a keypair factory and the auth service. On the desktop, openLink makes the keys, opens the link
 * and signs it into a transfer code, and keepHandoff passes an approved link's login to
 * AuthService. On the phone, readSignedCode checks a scanned code's device signature, signApproval
 * signs for the account, and approve sends that signature. Each coroutine copies the members it
 * needs into locals before it first suspends.
 */
#include "onboarding/device_link_service.h"

#include "core/auth_service.h"
#include "crypto/bridge/native_api.h"
#include "crypto/ffi_keypair_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

DeviceLinkService::DeviceLinkService(std::shared_ptr<DeviceLinkApiService> api, std::shared_ptr<CoreLib> lib,
                                     IdentityKeypairFactory keypairs, std::shared_ptr<AuthService> auth)
    : m_api(std::move(api)), m_lib(std::move(lib)), m_keypairs(std::move(keypairs)), m_auth(std::move(auth))
{}

QCoro::Task<DesktopLinkOffer> DeviceLinkService::openLink(QString platform)
{
    // The device key is built once per service from the fixed desktop storage key and reused by
    // every later attempt, so each code this desktop shows offers the same device key.
    if (!m_deviceKey)
        m_deviceKey = m_keypairs(kDesktopIdentityStorageKey);
    const std::shared_ptr<IdentityKeypairService> deviceKey = m_deviceKey;
    const std::shared_ptr<DeviceLinkApiService> api = m_api;
    // The ephemeral key lives in memory only and goes with this attempt.
    const auto ephemeral = std::make_shared<FfiKeypairService>(FfiKeypairService::defaultStorageKey(),
                                                               std::make_shared<InMemorySecretStore>(), m_lib);

    // A stored key is loaded, and only when none is stored is a new one generated.
    if (!co_await deviceKey->load())
        co_await deviceKey->generateKeypair();
    const QByteArray devicePublic = deviceKey->publicKeyBytes();
    co_await ephemeral->generateKeypair();
    const QString deviceText = base64UrlNoPad(devicePublic);
    const StartLinkResult link =
        co_await api->startLink(base64UrlNoPad(ephemeral->publicKeyBytes()), deviceText, platform);
    // The signed bytes bind the device key to the link id and nonce the service just issued. A
    // link id with fewer than 32 hexadecimal digits fails here and reaches the caller.
    const QByteArray signature = co_await deviceKey->sign(deviceSignatureBytes(link.linkId, link.nonce, devicePublic));
    co_return DesktopLinkOffer{
        link.linkId, LinkTransferPayload{link.linkId, link.nonce, deviceText, base64UrlNoPad(signature)}.encode()};
}

QCoro::Task<> DeviceLinkService::keepHandoff(LinkStatus approved)
{
    // The checks run in this order: a status other than approved, or an approval without a space
    // id or access token, is a StateError. Only after that does a missing refresh token give a
    // FormatError.
    if (!approved.isApproved() || !approved.spaceId || !approved.accessToken)
        throw StateError(QStringLiteral("LinkStatus: the link is not approved"));
    if (!approved.refreshToken)
        throw FormatError(QStringLiteral("LinkStatus: approved without refresh_token"));
    const std::shared_ptr<AuthService> auth = m_auth;
    // A named local: a temporary argument inside the awaited expression is destroyed
    // twice by this compiler.
    const DesktopHandoff handoff{*approved.spaceId, *approved.accessToken, *approved.refreshToken};
    QCoro::Task<> keeping = auth->keepDesktopHandoff(handoff);
    co_await std::move(keeping);
}

QCoro::Task<std::optional<LinkTransferPayload>> DeviceLinkService::readSignedCode(QString text)
{
    const std::optional<LinkTransferPayload> payload = LinkTransferPayload::tryDecode(text);
    if (!payload || !payload->s)
        co_return std::nullopt;
    // The code must carry the desktop's own signature over the link; a code that
    // cannot be checked counts as a bad one.
    bool genuine = false;
    try {
        const std::shared_ptr<CoreLib> lib = m_lib;
        const QByteArray key = base64UrlDecode(payload->k);
        const QByteArray signature = base64UrlDecode(*payload->s);
        CoreLibApi native(*lib);
        // The key checked is the one the code itself carries, and the signed bytes are rebuilt
        // from the code's own link id and nonce. Bad base64url, a short link id or a native
        // failure all land in the catch below.
        genuine = co_await native.verify(key, deviceSignatureBytes(payload->l, payload->n, key), signature);
    } catch (...) {
        genuine = false;
    }
    if (!genuine)
        co_return std::nullopt;
    co_return payload;
}

QCoro::Task<QByteArray> DeviceLinkService::signApproval(LinkTransferPayload payload,
                                                        std::shared_ptr<IdentityKeypairService> accountKey)
{
    try {
        co_await accountKey->load();
    } catch (const StateError &) {
        // No stored key to load: signing below says so.
    }
    // The service checks this signature under the identity key of the account whose
    // login authorises the approval.
    co_return co_await accountKey->sign(accountSignatureBytes(payload.n, base64UrlDecode(payload.k)));
}

QCoro::Task<> DeviceLinkService::approve(LinkTransferPayload payload, QString accessToken, QByteArray signature)
{
    const std::shared_ptr<DeviceLinkApiService> api = m_api;
    // The device key is sent as the code carried it, and the signature as unpadded base64url. The
    // linked device's id that completeLink returns is dropped.
    co_await api->completeLink(accessToken, base64UrlNoPad(signature), payload.k, payload.l);
}

QCoro::Task<std::optional<LinkStatus>> DeviceLinkService::status(QString linkId)
{
    const std::shared_ptr<DeviceLinkApiService> api = m_api;
    co_return co_await api->getLink(linkId);
}

} // namespace velto
