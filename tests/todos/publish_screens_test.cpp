// The publish list and preview offscreen against the fake service: faces, rows and
// labels, the platform sheet, creates with their keys, the reload on return, each
// state's actions, approve then route with a refused route, and the hand-off.
#include "fake_publish.h"
#include "model_check.h"
#include "platform/url_launcher.h"
#include "platform_doubles.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "todos/publish_service.h"
#include "todos/todos_module.h"
#include "todos/ui/publish_list_screen.h"
#include "todos/ui/publish_preview_screen.h"
#include "todos_fixture.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Pictures for review, beside the test program under build/.
void publishPicture(QWidget &w, const char *name)
{
    EXPECT_TRUE(w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(name))));
}

class PublishScreensTest : public TodosTest {
protected:
    // The launcher override comes before any screen is built, so every hand-off a screen makes is
    // recorded in launcher->opened. The navigator starts on /work/publish, so each preview is
    // pushed on top of the list and nav.pop() brings the list back.
    void SetUp() override
    {
        TodosTest::SetUp();
        member = makeWorkClient(service, true);
        member.c->override(urlLauncherProviderKey, std::shared_ptr<UrlLauncher>(launcher));
        nav.start(QStringLiteral("/work/publish"));
        registerTodosScreens(registry);
    }
    // Intents seeded here belong to the fake service that every client in the test talks to. Tests
    // read back states and change records through it without sending any request.
    FakePublish &publish() { return service.state<FakePublish>(); }

    // The list is built directly rather than through the registry, and checkModel runs on its
    // model before anything is shown. With waitForLoad false the caller gets the screen while its
    // first answer may still be pending, which the skeleton check needs. A timeout only records a
    // failure, and the screen is still returned.
    std::unique_ptr<PublishListScreen> openList(bool waitForLoad = true)
    {
        auto screen = std::make_unique<PublishListScreen>(*member.c, &nav);
        checkModel(screen->model());
        screen->resize(480, 800);
        screen->show();
        if (waitForLoad)
            EXPECT_TRUE(runUntil([&] { return screen->face() != QStringLiteral("loading"); }));
        return screen;
    }
    // The preview as the route table builds it for the navigator's current page.
    std::unique_ptr<PublishPreviewScreen> openPreview(const QString &location = {}, bool waitForLoad = true)
    {
        // An empty location keeps the navigator's current page, for example the preview a create
        // has just navigated to.
        if (!location.isEmpty())
            nav.push(location);
        // The registry builds whatever screen the current match names. If that is not a preview,
        // the cast gives nullptr and the object is freed by hand, because no unique_ptr owns it.
        auto *made = registry.create(*member.c, nav, nav.currentPage()->match);
        auto *preview = qobject_cast<PublishPreviewScreen *>(made);
        EXPECT_NE(preview, nullptr) << nav.currentLocation().toStdString();
        std::unique_ptr<PublishPreviewScreen> screen(preview);
        if (!screen) {
            delete made;
            return screen;
        }
        screen->resize(480, 800);
        screen->show();
        if (waitForLoad)
            EXPECT_TRUE(runUntil([&] { return screen->face() != QStringLiteral("loading"); }));
        return screen;
    }
    // Each row is joined as "display text|state label", so one QStringList comparison checks both
    // columns and their order.
    QStringList rows(PublishListScreen &screen)
    {
        QStringList out;
        for (int i = 0; i < screen.model()->rowCount(); ++i) {
            const QModelIndex index = screen.model()->index(i);
            out << index.data().toString() + QLatin1Char('|') +
                       index.data(PublishIntentsModel::StateLabelRole).toString();
        }
        return out;
    }
    // The sheet is captured inside the runUntil condition, so it is the sheet present when the
    // wait ends. The result is nullptr if no sheet appeared or its content is not a platform
    // sheet.
    PublishPlatformSheet *openSheet(PublishListScreen &screen)
    {
        screen.newButton()->click();
        VeltoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(runUntil([&] { return (sheet = VeltoBottomSheet::current(&screen)) != nullptr; }));
        return sheet ? qobject_cast<PublishPlatformSheet *>(sheet->content()) : nullptr;
    }
    // The wait's result is not checked. A toast that never appears shows up as an empty string in
    // the caller's comparison.
    QString snack(QWidget *anchor)
    {
        VeltoToast *toast = nullptr;
        runUntil([&] { return (toast = VeltoToast::current(anchor)) != nullptr; });
        return toast ? toast->text() : QString();
    }

