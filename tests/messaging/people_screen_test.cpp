// The people screen against the fake service with two accounts: invites and their
// copies, redeeming with every refusal, search, block and unblock, and opening a
// conversation under the life or the work identity.
#include "core/space_session_service.h"
#include "foundation/api_exception.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/people_screen.h"
#include "messaging/ui/people_text.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "fake_contacts.h"
#include "fake_conversations.h"
#include "screen_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture over ScreenHarness: each test gets a fresh fake service, a container logged in as `me`,
// and a window that hosts the screen and deletes it in TearDown, so no state carries between
// tests.
class PeopleScreenTest : public ScreenHarness {
protected:
    // Builds a PeopleScreen on the test container and navigator and waits until its first load has
    // settled, so each test starts from a settled body such as "empty", "list" or "error" rather
    // than "loading".
    PeopleScreen *open()
    {
        // host adds the screen to the window's layout, so the window owns it and there is no
        // separate delete.
        auto *screen = host(new PeopleScreen(*container, *nav));
        EXPECT_TRUE(runUntil([&] { return screen->bodyState() != QLatin1String("loading"); }));
        return screen;
    }
    // Opens the add-contact sheet and picks a tab by clicking its button, the same path a user
    // takes; the tests use 0 to make invites, 1 to redeem a token and 2 to search.
    AddContactSheet *openSheet(PeopleScreen *screen, int tab)
    {
        screen->showAddContactSheet();
        AddContactSheet *s = screen->addContactSheet();
        EXPECT_NE(s, nullptr);
        s->tabButton(tab)->click();
        return s;
    }
    // The fake contacts state lives in the service, so tests can seed connections directly and
    // read back the invites that the screen's own requests created.
    FakeContacts &contacts() { return service.state<FakeContacts>(); }
};

} // namespace

// Pure text helpers, checked without any screen.
TEST(PeopleText, ShortIdNormalisationAndInitials)
{
    // Twelve characters pass through as they are; at thirteen, peopleShortId keeps the first six
    // and the last six around an ellipsis.
    EXPECT_EQ(peopleShortId(QStringLiteral("0123456789ab")), QStringLiteral("0123456789ab"));
    EXPECT_EQ(peopleShortId(QStringLiteral("0123456789abc")), QString::fromUtf8("012345…789abc"));
    // Each pair is an input and its normalised query: surrounding spaces and one leading @ go and
    // the rest lowercases, so "@@mira" keeps its second @, while a lone "@" or only spaces give an
    // empty query.
    const QList<QPair<QString, QString>> queries{
        {QStringLiteral("@"), QString()},    {QStringLiteral("   "), QString()},  {QStringLiteral("  @Mira  "), "mira"},
        {QStringLiteral("@@mira"), "@mira"}, {QStringLiteral("@  Mira"), "mira"}, {QStringLiteral("MIRA"), "mira"},
    };
    for (const auto &[in, out] : queries)
        EXPECT_EQ(normalizeContactQuery(in), out) << in.toStdString();
    // An id with no name gives an empty display name, not the id.
    EXPECT_EQ(contactDisplayName(QStringLiteral("0123456789abc"), QString()), QString());
    // An empty name still gets an initial, "?".
    EXPECT_EQ(initialOf(QString()), QStringLiteral("?"));
    EXPECT_EQ(initialOf(QStringLiteral("mira")), QStringLiteral("M"));
    // A character outside the basic plane is one initial, never half a pair.
    EXPECT_EQ(initialOf(QString::fromUtf8("😀abc")), QString::fromUtf8("😀"));
    // A combining accent stays with its base letter, and only the base is uppercased: "e" followed
    // by U+0301 gives "E" followed by U+0301.
    EXPECT_EQ(initialOf(QString::fromUtf8("e\u0301x")), QString::fromUtf8("E\u0301"));
}

