#pragma once
// The client of the service's publish intents, always as the work login, and the
// hand-off of one target to the user: the caption goes to the clipboard and the
// platform's upload page opens in the browser, where the user posts. Nothing is
// uploaded from here, and the caption never reaches the service.
#include "core/auth_session.h"
#include "core/work_session_bearer.h"
#include "foundation/app_container.h"
#include "foundation/rest_client.h"
#include "todos/publish_intent.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class UrlLauncher;

class PublishService {
public:
    // Read at every call, so a new work login is used from the next call on.
    using WorkSession = WorkSessionSource;
    using Launcher = std::function<std::shared_ptr<UrlLauncher>()>;

    PublishService(WorkSession workSession, Launcher launcher, RestOptions options);

    // The API's base under the service's "/v1" base: "<apiBase>/publish-intents".
    static RestOptions restOptions(const QString &apiBase);

    // Every call that reaches the service fails with a StateError "Work 세션이
    // 필요해요." before any request when there is no work login or token.

    // GET: the intents in the service's order; a null or empty answer is none.
    QCoro::Task<QList<PublishIntentDto>> listIntents() const;
    // POST {"idempotency_key", "targets": [{"platform"}...], ["schedule_at"]}, the
    // targets in the caller's order. The service makes one intent per key.
    QCoro::Task<PublishIntentDto> createIntent(QString idempotencyKey, QStringList platforms,
                                               std::optional<QString> scheduleAt = std::nullopt) const;
    // PATCH /{id} {"state": "needs_approval"}.
    QCoro::Task<PublishIntentDto> submitForApproval(QString id) const;
    // POST /{id}/approve, /{id}/route and /{id}/cancel, without a body.
    QCoro::Task<PublishIntentDto> approve(QString id) const;
    QCoro::Task<PublishIntentDto> route(QString id) const;
    QCoro::Task<PublishIntentDto> cancel(QString id) const;

    // A caption that is not empty goes to the clipboard as typed; then the platform's
    // page opens. True when the browser took the page; false for a platform without a
    // page (the caption still copied) or a browser that refused it.
    bool handoff(const QString &caption, const QString &platform) const;

    // The page a platform's uploads are made on; nothing for an unknown platform.
    static std::optional<QUrl> uploadPage(const QString &platform);

private:
    HttpHeaders workBearer() const;
    QCoro::Task<PublishIntentDto> post(QString path) const;

    WorkSession m_workSession;
    Launcher m_launcher;
    std::shared_ptr<const RestClient> m_client;
};

// Kept: the service reads the work login itself at each call.
VELTO_PROVIDER_KEY(publishServiceProvider, PublishService);
std::shared_ptr<PublishService> publishServiceProvider(AppContainer &c);

// 16 bytes from the system's secure source as 32 lowercase hex digits: the key that
// makes a create safe to repeat. A new one for every create.
QString newPublishIdempotencyKey();

} // namespace velto
