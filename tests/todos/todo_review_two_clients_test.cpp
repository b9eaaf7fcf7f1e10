// Reviews between two work members, each in their own window against one fake
// service: Alice asks Bob from her to-do's detail; Bob's panel leads him to that
// to-do, which is not in his list, and he decides there; Alice's open detail shows
// the outcome as the service announces it. And what a client keeps of its reviews:
// across a renewal of the work login, and on the device only sealed.
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_contacts.h"
#include "fake_todo_collab.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/foundation_providers.h"
#include "foundation/preference_store.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "todos/todo_events.h"
#include "todos/todo_review_book.h"
#include "todos/todo_texts.h"
#include "todos/todos_module.h"
#include "todos/ui/handoff_picker.h"
#include "todos/ui/review_card.h"
#include "todos/ui/work_todo_detail_screen.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "todos/work_todo_collab_service.h"
#include "todos_fixture.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace velto;
using namespace velto::test;
namespace tx = velto::todo_text;

namespace {

// One member's window: the to-do panel, and the detail the navigator leads to.
struct ReviewWindow {
    explicit ReviewWindow(WorkClient client) : w(std::move(client)) {}

    WorkClient w;
    NavigatorModel nav;
    ScreenRegistry registry;
    std::unique_ptr<WorkTodosPanelScreen> panel;
    std::unique_ptr<QWidget> detail;

    void open()
    {
        const std::shared_ptr<WsClient> ws = wsClientProvider(*w.c);
        ws->connect(QStringLiteral("work"), w.work.accessToken);
        ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));
        registerTodosScreens(registry);
        nav.start(QStringLiteral("/work/todos"));
        panel = std::make_unique<WorkTodosPanelScreen>(*w.c, &nav);
        panel->resize(480, 800);
        panel->show();
        ASSERT_TRUE(runUntil([&] { return panel->startupSteps().contains(QStringLiteral("sync")); }));
    }
    // The screen of the page the navigator shows now.
    WorkTodoDetailScreen *showDetail()
    {
        detail.reset(registry.create(*w.c, nav, nav.currentPage()->match));
        auto *screen = qobject_cast<WorkTodoDetailScreen *>(detail.get());
        if (screen) {
            screen->resize(480, 900);
            screen->show();
        }
        return screen;
    }
};

} // namespace

