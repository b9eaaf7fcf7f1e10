#include "fake_staff.h"

#include "fake_account.h"
#include "fake_passkey.h"
#include "foundation/codec.h"
#include "foundation/errors.h"

#include <QCryptographicHash>
#include <sodium.h>

namespace velto::test {

namespace {

const QByteArray kGenesis(64, '0');

QString isoOf(const QDateTime &at) { return at.toUTC().toString(Qt::ISODateWithMs); }

QString elevationToken()
{
    QByteArray raw(32, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return base64UrlNoPad(raw);
}

QDateTime staffNow(FakeService *svc) { return svc->state<FakeAccounts>().now(); }

// The challenge a credential's client data carries, or empty.
QString echoedChallenge(const Json &credential)
{
    if (!credential.is_object())
        return {};
    const Json response = credential.value("response", Json());
    if (!response.is_object() || !isText(response, "clientDataJSON"))
        return {};
    try {
        const QByteArray raw = base64UrlDecode(qs(response["clientDataJSON"].get<std::string>()));
        const Json clientData = parseJson(raw);
        if (!clientData.is_object() || clientData.value("type", std::string()) != "webauthn.get" ||
            !isText(clientData, "challenge"))
            return {};
        return qs(clientData["challenge"].get<std::string>());
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

Json FakeStaffGrant::toJson() const
{
    Json out = Json::object();
    out["grant_id"] = ss(grantId);
    out["account_id"] = ss(accountId);
    out["role_code"] = ss(roleCode);
    out["granted_by"] = ss(grantedBy);
    out["granted_at"] = ss(isoOf(grantedAt));
    out["expires_at"] = expiresAt ? Json(ss(isoOf(*expiresAt))) : Json();
    out["revoked_at"] = revokedAt ? Json(ss(isoOf(*revokedAt))) : Json();
    return out;
}

Json FakeAuditEntry::toJson() const
{
    Json out = Json::object();
    out["id"] = ss(id);
    out["seq"] = seq;
    out["actor_account_id"] = ss(actorAccountId);
    out["role_used"] = roleUsed.isEmpty() ? Json() : Json(ss(roleUsed));
    out["action"] = ss(action);
    out["target_ref"] = targetRef.isEmpty() ? Json() : Json(ss(targetRef));
    out["justification"] = justification.isEmpty() ? Json() : Json(ss(justification));
    out["break_glass_ref"] = nullptr;
    out["created_at"] = ss(isoOf(createdAt));
    return out;
}

QByteArray FakeAuditEntry::computeHash() const
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(prevHash);
    for (const QString &field :
         {QString::number(seq), id, actorAccountId, roleUsed, action, targetRef, justification, isoOf(createdAt)}) {
        const QByteArray bytes = field.toUtf8();
        // Length-prefixed, so that moving text between fields changes the hash.
        h.addData(QByteArray::number(bytes.size()) + ':');
        h.addData(bytes);
    }
    return h.result().toHex();
}

QString FakeStaff::grant(const QString &accountId, const QString &role, std::optional<QDateTime> expiresAt)
{
    FakeStaffGrant g;
    g.grantId = QStringLiteral("grant-%1").arg(nextId++);
    g.accountId = accountId;
    g.roleCode = role;
    g.grantedBy = QStringLiteral("system");
    g.grantedAt = QDateTime::currentDateTimeUtc();
    g.expiresAt = std::move(expiresAt);
    grants.append(g);
    return g.grantId;
}

QStringList FakeStaff::activeRolesOf(const QString &accountId, const QDateTime &now) const
{
    QStringList out;
    for (const FakeStaffGrant &g : grants)
        if (g.accountId == accountId && g.activeAt(now) && !out.contains(g.roleCode))
            out << g.roleCode;
    return out;
}

QStringList FakeStaff::permissionsOf(const QString &accountId, const QDateTime &now) const
{
    QStringList out;
    for (const QString &role : activeRolesOf(accountId, now))
        out << roles.value(role);
    out.removeDuplicates();
    return out;
}

QString FakeStaff::roleFor(const QString &accountId, const QString &permission, const QDateTime &now) const
{
    for (const QString &role : activeRolesOf(accountId, now))
        if (roles.value(role).contains(permission))
            return role;
    return {};
}

FakeStaffGrant *FakeStaff::grantById(const QString &grantId)
{
    for (FakeStaffGrant &g : grants)
        if (g.grantId == grantId)
            return &g;
    return nullptr;
}

void FakeStaff::append(const QString &actor, const QString &roleUsed, const QString &action, const QString &targetRef,
                       const QString &justification)
{
    FakeAuditEntry e;
    e.seq = audit.isEmpty() ? 1 : audit.last().seq + 1;
    e.id = QStringLiteral("audit-%1").arg(e.seq);
    e.actorAccountId = actor;
    e.roleUsed = roleUsed;
    e.action = action;
    e.targetRef = targetRef;
    e.justification = justification;
    e.createdAt = QDateTime::currentDateTimeUtc();
    e.prevHash = audit.isEmpty() ? kGenesis : audit.last().hash;
    e.hash = e.computeHash();
    audit.append(e);
}

std::optional<qint64> FakeStaff::brokenAt() const
{
    QByteArray prev = kGenesis;
    for (const FakeAuditEntry &e : audit) {
        if (e.prevHash != prev || e.computeHash() != e.hash)
            return e.seq;
        prev = e.hash;
    }
    return std::nullopt;
}

void FakeStaff::corrupt(qint64 seq, const QString &justification)
{
    for (FakeAuditEntry &e : audit)
        if (e.seq == seq)
            e.justification = justification;
}

bool FakeStaff::elevationLive(const QString &token, const QString &accountId, const QDateTime &now) const
{
    for (const FakeElevationToken &e : elevations)
        if (e.token == token && e.accountId == accountId && e.expiresAt > now)
            return true;
    return false;
}

StaffCheck checkStaff(FakeService &service, const FakeRequest &request, const std::optional<QString> &permission,
                      bool change)
{
    StaffCheck out;
    const FakeAccount *account = service.state<FakeAccounts>().byToken(request.bearer());
    if (!account) {
        out.refusal = FakeResponse::unauthorized();
        return out;
    }
    out.accountId = account->accountId;
    FakeStaff &staff = service.state<FakeStaff>();
    const QDateTime now = staffNow(&service);
    if (permission) {
        out.roleUsed = staff.roleFor(account->accountId, *permission, now);
        if (out.roleUsed.isEmpty()) {
            out.refusal = FakeResponse::error(403, QStringLiteral("forbidden"));
            return out;
        }
    }
    if (change) {
        const QString header = QString::fromUtf8(request.header("X-Velto-Elevation"));
        if (!header.isEmpty())
            staff.elevationHeadersSeen << header;
        if (staff.requireElevation && !staff.elevationLive(header, account->accountId, now))
            out.refusal = FakeResponse::error(403, QStringLiteral("elevation_required"));
    }
    return out;
}

void installStaffFakeRoutes(FakeService &service)
{
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;
    const QString audit = QStringLiteral("audit.read");
    const QString rbac = QStringLiteral("rbac.manage");

    service.route("GET", QStringLiteral("/admin/audit"), [svc, audit](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, audit, false);
        if (check.refusal)
            return *check.refusal;
        const QString action = req.query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
        bool ok = false;
        int limit = req.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok)
            limit = 100;
        Json out = Json::array();
        const QList<FakeAuditEntry> &entries = svc->state<FakeStaff>().audit;
        for (auto it = entries.crbegin(); it != entries.crend() && int(out.size()) < limit; ++it)
            if (action.isEmpty() || it->action == action)
                out.push_back(it->toJson());
        return FakeResponse::json(out);
    });
    service.route("GET", QStringLiteral("/admin/audit/chain/verify"), [svc, audit](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, audit, false);
        if (check.refusal)
            return *check.refusal;
        const FakeStaff &staff = svc->state<FakeStaff>();
        const std::optional<qint64> broken = staff.brokenAt();
        Json out = Json::object();
        out["ok"] = !broken;
        if (broken)
            out["broken_at_seq"] = *broken;
        out["head"] = staff.audit.isEmpty() ? 0 : staff.audit.last().seq;
        return FakeResponse::json(out);
    });
    service.route("GET", QStringLiteral("/admin/rbac/roles"), [svc, rbac](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, rbac, false);
        if (check.refusal)
            return *check.refusal;
        Json out = Json::object();
        const auto &roles = svc->state<FakeStaff>().roles;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            Json perms = Json::array();
            for (const QString &p : it.value())
                perms.push_back(ss(p));
            out[ss(it.key())] = perms;
        }
        return FakeResponse::json(out);
    });
    service.route("GET", QStringLiteral("/admin/rbac/grants"), [svc, rbac](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, rbac, false);
        if (check.refusal)
            return *check.refusal;
        const QString account = req.query.queryItemValue(QStringLiteral("account_id"), QUrl::FullyDecoded);
        Json out = Json::array();
        for (const FakeStaffGrant &g : svc->state<FakeStaff>().grants)
            if (g.accountId == account)
                out.push_back(g.toJson());
        return FakeResponse::json(out);
    });
    service.route("POST", QStringLiteral("/admin/rbac/grants"), [svc, rbac](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, rbac, true);
        if (check.refusal)
            return *check.refusal;
        const Json body = req.json();
        if (!body.is_object() || !isText(body, "account_id") || !isText(body, "role_code") ||
            (body.contains("reason") && !body["reason"].is_string()))
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        FakeStaff &staff = svc->state<FakeStaff>();
        const QString target = qs(body["account_id"].get<std::string>());
        const QString role = qs(body["role_code"].get<std::string>());
        const QString reason = body.contains("reason") ? qs(body["reason"].get<std::string>()) : QString();
        const QDateTime now = staffNow(svc);
        if (!staff.roles.contains(role))
            return FakeResponse::error(404, QStringLiteral("unknown_role"));
        if (!svc->state<FakeAccounts>().byId(target))
            return FakeResponse::error(404, QStringLiteral("account_not_found"));
        const QStringList held = staff.activeRolesOf(target, now);
        if (held.contains(role))
            return FakeResponse::error(409, QStringLiteral("already_granted"));
        if (target == check.accountId && staff.dataAccessRoles.contains(role))
            return FakeResponse::error(409, QStringLiteral("self_grant_forbidden"));
        for (const auto &[a, b] : staff.sodPairs) {
            if (role == a && held.contains(b))
                return FakeResponse::error(409, QStringLiteral("sod_conflict:") + b);
            if (role == b && held.contains(a))
                return FakeResponse::error(409, QStringLiteral("sod_conflict:") + a);
        }
        FakeStaffGrant g;
        g.grantId = QStringLiteral("grant-%1").arg(staff.nextId++);
        g.accountId = target;
        g.roleCode = role;
        g.grantedBy = check.accountId;
        g.grantedAt = now;
        staff.grants.append(g);
        staff.append(check.accountId, check.roleUsed, QStringLiteral("rbac.grant"),
                     QStringLiteral("%1:%2").arg(target, role), reason);
        return FakeResponse::json(g.toJson(), 201);
    });
    service.route("POST", QStringLiteral("/admin/rbac/grants/:id/revoke"), [svc, rbac](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, rbac, true);
        if (check.refusal)
            return *check.refusal;
        FakeStaff &staff = svc->state<FakeStaff>();
        FakeStaffGrant *g = staff.grantById(req.params.value(QStringLiteral("id")));
        if (!g)
            return FakeResponse::error(404, QStringLiteral("grant_not_found"));
        if (g->revokedAt)
            return FakeResponse::error(409, QStringLiteral("already_revoked"));
        g->revokedAt = staffNow(svc);
        const Json out = g->toJson();
        staff.append(check.accountId, check.roleUsed, QStringLiteral("rbac.revoke"),
                     QStringLiteral("%1:%2").arg(g->accountId, g->roleCode));
        return FakeResponse::json(out);
    });
    service.route("POST", QStringLiteral("/admin/auth/step-up"), [svc](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, std::nullopt, false);
        if (check.refusal)
            return *check.refusal;
        const FakeAccount *account = svc->state<FakeAccounts>().byId(check.accountId);
        if (!account || !account->isAdmin)
            return FakeResponse::error(403, QStringLiteral("not_staff"));
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || !body.contains("bind_ip") || !body["bind_ip"].is_boolean())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        // The challenge must be one this service issued, and each is good once.
        QStringList &challenges = svc->state<FakePasskeys>().challenges;
        const QString challenge = echoedChallenge(body.value("credential", Json()));
        if (challenge.isEmpty() || !challenges.contains(challenge))
            return FakeResponse::error(400, QStringLiteral("invalid_credential"));
        challenges.removeAll(challenge);
        FakeStaff &staff = svc->state<FakeStaff>();
        const QDateTime now = staffNow(svc);
        FakeElevationToken elevation{elevationToken(), check.accountId, now.addSecs(staff.lifetimeSeconds)};
        staff.elevations.append(elevation);
        const bool bind = body["bind_ip"].get<bool>();
        staff.append(check.accountId, QString(), QStringLiteral("auth.step_up"), check.accountId,
                     bind ? QStringLiteral("bind_ip") : QString());
        Json roles = Json::array();
        for (const QString &r : staff.activeRolesOf(check.accountId, now))
            roles.push_back(ss(r));
        Json out = Json::object();
        out["elevated_token"] = ss(elevation.token);
        out["token_type"] = "elevated";
        out["role_codes"] = roles;
        out["expires_in"] = staff.lifetimeSeconds;
        if (bind)
            out["ip_cidr"] = "127.0.0.0/24";
        return FakeResponse::json(out);
    });
}

} // namespace velto::test
