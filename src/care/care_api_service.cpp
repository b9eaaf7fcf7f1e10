#include "care/care_api_service.h"

#include "care/care_share_card.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "crypto/care_crypto_service.h"
#include "crypto/crypto_providers.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/preference_store.h"
#include "foundation/rest_client.h"
#include "messaging/record_reading.h"

#include <QCryptographicHash>
#include <QUrl>
#include <vector>

namespace velto {

namespace {
const QString kEvents = QStringLiteral("/care/events");

QString legacyLabelsKey(const QString &scope) { return QStringLiteral("care.unbound_labels.") + scope; }

// One kept unbound label: the digest of its sealed text (64 hex digits), then its day's id.
QString legacyEntry(const QString &sealedHex, const QString &eventId)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(sealedHex.toLower().toUtf8(), QCryptographicHash::Sha256).toHex()) +
           eventId;
}
} // namespace

CareApiService::CareApiService(AuthSessionFacade auth, std::shared_ptr<CareCryptoService> crypto,
                               std::shared_ptr<PreferenceStore> preferences, RestOptions options)
    : RestService(auth, std::move(options)), m_auth(std::move(auth)), m_crypto(std::move(crypto)),
      m_preferences(std::move(preferences))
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

QCoro::Task<CareApiService::Opening> CareApiService::opened(CareEvent event, std::optional<QSet<QString>> legacy) const
{
    if (!event.labelEncHex || event.labelEncHex->isEmpty()) {
        // The stand-in without a sealed label: a day whose name never reached it.
        if (event.label == kSealedLabelPlaceholder)
            event.labelUnopened = true;
        co_return Opening{std::move(event), false};
    }
    const std::optional<QString> scope = spaceId();
    if (!scope) {
        event.labelUnopened = true;
        co_return Opening{std::move(event), false};
    }
    const auto crypto = m_crypto;
    std::optional<QString> label = co_await crypto->openLabelHex(*event.labelEncHex, *scope, event.id);
    bool unbound = false;
    // Unbound only where it lay before binding, as it was then (or, on the first read,
    // wherever it lies now: that read is what is kept).
    if (!label && (!legacy || legacy->contains(legacyEntry(*event.labelEncHex, event.id)))) {
        label = co_await crypto->openLabelHex(*event.labelEncHex, *scope, QString());
        unbound = label.has_value();
    }
    if (!label) {
        event.labelUnopened = true;
        co_return Opening{std::move(event), false};
    }
    co_return Opening{event.withLabel(*label), unbound};
}

std::optional<QSet<QString>> CareApiService::storedLegacyLabels() const
{
    const std::optional<QString> scope = spaceId();
    if (!scope)
        return QSet<QString>();
    const std::optional<QStringList> kept = m_preferences->getStringList(legacyLabelsKey(*scope));
    if (!kept)
        return std::nullopt;
    return QSet<QString>(kept->cbegin(), kept->cend());
}

QCoro::Task<QList<CareEvent>> CareApiService::openAll(QList<CareEvent> events, std::optional<QSet<QString>> legacy,
                                                      QStringList *taken) const
{
    // Every opening starts at once; the list keeps the service's order.
    std::vector<QCoro::Task<Opening>> openings;
    openings.reserve(std::size_t(events.size()));
    for (CareEvent &event : events)
        openings.push_back(opened(std::move(event), legacy));
    QList<CareEvent> out;
    out.reserve(events.size());
    for (auto &task : openings) {
        Opening o = co_await std::move(task);
        if (o.unbound && taken)
            taken->append(legacyEntry(*o.event.labelEncHex, o.event.id));
        out.append(std::move(o.event));
    }
    co_return out;
}

QCoro::Task<QList<CareEvent>> CareApiService::openedList(QByteArray body, bool whole) const
{
    QList<CareEvent> parsed = readJsonList<CareEvent>(body, "care events", &CareEvent::fromJson);
    std::optional<QSet<QString>> legacy = storedLegacyLabels();
    if (!legacy) {
        // The first read with binding on this device: what it finds unbound is kept.
        QList<CareEvent> all = parsed;
        if (!whole) {
            const HttpHeaders auth = bearer();
            const auto http = client();
            const RestResponse response = co_await http->get(kEvents, auth);
            all = readJsonList<CareEvent>(response.body, "care events", &CareEvent::fromJson);
        }
        QStringList taken;
        QList<CareEvent> openedAll = co_await openAll(std::move(all), std::nullopt, &taken);
        if (const std::optional<QString> scope = spaceId())
            m_preferences->setStringList(legacyLabelsKey(*scope), taken);
        if (whole)
            co_return openedAll;
        legacy = QSet<QString>(taken.cbegin(), taken.cend());
    }
    co_return co_await openAll(std::move(parsed), legacy, nullptr);
}