TEST_F(TodosTest, AliceAsksBobWhoDecidesInHisWindowAndAliceSeesTheOutcomeLive)
{
    ReviewWindow alice(makeWorkClient(service, true));
    ReviewWindow bob(makeWorkClient(service, true));
    service.state<FakeContacts>().connect(alice.w.id(), bob.w.id());
    seedTodo(alice.w, QStringLiteral("t/1"), QStringLiteral("분기 보고서"));
    alice.open();
    bob.open();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(bob.panel->askedReviewsRow()->isHidden());

    // Alice asks Bob from her to-do's detail.
    alice.nav.push(QStringLiteral("/work/todos/") + pathSegment(QStringLiteral("t/1")));
    WorkTodoDetailScreen *mine = alice.showDetail();
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(runUntil([&] { return mine->face() == QStringLiteral("content"); }));
    mine->reviewButton()->click();
    HandoffPickerSheetConnected *picker = nullptr;
    ASSERT_TRUE(runUntil([&] {
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(mine);
        picker = sheet ? qobject_cast<HandoffPickerSheetConnected *>(sheet->content()) : nullptr;
        return picker && picker->face() == QStringLiteral("sheet");
    }));
    picker->sheet()->select(0);
    picker->sheet()->memoField()->setPlainText(QStringLiteral("표 확인 부탁해요"));
    picker->sheet()->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return mine->reviewCard() != nullptr; }));
    EXPECT_EQ(mine->reviewCard()->approveButton(), nullptr);
    const QString reviewId = mine->heldReview()->id;

    // Bob's panel shows what he was asked, and leads to the to-do's detail.
    ASSERT_TRUE(runUntil([&] { return bob.panel->askedReviewButtons().size() == 1; }));
    EXPECT_FALSE(bob.panel->askedReviewsRow()->isHidden());
    QPushButton *way = bob.panel->askedReviewButtons().first();
    // Alice's title is sealed under her key: it does not open on Bob's device.
    EXPECT_EQ(way->accessibleName(), tx::kAskedReviewLead + kTodoUnopened);
    // Kept on Bob's device until he decides, with its texts only as the service sent them.
    const std::optional<QString> stored =
        preferenceStoreProvider(*bob.w.c)->getString(TodoReviewBook::storeKey(bob.w.id()));
    ASSERT_TRUE(stored.has_value());
    const Json &sent = *service.state<FakeTodoCollab>().review(reviewId);
    EXPECT_TRUE(stored->contains(qs(sent["memo_ciphertext"].get<std::string>())));
    EXPECT_FALSE(stored->contains(QStringLiteral("표 확인")));
    EXPECT_FALSE(stored->contains(QStringLiteral("분기 보고서")));
    way->click();
    ASSERT_EQ(bob.nav.currentPage()->location, QStringLiteral("/work/todos/") + pathSegment(QStringLiteral("t/1")));
    WorkTodoDetailScreen *asked = bob.showDetail();
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(runUntil([&] { return asked->face() == QStringLiteral("content") && asked->reviewCard(); }));
    EXPECT_TRUE(asked->isColleaguesTodo());
    EXPECT_EQ(asked->titleLabel()->text(), kTodoUnopened);
    // The owner's actions are not Bob's; the decision is.
    EXPECT_FALSE(asked->handoffButton()->isVisibleTo(asked));
    EXPECT_FALSE(asked->completeButton()->isVisibleTo(asked));
    EXPECT_FALSE(asked->reviewButton()->isVisibleTo(asked));
    ReviewCard *card = asked->reviewCard();
    EXPECT_EQ(card->review().id, reviewId);
    ASSERT_NE(card->approveButton(), nullptr);
    ASSERT_NE(card->rejectButton(), nullptr);
    EXPECT_EQ(card->approveButton()->text(), tx::kReviewApprove);
    EXPECT_EQ(card->rejectButton()->text(), tx::kReviewReject);

    // Bob rejects with a reason in his window.
    card->rejectButton()->click();
    ASSERT_NE(card->reasonDialog(), nullptr);
    card->reasonDialog()->field()->setPlainText(QStringLiteral("표가 빠졌어요"));
    card->reasonDialog()->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return sent["status"] == "rejected"; }));

    // Alice sees the outcome without touching anything; she may ask again.
    ASSERT_TRUE(runUntil(
        [&] { return mine->reviewCard() && mine->reviewCard()->review().status == QStringLiteral("rejected"); }));
    EXPECT_EQ(mine->reviewCard()->statusLabel()->accessibleName(), tx::kReviewRejected);
    EXPECT_EQ(mine->reviewCard()->approveButton(), nullptr);
    EXPECT_TRUE(mine->reviewButton()->isVisibleTo(mine));
    EXPECT_TRUE(mine->reviewCard()->review().opinion.has_value()); // sealed by Bob: it reads as unopened here

    // Bob's side lets go of the decided review, on screen and on the device.
    ASSERT_TRUE(runUntil([&] { return !asked->askedReview() && !asked->reviewCard(); }));
    EXPECT_EQ(asked->face(), QStringLiteral("content"));
    ASSERT_TRUE(runUntil([&] { return bob.panel->askedReviewButtons().isEmpty(); }));
    EXPECT_TRUE(bob.panel->askedReviewsRow()->isHidden());
    EXPECT_FALSE(preferenceStoreProvider(*bob.w.c)->contains(TodoReviewBook::storeKey(bob.w.id())));
}

TEST_F(TodosTest, ReviewsAClientKeepsOutliveARenewedWorkLogin)
{
    WorkClient a = makeWorkClient(service, true);
    WorkClient b = makeWorkClient(service, true);
    seedTodo(a, QStringLiteral("t1"), QStringLiteral("보고서"));
    const std::shared_ptr<WorkTodoCollabService> before = workTodoCollabServiceProvider(*a.c);
    const TodoReview review = runTask(before->requestReview(QStringLiteral("t1"), b.id(), QStringLiteral("메모")));

    // The work login is renewed: a new session service holds it, and the client is built again.
    auto renewed =
        std::make_shared<SpaceSessionService>(authServiceProvider(*a.c), apiClientProvider(*a.c),
                                              credentialStoreProvider(*a.c), identityKeypairFactoryProvider(*a.c));
    runTask(renewed->switchTo(VeltoSpace::Work));
    a.c->override(spaceSessionServiceProviderKey, renewed);
    const std::shared_ptr<WorkTodoCollabService> after = workTodoCollabServiceProvider(*a.c);
    ASSERT_NE(after.get(), before.get());
    ASSERT_EQ(after->account(), a.id());
    EXPECT_EQ(after->requestedReviews(QStringLiteral("t1")), QList<TodoReview>({review}));
    // Another account on the same device sees none of them.
    EXPECT_TRUE(todoReviewBookProvider(*a.c)->requested(b.id(), QStringLiteral("t1")).isEmpty());
}