// Statuses 401, 403 and 404 each have their own text, no status means a network failure, any other
// status is printed in a server-error text, and an error that is not an ApiException gets a
// generic fallback.
TEST(PeopleText, FriendlyErrorTable)
{
    // Builds a BadResponse exception that differs only in its status, so the status alone picks
    // the text.
    auto http = [](std::optional<int> status) {
        return std::make_exception_ptr(ApiException(ApiException::Kind::BadResponse, status, {}, QString()));
    };
    EXPECT_EQ(peopleFriendlyError(http(401)), QStringLiteral("인증이 필요합니다. 다시 로그인해 주세요."));
    EXPECT_EQ(peopleFriendlyError(http(403)), QStringLiteral("권한이 없습니다."));
    EXPECT_EQ(peopleFriendlyError(http(404)), QStringLiteral("찾을 수 없습니다."));
    // A missing status, not a status of zero, is what selects the network text.
    EXPECT_EQ(peopleFriendlyError(http(std::nullopt)), QStringLiteral("네트워크 오류. 인터넷 연결을 확인해 주세요."));
    // Any status without its own text is printed inside the server-error text, here 502.
    EXPECT_EQ(peopleFriendlyError(http(502)), QStringLiteral("서버 오류 (502)"));
    // FormatError is not an ApiException, so it takes the generic fallback.
    EXPECT_EQ(peopleFriendlyError(std::make_exception_ptr(FormatError(QStringLiteral("x")))),
              QStringLiteral("오류가 발생했습니다."));
}

TEST_F(PeopleScreenTest, MakingAnInviteShowsTokenAndCodeAndCopies)
{
    PeopleScreen *screen = open();
    // A new account has no contacts, so the body is the empty state, whose own invite button opens
    // the sheet on tab 0.
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    screen->emptyInviteButton()->click();
    AddContactSheet *s = screen->addContactSheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tab(), 0);
    s->createButton()->click();
    // Creation is asynchronous: the wait covers both the busy flag clearing and the copy button
    // appearing before the fields are read.
    ASSERT_TRUE(runUntil([&] { return !s->createBusy() && s->copyTokenButton()->isVisible(); }));
    // The fake's newest invite is the one this click created, so its token and code are the
    // expected values.
    const FakeInvite &invite = contacts().invites.last();
    // The fields are read through their "fullValue" property, not their visible text.
    EXPECT_EQ(s->tokenField()->property("fullValue").toString(), invite.token);
    EXPECT_EQ(s->codeField()->property("fullValue").toString(), invite.code);
    s->copyTokenButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), invite.token);
    // The copy toast's text and its 4000 ms duration are both pinned.
    EXPECT_EQ(toastText(), QStringLiteral("클립보드에 복사되었습니다"));
    EXPECT_EQ(VeltoToast::current(window.get())->duration(), std::chrono::milliseconds(4000));
    s->copyCodeButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), invite.code);
    // Tab 1 clears the shown invite: the introduction comes back on tab 0.
    s->tabButton(1)->click();
    s->tabButton(0)->click();
    EXPECT_TRUE(s->createButton()->isVisible());

    // A failure of any kind clears the busy flag and says so.
    service.failNext("POST", QStringLiteral("/v1/contacts/invite"), 403, R"({"detail":"x"})");
    s->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return !s->createBusy(); }));
    EXPECT_EQ(toastText(), QStringLiteral("권한이 없습니다."));
    // A 201 whose body is not JSON fails parsing rather than HTTP, so the generic text is
    // expected.
    service.failNext("POST", QStringLiteral("/v1/contacts/invite"), 201, "not json");
    s->createButton()->click();
    // The toast text is part of the wait so the check cannot read the 403 toast left from the step
    // before.
    ASSERT_TRUE(runUntil([&] { return !s->createBusy() && toastText() == QStringLiteral("오류가 발생했습니다."); }));
    // After either failure the create button is usable again.
    EXPECT_TRUE(s->createButton()->isEnabled());
}

