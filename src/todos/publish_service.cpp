/*
 * Calls the service's publish-intent endpoints with the work login's bearer headers and turns each
 * answer into intent values. It also hands one target to the user by copying the caption and
 * opening the platform's upload page. Each request reads the bearer first, then copies the shared
 * client pointer, so the coroutine keeps the client alive across its await. approve, route and
 * cancel share one bodiless POST helper. The provider builds one service whose session and
 * launcher functions query the container at each call.
 */
#include "todos/publish_service.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/json_list.h"
#include "foundation/random_key.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velto {

namespace {

// Joins a slash and the id as pathSegment renders it; the action paths append their suffix to
// this.
QString intentPath(const QString &id) { return QLatin1Char('/') + pathSegment(id); }

} // namespace

PublishService::PublishService(WorkSession workSession, Launcher launcher, RestOptions options)
    : m_workSession(std::move(workSession)), m_launcher(std::move(launcher)),
      m_client(std::make_shared<RestClient>(std::move(options)))
{}

RestOptions PublishService::restOptions(const QString &apiBase)
{
    RestOptions options;
    options.baseUrl = apiBase + QStringLiteral("/publish-intents");
    // Limits in milliseconds: 10 s to connect and 15 s to receive the answer.
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 15000;
    return options;
}

HttpHeaders PublishService::workBearer() const { return workSessionBearer(m_workSession); }

QCoro::Task<QList<PublishIntentDto>> PublishService::listIntents() const
{
    // Reading the bearer before any await makes a missing work login fail before a request is
    // sent.
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    // The empty path asks for the base collection itself.
    const RestResponse response = co_await http->get(QString(), auth);
    co_return readJsonList<PublishIntentDto>(response.body, "publish intents", &PublishIntentDto::fromJson);
}

QCoro::Task<PublishIntentDto> PublishService::createIntent(QString idempotencyKey, QStringList platforms,
                                                           std::optional<QString> scheduleAt) const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    Json body = Json::object();
    body["idempotency_key"] = ss(idempotencyKey);
    Json targets = Json::array();
    // Targets keep the caller's order; duplicate platforms are sent as given.
    for (const QString &platform : platforms) {
        Json target = Json::object();
        target["platform"] = ss(platform);
        targets.push_back(std::move(target));
    }
    body["targets"] = std::move(targets);
    // With no time given, schedule_at is left out of the body rather than sent as null.
    if (scheduleAt)
        body["schedule_at"] = ss(*scheduleAt);
    const RestResponse response = co_await http->post(QString(), body, auth);
    co_return PublishIntentDto::fromJson(response.jsonObject("PublishIntentDto"));
}

QCoro::Task<PublishIntentDto> PublishService::submitForApproval(QString id) const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    Json body = Json::object();
    body["state"] = "needs_approval";
    const RestResponse response = co_await http->patch(intentPath(id), body, auth);
    co_return PublishIntentDto::fromJson(response.jsonObject("PublishIntentDto"));
}

QCoro::Task<PublishIntentDto> PublishService::post(QString path) const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    // std::nullopt sends the POST without a body.
    const RestResponse response = co_await http->post(path, std::nullopt, auth);
    co_return PublishIntentDto::fromJson(response.jsonObject("PublishIntentDto"));
}

QCoro::Task<PublishIntentDto> PublishService::approve(QString id) const
{
    return post(intentPath(id) + QStringLiteral("/approve"));
}

QCoro::Task<PublishIntentDto> PublishService::route(QString id) const
{
    return post(intentPath(id) + QStringLiteral("/route"));
}

QCoro::Task<PublishIntentDto> PublishService::cancel(QString id) const
{
    return post(intentPath(id) + QStringLiteral("/cancel"));
}

std::optional<QUrl> PublishService::uploadPage(const QString &platform)
{
    if (platform == QLatin1String("youtube"))
        return QUrl(QStringLiteral("https://www.youtube.com/upload"));
    if (platform == QLatin1String("tiktok"))
        return QUrl(QStringLiteral("https://www.tiktok.com/upload"));
    if (platform == QLatin1String("instagram"))
        return QUrl(QStringLiteral("https://www.instagram.com/"));
    return std::nullopt;
}

bool PublishService::handoff(const QString &caption, const QString &platform) const
{
    // Not trimmed: the user may have shaped the caption's blanks for the platform.
    if (!caption.isEmpty())
        QGuiApplication::clipboard()->setText(caption);
    // The clipboard is set before the page lookup, so an unknown platform still leaves the caption
    // copied.
    const std::optional<QUrl> page = uploadPage(platform);
    if (!page)
        return false;
    // A missing launcher function, or one that yields null, gives false without opening anything.
    const std::shared_ptr<UrlLauncher> launcher = m_launcher ? m_launcher() : nullptr;
    return launcher && launcher->openUrl(*page);
}

std::shared_ptr<PublishService> publishServiceProvider(AppContainer &c)
{
    return c.get(publishServiceProviderKey, [&c] {
        // The functions keep a pointer to the container, so they fetch the current work session
        // and launcher at each call rather than once here.
        AppContainer *container = &c;
        return std::make_shared<PublishService>(
            [container]() -> std::optional<AuthSession> {
                return spaceSessionServiceProvider(*container)->workSession();
            },
            [container] { return urlLauncherProvider(*container); },
            PublishService::restOptions(c.settings().apiBase()));
    });
}

// A fresh key for each call; reusing one key for a retry lets the service return the same intent.
QString newPublishIdempotencyKey() { return newRandomKey(); }

} // namespace velto