    WorkClient member;
    // SetUp gives the container a copy of this pointer, so the test and the screens share one
    // recorder.
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    NavigatorModel nav;
    ScreenRegistry registry;
};

} // namespace

TEST_F(PublishScreensTest, TheListShowsItsSkeletonThenEmptyErrorOrRows)
{
    // Holding the first list answer back for 300 ms keeps the skeleton face in view right after
    // openList(false).
    service.delayNext("GET", QStringLiteral("/v1/publish-intents"), 300);
    auto screen = openList(false);
    EXPECT_EQ(screen->face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return screen->face() != QStringLiteral("loading"); }));
    // With no intents seeded, the first load ends on the empty face.
    EXPECT_EQ(screen->face(), QStringLiteral("empty"));
    EXPECT_EQ(screen->emptyView()->titleLabel()->text(), QStringLiteral("아직 발행 준비가 없어요"));
    EXPECT_EQ(screen->emptyView()->messageLabel()->text(),
              QStringLiteral("숏폼을 여러 플랫폼에 한 번에 준비하고,\n확인 후 직접 올릴 수 있어요."));
    // With nothing shown, pulling is not there to run.
    EXPECT_FALSE(screen->list()->isVisible());

    // A failed first load uses the same empty face with a different title, not a separate error
    // face.
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 500);
    auto failed = openList();
    EXPECT_EQ(failed->face(), QStringLiteral("empty"));
    EXPECT_EQ(failed->emptyView()->titleLabel()->text(), QStringLiteral("발행 목록을 불러오지 못했어요."));

    // Nine intents in seed order. The first has no state given and lists as a draft. The second
    // has no targets, so its title falls back to a fixed text. The paused one shows both its
    // unknown state and the unknown platform vimeo as raw strings, while known platforms get
    // display names.
    publish().seed(member.id(), {QStringLiteral("tiktok"), QStringLiteral("youtube")});
    publish().seed(member.id(), {}, QStringLiteral("needs_approval"));
    publish().seed(member.id(), {QStringLiteral("vimeo"), QStringLiteral("instagram")}, QStringLiteral("paused"));
    const QStringList states = {"approved", "scheduled", "routing", "posted", "failed", "cancelled"};
    for (const QString &state : states)
        publish().seed(member.id(), {QStringLiteral("youtube")}, state);
    auto listed = openList();
    EXPECT_EQ(listed->face(), QStringLiteral("list"));
    publishPicture(*listed, "publish_list_rows.png");
    EXPECT_EQ(rows(*listed),
              QStringList({"TikTok · YouTube|초안", "발행 준비|승인 대기", "vimeo · Instagram|paused", "YouTube|승인됨",
                           "YouTube|예약됨", "YouTube|준비 완료", "YouTube|게시됨", "YouTube|실패", "YouTube|취소됨"}));
    // The accessible text joins the title and the state label with a comma.
    EXPECT_EQ(listed->model()->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("TikTok · YouTube, 초안"));

    // A failed pull keeps the rows and says nothing.
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 500);
    // The count is taken before the pull, so exactly one more GET shows the pull really asked the
    // service.
    const int gets = service.countTo("GET", QStringLiteral("/v1/publish-intents"));
    listed->pullRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return !listed->pullRefresh()->isRefreshing(); }));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/publish-intents")), gets + 1);
    EXPECT_EQ(listed->face(), QStringLiteral("list"));
    EXPECT_EQ(listed->model()->rowCount(), 9);
    EXPECT_EQ(VeltoToast::current(listed.get()), nullptr);
}