TEST_F(PeopleScreenTest, RedeemingListsBothContactsAndEveryRefusalHasItsText)
{
    // Bob is only a peer; carol is connected directly in the fake, so the list starts with one
    // row.
    const QString bobToken = addPeer(QStringLiteral("bob"), QStringLiteral("bobby"));
    addPeer(QStringLiteral("carol"), QStringLiteral("carol"));
    contacts().connect(me.accountId, QStringLiteral("carol"));
    // Bob's own API client, logged in with his token, makes the invite that the user will redeem.
    ContactsApiService bob(AuthSessionFacade(loginWithToken(QStringLiteral("bob"), bobToken)),
                           standardRestOptions(service.apiBase()));
    const ContactInviteResponse invite = runTask(bob.createInvite());

    PeopleScreen *screen = open();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    AddContactSheet *s = openSheet(screen, 1);

    // A token of spaces asks for one, without a request.
    s->tokenInput()->setText(QStringLiteral("   "));
    // The request log is cleared so the zero count covers only this click.
    service.clearRequests();
    s->redeemButton()->click();
    EXPECT_EQ(s->redeemError(), QStringLiteral("토큰을 입력해 주세요"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/contacts/invite/redeem")), 0);

    // One scripted failure: the status and body the fake answers with, and the error expected
    // under the field.
    struct Refusal {
        int status;
        QByteArray body;
        QString text;
    };
    // Known detail codes have their own texts; a non-JSON body, an unknown detail or a non-string
    // detail fall back to the status table; a 200 without the expected field is a bad reply and
    // gets the generic text.
    const QList<Refusal> refusals{
        {404, R"({"detail":"invite_not_found"})", QStringLiteral("유효하지 않거나 만료된 코드입니다")},
        {410, R"({"detail":"invite_exhausted"})", QStringLiteral("이미 사용된 코드입니다")},
        {422, R"({"detail":"self_invite"})", QStringLiteral("본인의 코드는 사용할 수 없습니다")},
        {409, R"({"detail":"already_contacts"})", QStringLiteral("이미 연락처에 있습니다")},
        {500, "<html>oops</html>", QStringLiteral("서버 오류 (500)")},
        {401, R"({"detail":"unauthorized"})", QStringLiteral("인증이 필요합니다. 다시 로그인해 주세요.")},
        {404, R"({"detail":7})", QStringLiteral("찾을 수 없습니다.")},
        {200, R"({"no_contact":true})", QStringLiteral("오류가 발생했습니다.")}, // not HTTP: a bad reply
    };
    // The token is padded with spaces; the final request body shows it sent without them.
    s->tokenInput()->setText(QStringLiteral("  ") + invite.token + QStringLiteral(" "));
    for (const Refusal &r : refusals) {
        // failNext affects only the next request to the route, so each click meets exactly one
        // refusal.
        service.failNext("POST", QStringLiteral("/v1/contacts/invite/redeem"), r.status, r.body);
        s->redeemButton()->click();
        // The status is streamed into the failure message so the failing entry can be told apart.
        ASSERT_TRUE(runUntil([&] { return !s->redeemBusy(); })) << r.status;
        EXPECT_EQ(s->redeemError(), r.text) << r.status;
        EXPECT_TRUE(s->redeemButton()->isEnabled());
    }
    // Tab 0 clears the error.
    s->tabButton(0)->click();
    EXPECT_EQ(s->redeemError(), QString());
    s->tabButton(1)->click();

    // No failure is queued now, so the real redeem runs and the sheet closes on success.
    s->redeemButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->addContactSheet() == nullptr; }));
    // The body carries the bare token, trimmed of the padding typed above.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/contacts/invite/redeem")).last().body,
              QByteArray(R"({"token":")") + invite.token.toUtf8() + "\"}");
    EXPECT_EQ(toastText(), QStringLiteral("연락처에 추가되었습니다"));
    // Two rows now, carol first; each row's display text is the username, so bob shows as "bobby".
    ASSERT_EQ(screen->model()->rowCount(), 2);
    EXPECT_EQ(screen->model()->index(0).data().toString(), QStringLiteral("carol"));
    EXPECT_EQ(screen->model()->index(1).data().toString(), QStringLiteral("bobby"));
}

TEST_F(PeopleScreenTest, TheInviterSeesTheNewContactOnComingBack)
{
    const QString bobToken = addPeer(QStringLiteral("bob"), QStringLiteral("bobby"));
    const QString carolToken = addPeer(QStringLiteral("carol"), QStringLiteral("carol"));
    // Builds an API client logged in as another account, to act as that account outside the
    // screen.
    auto contactsOf = [&](const QString &id, const QString &token) {
        return std::make_shared<ContactsApiService>(AuthSessionFacade(loginWithToken(id, token)),
                                                    standardRestOptions(service.apiBase()));
    };
    PeopleScreen *screen = open();
    ASSERT_EQ(screen->bodyState(), QStringLiteral("empty"));

    // The user makes an invite and passes it on; Bob redeems it while the sheet is
    // open. Closing the sheet brings him into the list.
    AddContactSheet *s = openSheet(screen, 0);
    s->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return s->copyTokenButton()->isVisible(); }));
    // Bob redeems the very token shown in the sheet, read from its fullValue.
    runTask(
        contactsOf(QStringLiteral("bob"), bobToken)->redeemInvite(s->tokenField()->property("fullValue").toString()));
    // Escape is sent to the sheet; after it closes, the list is expected to reload and show bob.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));

    // Carol redeems another while the user is elsewhere: shown again, the screen has her.
    const ContactInviteResponse invite = runTask(contactsApiServiceProvider(*container)->createInvite());
    // Carol redeems while the screen is hidden; showing it again is what brings her into the list.
    screen->hide();
    runTask(contactsOf(QStringLiteral("carol"), carolToken)->redeemInvite(invite.token));
    screen->show();
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 2; }));
    // The reload on show keeps the list body, never returning to "loading".
    EXPECT_EQ(screen->bodyState(), QStringLiteral("list")); // no skeleton meanwhile
}

