// Three work members on one fake service: A hands a to-do to B with a memo through
// the detail screen reached by its route, asks C for a review, C decides with his
// own client while the service refuses the same decision from A, and A's comment
// reaches B's client only as the placeholder, since the key stays on A's device.
#include "core/core_providers.h"
#include "fake_contacts.h"
#include "fake_todo_collab.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "todos/todo_events.h"
#include "todos/todos_module.h"
#include "todos/ui/handoff_picker.h"
#include "todos/ui/review_card.h"
#include "todos/ui/todo_comment_thread.h"
#include "todos/ui/work_todo_detail_screen.h"
#include "todos/work_todo_collab_service.h"
#include "todos_fixture.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace velto;
using namespace velto::test;

TEST_F(TodosTest, ThreeMembersHandOffReviewAndComment)
{
    WorkClient a = makeWorkClient(service, true);
    WorkClient b = makeWorkClient(service, true);
    WorkClient c = makeWorkClient(service, true);
    service.state<FakeContacts>().connect(a.id(), b.id());
    service.state<FakeContacts>().connect(a.id(), c.id());
    seedTodo(a, QStringLiteral("t/1"), QStringLiteral("분기 보고서"));
    FakeTodoCollab &collab = service.state<FakeTodoCollab>();

    // B and C hear of what reaches them.
    QList<QSignalSpy *> heard;
    for (WorkClient *w : {&b, &c}) {
        const std::shared_ptr<WsClient> ws = wsClientProvider(*w->c);
        ws->connect(QStringLiteral("work"), w->work.accessToken);
        ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));
        heard << new QSignalSpy(todoEventsProvider(*w->c).get(), &TodoEvents::todoSyncStream);
    }

    // The panel's row pushes the detail by its route; the id travels as one segment.
    ScreenRegistry registry;
    registerTodosScreens(registry);
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/todos"));
    nav.push(QStringLiteral("/work/todos/") + pathSegment(QStringLiteral("t/1")));
    std::unique_ptr<QWidget> made(registry.create(*a.c, nav, nav.currentPage()->match));
    auto *screen = qobject_cast<WorkTodoDetailScreen *>(made.get());
    ASSERT_NE(screen, nullptr);
    screen->resize(480, 900);
    screen->show();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("content"); }));

    const auto pick = [&](int contact, const QString &memo) {
        HandoffPickerSheetConnected *p = nullptr;
        ASSERT_TRUE(runUntil([&] {
            VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen);
            p = sheet ? qobject_cast<HandoffPickerSheetConnected *>(sheet->content()) : nullptr;
            return p && p->face() == QStringLiteral("sheet");
        }));
        p->sheet()->select(contact);
        p->sheet()->memoField()->setPlainText(memo);
        p->sheet()->confirmButton()->click();
    };

    screen->handoffButton()->click();
    pick(0, QStringLiteral("표까지 정리했어요"));
    ASSERT_TRUE(runUntil([&] { return collab.handoffs.size() == 1 && !screen->busy(); }));
    EXPECT_EQ(collab.handoffs[0]["to_account_id"], b.id().toStdString());
    ASSERT_TRUE(runUntil([&] { return heard[0]->size() == 1; }));

    screen->reviewButton()->click();
    pick(1, QString());
    ASSERT_TRUE(runUntil([&] { return screen->reviewCard() != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return heard[1]->size() == 1; }));
    const TodoReview review = *screen->heldReview();
    EXPECT_EQ(review.reviewerAccountId, c.id());
    EXPECT_EQ(screen->reviewCard()->approveButton(), nullptr);

    // The service refuses the requester's own decision.
    try {
        runTask(workTodoCollabServiceProvider(*a.c)->approveReview(QStringLiteral("t/1"), review.id));
        ADD_FAILURE() << "the requester approved";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 403);
    }

    // C approves on his own client; A hears of it.
    const std::shared_ptr<WsClient> wsA = wsClientProvider(*a.c);
    wsA->connect(QStringLiteral("work"), a.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return wsA->isConnected(); }));
    QSignalSpy aHeard(todoEventsProvider(*a.c).get(), &TodoEvents::todoSyncStream);
    bool decided = false;
    ReviewCard card(*c.c, QStringLiteral("t/1"), review, c.id(), [&] { decided = true; });
    card.show();
    ASSERT_NE(card.approveButton(), nullptr);
    card.approveButton()->click();
    ASSERT_TRUE(runUntil([&] { return decided; }));
    EXPECT_EQ(collab.review(review.id)->at("status"), "approved");
    ASSERT_TRUE(runUntil([&] { return aHeard.size() == 1; }));

    // A comments; B lists it, but cannot open it.
    screen->commentThread()->field()->setText(QStringLiteral("검토 끝났어요"));
    screen->commentThread()->send();
    ASSERT_TRUE(runUntil([&] { return screen->commentThread()->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->commentThread()->model()->comments()[0].body, QStringLiteral("검토 끝났어요"));
    TodoCommentThread seenByB(*b.c, QStringLiteral("t/1"), b.id());
    ASSERT_TRUE(runUntil([&] { return seenByB.model()->rowCount() == 1; }));
    EXPECT_EQ(seenByB.model()->comments()[0].body, kTodoUnopened);
    EXPECT_EQ(seenByB.model()->comments()[0].authorAccountId, a.id());

    // Nothing plain ever reached the service; every path kept the id in one segment.
    for (const FakeRequest &req : service.requests()) {
        for (const char *plain : {"표까지", "검토 끝"})
            EXPECT_FALSE(req.body.contains(QByteArray(plain)));
        if (req.path.startsWith(QStringLiteral("/v1/todos/t/1")))
            EXPECT_TRUE(req.rawPath.startsWith(QStringLiteral("/v1/todos/t%2F1"))) << req.rawPath.toStdString();
    }
    qDeleteAll(heard);
}