TEST_F(PublishScreensTest, ThePlatformSheetKeepsTheTickOrderAndEachCreateSendsANewKey)
{
    auto screen = openList();
    EXPECT_EQ(screen->newButton()->accessibleName(), QStringLiteral("새 발행"));
    PublishPlatformSheet *sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    for (int i = 0; i < 3; ++i) {
        labels << sheet->row(i)->accessibleName();
        EXPECT_FALSE(sheet->row(i)->isChecked());
    }
    EXPECT_EQ(labels, QStringList({"YouTube", "TikTok", "Instagram"}));
    // The create button stays disabled while no platform is ticked.
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    sheet->row(1)->click();
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    sheet->row(1)->click();
    EXPECT_FALSE(sheet->createButton()->isEnabled()) << "the last tick cleared";
    // TikTok, YouTube, Instagram; Instagram cleared; TikTok cleared and ticked again goes last.
    for (int i : {1, 0, 2, 2, 1, 1})
        sheet->row(i)->click();
    // The chosen list follows tick order, not row order. YouTube was ticked before TikTok's second
    // tick, so it comes first, and the request body below keeps that order.
    EXPECT_EQ(sheet->chosen(), QStringList({"youtube", "tiktok"}));
    sheet->createButton()->click();
    // A successful create navigates straight to the new intent's preview; pi-1 is the first id the
    // fake hands out.
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/publish/pi-1"); }));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::PublishPreviewScreen);

    QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/publish-intents"));
    ASSERT_EQ(posts.size(), 1);
    const Json first = parseJson(posts[0].body);
    EXPECT_EQ(first["targets"], Json::parse(R"([{"platform":"youtube"},{"platform":"tiktok"}])"));

    // Back on the list, a second create with the same choice is a new intent.
    nav.pop();
    // Popping back makes the list reload, and the created intent appears as its only row.
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 1; }));
    sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    // Rows 0 then 1 give the same youtube, tiktok choice as the first create.
    sheet->row(0)->click();
    sheet->row(1)->click();
    sheet->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/publish/pi-2"); }));
    posts = service.requestsTo("POST", QStringLiteral("/v1/publish-intents"));
    ASSERT_EQ(posts.size(), 2);
    // The same choice sent twice still carries different idempotency keys, which is why the fake
    // made a second intent, pi-2.
    const std::string key1 = parseJson(posts[0].body)["idempotency_key"];
    const std::string key2 = parseJson(posts[1].body)["idempotency_key"];
    EXPECT_NE(key1, key2);
    EXPECT_EQ(key2.size(), 32u);

    // Escape closes the sheet with nothing made.
    nav.pop();
    sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    sheet->row(2)->click();
    // Escape is sent to the sheet itself. The short spin afterwards gives any stray create time to
    // arrive before the count is checked.
    QTest::keyClick(VeltoBottomSheet::current(screen.get()), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));
    spin(50);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents")), 2);

    // A refused create says so and opens nothing.
    service.failNext("POST", QStringLiteral("/v1/publish-intents"), 500);
    sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    sheet->row(0)->click();
    sheet->createButton()->click();
    EXPECT_EQ(snack(screen.get()), QStringLiteral("발행 준비를 만들지 못했어요."));
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/publish"));
}

