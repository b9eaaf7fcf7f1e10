#include "admin/admin_api_service.h"

#include "admin/staff_elevation.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/foundation_providers.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

#include <QUrl>

namespace velto {

namespace {

bool isRefusalStatus(const std::optional<int> &status) { return status && (*status == 401 || *status == 403); }

Json objectOrEmpty(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        return Json::object();
    Json json = parseJson(body, JsonLimits::reply());
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return json;
}

// Each key and value percent-encoded as a whole: "+", "&", "=" and "%" in a value
// never change the query's meaning.
QString withQuery(const QString &path, const AdminQuery &query)
{
    QStringList items;
    for (const auto &[key, value] : query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return items.isEmpty() ? path : path + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

} // namespace

bool isAdminForbidden(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AdminForbidden &) {
        return true;
    } catch (const ApiException &e) {
        return isRefusalStatus(e.status());
    } catch (...) {
        return false;
    }
}

RestOptions adminRestOptions(const QString &apiOrigin)
{
    RestOptions options;
    options.baseUrl = apiOrigin;
    return options;
}

AdminApiService::AdminApiService(AuthSessionFacade auth, RestOptions options, std::shared_ptr<StaffElevation> elevation)
    : RestService(auth, std::move(options)), m_auth(std::move(auth)), m_elevation(std::move(elevation))
{}

std::optional<QString> AdminApiService::detailOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (!e.status() || e.body().trimmed().isEmpty())
            return std::nullopt;
        try {
            const Json body = parseJson(e.body(), JsonLimits::reply());
            if (body.is_object() && body.contains("detail") && body["detail"].is_string())
                return qs(body["detail"].get<std::string>());
        } catch (const FormatError &) {
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QString AdminApiService::accountId() const
{
    const auto &session = m_auth.currentSession();
    return session ? session->accountId : QString();
}

QCoro::Task<RestResponse> AdminApiService::send(QByteArray method, QString path, std::optional<Json> body,
                                                bool elevated) const
{
    // Fails before anything is sent when the life login has no token.
    HttpHeaders headers = bearer();
    if (elevated && m_elevation)
        if (const auto header = m_elevation->headerFor(accountId()))
            headers.append(*header);
    const auto http = client();
    std::optional<QByteArray> raw;
    if (body)
        raw = dumpJson(*body);
    bool refused = false;
    RestResponse response;
    try {
        response = co_await http->send(method, path, raw, headers);
    } catch (const ApiException &e) {
        if (!isRefusalStatus(e.status()))
            throw;
        refused = true;
    }
    if (refused)
        throw AdminForbidden();
    co_return response;
}

QCoro::Task<AuditChainStatus> AdminApiService::verifyChain() const
{
    const RestResponse response =
        co_await send("GET", QStringLiteral("/admin/audit/chain/verify"), std::nullopt, false);
    co_return AuditChainStatus::fromJson(objectOrEmpty(response.body, "AuditChainStatus"));
}

QCoro::Task<QList<AdminAuditEntry>> AdminApiService::auditLog(std::optional<QString> action) const
{
    AdminQuery query;
    if (action && !action->isEmpty())
        query.append({QStringLiteral("action"), *action});
    query.append({QStringLiteral("limit"), QStringLiteral("100")});
    const RestResponse response =
        co_await send("GET", withQuery(QStringLiteral("/admin/audit"), query), std::nullopt, false);
    co_return readJsonList<AdminAuditEntry>(response.body, "audit log", &AdminAuditEntry::fromJson);
}

QCoro::Task<RoleCatalog> AdminApiService::roleCatalog() const
{
    const RestResponse response = co_await send("GET", QStringLiteral("/admin/rbac/roles"), std::nullopt, false);
    co_return roleCatalogFromJson(objectOrEmpty(response.body, "role catalog"));
}

QCoro::Task<QList<AdminGrant>> AdminApiService::grants(QString accountId) const
{
    const AdminQuery query{{QStringLiteral("account_id"), accountId}};
    const RestResponse response =
        co_await send("GET", withQuery(QStringLiteral("/admin/rbac/grants"), query), std::nullopt, false);
    co_return readJsonList<AdminGrant>(response.body, "grants", &AdminGrant::fromJson);
}

QCoro::Task<AdminGrant> AdminApiService::grantRole(QString accountId, QString reason, QString roleCode) const
{
    Json body = Json::object();
    body["account_id"] = ss(accountId);
    body["role_code"] = ss(roleCode);
    if (!reason.isEmpty())
        body["reason"] = ss(reason);
    const RestResponse response = co_await send("POST", QStringLiteral("/admin/rbac/grants"), body, true);
    co_return AdminGrant::fromJson(response.jsonObject("AdminGrant"));
}

QCoro::Task<AdminGrant> AdminApiService::revokeGrant(QString grantId) const
{
    const QString path = QStringLiteral("/admin/rbac/grants/") + pathSegment(grantId) + QStringLiteral("/revoke");
    const RestResponse response = co_await send("POST", path, std::nullopt, true);
    co_return AdminGrant::fromJson(response.jsonObject("AdminGrant"));
}

QCoro::Task<StepUpResult> AdminApiService::stepUp(bool bindIp, Json credential) const
{
    Json body = Json::object();
    body["credential"] = std::move(credential);
    body["bind_ip"] = bindIp;
    const RestResponse response = co_await send("POST", QStringLiteral("/admin/auth/step-up"), body, false);
    co_return StepUpResult::fromJson(response.jsonObject("StepUpResult"));
}

QCoro::Task<QList<Json>> AdminApiService::list(QString path, AdminQuery query) const
{
    const RestResponse response = co_await send("GET", withQuery(path, query), std::nullopt, false);
    co_return readJsonList<Json>(response.body, "admin list", [](const Json &element) {
        if (!element.is_object())
            throw FormatError(QStringLiteral("admin list: expected JSON objects"));
        return element;
    });
}

QCoro::Task<> AdminApiService::post(QString path, Json body, bool elevated) const
{
    co_await send("POST", path, std::move(body), elevated);
}

std::shared_ptr<StaffElevation> staffElevationProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return c.get(staffElevationProviderKey, [container] {
        auto elevation = std::make_shared<StaffElevation>(clockProvider(*container));
        // Sign-out and a change of the life login end the elevation: it was issued
        // to one account and is never carried over to another.
        SessionProvider &sessions = sessionProvider(*container);
        QObject::connect(&sessions, &ChangeNotifier::changed, elevation.get(), [e = elevation.get(), s = &sessions] {
            const AsyncValue<std::optional<AuthSession>> &value = s->value();
            if (value.isLoading())
                return;
            const QString account = value.hasValue() && *value.value ? (*value.value)->accountId : QString();
            if (account != e->accountId())
                e->drop();
        });
        return elevation;
    });
}

std::shared_ptr<AdminApiService> adminApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, adminApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        // A new life login never inherits an elevation of the one before.
        const std::shared_ptr<StaffElevation> elevation = staffElevationProvider(c);
        const QString account = auth.currentSession() ? auth.currentSession()->accountId : QString();
        if (account != elevation->accountId())
            elevation->drop();
        return std::make_shared<AdminApiService>(std::move(auth), adminRestOptions(c.settings().apiOrigin), elevation);
    });
}

AsyncProvider<QList<AdminAuditEntry>> &adminAuditLogProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(adminAuditLogProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<AdminAuditEntry>>>(
            [container]() -> QCoro::Task<QList<AdminAuditEntry>> {
                const std::shared_ptr<AdminApiService> api = adminApiServiceProvider(*container);
                co_return co_await api->auditLog();
            });
    });
}

AsyncProvider<AuditChainStatus> &adminAuditChainProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(adminAuditChainProviderKey, [container] {
        return std::make_shared<AsyncProvider<AuditChainStatus>>([container]() -> QCoro::Task<AuditChainStatus> {
            const std::shared_ptr<AdminApiService> api = adminApiServiceProvider(*container);
            co_return co_await api->verifyChain();
        });
    });
}

AsyncProvider<RoleCatalog> &adminRoleCatalogProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(adminRoleCatalogProviderKey, [container] {
        return std::make_shared<AsyncProvider<RoleCatalog>>([container]() -> QCoro::Task<RoleCatalog> {
            const std::shared_ptr<AdminApiService> api = adminApiServiceProvider(*container);
            co_return co_await api->roleCatalog();
        });
    });
}

} // namespace velto
