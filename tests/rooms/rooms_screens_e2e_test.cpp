// Two people in one password room, each in a window of their own whose screens the
// navigator builds through the rooms' screen registry, as the app shows them:
// creation, discovery, preview and the password join, messages over both paths,
// slow mode, a report and a takedown both see blurred, a poll, and a ban from the
// moderation page. Pictures of the screens are kept beside the test executable.
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/ws_client.h"
#include "rooms/room_state.h"
#include "rooms/rooms_module.h"
#include "rooms/ui/create_room_screen.h"
#include "rooms/ui/openchat_discovery_screen.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_moderation_screen.h"
#include "rooms/ui/room_polls.h"
#include "rooms/ui/room_preview_screen.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/room_timeline.h"
#include "room_people.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "run_task.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace RT = velto::rooms_texts;

namespace {

// A fixture that gives Alice and Bob each an account, a navigator and a window of their own
// against one fake service, and builds their screens from routes through one shared registry.
class RoomsScreensE2eTest : public ::testing::Test {
protected:
    // One person's side. `screen` is a QPointer, so once the window that holds it is destroyed it
    // reads null, and the `delete` in current() then does nothing.
    struct Side {
        RoomPerson person;
        std::unique_ptr<NavigatorModel> nav = std::make_unique<NavigatorModel>();
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        QPointer<QWidget> screen;
    };

    // The service has to be running before either person signs up against it. The screens have to
    // be registered before registry.create() is called. Each window gets a zero-margin vertical
    // layout that place() fills, and each navigator starts on the discovery route.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        registerRoomsScreens(registry);
        for (Side *s : {&alice, &bob}) {
            s->person.signUp(service);
            s->window->resize(480, 860);
            new QVBoxLayout(s->window.get());
            s->window->layout()->setContentsMargins(0, 0, 0, 0);
            s->window->show();
            s->nav->start(QStringLiteral("/openchat"));
        }
    }
    // Destroying the windows here also destroys the screens parented into them, while the people's
    // containers, the registry and the service still exist; processEvents then lets the events
    // those widgets left behind run.
    void TearDown() override
    {
        for (Side *s : {&alice, &bob})
            s->window.reset();
        QCoreApplication::processEvents();
    }

