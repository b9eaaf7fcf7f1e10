#pragma once
// The REST client of the account's contacts: list, search by name, invites, block.
// Records are read strictly (a bad item fails the whole reply with a FormatError);
// failures of the transport are ApiException with status and body. For a refused
// redeem the body's "detail" holds "invite_not_found", "invite_exhausted",
// "self_invite" or "already_contacts".
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

// One contact of the account; the one record every contact picker reads.
struct ContactEntry {
    QString accountId;
    std::optional<QString> username;
    bool blocked = false;

    bool operator==(const ContactEntry &) const = default;
    static ContactEntry fromJson(const Json &json);
    static QList<ContactEntry> listFromBody(const QByteArray &body);
};

// One account found by a search.
struct ContactSearchResult {
    QString accountId;
    std::optional<QString> username;

    bool operator==(const ContactSearchResult &) const = default;
    static ContactSearchResult fromJson(const Json &json);
    static QList<ContactSearchResult> listFromBody(const QByteArray &body);
};

// A new invite.
struct ContactInviteResponse {
    QString token;
    QString inviteCode;

    bool operator==(const ContactInviteResponse &) const = default;
    static ContactInviteResponse fromJson(const Json &json);
};

// The reply of a redeem: its arrival is the sign of success. It must hold a
// "contact" that reads as a ContactEntry.
struct ContactInviteRedeemResponse {
    bool operator==(const ContactInviteRedeemResponse &) const = default;
    static ContactInviteRedeemResponse fromJson(const Json &json);
};

class ContactsApiService : public RestService {
public:
    static constexpr int kSearchLimit = 20;

    using RestService::RestService;

    // GET /contacts.
    QCoro::Task<QList<ContactEntry>> listContacts() const;
    // POST /contacts/search {"q": query as given, "limit": 20}.
    QCoro::Task<QList<ContactSearchResult>> searchContacts(QString query) const;
    // POST /contacts/invite with {}.
    QCoro::Task<ContactInviteResponse> createInvite() const;
    // POST /contacts/invite/redeem {"token"}.
    QCoro::Task<ContactInviteRedeemResponse> redeemInvite(QString token) const;
    // POST and DELETE /contacts/{account}/block.
    QCoro::Task<> blockContact(QString accountId) const;
    QCoro::Task<> unblockContact(QString accountId) const;
};

std::shared_ptr<ContactsApiService> buildContactsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                            RestOptions options);

} // namespace velto
