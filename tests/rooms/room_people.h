#pragma once
// People of the rooms tests: each a signed-up account with its own container on a
// driven clock, against one fake service.
#include "core/core_providers.h"
#include "fake_service.h"
#include "foundation/clock.h"
#include "rooms/rooms_api_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QString>
#include <memory>

namespace velto::test {

struct RoomPerson {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppContainer> container;
    AuthSession session;

    void signUp(FakeService &service)
    {
        container = makeTestContainer(service, {.clock = clock});
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        session = runTask(authServiceProvider(*container)->registerAccount());
    }
    // The same on a container of a test's own.
    static AuthSession signUp(AppContainer &c)
    {
        runTask(ffiKeypairServiceProvider(c)->generateKeypair());
        return runTask(authServiceProvider(c)->registerAccount());
    }
    std::shared_ptr<RoomsApiService> api() const { return roomsApiServiceProvider(*container); }
};

// A room text as the service stores it.
inline QString roomWire(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

} // namespace velto::test
