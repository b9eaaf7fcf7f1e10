#include "care/care_api_service.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "crypto/care_crypto_service.h"
#include "crypto/crypto_providers.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/rest_client.h"
#include "messaging/record_reading.h"

#include <QUrl>
#include <vector>

namespace velto {

namespace {
const QString kEvents = QStringLiteral("/care/events");
} // namespace

CareApiService::CareApiService(AuthSessionFacade auth, std::shared_ptr<CareCryptoService> crypto, RestOptions options)
    : RestService(auth, std::move(options)), m_auth(std::move(auth)), m_crypto(std::move(crypto))
{}

std::optional<QString> CareApiService::spaceId() const
{
    const auto &session = m_auth.currentSession();
    if (!session || session->spaceId.isEmpty())
        return std::nullopt;
    return session->spaceId;
}

QCoro::Task<Json> CareApiService::sealedBody(CareEventRequest request, QString itemId) const
{
    Json body = request.toJson();
    if (request.label.isEmpty())
        co_return body;
    const std::optional<QString> scope = spaceId();
    if (!scope)
        throw StateError(QStringLiteral("no life space id: the care label cannot be sealed"));
    const auto crypto = m_crypto;
    const QString hex = co_await crypto->sealLabelHex(request.label, *scope, itemId);
    body["label"] = ss(kSealedLabelPlaceholder);
    body["label_enc_hex"] = ss(hex);
    co_return body;
}

QCoro::Task<CareEvent> CareApiService::opened(CareEvent event) const
{
    if (!event.labelEncHex || event.labelEncHex->isEmpty())
        co_return event;
    const std::optional<QString> scope = spaceId();
    if (!scope) {
        event.labelUnopened = true;
        co_return event;
    }
    const auto crypto = m_crypto;
    // Bound to this event first; labels sealed before binding open unbound, and the
    // next update binds them.
    std::optional<QString> label = co_await crypto->openLabelHex(*event.labelEncHex, *scope, event.id);
    if (!label)
        label = co_await crypto->openLabelHex(*event.labelEncHex, *scope, QString());
    if (!label) {
        event.labelUnopened = true;
        co_return event;
    }
    co_return event.withLabel(*label);
}

QCoro::Task<QList<CareEvent>> CareApiService::openedList(QByteArray body) const
{
    QList<CareEvent> parsed = readJsonList<CareEvent>(body, "care events", &CareEvent::fromJson);
    // Every opening starts at once; the list keeps the service's order.
    std::vector<QCoro::Task<CareEvent>> openings;
    openings.reserve(std::size_t(parsed.size()));
    for (CareEvent &event : parsed)
        openings.push_back(opened(std::move(event)));
    QList<CareEvent> out;
    out.reserve(parsed.size());
    for (auto &task : openings)
        out.append(co_await std::move(task));
    co_return out;
}

QCoro::Task<QList<CareEvent>> CareApiService::getUpcoming() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/care/upcoming?window_days=7"), auth);
    co_return co_await openedList(response.body);
}

QCoro::Task<QList<CareEvent>> CareApiService::listEvents(std::optional<QString> space) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    QString path = kEvents;
    if (space)
        path += QStringLiteral("?space=") + QString::fromLatin1(QUrl::toPercentEncoding(*space));
    const RestResponse response = co_await http->get(path, auth);
    co_return co_await openedList(response.body);
}

QCoro::Task<CareEvent> CareApiService::createEvent(CareEventRequest request) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = co_await sealedBody(request, QString());
    const RestResponse response = co_await http->post(kEvents, body, auth);
    const CareEvent created = CareEvent::fromJson(response.jsonObject("CareEvent"));
    if (request.label.isEmpty())
        co_return co_await opened(created);
    const Json bound = co_await sealedBody(request, created.id);
    try {
        const QString path = kEvents + QLatin1Char('/') + pathSegment(created.id);
        const RestResponse patched = co_await http->patch(path, bound, auth);
        co_return co_await opened(CareEvent::fromJson(patched.jsonObject("CareEvent")));
    } catch (const ApiException &) {
        // Stored already: answering with a failure would invite a second copy.
    }
    co_return co_await opened(created);
}