    // Shows the screen the side's navigator has on top, as the app's navigator does.
    template <class S>
    S *current(Side &side)
    {
        // Deletes the screen shown before this one, so each side holds one live screen. The
        // navigator must already have a current page, and its route match picks the screen type.
        delete side.screen;
        side.screen = registry.create(*side.person.container, *side.nav, side.nav->currentPage()->match);
        return place<S>(side);
    }
    template <class S>
    S *place(Side &side)
    {
        // Adding the screen to the layout reparents it into the side's window. The typed result is
        // null when the route built a different screen; the failure message prints the navigator's
        // location, and callers check the result for null.
        side.window->layout()->addWidget(side.screen);
        side.screen->show();
        auto *typed = qobject_cast<S *>(side.screen.data());
        EXPECT_TRUE(typed) << side.nav->currentLocation().toStdString();
        return typed;
    }
    // The room screen on top, past its entry disclosure, with my role known.
    OpenChatRoomScreen *enterRoom(Side &side)
    {
        // Returns null only when the top route is not a room screen. A timeout in the waits below
        // only records a failure and still returns the room.
        auto *room = current<OpenChatRoomScreen>(side);
        if (!room)
            return nullptr;
        EXPECT_TRUE(runUntil([&] { return room->disclosure() != nullptr; }));
        // Acknowledges the entry disclosure by clicking the button whose text matches, as a user
        // would.
        for (QPushButton *b : room->disclosure()->findChildren<QPushButton *>())
            if (b->text() == RT::disclosureAck)
                b->click();
        // Waiting for the member list is what makes amHost() and the message menus reflect this
        // person's role; waiting out the first message load keeps later row counts from racing the
        // initial fetch.
        EXPECT_TRUE(runUntil([&] { return room->state().members().value().hasValue(); }));
        EXPECT_TRUE(runUntil([&] { return !room->state().messages().isLoading(); }));
        return room;
    }
    // Types and sends as the user does and returns at once, so callers wait on what the screens
    // show.
    static void write(OpenChatRoomScreen *room, const QString &text)
    {
        room->composer()->setPlainText(text);
        room->sendButton()->click();
    }
    static QStringList texts(OpenChatRoomScreen *room)
    {
        QStringList out;
        // Reads the rows in model order, so comparing with an expected list checks order and rules
        // out duplicates in one step.
        for (int r = 0; r < room->model()->rowCount(); ++r)
            out << room->model()->messageAt(r).content;
        return out;
    }
    static QString toastText(QWidget *anchor)
    {
        // An empty string when no toast is up, so equality and startsWith checks simply stay false
        // until one appears.
        VeltoToast *t = VeltoToast::current(anchor);
        return t ? t->text() : QString();
    }
    // Opens the message menu sheet of `row` and picks the entries `path` names in
    // turn, each on the sheet the one before opened ("신고", then a reason).
    static bool pickInMessageMenu(OpenChatRoomScreen *room, int row, const QStringList &path)
    {
        // The QPointer goes null once the sheet closes. Each step must close the current sheet
        // before the next is looked up. With {"신고", "스팸"}: click 신고, wait for that sheet to close,
        // take the reason sheet then showing, click 스팸, wait for it to close, then return true.
        QPointer<VeltoBottomSheet> sheet = room->openMessageMenu(row);
        for (int i = 0; i < path.size(); ++i) {
            // No sheet means the row has no menu, as with a moderated message or a host's own, or
            // the previous entry opened nothing.
            if (!sheet)
                return false;
            QPushButton *found = nullptr;
            for (QPushButton *b : sheet->content()->findChildren<QPushButton *>())
                if (b->text() == path[i])
                    found = b;
            if (!found) {
                // Closes the sheet when the entry is missing, so it does not linger for later
                // steps.
                sheet->dismiss();
                return false;
            }
            found->click();
            if (!runUntil([&] { return sheet.isNull(); }))
                return false;
            if (i + 1 < path.size()) {
                // The next sheet can open after the old one closes, so it waits for one. If none
                // appears, the null check at the top of the loop returns false.
                runUntil([&] { return VeltoBottomSheet::current(room) != nullptr; });
                sheet = VeltoBottomSheet::current(room);
            }
        }
        return true;
    }
    // A picture of the side's window for review, beside the test executable (under build/).
    static void picture(Side &side, const char *name)
    {
        // The name is resolved against the executable's directory; a failed grab or save reports
        // the full path.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(side.window->grab().save(path)) << path.toStdString();
    }

    // Members are destroyed in reverse order, so the two sides go first, then the registry, and
    // the service they talk to goes last.
    FakeService service;
    ScreenRegistry registry;
    Side alice, bob;
};

} // namespace

