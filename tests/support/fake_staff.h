#pragma once
// Staff endpoints of the fake service, at the origin's root (outside "/v1"):
//   GET  /admin/audit[?action=&limit=]      audit.read; newest first, at most `limit` (100 when absent)
//   GET  /admin/audit/chain/verify          audit.read; {"ok", "broken_at_seq"?, "head"}
//   GET  /admin/rbac/roles                  rbac.manage; the role catalog
//   GET  /admin/rbac/grants?account_id=     rbac.manage; the account's grants, oldest first
//   POST /admin/rbac/grants                 rbac.manage, a change; {"account_id","role_code","reason"?}:
//                                           the new grant (201); 404 "unknown_role", 404 "account_not_found",
//                                           409 "already_granted", 409 "self_grant_forbidden" (a data-access
//                                           role to oneself), 409 "sod_conflict:<role held>"
//   POST /admin/rbac/grants/:id/revoke      rbac.manage, a change; the revoked grant; 404 "grant_not_found",
//                                           409 "already_revoked"
//   POST /admin/auth/step-up                staff only (`is_admin`, 403 "not_staff"); {"credential","bind_ip"}:
//                                           the credential's client data must echo a challenge that
//                                           /v1/passkey/auth/options issued and that was not used yet (400
//                                           "invalid_credential"); answers "elevated_token", "token_type",
//                                           "role_codes", "expires_in" (900) and "ip_cidr" when bound
// Every call answers 401 without a known token and 403 "forbidden" without the
// permission. A change needs a live elevation of the same account in the header
// "X-Velto-Elevation" when `requireElevation` is set (403 "elevation_required").
// Every change, step-up and decision appends an audit entry under a SHA-256 hash
// chain. Other fake modules check permissions and append entries through
// `checkStaff` and `FakeStaff::append`.
#include "fake_service.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto::test {

struct FakeStaffGrant {
    QString grantId;
    QString accountId;
    QString roleCode;
    QString grantedBy;
    QDateTime grantedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> revokedAt;

    bool activeAt(const QDateTime &now) const { return !revokedAt && (!expiresAt || *expiresAt > now); }
    Json toJson() const;
};

struct FakeAuditEntry {
    qint64 seq = 0;
    QString id;
    QString actorAccountId;
    QString roleUsed;
    QString action;
    QString targetRef;
    QString justification;
    QDateTime createdAt;
    QByteArray prevHash; // hex
    QByteArray hash;     // hex, over prevHash and the fields above

    Json toJson() const;
    QByteArray computeHash() const;
};

struct FakeElevationToken {
    QString token;
    QString accountId;
    QDateTime expiresAt;
};

struct FakeStaff {
    // Role code -> permission codes.
    QMap<QString, QStringList> roles{
        {QStringLiteral("auditor"), {QStringLiteral("audit.read")}},
        {QStringLiteral("rbac_admin"), {QStringLiteral("rbac.manage"), QStringLiteral("audit.read")}},
        {QStringLiteral("moderator_ugc"), {QStringLiteral("moderation.ugc")}},
        {QStringLiteral("moderator_openchat"), {QStringLiteral("moderation.openchat")}},
        {QStringLiteral("support_data"), {QStringLiteral("user.data.read")}},
        {QStringLiteral("settlement_initiator"), {QStringLiteral("settlement.initiate")}},
        {QStringLiteral("settlement_approver"), {QStringLiteral("settlement.approve")}},
    };
    // Roles that nobody may grant to themselves.
    QSet<QString> dataAccessRoles{QStringLiteral("support_data")};
    // Pairs that one account may not hold together.
    QList<QPair<QString, QString>> sodPairs{
        {QStringLiteral("settlement_initiator"), QStringLiteral("settlement_approver")}};
    QList<FakeStaffGrant> grants;
    QList<FakeAuditEntry> audit; // oldest first
    QList<FakeElevationToken> elevations;
    // Changes need a live elevation in the header when set.
    bool requireElevation = false;
    // Every elevation header that came with a change, in order (also when refused).
    QStringList elevationHeadersSeen;
    int nextId = 1;
    qint64 lifetimeSeconds = 900;

    // Grants `role` to the account as the service itself (test set-up; no audit entry).
    QString grant(const QString &accountId, const QString &role, std::optional<QDateTime> expiresAt = std::nullopt);
    QStringList permissionsOf(const QString &accountId, const QDateTime &now) const;
    QStringList activeRolesOf(const QString &accountId, const QDateTime &now) const;
    // The first active role of the account that carries `permission`, or empty.
    QString roleFor(const QString &accountId, const QString &permission, const QDateTime &now) const;
    FakeStaffGrant *grantById(const QString &grantId);
    // Appends an entry at the chain's head.
    void append(const QString &actor, const QString &roleUsed, const QString &action, const QString &targetRef,
                const QString &justification = {});
    // The first entry whose hash or link does not hold, or none.
    std::optional<qint64> brokenAt() const;
    // A hostile store: changes an entry's justification without hashing again.
    void corrupt(qint64 seq, const QString &justification = QStringLiteral("tampered"));
    // Whether `token` is a live elevation of `accountId`.
    bool elevationLive(const QString &token, const QString &accountId, const QDateTime &now) const;
};

// The outcome of a staff check: a refusal to answer with, or the acting account and
// the role that carries the permission.
struct StaffCheck {
    std::optional<FakeResponse> refusal;
    QString accountId;
    QString roleUsed;
};

// Checks the bearer's permission for a staff call: 401 without a known token, 403
// without `permission` (none: any signed-in account), and for a `change` 403
// "elevation_required" without a live elevation when the staff state asks for one.
StaffCheck checkStaff(FakeService &service, const FakeRequest &request, const std::optional<QString> &permission,
                      bool change);

} // namespace velto::test
