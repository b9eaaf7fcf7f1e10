#pragma once
// Both ends of linking a desktop to the account a phone holds, with every key and
// signature they make or check; the linking screens show what it answers.
//
// The desktop opens a link with its device key (made once and kept) and an
// ephemeral key (in memory, one per attempt), and shows a transfer code carrying
// its signature over the link; once the phone approved, it keeps the login the
// link hands over for the account session. The phone reads a code only when that
// signature holds, and approves with the identity key of the account whose login
// authorises the approval.
#include "core/identity_keypair.h"
#include "onboarding/device_link_api_service.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AuthService;
class CoreLib;

// A link the desktop opened: its id and the transfer code to show.
struct DesktopLinkOffer {
    QString linkId;
    QString code;
};

class DeviceLinkService {
public:
    DeviceLinkService(std::shared_ptr<DeviceLinkApiService> api, std::shared_ptr<CoreLib> lib,
                      IdentityKeypairFactory keypairs, std::shared_ptr<AuthService> auth);

    // --- the desktop ---------------------------------------------------------------
    // Opens a link for this desktop. Failures of the keys and the service reach the
    // caller.
    QCoro::Task<DesktopLinkOffer> openLink(QString platform);
    // Keeps the login of an approved link for the account session's next load. A
    // FormatError when the approval carries no login that can be renewed (no refresh
    // token): such a login is not taken over, and the user can link again.
    QCoro::Task<> keepHandoff(LinkStatus approved);

    // --- the phone -----------------------------------------------------------------
    // The code's content when it is a transfer code that its desktop signed; nothing
    // for any other text, and for a signature that does not hold or cannot be checked
    // (never a request).
    QCoro::Task<std::optional<LinkTransferPayload>> readSignedCode(QString text);
    // The approving account's signature over the link, with its identity key (loaded
    // here when it is stored); a StateError when there is no key to sign with.
    QCoro::Task<QByteArray> signApproval(LinkTransferPayload payload,
                                         std::shared_ptr<IdentityKeypairService> accountKey);
    // Approves the link as the account of `accessToken` with that account's signature.
    QCoro::Task<> approve(LinkTransferPayload payload, QString accessToken, QByteArray signature);

    // --- both ----------------------------------------------------------------------
    // The link's state; nothing when the service does not know it.
    QCoro::Task<std::optional<LinkStatus>> status(QString linkId);

private:
    std::shared_ptr<DeviceLinkApiService> m_api;
    std::shared_ptr<CoreLib> m_lib;
    IdentityKeypairFactory m_keypairs;
    std::shared_ptr<AuthService> m_auth;
    std::shared_ptr<IdentityKeypairService> m_deviceKey; // made on first use, kept across attempts
};

} // namespace velto