TEST_F(PublishScreensTest, ARowOpensItsPreviewAndTheListReloadsOnReturn)
{
    const QString id = publish().seed(member.id(), {QStringLiteral("youtube")}, QStringLiteral("routing"));
    // An id from the service is one path segment whatever it holds.
    publish().intent(id)->record["id"] = "a/b?c";
    auto screen = openList();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    // The depth is summed over the current branch stack and the root stack, so a push onto either
    // one counts.
    const std::size_t stackDepth = nav.branchStack(nav.currentBranchIndex()).size() + nav.rootStack().size();
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(0));
    // The row is opened twice, by Return and then by openRow. The depth check below needs this to
    // push only one preview.
    QTest::keyClick(screen->list(), Qt::Key_Return);
    screen->openRow(0);
    EXPECT_EQ(nav.branchStack(nav.currentBranchIndex()).size() + nav.rootStack().size(), stackDepth + 1)
        << "one preview however often the row is opened";
    // The id is percent-encoded into one path segment; openPreview decodes it back to the raw id.
    ASSERT_EQ(nav.currentLocation(), QStringLiteral("/work/publish/a%2Fb%3Fc"));
    auto preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->intent());
    EXPECT_EQ(preview->intent()->id, QStringLiteral("a/b?c"));

    // The state is changed only inside the fake while the preview is open. The list can therefore
    // show "posted" only by fetching again after the pop.
    publish().intent(QStringLiteral("a/b?c"))->record["state"] = "posted";
    const int gets = service.countTo("GET", QStringLiteral("/v1/publish-intents"));
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == QStringList({"YouTube|게시됨"}); }));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/publish-intents")), gets + 1);
}

TEST_F(PublishScreensTest, ThePreviewOffersWhatEachStateAllows)
{
    struct Case {
        QString state;
        QString text;
        QString primary;
        QString secondary;
        bool uploads;
    };
    // The three ready states share one action text and are the only cases in the table that expect
    // upload buttons.
    const QString ready = QStringLiteral("준비가 끝났어요. 각 플랫폼의 [올리기]로 직접 게시하세요.");
    const QList<Case> cases = {
        {"draft", "", "검토 요청", "", false},    {"needs_approval", "", "승인하고 준비 완료", "취소", false},
        {"approved", ready, "", "", true},        {"scheduled", ready, "", "", true},
        {"routing", ready, "", "", true},         {"posted", "게시됐어요.", "", "", false},
        {"failed", "실패했어요.", "", "", false}, {"cancelled", "취소됐어요.", "", "", false},
        {"paused", "paused", "", "", false},
    };
    for (const Case &c : cases) {
        const QString id = publish().seed(member.id(), {QStringLiteral("youtube"), QStringLiteral("tiktok")}, c.state);
        auto preview = openPreview(QStringLiteral("/work/publish/") + id);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->face(), QStringLiteral("intent")) << c.state.toStdString();
        EXPECT_EQ(preview->actionText(), c.text) << c.state.toStdString();
        // A missing button reads as an empty text, so an empty string in the table means the state
        // offers no such button.
        EXPECT_EQ(preview->primaryButton() ? preview->primaryButton()->text() : QString(), c.primary)
            << c.state.toStdString();
        EXPECT_EQ(preview->secondaryButton() ? preview->secondaryButton()->text() : QString(), c.secondary)
            << c.state.toStdString();
        QStringList uploads;
        for (QPushButton *b : preview->uploadButtons())
            uploads << b->accessibleName();
        // Upload buttons are named "<platform> 올리기" and follow target order.
        EXPECT_EQ(uploads, c.uploads ? QStringList({"YouTube 올리기", "TikTok 올리기"}) : QStringList())
            << c.state.toStdString();
        // Popping returns to the list, so the next case pushes its preview onto the same base.
        nav.pop();
    }

    // Lanes: none before routing, "auto", and anything else uploaded by hand.
    const QString routed = publish().seed(member.id(), {"youtube", "tiktok", "instagram"}, QStringLiteral("routing"));
    // This is a reference into the fake's stored record, so the lane edits show in what the
    // preview loads next.
    Json &targets = publish().intent(routed)->record["targets"];
    targets[0]["lane"] = "auto";
    targets[1]["lane"] = "manual";
    auto preview = openPreview(QStringLiteral("/work/publish/") + routed);
    ASSERT_NE(preview, nullptr);
    // "auto" and "manual" map to their own texts. The third target has no lane yet and shows the
    // not-ready text.
    EXPECT_EQ(preview->laneTexts(), QStringList({"자동", "직접 올리기", "준비 중"}));
    EXPECT_TRUE(preview->captionField()->placeholderText().startsWith(QStringLiteral("제목·설명·해시태그")));
}