TEST_F(PeopleScreenTest, TheAddContactTabsSpeakTheirSelectionAndAnswerAScreenReader)
{
    PeopleScreen *screen = open();
    AddContactSheet *s = openSheet(screen, 0);
    // The sheet's accessible name is the add-contact title.
    EXPECT_EQ(sheet()->accessibleName(), QStringLiteral("연락처 추가")); // the dimmed page, too
    // The tab strip is found by its object name, "addContactTabs".
    auto *tabs = s->findChild<QScrollArea *>(QStringLiteral("addContactTabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(tabs->accessibleName().isEmpty());
    EXPECT_FALSE(tabs->widget()->accessibleName().isEmpty());

    // The search tab, as drawn unselected and selected: the selection shows.
    QPushButton *search = s->tabButton(2);
    // A picture of the unselected search tab, compared after selection.
    const QImage unselected = search->grab().toImage();
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(search);
    ASSERT_NE(spoken, nullptr);
    // Tab buttons report the PageTab role to assistive tools.
    EXPECT_EQ(spoken->role(), QAccessible::PageTab);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("아이디 검색"));
    EXPECT_FALSE(spoken->state().selected);
    // Tab 0 starts selected because openSheet chose it.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(s->tabButton(0))->state().selected);

    // The screen reader's press selects the tab, as a click does.
    ASSERT_NE(spoken->actionInterface(), nullptr);
    ASSERT_TRUE(spoken->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The accessible press action selects the tab just as a click does.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s->tab(), 2);
    EXPECT_TRUE(spoken->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(s->tabButton(0))->state().selected);
    EXPECT_TRUE(s->searchInput()->isVisible());
    // The drawn button changes on selection, so the selection is seen as well as spoken.
    EXPECT_NE(search->grab().toImage(), unselected);
    // Pressed again it stays selected.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s->tab(), 2);
    // A second press leaves the button checked; the tab does not toggle off.
    EXPECT_TRUE(search->isChecked());
}

TEST_F(PeopleScreenTest, SearchFindsByNormalisedNameAndInvitesFromAResult)
{
    addPeer(QStringLiteral("bob-account-0001"), QStringLiteral("bobby"));
    PeopleScreen *screen = open();
    AddContactSheet *s = openSheet(screen, 2);

    service.clearRequests();
    // " @ " normalises to an empty query, so no search request is sent.
    s->searchInput()->setText(QStringLiteral(" @ "));
    s->searchButton()->click();
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/contacts/search")), 0);

    // "  @zzz " is sent as "zzz" with a limit of 20, as the exact body shows; the fake finds
    // nobody, so the no-results label shows.
    s->searchInput()->setText(QStringLiteral("  @zzz "));
    s->searchButton()->click();
    ASSERT_TRUE(runUntil([&] { return s->hasResults(); }));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"q":"zzz","limit":20})"));
    EXPECT_TRUE(s->noResultsLabel()->isVisible());

    // "@BOB" normalises to "bob"; Return in the field searches like the button.
    s->searchInput()->setText(QStringLiteral("@BOB"));
    QTest::keyClick(s->searchInput(), Qt::Key_Return); // the field's own key searches too
    ASSERT_TRUE(runUntil([&] { return s->hasResults() && s->resultInviteButton(0); }));
    EXPECT_FALSE(s->noResultsLabel()->isVisible());
    // Only one result: resultInviteButton returns null past the last row.
    EXPECT_EQ(s->resultInviteButton(1), nullptr);

    // Inviting from a result creates an invite, copies its token, and the toast names the peer by
    // username.
    s->resultInviteButton(0)->click();
    ASSERT_TRUE(runUntil([&] { return !contacts().invites.isEmpty() && !toastText().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), contacts().invites.last().token);
    EXPECT_EQ(toastText(), QStringLiteral("초대 토큰이 복사되었습니다. 상대방(@bobby)에게 전달하세요."));

    // A failed search shows its text and clears the busy flag, whatever failed.
    service.failNext("POST", QStringLiteral("/v1/contacts/search"), 503);
    s->searchButton()->click();
    ASSERT_TRUE(runUntil([&] { return !s->searchBusy(); }));
    EXPECT_EQ(s->searchErrorLabel()->text(), QStringLiteral("서버 오류 (503)"));
    // A 200 with an array of unexpected objects is a bad reply; search has its own generic text,
    // unlike peopleFriendlyError's fallback.
    service.failNext("POST", QStringLiteral("/v1/contacts/search"), 200, R"([{"nope":1}])");
    s->searchButton()->click();
    ASSERT_TRUE(runUntil([&] { return !s->searchBusy() && s->searchErrorLabel()->isVisible(); }));
    EXPECT_EQ(s->searchErrorLabel()->text(), QStringLiteral("검색 중 오류가 발생했습니다."));
}

