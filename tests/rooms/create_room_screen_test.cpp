// Making a room offscreen: the field checks that send nothing, what the form sends
// (trimmed, no stale password, no blank topic), going into the new room, the invite
// link and admin code offered once, failures mapped by status and code, and an
// answer after the screen closed that changes nothing.
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/api_exception.h"
#include "rooms/room_state.h"
#include "rooms/rooms_api_service.h"
#include "rooms/ui/create_room_screen.h"
#include "rooms/ui/openchat_room_screen.h"
#include "room_people.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class CreateRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service);
        RoomPerson::signUp(*container);
        nav.start(QStringLiteral("/openchat/create"));
        screen = std::make_unique<CreateRoomScreen>(*container, &nav);
        screen->show();
    }
    void TearDown() override
    {
        if (VeltoAlertDialog *d = screen ? VeltoAlertDialog::current(screen.get()) : nullptr)
            d->close();
        screen.reset();
        QCoreApplication::processEvents();
    }
    int creations() const { return service.countTo("POST", QStringLiteral("/v1/rooms")); }
    Json lastBody() const { return service.requestsTo("POST", QStringLiteral("/v1/rooms")).last().json(); }
    void submitAndWait()
    {
        // Clicking runs the screen's own submit path, so the field checks and the in-flight guard
        // are the ones a user would hit.
        screen->submitButton()->click();
        // The wait ends either when the submission is no longer pending, which covers a failure or
        // a field check that stopped it, or when navigation has left the create route, which
        // covers a success that moves on before the flag is read.
        ASSERT_TRUE(runUntil([&] { return !screen->isSubmitting() || nav.currentLocation() != kCreate; }));
    }

    // The route the navigator starts on: a success shows as the location moving away from this
    // value.
    const QString kCreate = QStringLiteral("/openchat/create");
    // Members are destroyed in reverse order, so the screen goes first, then the navigator, the
    // container and the service, each before whatever it was built on.
    FakeService service;
    std::unique_ptr<AppContainer> container;
    NavigatorModel nav;
    std::unique_ptr<CreateRoomScreen> screen;
};

} // namespace

TEST_F(CreateRoomTest, FieldChecksShowUnderTheirFieldsAndSendNothing)
{
    struct Case {
        QString title, mode, password, titleError, passwordError;
    };
    // Builds 60 NUL characters and then replaces each with an emoji outside the Basic Multilingual
    // Plane, so the string shows 60 symbols but its length() is 120.
    const QString astral60 = QString(60, QChar(0)).replace(QChar(0), QStringLiteral("😀"));
    // Each case sets all three inputs, so nothing carries over from the case before; an empty
    // expected error means the label must be hidden. The password "  abc  " has seven characters
    // counting its spaces but only three without them, so it fails the four-character minimum the
    // message names. The last case shows both errors from a single press.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("open"), {}, QStringLiteral("방 이름을 입력해주세요."), {}},
        // 60 characters as the user sees them, 120 UTF-16 units.
        {astral60, QStringLiteral("open"), {}, QStringLiteral("60자 이하로 입력해주세요."), {}},
        {QStringLiteral("방"),
         QStringLiteral("password"),
         QStringLiteral("  abc  "),
         {},
         QStringLiteral("암호는 4자 이상이어야 합니다.")},
        {QStringLiteral(" "),
         QStringLiteral("password"),
         {},
         QStringLiteral("방 이름을 입력해주세요."),
         QStringLiteral("암호는 4자 이상이어야 합니다.")},
    };
    for (const Case &c : cases) {
        screen->titleField()->setText(c.title);
        screen->setEntryMode(c.mode);
        screen->passwordField()->setText(c.password);
        screen->submitButton()->click();
        // A hidden label reads as an empty string here, so a stale error text left in a hidden
        // label does not count as shown.
        EXPECT_EQ(screen->titleError()->isVisibleTo(screen.get()) ? screen->titleError()->text() : QString(),
                  c.titleError);
        EXPECT_EQ(screen->passwordError()->isVisibleTo(screen.get()) ? screen->passwordError()->text() : QString(),
                  c.passwordError);
        // The field checks stop the press before any request starts, so the screen never enters
        // its submitting state.
        EXPECT_FALSE(screen->isSubmitting());
    }
    // Handles queued events so that a request posted asynchronously by one of the clicks would
    // still show in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(creations(), 0);
    // The field itself lets no more than 60 perceived characters in.
    screen->titleField()->setText(astral60 + QStringLiteral("😀"));
    // One emoji past the 60 already in the field is refused by the field itself, and the text
    // stays exactly astral60.
    EXPECT_EQ(screen->titleField()->text(), astral60);
}