TEST_F(PublishScreensTest, APreviewThatCannotFindOrLoadItsIntentSaysSo)
{
    publish().seed(member.id(), {QStringLiteral("youtube")});
    auto missing = openPreview(QStringLiteral("/work/publish/pi-404"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->face(), QStringLiteral("error"));
    EXPECT_EQ(missing->errorLabel()->text(), QStringLiteral("발행 준비를 찾지 못했어요."));
    nav.pop();
    // The preview finds its intent through the list endpoint, so failing that GET is a load
    // failure, not a not-found.
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 503);
    auto failed = openPreview(QStringLiteral("/work/publish/pi-1"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->errorLabel()->text(), QStringLiteral("발행 준비를 불러오지 못했어요."));
}

TEST_F(PublishScreensTest, ReviewCancelAndTheirFailuresChangeOnlyWhatTheServiceAnswered)
{
    const QString id = publish().seed(member.id(), {QStringLiteral("instagram")});
    auto preview = openPreview(QStringLiteral("/work/publish/") + id);
    ASSERT_NE(preview, nullptr);
    // The review request is a PATCH on the intent. When it fails, the local state stays draft and
    // the screen is no longer busy.
    service.failNext("PATCH", QStringLiteral("/v1/publish-intents/:id"), 500);
    preview->primaryButton()->click();
    EXPECT_EQ(snack(preview.get()), QStringLiteral("작업을 완료하지 못했어요."));
    EXPECT_EQ(preview->intent()->state, QStringLiteral("draft"));
    EXPECT_FALSE(preview->isBusy());

    // While one move runs, both buttons hold still and a second press sends nothing.
    preview->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return preview->intent()->state == QStringLiteral("needs_approval"); }));
    // The cancel answer is delayed by 300 ms, so the busy state can be checked while the request
    // is in flight.
    service.delayNext("POST", QStringLiteral("/v1/publish-intents/:id/cancel"), 300);
    preview->secondaryButton()->click();
    EXPECT_TRUE(preview->isBusy());
    EXPECT_TRUE(preview->primaryButton()->isBusy());
    EXPECT_FALSE(preview->primaryButton()->isEnabled());
    EXPECT_FALSE(preview->secondaryButton()->isEnabled());
    // Presses on the disabled buttons must send nothing; the counts below allow one cancel and no
    // approve.
    preview->primaryButton()->click();
    preview->secondaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return preview->actionText() == QStringLiteral("취소됐어요."); }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/cancel")), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/approve")), 0);
}

