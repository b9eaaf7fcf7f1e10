#pragma once
// The care client: events, the coming week's events and shares, always acting as
// the life identity. Labels leave the device only sealed under the life space's key
// and bound to their event's id; a label that does not open keeps the service's
// text and marks the event (`CareEvent::labelUnopened`).
#include "care/care_event.h"
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class CareCryptoService;

class CareApiService : public RestService {
public:
    CareApiService(AuthSessionFacade auth, std::shared_ptr<CareCryptoService> crypto, RestOptions options);

    // GET /care/upcoming?window_days=7.
    QCoro::Task<QList<CareEvent>> getUpcoming() const;
    // GET /care/events, with "space" only when one is given.
    QCoro::Task<QList<CareEvent>> listEvents(std::optional<QString> space) const;
    // POST /care/events with the label sealed unbound (the id is not known yet),
    // then one PATCH that seals it again bound to the id the answer names. When that
    // PATCH fails the created event is returned as it stands; its next update binds
    // the label.
    QCoro::Task<CareEvent> createEvent(CareEventRequest request) const;
    // PATCH /care/events/{id} with the label sealed bound to `eventId`.
    QCoro::Task<CareEvent> updateEvent(QString eventId, CareEventRequest request) const;
    QCoro::Task<> deleteEvent(QString eventId) const;
    QCoro::Task<> createShare(QString eventId, QString recipientAccountId) const;
    QCoro::Task<> respondShare(QString shareId, QString action, bool mutual) const;

    // The life space's id, the scope of every label; absent without one.
    std::optional<QString> spaceId() const;

private:
    // The request's body with a non-empty label sealed; a StateError without a space
    // id, so that no label ever travels in plain.
    QCoro::Task<Json> sealedBody(CareEventRequest request, QString itemId) const;
    QCoro::Task<CareEvent> opened(CareEvent event) const;
    QCoro::Task<QList<CareEvent>> openedList(QByteArray body) const;

    AuthSessionFacade m_auth;
    std::shared_ptr<CareCryptoService> m_crypto;
};

// Kept; built over the life login and built again when that login appears, is
// replaced or goes, so that a login made after start-up is followed.
struct CareApiSlot;
VELTO_PROVIDER_KEY(careApiServiceProvider, CareApiSlot);
std::shared_ptr<CareApiService> careApiServiceProvider(AppContainer &c);

// "all", "life" or "work"; kept for the run, so the list reopens with the last one.
VELTO_PROVIDER_KEY(careEventsFilterProvider, StateHolder<QString>);
StateHolder<QString> &careEventsFilterProvider(AppContainer &c);

// Auto-disposed by the screens that show them. The event list follows the filter
// (a change loads anew, showing loading); `invalidateCareLoaders` makes both load
// again while the last outcome stays on show.
VELTO_PROVIDER_KEY(careEventsProvider, AsyncProvider<QList<CareEvent>>);
AsyncProvider<QList<CareEvent>> &careEventsProvider(AppContainer &c);
void disposeCareEventsProvider(AppContainer &c);
VELTO_PROVIDER_KEY(careUpcomingProvider, AsyncProvider<QList<CareEvent>>);
AsyncProvider<QList<CareEvent>> &careUpcomingProvider(AppContainer &c);
void disposeCareUpcomingProvider(AppContainer &c);

// After an event is created, edited, deleted or has its reminder changed, and after
// a share is accepted: both loaders that are alive load again.
void invalidateCareLoaders(AppContainer &c);
// Pull to refresh and retry on the list: the list only.
void invalidateCareEvents(AppContainer &c);

} // namespace velto
