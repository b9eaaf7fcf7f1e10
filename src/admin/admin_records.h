#pragma once
// The records of the staff console's answers: audit entries and the chain check,
// role grants, and the step-up answer. Each reader fails with a FormatError on a
// value of the wrong JSON type; absent keys take their defaults.
#include "foundation/json.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

struct AdminAuditEntry {
    QString id;
    QString actorAccountId;
    std::optional<QString> roleUsed;
    QString action;
    std::optional<QString> targetRef;
    std::optional<QString> justification;
    std::optional<QString> breakGlassRef;
    std::optional<QDateTime> createdAt;

    static AdminAuditEntry fromJson(const Json &json);
};

struct AuditChainStatus {
    bool ok = false;
    std::optional<qint64> brokenAtSeq;
    std::optional<qint64> head;

    // An empty answer reads as {} (not intact, no sequence number).
    static AuditChainStatus fromJson(const Json &json);
};

struct AdminGrant {
    QString grantId;
    QString roleCode;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> revokedAt;

    static AdminGrant fromJson(const Json &json);
    // Not revoked, and either without expiry or expiring after `now`.
    bool isActive(const QDateTime &now) const;
};

// Role code to its permission codes, as the service lists them.
using RoleCatalog = QMap<QString, QStringList>;
RoleCatalog roleCatalogFromJson(const Json &json);

// The roles that take part in separation of duties.
bool isSodRole(const QString &roleCode);

struct StepUpResult {
    QString elevatedToken;
    std::optional<QString> tokenType;
    QStringList roleCodes;
    qint64 expiresIn = 0; // seconds
    std::optional<QString> ipCidr;

    static StepUpResult fromJson(const Json &json);
};

} // namespace velto