TEST_F(PublishScreensTest, AnApprovalWhoseRouteFailsIsRetriedByRoutingAlone)
{
    const QString id = publish().seed(member.id(), {QStringLiteral("youtube")}, QStringLiteral("needs_approval"));
    auto preview = openPreview(QStringLiteral("/work/publish/") + id);
    ASSERT_NE(preview, nullptr);
    // The approval succeeds and the route that follows is refused, so the fake's intent stays
    // approved.
    publish().refuseNextRoute();
    preview->primaryButton()->click();
    EXPECT_EQ(snack(preview.get()), QStringLiteral("승인을 완료하지 못했어요."));
    EXPECT_EQ(publish().state(id), QStringLiteral("approved"));
    // The approval that stands is shown, and the button now owes only the route.
    EXPECT_EQ(preview->intent()->state, QStringLiteral("approved"));
    ASSERT_NE(preview->primaryButton(), nullptr);
    // In the approved state the primary button keeps its label, but pressing it sends only the
    // route.
    EXPECT_EQ(preview->primaryButton()->text(), QStringLiteral("승인하고 준비 완료"));
    EXPECT_TRUE(preview->primaryButton()->isEnabled());

    preview->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return preview->intent()->state == QStringLiteral("routing"); }));
    // One approve in total, and two routes: the refused one and the retry.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/approve")), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/route")), 2);
    EXPECT_EQ(preview->actionText(), QStringLiteral("준비가 끝났어요. 각 플랫폼의 [올리기]로 직접 게시하세요."));
    // The fake gives a platform with no configured lane the manual lane.
    EXPECT_EQ(preview->laneTexts(), QStringList({"직접 올리기"}));

    // A refused approval leaves everything as it was and sends no route.
    const QString other = publish().seed(member.id(), {QStringLiteral("tiktok")}, QStringLiteral("needs_approval"));
    nav.pop();
    auto second = openPreview(QStringLiteral("/work/publish/") + other);
    ASSERT_NE(second, nullptr);
    // The approve call itself fails, so no route follows and the route count stays at two.
    service.failNext("POST", QStringLiteral("/v1/publish-intents/:id/approve"), 500);
    second->primaryButton()->click();
    EXPECT_EQ(snack(second.get()), QStringLiteral("승인을 완료하지 못했어요."));
    EXPECT_EQ(second->intent()->state, QStringLiteral("needs_approval"));
    EXPECT_EQ(second->secondaryButton()->text(), QStringLiteral("취소"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/route")), 2);
}

TEST_F(PublishScreensTest, HandOffCopiesTheCaptionAndOpensThePageOfEachTarget)
{
    // vimeo is the second target; the fake's hand-off has no upload page for it.
    const QString id = publish().seed(member.id(), {"youtube", "vimeo"}, QStringLiteral("scheduled"));
    auto preview = openPreview(QStringLiteral("/work/publish/") + id);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->uploadButtons().size(), 2);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Whatever is already on the clipboard must survive a hand-off made without a caption.
    clipboard->setText(QStringLiteral("이전 내용"));

    // Without a caption the page still opens and the clipboard stays as it was.
    preview->uploadButtons()[0]->click();
    EXPECT_EQ(snack(preview.get()), QStringLiteral("캡션을 복사했어요 — YouTube 앱에서 붙여넣고 올려주세요."));
    EXPECT_EQ(clipboard->text(), QStringLiteral("이전 내용"));
    EXPECT_EQ(launcher->opened, QList<QUrl>({QUrl(QStringLiteral("https://www.youtube.com/upload"))}));

    // The caption keeps its line break and trailing space, and the clipboard check below expects
    // it byte for byte.
    preview->captionField()->setPlainText(QStringLiteral("봄 신상\n#숏폼 "));
    preview->uploadButtons()[1]->click();
    // For a platform without a known name the toast leaves the platform out.
    EXPECT_EQ(VeltoToast::current(preview.get())->text(),
              QStringLiteral("캡션을 복사했어요 — 앱에서 붙여넣고 올려주세요."));
    EXPECT_EQ(clipboard->text(), QStringLiteral("봄 신상\n#숏폼 "));
    EXPECT_EQ(launcher->opened.size(), 1) << "a platform without a page opens nothing";
    // The caption never travels to the service.
    for (const FakeRequest &req : service.requests())
        EXPECT_FALSE(req.body.contains(QByteArray("숏폼")));
}

