#include "fake_contacts.h"

#include "fake_account.h"
#include "fake_service.h"
#include "foundation/codec.h"

#include <sodium.h>

namespace velto::test {

FakeContact *FakeContacts::contact(const QString &owner, const QString &accountId)
{
    auto it = byAccount.find(owner);
    if (it == byAccount.end())
        return nullptr;
    for (FakeContact &c : *it)
        if (c.accountId == accountId)
            return &c;
    return nullptr;
}

void FakeContacts::connect(const QString &a, const QString &b)
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!contact(a, b))
        byAccount[a].append(FakeContact{b, now, false});
    if (!contact(b, a))
        byAccount[b].append(FakeContact{a, now, false});
}

namespace {

Json contactJson(const FakeContact &c, const FakeAccounts &accounts)
{
    Json j = Json::object();
    j["account_id"] = ss(c.accountId);
    const FakeAccount *a = const_cast<FakeAccounts &>(accounts).byId(c.accountId);
    if (a && a->username)
        j["username"] = ss(*a->username);
    j["added_at"] = ss(c.addedAt);
    j["blocked"] = c.blocked;
    return j;
}

QString randomToken()
{
    QByteArray bytes(18, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return base64UrlNoPad(bytes);
}

} // namespace

void installContactsFakeRoutes(FakeService &service)
{
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;

    service.route("GET", QStringLiteral("/v1/contacts"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *caller = accounts.byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        Json list = Json::array();
        for (const FakeContact &c : svc->state<FakeContacts>().byAccount.value(caller->accountId))
            list.push_back(contactJson(c, accounts));
        return FakeResponse::json(list);
    });

    service.route("POST", QStringLiteral("/v1/contacts/search"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *caller = accounts.byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || !body.contains("q") || !body["q"].is_string() || !body.contains("limit") ||
            !body["limit"].is_number_integer() || body["limit"].get<qint64>() <= 0)
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        const QString q = qs(body["q"].get<std::string>());
        const qint64 limit = body["limit"].get<qint64>();
        Json list = Json::array();
        for (const FakeAccount &a : accounts.accounts) {
            if (qint64(list.size()) >= limit)
                break;
            if (a.accountId == caller->accountId || !a.discoveryEnabled || !a.username ||
                !a.username->contains(q, Qt::CaseInsensitive))
                continue;
            list.push_back(Json{{"account_id", ss(a.accountId)},
                                {"username", ss(*a.username)},
                                {"verified_badge", a.verifiedTier != QLatin1String("none")},
                                {"kt_verified", true}});
        }
        return FakeResponse::json(list);
    });

    service.route("POST", QStringLiteral("/v1/contacts/invite"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || !body.empty())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        auto &st = svc->state<FakeContacts>();
        FakeInvite invite;
        invite.inviteId = QStringLiteral("inv-%1").arg(st.nextId++);
        invite.token = randomToken();
        invite.code = QStringLiteral("%1").arg(100000 + st.nextId * 7919 % 900000);
        invite.ownerAccountId = caller->accountId;
        invite.createdAt = QDateTime::currentDateTimeUtc();
        invite.expiresAt = invite.createdAt.addSecs(st.inviteLifetimeSeconds);
        invite.maxUses = st.inviteMaxUses;
        st.invites.append(invite);
        Json j = Json::object();
        j["invite_id"] = ss(invite.inviteId);
        j["token"] = ss(invite.token);
        j["invite_url"] = ss(QStringLiteral("https://velto.invalid/invite/") + invite.token);
        j["invite_code"] = ss(invite.code);
        j["expires_at"] = ss(invite.expiresAt.toString(Qt::ISODateWithMs));
        j["max_uses"] = invite.maxUses;
        j["created_at"] = ss(invite.createdAt.toString(Qt::ISODateWithMs));
        return FakeResponse::json(j, 201);
    });

    service.route("POST", QStringLiteral("/v1/contacts/invite/redeem"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *caller = accounts.byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        auto &st = svc->state<FakeContacts>();
        const QString token = qs(body["token"].get<std::string>());
        FakeInvite *invite = nullptr;
        for (FakeInvite &i : st.invites)
            if (i.token == token)
                invite = &i;
        if (!invite || invite->expiresAt <= QDateTime::currentDateTimeUtc())
            return FakeResponse::error(404, QStringLiteral("invite_not_found"));
        if (invite->uses >= invite->maxUses)
            return FakeResponse::error(410, QStringLiteral("invite_exhausted"));
        if (invite->ownerAccountId == caller->accountId)
            return FakeResponse::error(422, QStringLiteral("self_invite"));
        if (st.contact(caller->accountId, invite->ownerAccountId))
            return FakeResponse::error(409, QStringLiteral("already_contacts"));
        ++invite->uses;
        st.connect(caller->accountId, invite->ownerAccountId);
        Json j = Json::object();
        j["contact"] = contactJson(*st.contact(caller->accountId, invite->ownerAccountId), accounts);
        j["mutual_contact_added"] = true;
        return FakeResponse::json(j);
    });

    auto block = [svc](const FakeRequest &req, bool blocked) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *caller = accounts.byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        const QString target = req.params.value(QStringLiteral("account"));
        if (!accounts.byId(target) || target == caller->accountId)
            return FakeResponse::error(404, QStringLiteral("account_not_found"));
        auto &st = svc->state<FakeContacts>();
        FakeContact *c = st.contact(caller->accountId, target);
        if (!c && blocked) {
            st.byAccount[caller->accountId].append(
                FakeContact{target, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), true});
        } else if (c) {
            c->blocked = blocked;
        }
        return FakeResponse::empty(204);
    };
    service.route("POST", QStringLiteral("/v1/contacts/:account/block"),
                  [block](const FakeRequest &req) { return block(req, true); });
    service.route("DELETE", QStringLiteral("/v1/contacts/:account/block"),
                  [block](const FakeRequest &req) { return block(req, false); });
}

} // namespace velto::test