TEST_F(TodosTest, AReviewAskedOfAMemberWaitsUntilItIsDecidedHereOrElsewhere)
{
    WorkClient a = makeWorkClient(service, true);
    WorkClient b = makeWorkClient(service, true);
    seedTodo(a, QStringLiteral("t1"), QStringLiteral("보고서"));
    const std::shared_ptr<WsClient> ws = wsClientProvider(*b.c);
    ws->connect(QStringLiteral("work"), b.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));
    todoEventsProvider(*b.c); // what the panel does when it opens
    const std::shared_ptr<WorkTodoCollabService> asker = workTodoCollabServiceProvider(*a.c);
    const std::shared_ptr<WorkTodoCollabService> reviewer = workTodoCollabServiceProvider(*b.c);
    const TodoReview review = runTask(asker->requestReview(QStringLiteral("t1"), b.id(), QStringLiteral("메모")));
    ASSERT_TRUE(runUntil([&] { return reviewer->askedReview(QStringLiteral("t1")).has_value(); }));
    EXPECT_EQ(reviewer->askedReview(QStringLiteral("t1"))->id, review.id);
    // Only what was asked of this member: the asker keeps none as asked of it.
    EXPECT_TRUE(asker->askedReviews().isEmpty());

    // Decided meanwhile on the member's other device: the service says so, and it is let go.
    service.state<FakeTodoCollab>().review(review.id)->at("status") = "approved";
    EXPECT_THROW(runTask(reviewer->approveReview(QStringLiteral("t1"), review.id)), ApiException);
    EXPECT_FALSE(reviewer->askedReview(QStringLiteral("t1")).has_value());
    EXPECT_FALSE(preferenceStoreProvider(*b.c)->contains(TodoReviewBook::storeKey(b.id())));
}

TEST_F(TodosTest, AReviewAskedBeforeThePanelFirstOpensIsListedWhenItOpens)
{
    ReviewWindow alice(makeWorkClient(service, true));
    ReviewWindow bob(makeWorkClient(service, true));
    service.state<FakeContacts>().connect(alice.w.id(), bob.w.id());
    seedTodo(alice.w, QStringLiteral("t1"), QStringLiteral("분기 보고서"));
    // What the composition root does for every container.
    const AreaModule todos = todosModule();
    ASSERT_NE(todos.extend, nullptr);
    todos.extend(*bob.w.c);
    // Bob's work session is connected, and no screen of the to-dos has opened yet.
    const std::shared_ptr<WsClient> ws = wsClientProvider(*bob.w.c);
    ws->connect(QStringLiteral("work"), bob.w.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));

    const TodoReview review = runTask(workTodoCollabServiceProvider(*alice.w.c)
                                          ->requestReview(QStringLiteral("t1"), bob.w.id(), QStringLiteral("메모")));
    // The frame is kept on Bob's device although nothing of the panel listens yet.
    ASSERT_TRUE(
        runUntil([&] { return preferenceStoreProvider(*bob.w.c)->contains(TodoReviewBook::storeKey(bob.w.id())); }));

    bob.open();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(runUntil([&] { return bob.panel->askedReviewButtons().size() == 1; }));
    EXPECT_FALSE(bob.panel->askedReviewsRow()->isHidden());
    EXPECT_EQ(bob.panel->askedReviewsRow()->accessibleName(), tx::kAskedReviews);
    bob.panel->askedReviewButtons().first()->click();
    EXPECT_EQ(bob.nav.currentPage()->location, QStringLiteral("/work/todos/t1"));
    WorkTodoDetailScreen *asked = bob.showDetail();
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(runUntil([&] { return asked->reviewCard() != nullptr; }));
    EXPECT_EQ(asked->reviewCard()->review().id, review.id);
}