TEST_F(RoomsScreensE2eTest, APasswordRoomFromCreationToBanThroughTheScreens)
{
    // 1. Alice creates a password room with a persona floor: its invite link and admin code show.
    alice.nav->push(QStringLiteral("/openchat/create"));
    // The create route pushed above is now on top, so current() builds the create screen.
    auto *create = current<CreateRoomScreen>(alice);
    create->titleField()->setText(QStringLiteral("비밀 커피방"));
    create->categoryBox()->setCurrentIndex(create->categoryBox()->findData(QStringLiteral("culture")));
    create->setEntryMode(QStringLiteral("password"));
    create->passwordField()->setText(QStringLiteral("latte"));
    create->tierBox()->setCurrentIndex(create->tierBox()->findData(QStringLiteral("persona")));
    create->submitButton()->click();
    // A successful submit moves Alice's navigator onto the new room's route.
    ASSERT_TRUE(runUntil([&] { return alice.nav->currentLocation().startsWith(QLatin1String("/openchat/room/")); }));
    ASSERT_EQ(service.state<FakeRooms>().rooms.size(), 1u);
    const FakeRoom &stored = service.state<FakeRooms>().rooms.back();
    const QString roomId = stored.roomId;
    EXPECT_EQ(stored.password, QStringLiteral("latte"));
    EXPECT_EQ(stored.minTier, QStringLiteral("persona"));
    // The create screen is still alive here, because the room screen only replaces it at
    // enterRoom() below, so the secrets dialog can still be found over it.
    VeltoAlertDialog *secrets = VeltoAlertDialog::current(create);
    ASSERT_TRUE(secrets);
    EXPECT_TRUE(secrets->messageLabel()->text().contains(stored.inviteToken));
    EXPECT_TRUE(secrets->messageLabel()->text().contains(stored.adminCode));
    secrets->cancelButton()->click();
    OpenChatRoomScreen *aliceRoom = enterRoom(alice);
    ASSERT_TRUE(aliceRoom);
    EXPECT_TRUE(aliceRoom->state().amHost());

    // 2. Bob finds it in discovery, previews it, is refused without the password, then joins with it.
    RouteMatch portalsOwn; // the portal's chat mode builds discovery by its id alone
    // A match holding a single route that names the discovery screen, built outside the navigator;
    // Bob's side has no screen yet, so nothing needs deleting first.
    portalsOwn.chain.push_back(MatchedRoute{});
    portalsOwn.chain.back().screen = ScreenId::OpenChatDiscoveryScreen;
    bob.screen = registry.create(*bob.person.container, *bob.nav, portalsOwn);
    auto *discovery = place<OpenChatDiscoveryScreen>(bob);
    ASSERT_TRUE(discovery);
    ASSERT_TRUE(runUntil([&] { return discovery->showing() == QLatin1String("list"); }));
    ASSERT_EQ(discovery->cards().size(), 1);
    picture(bob, "rooms_discovery.png");
    // Clicking a card pushes the preview route at once, so the location is checked without
    // waiting.
    discovery->cards()[0]->click();
    ASSERT_EQ(bob.nav->currentLocation(), QStringLiteral("/openchat/preview/") + roomId);
    auto *preview = current<RoomPreviewScreen>(bob);
    ASSERT_TRUE(runUntil([&] { return preview->showing() == QLatin1String("preview"); }));
    preview->enterButton()->click();
    // Entering moves the preview from its summary to the rules step without a round trip.
    ASSERT_EQ(preview->showing(), QStringLiteral("rules"));
    // The room's floor is persona, so the incognito tier cannot be chosen.
    EXPECT_FALSE(preview->isTierEnabled(RoomIdentityTier::Incognito)); // under the floor
    preview->chooseTier(RoomIdentityTier::Persona);
    preview->agreement()->setChecked(true);
    picture(bob, "rooms_preview_rules.png");
    // The first join carries no password; the fake refuses it, and the screen shows the error and
    // a dialog asking for one.
    preview->joinButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(preview) != nullptr; }));
    EXPECT_EQ(preview->errorLabel()->text(), QStringLiteral("이 방은 입장 암호가 필요해요."));
    VeltoAlertDialog *ask = VeltoAlertDialog::current(preview);
    ask->lineEdit()->setText(QStringLiteral("latte"));
    // The dialog's action retries the join with the typed password; success moves Bob onto the
    // room route.
    ask->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return bob.nav->currentLocation() == QStringLiteral("/openchat/room/") + roomId; }));
    OpenChatRoomScreen *bobRoom = enterRoom(bob);
    ASSERT_TRUE(bobRoom);

    // 3. Both write over the websocket, then Bob over REST; neither shows a duplicate.
    const std::shared_ptr<WsClient> aliceWs = wsClientProvider(*alice.person.container);
    const std::shared_ptr<WsClient> bobWs = wsClientProvider(*bob.person.container);
    // Both sockets must be up before anyone writes, so the first two messages travel over the
    // websocket and not REST.
    ASSERT_TRUE(runUntil([&] { return aliceWs->isConnected() && bobWs->isConnected(); }, 5000));
    const auto bothShow = [&](const QStringList &expected) {
        return runUntil([&] { return texts(aliceRoom) == expected && texts(bobRoom) == expected; });
    };
    // The REST path for posting messages, counted on the fake to tell the two paths apart.
    const QString posts = QStringLiteral("/v1/rooms/%1/messages").arg(roomId);
    write(aliceRoom, QStringLiteral("어서 와요"));
    write(bobRoom, QStringLiteral("안녕하세요"));
    ASSERT_TRUE(bothShow({QStringLiteral("어서 와요"), QStringLiteral("안녕하세요")}))
        << texts(bobRoom).join(u'|').toStdString();
    // No POST so far proves both earlier messages went over the websocket.
    EXPECT_EQ(service.countTo("POST", posts), 0);
    // Dropping Bob's socket forces his next send over REST, which the count of exactly one POST
    // below confirms.
    bobWs->disconnect();
    write(bobRoom, QStringLiteral("잘 부탁해요"));
    const QStringList three{QStringLiteral("어서 와요"), QStringLiteral("안녕하세요"), QStringLiteral("잘 부탁해요")};
    ASSERT_TRUE(bothShow(three)) << texts(aliceRoom).join(u'|').toStdString();
    EXPECT_EQ(service.countTo("POST", posts), 1);
    // Moves both fake clocks forward so timed refreshes fall due. The 300 ms wait with a predicate
    // that is never true just spins the event loop. Unchanged lists afterwards show refetched
    // messages merged, not appended.
    alice.person.clock->advance(3000);
    bob.person.clock->advance(3000);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(texts(aliceRoom), three);
    EXPECT_EQ(texts(bobRoom), three);

    // 4. Alice turns slow mode on from her menu; Bob's second message brings the notice.
    aliceRoom->runMenuEntry(QStringLiteral("slow_mode"));
    ASSERT_TRUE(aliceRoom->slowModeDialog());
    for (QPushButton *b : aliceRoom->slowModeDialog()->findChildren<QPushButton *>())
        if (b->accessibleName() == QStringLiteral("30초"))
            b->click();
    // Waits on the fake's stored value, since the dialog gives no other sign that the change
    // reached the service.
    ASSERT_TRUE(runUntil([&] { return service.state<FakeRooms>().byId(roomId)->slowModeSeconds == 30; }));
    service.state<FakeRooms>().byId(roomId)->lastSentMs.clear(); // Bob's earlier message counts no more
    write(bobRoom, QStringLiteral("천천히"));
    // Bob's first message has to be fully sent and shown before the second one can hit the
    // slow-mode limit.
    ASSERT_TRUE(runUntil([&] { return !bobRoom->isSending() && texts(bobRoom).size() == 4; }));
    write(bobRoom, QStringLiteral("또"));
    ASSERT_TRUE(runUntil([&] { return toastText(bobRoom).startsWith(QStringLiteral("천천히 보내주세요 — ")); }));
    // The refused text stays in the composer, so nothing typed is lost.
    EXPECT_EQ(bobRoom->composer()->toPlainText(), QStringLiteral("또"));
    // Cleared so that this toast cannot stand in for the ones checked later.
    VeltoToast::current(bobRoom)->dismiss();

    // 5. Bob reports Alice's first message (her page lists it in step 7); Alice takes
    //    Bob's first one down (a host's own messages have no menu); both see it blurred.
    ASSERT_TRUE(pickInMessageMenu(bobRoom, 0, {RT::menuReport, QStringLiteral("스팸")}));
    ASSERT_TRUE(runUntil([&] { return toastText(bobRoom) == RT::reportDone; }));
    ASSERT_EQ(service.state<FakeRooms>().byId(roomId)->reports.size(), 1u);
    // Alice must show all four rows before row 1 can be picked.
    ASSERT_TRUE(runUntil([&] { return texts(aliceRoom).size() == 4; }));
    // Row 1 is Bob's "안녕하세요".
    ASSERT_TRUE(pickInMessageMenu(aliceRoom, 1, {RT::menuTakedown})) << "Bob's first message";
    ASSERT_TRUE(runUntil([&] { return toastText(aliceRoom) == RT::actionDone; }));
    EXPECT_TRUE(aliceRoom->model()->messageAt(1).isModerated); // at once, without a poll
    bob.person.clock->advance(3000);
    // Bob's copy turns moderated only after his clock moves, unlike Alice's.
    ASSERT_TRUE(runUntil([&] { return bobRoom->model()->messageAt(1).isModerated; }));
    // Toasts are cleared so they don't cover the bubbles in the repaint and the picture.
    for (OpenChatRoomScreen *room : {aliceRoom, bobRoom})
        if (VeltoToast *t = VeltoToast::current(room))
            t->dismiss();
    for (OpenChatRoomScreen *room : {aliceRoom, bobRoom}) {
        // Forcing a paint makes the delegate draw the rows. Exactly one blur on each side means
        // only the taken-down row was blurred.
        room->list()->viewport()->repaint();
        EXPECT_EQ(room->delegate()->blursMade(), 1);
        EXPECT_EQ(room->openMessageMenu(1), nullptr); // moderated: no menu
    }
    picture(bob, "rooms_room_bubbles.png");

    // 6. Bob makes a poll; both vote; Alice, a host though not its maker, closes it.
    bobRoom->pollButton()->click();
    // The poll button opens the polls list in a bottom sheet.
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(bobRoom);
    ASSERT_TRUE(sheet);
    auto *polls = qobject_cast<PollsSheet *>(sheet->content());
    ASSERT_TRUE(polls);
    polls->createButton()->click();
    // Create swaps in a poll-making sheet, so the test waits for the sheet now current to hold
    // one.
    ASSERT_TRUE(runUntil([&] {
        VeltoBottomSheet *s = VeltoBottomSheet::current(bobRoom);
        return s && qobject_cast<CreatePollSheet *>(s->content());
    }));
    auto *maker = qobject_cast<CreatePollSheet *>(VeltoBottomSheet::current(bobRoom)->content());
    maker->question()->setText(QStringLiteral("뭐 마실까요?"));
    maker->options()[0]->setText(QStringLiteral("라떼"));
    maker->options()[1]->setText(QStringLiteral("아메리카노"));
    maker->submitButton()->click();
    // A successful submit closes the sheet.
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(bobRoom) == nullptr; }));
    // Opens the room's polls sheet, waits for its single card, votes for the given option and
    // waits until the card counts this person's vote. The sheet is left open and returned.
    const auto votedIn = [&](OpenChatRoomScreen *room, int option) {
        room->pollButton()->click();
        auto *list = qobject_cast<PollsSheet *>(VeltoBottomSheet::current(room)->content());
        EXPECT_TRUE(runUntil([&] { return list->cards().size() == 1; }));
        PollCard *card = list->cards()[0];
        card->vote(card->poll().options[option].optionId);
        EXPECT_TRUE(runUntil([&] { return list->cards()[0]->poll().myVotes.size() == 1; }));
        return list;
    };
    votedIn(bobRoom, 0);
    picture(bob, "rooms_polls_sheet.png");
    // Bob's sheet is closed before Alice opens hers.
    VeltoBottomSheet::current(bobRoom)->dismiss();
    PollsSheet *alicePolls = votedIn(aliceRoom, 1);
    // Alice is a host, so her card offers closing even though Bob made the poll.
    ASSERT_TRUE(alicePolls->cards()[0]->closeButton());
    alicePolls->cards()[0]->closeButton()->click();
    // Closing asks for confirmation first.
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(aliceRoom) != nullptr; }));
    VeltoAlertDialog::current(aliceRoom)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return !alicePolls->cards().isEmpty() && alicePolls->cards()[0]->poll().isClosed; }));
    // Two voters: Bob on option 0, Alice on option 1.
    EXPECT_EQ(alicePolls->cards()[0]->poll().totalVoters, 2);
    VeltoBottomSheet::current(aliceRoom)->dismiss();

    // 7. Alice bans Bob from the moderation page that her menu pushes.
    aliceRoom->runMenuEntry(QStringLiteral("moderation"));
    // The moderation menu entry pushes a page onto Alice's navigator instead of changing route.
    ASSERT_TRUE(alice.nav->currentPage() && alice.nav->currentPage()->pushedPage);
    // Held apart because place() below, unlike current(), does not delete the old screen; it is
    // only hidden and is deleted at the end.
    QPointer<QWidget> roomWidget = alice.screen;
    roomWidget->hide();
    // The test builds the pushed page from the page's key itself, as the app's navigator would.
    alice.screen = alice.nav->makePushedPage(alice.nav->currentPage()->key);
    auto *moderation = place<RoomModerationScreen>(alice);
    ASSERT_TRUE(moderation);
    moderation->tabs()->setCurrentIndex(2);
    // Tab 2 lists the members, two while Bob is still in.
    ASSERT_TRUE(runUntil([&] { return moderation->tabTexts(2).size() == 2; }));
    ASSERT_TRUE(runUntil([&] { return !moderation->tabTexts(0).isEmpty(); }));
    // Tab 0 lists reports; an entry starts with the reason and a newline.
    EXPECT_TRUE(moderation->tabTexts(0).first().startsWith(QStringLiteral("스팸\n"))) << "Bob's report";
    picture(alice, "rooms_moderation.png");
    ASSERT_TRUE(moderation->memberMenuButton(1));
    // Bans by Bob's space id, the key the fake stores bans under.
    moderation->actOnMember(QStringLiteral("ban"), bob.person.session.spaceId);
    ASSERT_TRUE(runUntil([&] { return toastText(moderation) == RT::actionDone; }));
    // One member left and Bob's space in the banned set: he is out and barred.
    EXPECT_EQ(service.state<FakeRooms>().byId(roomId)->members.size(), 1u);
    EXPECT_TRUE(service.state<FakeRooms>().byId(roomId)->bannedSpaces.contains(bob.person.session.spaceId));
    delete roomWidget;
}