TEST_F(PublishScreensTest, ResultsThatArriveAfterTheScreensClosedChangeNothing)
{
    const QString id = publish().seed(member.id(), {QStringLiteral("youtube")}, QStringLiteral("needs_approval"));
    // The list answers are held back, so both screens built in the block are destroyed before any
    // answer arrives.
    service.delayNext("GET", QStringLiteral("/v1/publish-intents"), 200, 2);
    {
        auto list = openList(false);
        auto preview = openPreview(QStringLiteral("/work/publish/") + id, false);
    }
    // The spin lets the delayed answers come in with no screen left to take them.
    spin(400);
    // With no location, the preview is built for the page the block pushed, which is still
    // current.
    auto preview = openPreview();
    ASSERT_NE(preview, nullptr);
    service.delayNext("POST", QStringLiteral("/v1/publish-intents/:id/approve"), 200);
    preview->primaryButton()->click();
    // The preview is destroyed while its approve is still in flight.
    preview.reset();
    // The approval and the route the user asked for still reach the service; nothing
    // is left to show them.
    ASSERT_TRUE(runUntil([&] { return publish().state(id) == QStringLiteral("routing"); }));
    // Exactly one route follows the late approval, even though no screen is left.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/publish-intents/:id/route")), 1);
}

TEST_F(PublishScreensTest, AMemberCarriesAnIntentFromThePlatformsToTheHandOff)
{
    auto list = openList();
    PublishPlatformSheet *sheet = openSheet(*list);
    ASSERT_NE(sheet, nullptr);
    sheet->row(1)->click(); // TikTok
    sheet->row(0)->click(); // then YouTube
    publishPicture(*list->window(), "publish_sheet.png");
    sheet->createButton()->click();
    // The create navigates the navigator only, so the test builds the preview itself for that
    // page.
    ASSERT_TRUE(runUntil([&] { return nav.currentPage()->match.screen() == ScreenId::PublishPreviewScreen; }));
    auto preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->intent());
    ASSERT_EQ(preview->intent()->targets.size(), 2);
    // The targets arrive in tick order, TikTok then YouTube.
    EXPECT_EQ(preview->intent()->targets[0].platform, QStringLiteral("tiktok"));
    EXPECT_EQ(preview->intent()->targets[1].platform, QStringLiteral("youtube"));

    preview->primaryButton()->click(); // 검토 요청
    ASSERT_TRUE(runUntil([&] { return preview->intent()->state == QStringLiteral("needs_approval"); }));
    preview->primaryButton()->click(); // 승인하고 준비 완료
    ASSERT_TRUE(runUntil([&] { return preview->intent()->state == QStringLiteral("routing"); }));
    ASSERT_EQ(preview->uploadButtons().size(), 2);

    preview->captionField()->setFocus();
    // Hangul arrives through the input method: composing, then committed.
    QInputMethodEvent composing(QStringLiteral("티"), {});
    QCoreApplication::sendEvent(preview->captionField(), &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("새 시즌 티저"));
    QCoreApplication::sendEvent(preview->captionField(), &committed);
    QTest::keyClicks(preview->captionField(), QStringLiteral(" #velto"));
    // Index 1 is YouTube, the second target, so its upload page is the one opened.
    preview->uploadButtons()[1]->click();
    EXPECT_EQ(launcher->opened, QList<QUrl>({QUrl(QStringLiteral("https://www.youtube.com/upload"))}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("새 시즌 티저 #velto"));
    EXPECT_EQ(snack(preview.get()), QStringLiteral("캡션을 복사했어요 — YouTube 앱에서 붙여넣고 올려주세요."));
    publishPicture(*preview, "publish_preview_ready.png");
    // Cards rebuilt after each move are on screen, side by side.
    const QList<QPushButton *> uploads = preview->uploadButtons();
    for (QPushButton *b : uploads)
        EXPECT_TRUE(b->isVisible());
    // The first card ends left of where the second begins, which places them side by side.
    EXPECT_LT(uploads[0]->parentWidget()->geometry().right(), uploads[1]->parentWidget()->geometry().left());

    // Escape goes back to the list, where the intent shows as ready.
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/publish"));
    preview.reset();
    ASSERT_TRUE(runUntil([&] { return rows(*list) == QStringList({"TikTok · YouTube|준비 완료"}); }));
    publishPicture(*list, "publish_list.png");
}
