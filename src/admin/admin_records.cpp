#include "admin/admin_records.h"

#include "admin/admin_time.h"
#include "foundation/errors.h"

namespace velto {

namespace {

// An optional time: when present it must be text; text that does not read as a
// time is absent.
std::optional<QDateTime> optTime(const JsonReader &r, const char *key)
{
    const std::optional<QString> text = r.optString(key);
    return text ? parseStaffTime(*text) : std::nullopt;
}

QStringList textList(const JsonReader &r, const char *key)
{
    QStringList out;
    if (const Json *array = r.optArray(key)) {
        for (const Json &element : *array) {
            if (!element.is_string())
                r.fail(key, "a list of text");
            out << qs(element.get<std::string>());
        }
    }
    return out;
}

} // namespace

AdminAuditEntry AdminAuditEntry::fromJson(const Json &json)
{
    const JsonReader r(json, "AdminAuditEntry");
    AdminAuditEntry e;
    e.id = r.reqString("id");
    e.actorAccountId = r.stringOr("actor_account_id", QString());
    e.roleUsed = r.optString("role_used");
    e.action = r.stringOr("action", QString());
    e.targetRef = r.optString("target_ref");
    e.justification = r.optString("justification");
    e.breakGlassRef = r.optString("break_glass_ref");
    e.createdAt = optTime(r, "created_at");
    return e;
}

AuditChainStatus AuditChainStatus::fromJson(const Json &json)
{
    const JsonReader r(json, "AuditChainStatus");
    AuditChainStatus s;
    s.ok = r.boolOr("ok", false);
    s.brokenAtSeq = r.optNumberAsInt("broken_at_seq");
    s.head = r.optNumberAsInt("head");
    const std::optional<qint64> seq = r.optNumberAsInt("seq");
    if (!s.head)
        s.head = seq;
    return s;
}

AdminGrant AdminGrant::fromJson(const Json &json)
{
    const JsonReader r(json, "AdminGrant");
    AdminGrant g;
    g.grantId = r.reqString("grant_id");
    (void)r.reqString("account_id");
    g.roleCode = r.reqString("role_code");
    (void)r.optString("granted_by");
    (void)r.optString("granted_at");
    g.expiresAt = optTime(r, "expires_at");
    g.revokedAt = optTime(r, "revoked_at");
    return g;
}

bool AdminGrant::isActive(const QDateTime &now) const
{
    if (revokedAt)
        return false;
    return !expiresAt || *expiresAt > now;
}

RoleCatalog roleCatalogFromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("role catalog: expected a JSON object"));
    const JsonReader r(json, "role catalog");
    RoleCatalog out;
    for (const auto &[code, value] : json.items())
        out.insert(qs(code), textList(r, code.c_str()));
    return out;
}

bool isSodRole(const QString &roleCode)
{
    return roleCode == QLatin1String("settlement_initiator") || roleCode == QLatin1String("settlement_approver");
}

StepUpResult StepUpResult::fromJson(const Json &json)
{
    const JsonReader r(json, "StepUpResult");
    StepUpResult s;
    s.elevatedToken = r.reqString("elevated_token");
    s.tokenType = r.optString("token_type");
    s.roleCodes = textList(r, "role_codes");
    s.expiresIn = r.optNumberAsInt("expires_in").value_or(0);
    s.ipCidr = r.optString("ip_cidr");
    return s;
}

} // namespace velto