TEST_F(RoomsScreensE2eTest, AVoteShowsLiveOnTheCreatorsPollCardAndWhenTheSheetOpensAgain)
{
    // A room made with only a title; Bob joins it as persona before either screen opens.
    const QString roomId = runTask(alice.person.api()->createRoom({.title = QStringLiteral("점심방")})).roomId;
    runTask(bob.person.api()->joinRoom(roomId, {QStringLiteral("persona")}));
    for (Side *s : {&alice, &bob})
        s->nav->push(QStringLiteral("/openchat/room/") + roomId);
    // Only Alice enters now; Bob's room screen is built after her sheet is already open.
    OpenChatRoomScreen *aliceRoom = enterRoom(alice);
    ASSERT_TRUE(aliceRoom);
    const std::shared_ptr<WsClient> aliceWs = wsClientProvider(*alice.person.container);
    const std::shared_ptr<WsClient> bobWs = wsClientProvider(*bob.person.container);
    ASSERT_TRUE(runUntil([&] { return aliceWs->isConnected() && bobWs->isConnected(); }, 5000));

    // Alice makes a poll and keeps its sheet open.
    runTask(aliceRoom->state().createPoll(false, {QStringLiteral("김밥"), QStringLiteral("라면")},
                                          QStringLiteral("점심?")));
    // The sheet's cards come from Alice's room state, which already holds the poll created above.
    auto *aliceSheet = qobject_cast<PollsSheet *>(aliceRoom->showPolls()->content());
    ASSERT_TRUE(runUntil([&] { return aliceSheet->cards().size() == 1; }));
    // Null unless there is exactly one card, so the waits below tolerate the sheet rebuilding its
    // cards.
    const auto aliceCard = [&]() -> PollCard * {
        const QList<PollCard *> cards = aliceSheet->cards();
        return cards.size() == 1 ? cards.first() : nullptr;
    };
    EXPECT_EQ(aliceCard()->footer()->text(), QStringLiteral("총 0명 참여"));

    // Bob votes in his window: Alice's open card counts it without her touching anything.
    OpenChatRoomScreen *bobRoom = enterRoom(bob);
    ASSERT_TRUE(bobRoom);
    auto *bobSheet = qobject_cast<PollsSheet *>(bobRoom->showPolls()->content());
    ASSERT_TRUE(runUntil([&] { return bobSheet->cards().size() == 1; }));
    // Clicking an option row casts Bob's vote.
    bobSheet->cards().first()->optionRows()[0]->click();
    // Alice's sheet stays open and untouched; the new count arrives live.
    ASSERT_TRUE(
        runUntil([&] { return aliceCard() && aliceCard()->footer()->text() == QStringLiteral("총 1명 참여"); }));
    // One voter out of one on option 0 gives 100%, and 0 of 1 gives 0% for option 1.
    EXPECT_EQ(aliceCard()->optionRows()[0]->percentText(), QStringLiteral("100%"));
    EXPECT_EQ(aliceCard()->optionRows()[1]->percentText(), QStringLiteral("0%"));
    // The row is not marked as chosen, since the vote is Bob's and Alice cast none.
    EXPECT_FALSE(aliceCard()->optionRows()[0]->isSelectedOption()); // Bob's choice, not hers

    // With her sheet closed Bob changes his mind; the sheet opened again shows it.
    VeltoBottomSheet::current(aliceRoom)->dismiss();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(aliceRoom) == nullptr; }));
    ASSERT_TRUE(runUntil([&] { return bobSheet->cards().size() == 1; }));
    bobSheet->cards().first()->optionRows()[1]->click();
    // Waits until the fake records Bob's vote as option 1 alone, so the sheet opened next is not
    // racing the change.
    ASSERT_TRUE(runUntil([&] {
        return service.state<FakeRooms>().byId(roomId)->polls.front().votesBySpace.values().contains(
            QStringList{service.state<FakeRooms>().byId(roomId)->polls.front().options[1].first});
    }));
    // A fresh sheet is opened; aliceCard captures aliceSheet by reference, so it now reads the new
    // sheet.
    aliceSheet = qobject_cast<PollsSheet *>(aliceRoom->showPolls()->content());
    ASSERT_TRUE(
        runUntil([&] { return aliceCard() && aliceCard()->optionRows()[1]->percentText() == QStringLiteral("100%"); }));
    EXPECT_EQ(aliceCard()->optionRows()[0]->percentText(), QStringLiteral("0%"));
    EXPECT_EQ(aliceCard()->footer()->text(), QStringLiteral("총 1명 참여"));
}