QCoro::Task<QList<CareEvent>> CareApiService::getUpcoming() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/care/upcoming?window_days=7"), auth);
    co_return co_await openedList(response.body, false);
}

QCoro::Task<QList<CareEvent>> CareApiService::listEvents(std::optional<QString> space) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    QString path = kEvents;
    if (space)
        path += QStringLiteral("?space=") + QString::fromLatin1(QUrl::toPercentEncoding(*space));
    const RestResponse response = co_await http->get(path, auth);
    co_return co_await openedList(response.body, !space);
}

QCoro::Task<CareEvent> CareApiService::createEvent(CareEventRequest request) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const bool named = !request.label.isEmpty();
    if (named && !spaceId())
        throw StateError(QStringLiteral("no life space id: the care label cannot be sealed"));
    // No label before the day's id is known: whatever this request carried could be
    // laid on another day. The name follows, bound to the id.
    Json body = request.toJson();
    if (named)
        body["label"] = ss(kSealedLabelPlaceholder);
    const RestResponse response = co_await http->post(kEvents, body, auth);
    std::optional<CareEvent> created;
    try {
        created = CareEvent::fromJson(response.jsonObject("CareEvent"));
    } catch (const FormatError &e) {
        // Stored (a 2xx), but which day is not said: nothing more can be sent for it.
        throw CareDayUnnamed(std::nullopt, e.message());
    }
    if (!named)
        co_return (co_await opened(*created, storedLegacyLabels().value_or(QSet<QString>()))).event;
    created->labelUnopened = true;
    QString why;
    try {
        const Json bound = co_await sealedBody(request, created->id);
        const QString path = kEvents + QLatin1Char('/') + pathSegment(created->id);
        const RestResponse patched = co_await http->patch(path, bound, auth);
        // A 2xx is the name stored; an answer that does not read does not undo it.
        CareEvent saved = *created;
        try {
            saved = CareEvent::fromJson(patched.jsonObject("CareEvent"));
        } catch (const FormatError &) {
            saved.labelEncHex = qs(bound["label_enc_hex"].get<std::string>());
        }
        saved.label = request.label;
        saved.labelUnopened = false;
        co_return saved;
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    throw CareDayUnnamed(created, why);
}

QCoro::Task<CareEvent> CareApiService::updateEvent(QString eventId, CareEventRequest request) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = co_await sealedBody(request, eventId);
    const QString path = kEvents + QLatin1Char('/') + pathSegment(eventId);
    const RestResponse response = co_await http->patch(path, body, auth);
    co_return (co_await opened(CareEvent::fromJson(response.jsonObject("CareEvent")),
                               storedLegacyLabels().value_or(QSet<QString>())))
        .event;
}

QCoro::Task<> CareApiService::deleteEvent(QString eventId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = kEvents + QLatin1Char('/') + pathSegment(eventId);
    co_await http->del(path, std::nullopt, auth);
}

QCoro::Task<std::optional<QString>> CareApiService::createShare(QString eventId, QString recipientAccountId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // Bodies are built before the await: a temporary in an awaited expression is not
    // safe with this compiler.
    const Json body = CareShareRequest{eventId, recipientAccountId}.toJson();
    const RestResponse response = co_await http->post(QStringLiteral("/care/shares"), body, auth);
    // The request is made whatever the body says; an id that does not read is none.
    std::optional<QString> shareId;
    try {
        shareId = JsonReader(response.jsonObject("CareShare"), "CareShare").optString("share_id");
    } catch (const VeltoError &) {
        shareId.reset();
    }
    if (shareId && (shareId->isEmpty() || shareId->size() > CareShareCard::kMaxShareId))
        shareId.reset();
    co_return shareId;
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
        slot->service =
            std::make_shared<CareApiService>(AuthSessionFacade(std::move(session)), crypto, preferenceStoreProvider(c),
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
