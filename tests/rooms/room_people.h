#pragma once
// People of the rooms tests: each a signed-up account with its own container on a
// driven clock, against one fake service; and the room screen as one of them sees it.
#include "core/core_providers.h"
#include "fake_service.h"
#include "foundation/clock.h"
#include "rooms/rooms_api_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_texts.h"
#include "run_task.h"
#include "test_container.h"

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <gtest/gtest.h>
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

// The room screen as `who` sees it past the entry disclosure, with the member list
// (and so `who`'s role) loaded.
inline std::unique_ptr<OpenChatRoomScreen> openRoomScreen(RoomPerson &who, const QString &roomId,
                                                          NavigatorModel *nav = nullptr)
{
    auto screen = std::make_unique<OpenChatRoomScreen>(*who.container, nav, roomId);
    screen->resize(480, 800);
    screen->show();
    EXPECT_TRUE(runUntil([&] { return screen->disclosure() != nullptr; }));
    if (QDialog *d = screen->disclosure())
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == rooms_texts::disclosureAck)
                b->click();
    EXPECT_TRUE(runUntil([&] { return screen->state().members().value().hasValue(); }));
    return screen;
}

// A room text as the service stores it.
inline QString roomWire(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

} // namespace velto::test