TEST_F(RoomsScreensE2eTest, AnotherPersonsNewRoomJoinsTheOpenRoomListLive)
{
    // The first room exists before Bob's discovery list loads, so the list starts with one card.
    runTask(alice.person.api()->createRoom({.title = QStringLiteral("첫 방")}));
    RouteMatch portalsOwn; // the portal's chat mode builds discovery by its id alone
    portalsOwn.chain.push_back(MatchedRoute{});
    portalsOwn.chain.back().screen = ScreenId::OpenChatDiscoveryScreen;
    bob.screen = registry.create(*bob.person.container, *bob.nav, portalsOwn);
    auto *discovery = place<OpenChatDiscoveryScreen>(bob);
    ASSERT_TRUE(discovery);
    ASSERT_TRUE(runUntil([&] { return discovery->showing() == QLatin1String("list"); }));
    ASSERT_EQ(discovery->cards().size(), 1);
    const std::shared_ptr<WsClient> bobWs = wsClientProvider(*bob.person.container);
    // The socket must be up before the second room is made, or the live event that adds the card
    // would not reach Bob.
    ASSERT_TRUE(runUntil([&] { return bobWs->isConnected(); }, 5000));

    // Alice makes another room in her window; Bob's list shows it without a new query.
    const QString second = runTask(alice.person.api()->createRoom({.title = QStringLiteral("둘째 방")})).roomId;
    // The count grows with no reload or new search, and the list stays on its "list" view.
    ASSERT_TRUE(runUntil([&] { return discovery->cards().size() == 2; }));
    EXPECT_EQ(discovery->showing(), QStringLiteral("list"));
    discovery->cards()[1]->click(); // in the service's order
    // The card for the second room opens the preview of that room.
    EXPECT_EQ(bob.nav->currentLocation(), QStringLiteral("/openchat/preview/") + second);
}