TEST_F(CreateRoomTest, SendsTrimmedValuesAndGoesIntoTheNewRoomOfferingItsSecrets)
{
    // The surrounding spaces must be gone from the title in the request body, while the inner
    // space stays.
    screen->titleField()->setText(QStringLiteral("  커피 모임  "));
    // A topic of spaces alone must leave the "topic" key out of the body entirely, not send it
    // blank.
    screen->topicField()->setText(QStringLiteral("   "));
    // A password typed and then left for another entry mode is not sent.
    screen->setEntryMode(QStringLiteral("password"));
    EXPECT_TRUE(screen->passwordField()->isVisibleTo(screen.get()));
    screen->passwordField()->setText(QStringLiteral("secret"));
    // Switching with the mode button, not setEntryMode, covers the button's own path; it hides the
    // password field, and the typed password must not reach the body.
    screen->entryModeButton(QStringLiteral("approval"))->click();
    EXPECT_FALSE(screen->passwordField()->isVisibleTo(screen.get()));
    // findData selects by item data, the value that is sent, not by the shown text.
    screen->categoryBox()->setCurrentIndex(screen->categoryBox()->findData(QStringLiteral("kpop")));
    screen->tierBox()->setCurrentIndex(screen->tierBox()->findData(QStringLiteral("persona")));
    screen->privateSwitch()->setChecked(true);
    // The service cannot be told of an adult room, so the choice is not offered.
    EXPECT_FALSE(screen->adultSwitch()->isEnabled());

    int dirty = 0;
    // Connected before the submit, so the notification sent on success is counted; exactly one is
    // expected.
    QObject::connect(&roomsDirectoryProvider(*container), &ChangeNotifier::changed, [&] { ++dirty; });
    submitAndWait();
    ASSERT_EQ(creations(), 1);
    const Json body = lastBody();
    EXPECT_EQ(body["title"], "커피 모임");
    EXPECT_FALSE(body.contains("topic"));
    EXPECT_FALSE(body.contains("password"));
    EXPECT_EQ(body["entry_mode"], "approval");
    EXPECT_EQ(body["category"], "kpop");
    EXPECT_EQ(body["visibility"], "private");
    EXPECT_EQ(body["trust_level_required"], "persona");
    EXPECT_EQ(dirty, 1); // discovery lists load again

    // The fake service's last room is the one just created, and its id, invite token and admin
    // code build the expected location and dialog text.
    const FakeRoom &room = service.state<FakeRooms>().rooms.back();
    // A go, not a push: back from the room leads to the portal, not the form.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/openchat/room/") + room.roomId);
    EXPECT_FALSE(nav.canPop() && nav.currentLocation() == kCreate);
    auto *dialog = VeltoAlertDialog::current(screen.get());
    ASSERT_TRUE(dialog);
    const QString invite =
        QStringLiteral("초대 링크: velto://openchat/preview/%1?invite=%2").arg(room.roomId, room.inviteToken);
    const QString code = QStringLiteral("관리자 코드: ") + room.adminCode;
    // The dialog puts the invite line and the admin-code line on one label, joined by a spaced
    // middle dot.
    EXPECT_EQ(dialog->messageLabel()->text(), invite + QStringLiteral("  ·  ") + code);
    // The clipboard is cleared first, so an empty clipboard after cancelling shows that cancelling
    // copied nothing.
    QApplication::clipboard()->clear();
    dialog->cancelButton()->click(); // closing copies nothing
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// The new room's secrets and the room's entry disclosure come one after the other,
// never drawn over each other: the disclosure waits for the secrets to be closed.
TEST_F(CreateRoomTest, TheRoomsDisclosureWaitsForTheSecrets)
{
    screen->titleField()->setText(QStringLiteral("순서"));
    submitAndWait();
    ASSERT_EQ(creations(), 1);
    auto *secrets = VeltoAlertDialog::current(screen.get());
    ASSERT_TRUE(secrets);
    // The room screen is a child of the create screen, so Qt deletes it along with the screen when
    // the fixture resets it.
    auto *room = new OpenChatRoomScreen(*container, &nav, service.state<FakeRooms>().rooms.back().roomId, screen.get());
    room->show();
    // Gives the room screen 100 ms to load, which would be enough for the disclosure to appear if
    // it did not wait for the secrets dialog.
    spin(100);
    EXPECT_FALSE(room->disclosure());
    secrets->cancelButton()->click();
    // Closing the secrets dialog releases the disclosure, which must then become visible.
    ASSERT_TRUE(runUntil([&] { return room->disclosure() && room->disclosure()->isVisible(); }));
    EXPECT_FALSE(VeltoAlertDialog::current(screen.get()));
}

TEST_F(CreateRoomTest, PasswordRoomSendsTheTrimmedPasswordAndCopyTakesBothLines)
{
    screen->titleField()->setText(QStringLiteral("암호방"));
    screen->setEntryMode(QStringLiteral("password"));
    // Two leading spaces and one trailing are trimmed away, but the space inside the password is
    // kept.
    screen->passwordField()->setText(QStringLiteral("  open sesame "));
    submitAndWait();
    ASSERT_EQ(creations(), 1);
    EXPECT_EQ(lastBody()["password"], "open sesame");
    // Checks the value the fake service stored as well as the one in the request.
    EXPECT_EQ(service.state<FakeRooms>().rooms.back().password, QStringLiteral("open sesame"));
    auto *dialog = VeltoAlertDialog::current(screen.get());
    ASSERT_TRUE(dialog);
    // The action button copies both lines, separated by a newline here instead of the dot
    // separator used on the label.
    dialog->actionButton()->click();
    const FakeRoom &room = service.state<FakeRooms>().rooms.back();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("초대 링크: velto://openchat/preview/%1?invite=%2\n관리자 코드: %3")
                  .arg(room.roomId, room.inviteToken, room.adminCode));
}