TEST_F(PeopleScreenTest, BlockAndUnblockFromTheRowMenu)
{
    addPeer(QStringLiteral("bob"), QStringLiteral("bobby"));
    contacts().connect(me.accountId, QStringLiteral("bob"));
    PeopleScreen *screen = open();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    // Opens the row menu and reads its first action; the menu is returned too so it can be closed
    // after triggering.
    auto menuText = [&] {
        QMenu *menu = screen->openMenu(0);
        const QString text = menu->actions().value(0)->text();
        return std::make_pair(menu, text);
    };
    auto [menu, text] = menuText();
    EXPECT_EQ(text, QStringLiteral("차단"));
    // The menu has one action, whose text flips between block and unblock.
    EXPECT_EQ(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    menu->close();
    // Waits on the model's BlockedRole, then checks the fake's record and the accessible text,
    // which appends the blocked mark after the name.
    ASSERT_TRUE(runUntil([&] { return screen->model()->index(0).data(ContactListModel::BlockedRole).toBool(); }));
    EXPECT_TRUE(contacts().contact(me.accountId, QStringLiteral("bob"))->blocked);
    EXPECT_EQ(screen->model()->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("bobby, 차단됨"));

    // A tap on a blocked row does nothing.
    service.clearRequests();
    // Activating a blocked row sends no conversation request and opens no sheet.
    screen->activateRow(0);
    // One event pass lets any queued request go out before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/conversations")), 0);
    EXPECT_EQ(sheet(), nullptr);

    auto [menu2, text2] = menuText();
    EXPECT_EQ(text2, QStringLiteral("차단 해제"));
    // ":account" is the route pattern for the account segment; a 403 on unblock leaves the row
    // blocked.
    service.failNext("DELETE", QStringLiteral("/v1/contacts/:account/block"), 403);
    menu2->actions().first()->trigger();
    menu2->close();
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("권한이 없습니다."); }));
    EXPECT_TRUE(screen->model()->index(0).data(ContactListModel::BlockedRole).toBool());
    // A second try with no failure queued unblocks.
    auto [menu3, text3] = menuText();
    menu3->actions().first()->trigger();
    menu3->close();
    ASSERT_TRUE(runUntil([&] { return !screen->model()->index(0).data(ContactListModel::BlockedRole).toBool(); }));
}

TEST_F(PeopleScreenTest, ListErrorRetryAndPullToRefresh)
{
    // The first load fails with 404, so the body is the error state showing the 404 text.
    service.failNext("GET", QStringLiteral("/v1/contacts"), 404);
    PeopleScreen *screen = open();
    ASSERT_EQ(screen->bodyState(), QStringLiteral("error"));
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("찾을 수 없습니다."));
    // Bob is connected before the retry, so the retried load has a row to show.
    addPeer(QStringLiteral("bob"), QStringLiteral("bobby"));
    contacts().connect(me.accountId, QStringLiteral("bob"));
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == QLatin1String("list"); }));

    // The pull indicator stays until the refresh completes; the list stays shown.
    addPeer(QStringLiteral("carol"), QStringLiteral("carol"));
    contacts().connect(me.accountId, QStringLiteral("carol"));
    // The next list request is held 300 ms so the refresh can be observed while running.
    service.delayNext("GET", QStringLiteral("/v1/contacts"), 300);
    // F5 on the list starts the refresh, and the body stays "list" meanwhile.
    QTest::keyClick(screen->list(), Qt::Key_F5);
    EXPECT_TRUE(screen->pullToRefresh()->isRefreshing());
    EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
    // Halfway through the delay the indicator is still visible.
    QTest::qWait(150);
    EXPECT_TRUE(screen->pullToRefresh()->indicator()->isVisible());
    ASSERT_TRUE(runUntil([&] { return !screen->pullToRefresh()->isRefreshing(); }));
    EXPECT_FALSE(screen->pullToRefresh()->indicator()->isVisible());
    EXPECT_EQ(screen->model()->rowCount(), 2);
}