QCoro::Task<CareEvent> CareApiService::updateEvent(QString eventId, CareEventRequest request) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = co_await sealedBody(request, eventId);
    const QString path = kEvents + QLatin1Char('/') + pathSegment(eventId);
    const RestResponse response = co_await http->patch(path, body, auth);
    co_return co_await opened(CareEvent::fromJson(response.jsonObject("CareEvent")));
}

QCoro::Task<> CareApiService::deleteEvent(QString eventId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = kEvents + QLatin1Char('/') + pathSegment(eventId);
    co_await http->del(path, std::nullopt, auth);
}

QCoro::Task<> CareApiService::createShare(QString eventId, QString recipientAccountId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // Bodies are built before the await: a temporary in an awaited expression is not
    // safe with this compiler.
    const Json body = CareShareRequest{eventId, recipientAccountId}.toJson();
    co_await http->post(QStringLiteral("/care/shares"), body, auth);
}

QCoro::Task<> CareApiService::respondShare(QString shareId, QString action, bool mutual) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = CareShareResponse{action, mutual}.toJson();
    const QString path = QStringLiteral("/care/shares/") + pathSegment(shareId) + QStringLiteral("/respond");
    co_await http->post(path, body, auth);
}

struct CareApiSlot {
    std::optional<AuthSession> session;
    std::weak_ptr<SpaceSessionService> spaces;
    std::weak_ptr<CareCryptoService> crypto;
    std::shared_ptr<CareApiService> service;
};

std::shared_ptr<CareApiService> careApiServiceProvider(AppContainer &c)
{
    auto slot = c.get(careApiServiceProviderKey, [] { return std::make_shared<CareApiSlot>(); });
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
    const std::shared_ptr<CareCryptoService> crypto = careCryptoServiceProvider(c);
    std::optional<AuthSession> session = spaces->lifeSession();
    if (!slot->service || slot->spaces.lock() != spaces || slot->crypto.lock() != crypto || slot->session != session) {
        slot->spaces = spaces;
        slot->crypto = crypto;
        slot->session = session;
        slot->service = std::make_shared<CareApiService>(AuthSessionFacade(std::move(session)), crypto,
                                                         standardRestOptions(c.settings().apiBase()));
    }
    return slot->service;
}

StateHolder<QString> &careEventsFilterProvider(AppContainer &c)
{
    return *c.get(careEventsFilterProviderKey,
                  [] { return std::make_shared<StateHolder<QString>>(QStringLiteral("all")); });
}

AsyncProvider<QList<CareEvent>> &careEventsProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(careEventsProviderKey, [container] {
        auto provider =
            std::make_shared<AsyncProvider<QList<CareEvent>>>([container]() -> QCoro::Task<QList<CareEvent>> {
                const QString filter = careEventsFilterProvider(*container).value();
                const std::shared_ptr<CareApiService> api = careApiServiceProvider(*container);
                co_return co_await api->listEvents(filter == QLatin1String("all") ? std::nullopt
                                                                                  : std::optional<QString>(filter));
            });
        QObject::connect(&careEventsFilterProvider(*container), &ChangeNotifier::changed, provider.get(),
                         [p = provider.get()] { p->reload(); });
        return provider;
    });
}

void disposeCareEventsProvider(AppContainer &c) { c.dispose(careEventsProviderKey); }

AsyncProvider<QList<CareEvent>> &careUpcomingProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(careUpcomingProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<CareEvent>>>([container]() -> QCoro::Task<QList<CareEvent>> {
            const std::shared_ptr<CareApiService> api = careApiServiceProvider(*container);
            co_return co_await api->getUpcoming();
        });
    });
}

void disposeCareUpcomingProvider(AppContainer &c) { c.dispose(careUpcomingProviderKey); }

void invalidateCareEvents(AppContainer &c)
{
    if (const auto events = c.peek(careEventsProviderKey))
        events->invalidate();
}

void invalidateCareLoaders(AppContainer &c)
{
    invalidateCareEvents(c);
    if (const auto upcoming = c.peek(careUpcomingProviderKey))
        upcoming->invalidate();
}

} // namespace velto