// showCreatedRoomSecrets is called directly with a hand-made RoomResponse, so each mix of present
// and absent values can be tried without a request.
TEST_F(CreateRoomTest, SecretsDialogShowsOnlyWhatTheRoomCarries)
{
    struct Case {
        std::optional<QString> invite, admin;
        QString shown; // empty: no dialog
    };
    // Neither value set and both set to null strings each give no dialog. An admin code alone
    // gives only the code line, and an invite link alone is shown exactly as given.
    const Case cases[] = {
        {{}, {}, {}},
        {QString(), QString(), {}},
        {{}, QStringLiteral("123456"), QStringLiteral("관리자 코드: 123456")},
        {QStringLiteral("velto://x"), {}, QStringLiteral("초대 링크: velto://x")},
    };
    for (const Case &c : cases) {
        RoomResponse room;
        room.inviteLink = c.invite;
        room.adminCode = c.admin;
        // qobject_cast yields null both when nothing is shown and when the returned widget is not
        // a VeltoAlertDialog, and both cases read as "no dialog".
        auto *dialog = qobject_cast<VeltoAlertDialog *>(showCreatedRoomSecrets(screen.get(), room));
        EXPECT_EQ(dialog ? dialog->messageLabel()->text() : QString(), c.shown);
        if (dialog)
            dialog->close();
        // Handles the events that closing posts before the next case shows its own dialog.
        QCoreApplication::processEvents();
    }
}

