/*
 * Turns the JSON of the contacts endpoints into ContactEntry, ContactSearchResult and invite
 * records, and sends the contact requests of one space. Each request takes the bearer headers and
 * the client before awaiting, and after the await it uses only the reply. The readers also read
 * required fields that they then discard. A reply missing one of those fails even though its value
 * is never kept.
 */
#include "messaging/contacts_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "messaging/record_reading.h"

namespace velto {

ContactEntry ContactEntry::fromJson(const Json &json)
{
    const JsonReader r(json, "ContactEntry");
    ContactEntry e;
    e.accountId = r.reqString("account_id");
    e.username = r.optString("username");
    // added_at must be present but is not kept; muted_until is read and dropped.
    r.reqString("added_at");
    e.blocked = r.boolOr("blocked", false);
    r.optString("muted_until");
    return e;
}

QList<ContactEntry> ContactEntry::listFromBody(const QByteArray &body)
{
    return readJsonList<ContactEntry>(body, "contacts", &ContactEntry::fromJson);
}

ContactSearchResult ContactSearchResult::fromJson(const Json &json)
{
    const JsonReader r(json, "ContactSearchResult");
    ContactSearchResult s;
    s.accountId = r.reqString("account_id");
    s.username = r.optString("username");
    r.optBool("verified_badge");
    r.optBool("kt_verified");
    return s;
}

QList<ContactSearchResult> ContactSearchResult::listFromBody(const QByteArray &body)
{
    return readJsonList<ContactSearchResult>(body, "contact search", &ContactSearchResult::fromJson);
}

ContactInviteResponse ContactInviteResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "ContactInviteResponse");
    // Only the token and the code are kept; the id, URL, expiry, use count and creation time must
    // still all be present.
    r.reqString("invite_id");
    ContactInviteResponse invite;
    invite.token = r.reqString("token");
    r.reqString("invite_url");
    invite.inviteCode = r.reqString("invite_code");
    r.reqString("expires_at");
    reqNumber(r, "max_uses");
    r.reqString("created_at");
    return invite;
}

ContactInviteRedeemResponse ContactInviteRedeemResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "ContactInviteRedeemResponse");
    // The contact is read only to check it; the result carries nothing, so returning at all is the
    // whole answer.
    ContactEntry::fromJson(r.reqObject("contact"));
    r.optBool("mutual_contact_added");
    return {};
}

QCoro::Task<QList<ContactEntry>> ContactsApiService::listContacts() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/contacts"), auth);
    co_return ContactEntry::listFromBody(response.body);
}

QCoro::Task<QList<ContactSearchResult>> ContactsApiService::searchContacts(QString query) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["q"] = ss(query);
    // The limit is always kSearchLimit, and the query goes out untrimmed.
    body["limit"] = kSearchLimit;
    const RestResponse response = co_await http->post(QStringLiteral("/contacts/search"), std::move(body), auth);
    co_return ContactSearchResult::listFromBody(response.body);
}

QCoro::Task<ContactInviteResponse> ContactsApiService::createInvite() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->post(QStringLiteral("/contacts/invite"), Json::object(), auth);
    co_return ContactInviteResponse::fromJson(response.jsonObject("ContactInviteResponse"));
}

QCoro::Task<ContactInviteRedeemResponse> ContactsApiService::redeemInvite(QString token) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["token"] = ss(token);
    const RestResponse response = co_await http->post(QStringLiteral("/contacts/invite/redeem"), std::move(body), auth);
    co_return ContactInviteRedeemResponse::fromJson(response.jsonObject("ContactInviteRedeemResponse"));
}

QCoro::Task<> ContactsApiService::blockContact(QString accountId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // std::nullopt sends no body, unlike the empty object that createInvite sends.
    co_await http->post(QStringLiteral("/contacts/") + pathSegment(accountId) + QStringLiteral("/block"), std::nullopt,
                        auth);
}

QCoro::Task<> ContactsApiService::unblockContact(QString accountId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // The same path as blockContact; the DELETE undoes the block.
    co_await http->del(QStringLiteral("/contacts/") + pathSegment(accountId) + QStringLiteral("/block"), std::nullopt,
                       auth);
}

std::shared_ptr<ContactsApiService> buildContactsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                            RestOptions options)
{
    // The service is bound to the session of the space that is active when it is built.
    return std::make_shared<ContactsApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options));
}

} // namespace velto