TEST_F(PeopleScreenTest, OpensAConversationUnderTheChosenIdentity)
{
    // The id contains a slash, so the peer parameter must be escaped: "bob/1" becomes "bob%2F1".
    addPeer(QStringLiteral("bob/1"), QStringLiteral("bobby"));
    contacts().connect(me.accountId, QStringLiteral("bob/1"));
    nav->start(QStringLiteral("/people"));
    PeopleScreen *screen = open();
    ASSERT_EQ(screen->model()->rowCount(), 1);

    // Without a work login: no sheet, the life identity.
    QString opened;
    // Records the location emitted by conversationOpened.
    QObject::connect(screen, &PeopleScreen::conversationOpened, screen, [&](const QString &l) { opened = l; });
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(0));
    // Return on the current row activates it, as a tap does.
    QTest::keyClick(screen->list(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(sheet(), nullptr);
    // The conversation id comes from the fake's newest record.
    const QString lifeId = service.state<FakeConversations>().conversations.back().conversationId;
    // Life conversations open under /messages/chat/ with the id, and the navigator moves there.
    EXPECT_EQ(opened, QStringLiteral("/messages/chat/") + lifeId + QStringLiteral("?peer=bob%2F1"));
    EXPECT_EQ(nav->currentLocation(), opened);
    // The create request carries the life login's access token.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/conversations")).last().bearer(), me.accessToken);

    // With a work login: the sheet asks; dismissing it changes nothing.
    auto spaces = spaceSessionServiceProvider(*container);
    // Switching to work and back leaves a stored work session while life stays active; that stored
    // session is what makes the screen ask.
    runTask(spaces->switchTo(VeltoSpace::Work));
    runTask(spaces->switchTo(VeltoSpace::Life));
    ASSERT_TRUE(spaces->workSession().has_value());
    nav->go(QStringLiteral("/people"));
    service.clearRequests();
    opened.clear();
    screen->activateRow(0);
    ASSERT_TRUE(runUntil([&] { return sheet() != nullptr; }));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    // A short wait lets anything queued after Escape run before checking that nothing opened.
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/conversations")), 0);
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Life);

    // Choosing work switches, then creates the conversation with the work login.
    screen->activateRow(0);
    ASSERT_TRUE(runUntil([&] { return sheet() != nullptr; }));
    auto *work = sheet()->findChild<QPushButton *>(QStringLiteral("identityWork"));
    ASSERT_NE(work, nullptr);
    // The work button's accessible name lacks the selected mark, as life is the active space.
    EXPECT_FALSE(work->accessibleName().contains(QStringLiteral("선택됨")));
    work->click();
    ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }));
    // Choosing work makes it the active space, and the create request carries the work session's
    // token.
    EXPECT_EQ(activeSpaceProvider(*container).value(), VeltoSpace::Work);
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/conversations")).last().bearer(),
              spaces->workSession()->accessToken);
    // Work conversations open under /work/messages/chat/, with the same escaped peer query.
    EXPECT_TRUE(opened.startsWith(QStringLiteral("/work/messages/chat/")));
    EXPECT_TRUE(opened.endsWith(QStringLiteral("?peer=bob%2F1")));

    // A failed creation shows its text.
    service.failNext("POST", QStringLiteral("/v1/conversations"), 500);
    opened.clear();
    screen->activateRow(0);
    ASSERT_TRUE(runUntil([&] { return sheet() != nullptr; }));
    sheet()->findChild<QPushButton *>(QStringLiteral("identityWork"))->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == QStringLiteral("서버 오류 (500)"); }));
    EXPECT_TRUE(opened.isEmpty());
}