TEST_F(CreateRoomTest, FailuresAreMappedByStatusAndCodeAndKeepTheForm)
{
    // Wraps an ApiException of kind BadResponse, with an optional status, a raw body and a
    // message, as the exception_ptr that createRoomErrorText takes.
    const auto api = [](std::optional<int> status, const char *body, const char *message) {
        return std::make_exception_ptr(
            ApiException(ApiException::Kind::BadResponse, status, QByteArray(body), QString::fromUtf8(message)));
    };
    const QString login = QStringLiteral("로그인이 필요합니다.");
    const QString check = QStringLiteral("입력값을 확인해 주세요.");
    const QString generic = QStringLiteral("방을 만들지 못했습니다. 잠시 후 다시 시도해주세요.");
    // A 401 maps to the login message on its own, but a 403 only with the "unauthenticated"
    // detail. A 422 or a 400 with a validation detail maps to the check message. A timeout with no
    // status, or an exception that is not an ApiException, falls to the generic text even when its
    // what() is "401".
    const std::pair<std::exception_ptr, QString> cases[] = {
        {api(401, "{}", ""), login},
        {api(403, R"({"detail":"unauthenticated"})", ""), login},
        {api(422, R"({"detail":"title_required"})", ""), check},
        {api(400, R"({"detail":"validation_error"})", ""), check},
        // Words in a text decide nothing: a 500 that mentions 401 or validation stays generic.
        {api(500, R"({"detail":"upstream said 401 validation"})", "HTTP 401 validation"), generic},
        {std::make_exception_ptr(ApiException(ApiException::Kind::ReceiveTimeout, std::nullopt, {}, {})), generic},
        {std::make_exception_ptr(std::runtime_error("401")), generic},
    };
    for (const auto &[failure, shown] : cases)
        EXPECT_EQ(createRoomErrorText(failure), shown);

    // Only the next creation fails, with status 422 and that body, so the retry below goes
    // through.
    service.failNext("POST", QStringLiteral("/v1/rooms"), 422, R"({"detail":"title_required"})");
    screen->titleField()->setText(QStringLiteral("방"));
    screen->topicField()->setText(QStringLiteral("주제"));
    submitAndWait();
    EXPECT_EQ(screen->errorLabel()->text(), check);
    EXPECT_TRUE(screen->errorLabel()->isVisibleTo(screen.get()));
    // After a failure the button is enabled again and both fields keep what the user typed.
    EXPECT_TRUE(screen->submitButton()->isEnabled());
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("방"));
    EXPECT_EQ(screen->topicField()->text(), QStringLiteral("주제"));
    EXPECT_EQ(nav.currentLocation(), kCreate);

    // Tried again, it goes through and the error goes.
    screen->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() != kCreate; }));
    // The count includes the failed attempt, which reached the service before it was refused.
    EXPECT_EQ(creations(), 2);
}

TEST_F(CreateRoomTest, OneCreationAtATimeAndNothingAfterTheScreenCloses)
{
    // Holds the answer back for 300 ms, so the second press and the screen's destruction both
    // happen while the request is still in flight.
    service.delayNext("POST", QStringLiteral("/v1/rooms"), 300);
    screen->titleField()->setText(QStringLiteral("느린 방"));
    screen->submitButton()->click();
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    // Calling submit() directly gets past the disabled button, so the single creation counted
    // below shows the screen itself refuses a second one.
    screen->submit(); // a second press while one runs
    int dirty = 0;
    // Connected after the request has started but before its answer, so a notification sent on
    // that late answer would be counted.
    QObject::connect(&roomsDirectoryProvider(*container), &ChangeNotifier::changed, [&] { ++dirty; });
    screen.reset();
    // Waits until the fake service has recorded the room, so the request did reach it even though
    // the screen is gone.
    ASSERT_TRUE(runUntil([&] { return service.state<FakeRooms>().rooms.size() == 1u; }));
    // A condition that is never true just runs the event loop for 400 ms, longer than the 300 ms
    // delay, so the late answer arrives and is handled with no screen left.
    runUntil([] { return false; }, 400);
    EXPECT_EQ(creations(), 1);
    EXPECT_EQ(nav.currentLocation(), kCreate);
    EXPECT_EQ(dirty, 0);
}
