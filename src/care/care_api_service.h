#pragma once
// The care client: events, the coming week's events and shares, always acting as
// the life identity. Labels leave the device only sealed under the life space's key
// and bound to their event's id; a label that does not open keeps the service's
// text and marks the event (`CareEvent::labelUnopened`).
//
// Labels sealed before they were bound to a day (empty item id) open only on the day
// they lay on, with the very sealed text they had, when this device first read its
// days with binding: that first full read is kept per life space in the preference
// store ("care.unbound_labels.<space id>": one entry per such day, the SHA-256 of its
// sealed text followed by its id). Since then nothing unbound is ever sent, so an
// unbound label found anywhere else was moved there, and stays shut.
#include "care/care_event.h"
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/errors.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class CareCryptoService;
class PreferenceStore;

// The day was created, but its name did not reach it: the label is bound to the id
// only the answer names, and that second step failed (`why`), or the answer did not
// say which day was made (`event` absent). The day exists: saving again updates
// `event` rather than making a second day.
class CareDayUnnamed : public VeltoError {
public:
    CareDayUnnamed(std::optional<CareEvent> event, const QString &why)
        : VeltoError(QStringLiteral("the care day was saved without its name: ") + why), event(std::move(event))
    {}
    const char *typeName() const override { return "CareDayUnnamed"; }

    std::optional<CareEvent> event; // with `labelUnopened` set
};

class CareApiService : public RestService {
public:
    CareApiService(AuthSessionFacade auth, std::shared_ptr<CareCryptoService> crypto,
                   std::shared_ptr<PreferenceStore> preferences, RestOptions options);

    // GET /care/upcoming?window_days=7.
    QCoro::Task<QList<CareEvent>> getUpcoming() const;
    // GET /care/events, with "space" only when one is given.
    QCoro::Task<QList<CareEvent>> listEvents(std::optional<QString> space) const;
    // POST /care/events without the label (its stand-in only: the id it is bound to
    // is not known yet), then one PATCH with the label sealed bound to the id the
    // answer names. A 2xx answer to the PATCH is the day saved, whether its body reads
    // or not. When the PATCH (or the sealing) fails, or the create's 2xx answer does
    // not name the day, a CareDayUnnamed: the day exists, nameless.
    QCoro::Task<CareEvent> createEvent(CareEventRequest request) const;
    // PATCH /care/events/{id} with the label sealed bound to `eventId`.
    QCoro::Task<CareEvent> updateEvent(QString eventId, CareEventRequest request) const;
    QCoro::Task<> deleteEvent(QString eventId) const;
    // POST /care/shares; the id of the request made, from the answer's "share_id"
    // (none when a 2xx answer does not name one: the request exists all the same).
    QCoro::Task<std::optional<QString>> createShare(QString eventId, QString recipientAccountId) const;
    QCoro::Task<> respondShare(QString shareId, QString action, bool mutual) const;

    // The life space's id, the scope of every label; absent without one.
    std::optional<QString> spaceId() const;

private:
    // The request's body with a non-empty label sealed; a StateError without a space
    // id, so that no label ever travels in plain.
    QCoro::Task<Json> sealedBody(CareEventRequest request, QString itemId) const;
    struct Opening {
        CareEvent event;
        bool unbound = false; // opened only unbound (taken on the first read)
    };
    // `legacy`: the unbound labels kept from the first read (see above); none on the
    // first read itself, where any label that opens unbound does, and says so.
    QCoro::Task<Opening> opened(CareEvent event, std::optional<QSet<QString>> legacy) const;
    QCoro::Task<QList<CareEvent>> openAll(QList<CareEvent> events, std::optional<QSet<QString>> legacy,
                                          QStringList *taken) const;
    // `whole`: the body is the full list, so it can stand for the first read.
    QCoro::Task<QList<CareEvent>> openedList(QByteArray body, bool whole) const;
    // The kept unbound labels of the life space; none before the first read (an empty
    // set without a space: nothing opens then anyway).
    std::optional<QSet<QString>> storedLegacyLabels() const;

    AuthSessionFacade m_auth;
    std::shared_ptr<CareCryptoService> m_crypto;
    std::shared_ptr<PreferenceStore> m_preferences;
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
