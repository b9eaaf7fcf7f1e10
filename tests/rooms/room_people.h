#pragma once
// People of the rooms tests: each a signed-up account with its own container on a
// driven clock, against one fake service; the room screen as one of them sees it;
// and the fixture most room tests start from: Alice's room with Bob in it.
#include "core/core_providers.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/clock.h"
#include "rooms/rooms_api_service.h"
#include "rooms/room_state.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_texts.h"
#include "run_task.h"
#include "test_container.h"

#include <QCoreApplication>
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

// Alice (the room's owner) and Bob (a member at the persona tier) in Alice's open
// room "커피방", each on a container of their own.
class RoomPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        alice.signUp(service);
        bob.signUp(service);
        roomId = runTask(alice.api()->createRoom({.title = QStringLiteral("커피방")})).roomId;
        runTask(bob.api()->joinRoom(roomId, {QStringLiteral("persona")}));
    }
    void TearDown() override
    {
        screen.reset();
        QCoreApplication::processEvents();
    }

    FakeRoom &room() { return *service.state<FakeRooms>().byId(roomId); }
    // A message stored by the service from the room's member number `sender` (in the
    // order they came in: 0 is Alice); its id.
    QString post(int sender, const QString &text)
    {
        return service.state<FakeRooms>()
            .addMessage(room(), room().members[std::size_t(sender)], roomWire(text))
            .messageId;
    }
    // The room screen as `who` sees it past the disclosure; it stays until the next
    // opening or the test's end.
    OpenChatRoomScreen &open(RoomPerson &who, NavigatorModel *nav = nullptr)
    {
        screen = openRoomScreen(who, roomId, nav);
        return *screen;
    }

    FakeService service;
    RoomPerson alice, bob;
    QString roomId;
    std::unique_ptr<OpenChatRoomScreen> screen;
};

} // namespace velto::test
