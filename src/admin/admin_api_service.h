#pragma once
// The staff console's client: the service's administration API at the API origin's
// root (outside "/v1"), always acting as the life login. The service decides every
// permission; 401 and 403 come back as AdminForbidden, every other failure as it
// came, so that its status and body stay readable.
#include "admin/admin_records.h"
#include "admin/mod_queue.h"
#include "core/rest_service.h"
#include "core/space_scoped.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <QPair>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>

namespace velto {

class StaffElevation;

// Query items in order, each key and value encoded whole when sent.
using AdminQuery = QList<QPair<QString, QString>>;

// The service refused the staff call (401 or 403).
class AdminForbidden : public std::exception {
public:
    const char *what() const noexcept override { return "admin_forbidden"; }
};

// Whether a failure means "not allowed": an AdminForbidden, or a transport failure
// whose answer had the status 401 or 403. A failure without an answer never is.
bool isAdminForbidden(const std::exception_ptr &error);

// The base options of the staff client: JSON headers, 10 s to connect, 15 s to
// receive, at the API origin's root.
RestOptions adminRestOptions(const QString &apiOrigin);

class AdminApiService : public RestService {
public:
    // `elevation` may be null: sensitive calls then go with the bearer alone.
    AdminApiService(AuthSessionFacade auth, RestOptions options, std::shared_ptr<StaffElevation> elevation);

    // The text of "detail" in the JSON object body of a transport failure that had
    // an answer; none for anything else.
    static std::optional<QString> detailOf(const std::exception_ptr &error);

    // GET /admin/audit/chain/verify.
    QCoro::Task<AuditChainStatus> verifyChain() const;
    // GET /admin/audit with "action" (only when given and not empty) and "limit" 100.
    QCoro::Task<QList<AdminAuditEntry>> auditLog(std::optional<QString> action = std::nullopt) const;
    // GET /admin/rbac/roles.
    QCoro::Task<RoleCatalog> roleCatalog() const;
    // GET /admin/rbac/grants?account_id=.
    QCoro::Task<QList<AdminGrant>> grants(QString accountId) const;
    // POST /admin/rbac/grants with "account_id", "role_code" and "reason" when not
    // empty; carries a live elevation.
    QCoro::Task<AdminGrant> grantRole(QString accountId, QString reason, QString roleCode) const;
    // POST /admin/rbac/grants/{id}/revoke without a body; carries a live elevation.
    QCoro::Task<AdminGrant> revokeGrant(QString grantId) const;
    // POST /admin/auth/step-up with {"credential", "bind_ip"}.
    QCoro::Task<StepUpResult> stepUp(bool bindIp, Json credential) const;

    // The shared GET of a list answer under /admin/ (an empty body is the empty
    // list; each element must be an object).
    QCoro::Task<QList<Json>> list(QString path, AdminQuery query = {}) const;
    // The shared POST of a JSON object whose answer is not read. `elevated`: carries
    // a live elevation, for the decisions that change things.
    QCoro::Task<> post(QString path, Json body, bool elevated = true) const;

    // The moderation queues, each the open items of its kind in the order answered:
    // GET /admin/moderation/sticker-packs ("status" pending_review), sticker-reports
    // ("status" open), message-reports ("status" pending), room-reports ("resolved"
    // false) and match-reports ("status" pending).
    QCoro::Task<QList<ModQueueRow>> moderationQueue(ModQueueKind kind) const;
    // The decisions (ids as one path segment; the answer is not read; each carries a
    // live elevation): POST .../match-reports/{id}/resolve with "status" and
    // "suspend_hours" when given, .../room-reports/{id}/resolve with "action_taken",
    // .../message-reports/{id}/resolve and .../sticker-reports/{id}/resolve with
    // "status", .../sticker-packs/{id}/decision with "decision" and "note" when given
    // and not empty.
    QCoro::Task<> resolveMatchReport(QString reportId, QString status, std::optional<int> suspendHours) const;
    QCoro::Task<> resolveRoomReport(QString reportId, QString actionTaken) const;
    QCoro::Task<> resolveMessageReport(QString reportId, QString status) const;
    QCoro::Task<> resolveStickerReport(QString reportId, QString status) const;
    QCoro::Task<> decideStickerPack(QString packId, QString decision, std::optional<QString> note) const;

    // The account the client acts as; empty without a life login.
    QString accountId() const;
    const std::shared_ptr<StaffElevation> &elevation() const { return m_elevation; }

private:
    // Sends with the bearer (and the elevation header when asked and live); 401 and
    // 403 become AdminForbidden, everything else passes unchanged.
    QCoro::Task<RestResponse> send(QByteArray method, QString path, std::optional<Json> body, bool elevated) const;

    AuthSessionFacade m_auth;
    std::shared_ptr<StaffElevation> m_elevation;
};

// Kept, over the life login whichever space is active; built again only when the
// life login appears, is replaced or goes.
VELTO_PROVIDER_KEY(adminApiServiceProvider, SpaceScoped<AdminApiService>);
std::shared_ptr<AdminApiService> adminApiServiceProvider(AppContainer &c);

// The one elevation of the staff area, dropped when the life login changes or goes.
VELTO_PROVIDER_KEY(staffElevationProvider, StaffElevation);
std::shared_ptr<StaffElevation> staffElevationProvider(AppContainer &c);

// Auto-disposed by the screens that show them.
VELTO_PROVIDER_KEY(adminAuditLogProvider, AsyncProvider<QList<AdminAuditEntry>>);
AsyncProvider<QList<AdminAuditEntry>> &adminAuditLogProvider(AppContainer &c);
VELTO_PROVIDER_KEY(adminAuditChainProvider, AsyncProvider<AuditChainStatus>);
AsyncProvider<AuditChainStatus> &adminAuditChainProvider(AppContainer &c);
VELTO_PROVIDER_KEY(adminRoleCatalogProvider, AsyncProvider<RoleCatalog>);
AsyncProvider<RoleCatalog> &adminRoleCatalogProvider(AppContainer &c);

} // namespace velto
