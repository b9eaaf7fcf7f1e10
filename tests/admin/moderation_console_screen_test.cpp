// The sticker-pack review console against the fake service: each pack with its
// preview, the reason dialog, both decisions and their failures, and the failed
// and empty states.
#include "admin/staff_elevation.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "admin/ui/admin_input_dialog.h"
#include "admin/ui/moderation_console_screen.h"
#include "ui/widgets/velto_toast.h"
#include "admin_support.h"
#include "fake_moderation.h"
#include "fake_store.h"
#include "model_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

Json reviewJson(const QString &text) { return parseJson(text.toUtf8()); }

class ReviewConsoleTest : public AdminHarness {
protected:
    void SetUp() override
    {
        AdminHarness::SetUp();
        cover = service.origin() + QStringLiteral("/fake-images/cover.png");
        broken = service.origin() + QStringLiteral("/fake-images/broken.png");
        addFakeStickerPack(
            service, reviewJson(R"({"pack_id":"pack-a","name":"고양이","code":"CAT","status":"pending_review"})"),
            reviewJson(QStringLiteral(R"([{"sticker_id":"s1","glyph":"😺"},{"sticker_id":"s2","image_url":"%1"},
                                                         {"sticker_id":"s3","image_url":"%2"},{"sticker_id":"s4"}])")
                           .arg(cover, broken)),
            QStringLiteral("creator-1"));
        addFakeStickerPack(service, reviewJson(R"({"pack_id":"pack-b","status":"pending_review"})"), Json::array());
        addFakeStickerPack(service, reviewJson(R"({"pack_id":"pack-old","name":"old","status":"official"})"),
                           Json::array());
    }
    ModerationConsoleScreen *open()
    {
        auto *screen = host(new ModerationConsoleScreen(*container, nullptr));
        checkModel(screen->model());
        EXPECT_TRUE(runUntil([screen] { return screen->view() != ModerationConsoleScreen::View::Loading; }));
        return screen;
    }
    QString toast()
    {
        VeltoToast *t = VeltoToast::current(&window);
        return t ? t->text() : QString();
    }
    AdminInputDialog *dialog() { return AdminInputDialog::current(&window); }
    bool decide(ModerationConsoleScreen *screen, int row, int button, const std::function<void()> &inDialog = {})
    {
        int done = 0;
        auto c = QObject::connect(screen, &ModerationConsoleScreen::decided, [&done](bool ok) { done = ok ? 1 : -1; });
        screen->trigger(row, button);
        if (inDialog)
            inDialog();
        const bool came = runUntil([&done] { return done != 0; });
        QObject::disconnect(c);
        runUntil([screen] { return !screen->model()->anyBusy(); });
        return came && done == 1;
    }
    const FakeModeration &mod() { return service.state<FakeModeration>(); }

    QString cover;
    QString broken;
};

TEST_F(ReviewConsoleTest, ShowsEachPendingPackWithItsStickerPreview)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    ModerationConsoleScreen *screen = open();
    ASSERT_EQ(screen->view(), ModerationConsoleScreen::View::List);
    ReviewQueueModel *model = screen->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->items().at(0), (ReviewQueueItem{"pack-a", "CAT", "고양이", QStringLiteral("creator-1")}));
    // A pack without code, name or creator shows empty texts and no creator line.
    EXPECT_EQ(model->items().at(1), (ReviewQueueItem{"pack-b", "", "", std::nullopt}));
    ASSERT_TRUE(runUntil([model] {
        return model->preview(QStringLiteral("pack-a")).state == ReviewPreview::State::Ready &&
               model->preview(QStringLiteral("pack-b")).state == ReviewPreview::State::Ready;
    }));
    const QList<ReviewSticker> stickers = model->preview(QStringLiteral("pack-a")).stickers;
    ASSERT_EQ(stickers.size(), 4);
    EXPECT_EQ(stickers.at(0).glyph, QStringLiteral("😺"));
    EXPECT_EQ(stickers.at(1).imageUrl, cover);
    EXPECT_TRUE(model->preview(QStringLiteral("pack-b")).stickers.isEmpty());
    const QString spoken = model->index(0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("제작자: creator-1"))) << spoken.toStdString();
    EXPECT_TRUE(
        model->index(1).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("등록된 이모티콘이 없어요.")));
    EXPECT_FALSE(model->index(1).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("제작자")));

    // Painting asks for the pictures: one comes in, the broken one shows as broken.
    screen->list()->viewport()->grab();
    EXPECT_TRUE(runUntil([&] {
        return screen->pictureState(cover) == ModerationConsoleScreen::PictureState::Ready &&
               screen->pictureState(broken) == ModerationConsoleScreen::PictureState::Failed;
    }));
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("admin_review_console.png"))));
}

TEST_F(ReviewConsoleTest, AFailedPreviewAffectsOnlyItsCard)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    service.failNext("GET", QStringLiteral("/v1/stickers/packs/:id"), 500);
    ModerationConsoleScreen *screen = open();
    ReviewQueueModel *model = screen->model();
    ASSERT_TRUE(runUntil([model] {
        return model->preview(QStringLiteral("pack-a")).state != ReviewPreview::State::Loading &&
               model->preview(QStringLiteral("pack-b")).state != ReviewPreview::State::Loading;
    }));
    int failed = 0;
    for (const QString &id : {QStringLiteral("pack-a"), QStringLiteral("pack-b")})
        failed += model->preview(id).state == ReviewPreview::State::Failed;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(screen->view(), ModerationConsoleScreen::View::List);
}

TEST_F(ReviewConsoleTest, RejectingAsksForAReasonOfFiveCharactersAndSendsItTrimmed)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    ModerationConsoleScreen *screen = open();
    screen->trigger(0, ReviewCardDelegate::Reject);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("반려 사유"));
    EXPECT_EQ(dialog()->actionButton()->text(), QStringLiteral("반려하기"));
    EXPECT_EQ(dialog()->focusWidget(), dialog()->textField());
    for (const QString &tooShort : {QStringLiteral("abcd"), QStringLiteral("     ")}) {
        dialog()->textField()->setPlainText(tooShort);
        dialog()->actionButton()->click();
        ASSERT_TRUE(dialog());
        EXPECT_TRUE(dialog()->errorLabel()->isVisible());
        EXPECT_EQ(dialog()->errorLabel()->text(), QStringLiteral("반려 사유를 5자 이상 입력해주세요."));
    }
    dialog()->cancelButton()->click();
    ASSERT_TRUE(runUntil([this] { return !dialog(); }));
    EXPECT_TRUE(mod().decisions.isEmpty());
    EXPECT_FALSE(screen->model()->anyBusy());

    ASSERT_TRUE(decide(screen, 0, ReviewCardDelegate::Reject, [this] {
        ASSERT_TRUE(dialog());
        dialog()->textField()->setPlainText(QStringLiteral("  abcde  "));
        dialog()->actionButton()->click();
    }));
    ASSERT_EQ(mod().decisions.size(), 1);
    EXPECT_EQ(mod().decisions.first().path, QStringLiteral("/v1/stickers/admin/reviews/pack-a"));
    EXPECT_EQ(mod().decisions.first().body, reviewJson(R"({"decision":"rejected","note":"abcde"})"));
    EXPECT_EQ(toast(), QStringLiteral("반려했어요."));
    ASSERT_TRUE(runUntil([screen] { return screen->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->model()->items().first().packId, QStringLiteral("pack-b"));
}

TEST_F(ReviewConsoleTest, ApprovingSendsTheDecisionAloneWithTheElevationAndThePackGoesOfficial)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    staffElevationProvider(*container)->hold(me.accountId, QStringLiteral("elevated-r"), {}, std::nullopt, 900);
    ModerationConsoleScreen *screen = open();
    service.delayNext("POST", QStringLiteral("/v1/stickers/admin/reviews/:id"), 300);
    int done = 0;
    QObject::connect(screen, &ModerationConsoleScreen::decided, [&done](bool ok) { done = ok ? 1 : -1; });
    screen->trigger(0, ReviewCardDelegate::Approve);
    EXPECT_TRUE(screen->model()->isBusy(QStringLiteral("pack-a")));
    // A busy card takes no second decision.
    screen->trigger(0, ReviewCardDelegate::Reject);
    EXPECT_FALSE(dialog());
    ASSERT_TRUE(runUntil([&done] { return done != 0; }));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(toast(), QStringLiteral("승인했어요. 상점에 노출됩니다."));
    ASSERT_TRUE(runUntil([screen] { return screen->model()->rowCount() == 1; }));
    EXPECT_FALSE(screen->model()->anyBusy());
    ASSERT_EQ(mod().decisions.size(), 1);
    EXPECT_EQ(mod().decisions.first().body, reviewJson(R"({"decision":"approved"})"));
    EXPECT_EQ(mod().decisions.first().elevation, QByteArray("elevated-r"));
    const FakeStickerPack *pack = service.state<FakeStickerShop>().byId(QStringLiteral("pack-a"));
    EXPECT_EQ(pack->pack["status"], "official");
    EXPECT_TRUE(pack->offered);
}

TEST_F(ReviewConsoleTest, AFailedDecisionLeavesThePackAndReenablesItsCard)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    ModerationConsoleScreen *screen = open();
    service.failNext("POST", QStringLiteral("/v1/stickers/admin/reviews/:id"), 500);
    EXPECT_FALSE(decide(screen, 0, ReviewCardDelegate::Approve));
    EXPECT_EQ(toast(), QStringLiteral("처리하지 못했어요. 다시 시도해주세요."));
    EXPECT_FALSE(screen->model()->anyBusy());
    EXPECT_EQ(screen->model()->rowCount(), 2);
    EXPECT_TRUE(mod().decisions.isEmpty());
}

TEST_F(ReviewConsoleTest, ARefusalOrAFailureShowsTheFailedStateWhoseRetryReloads)
{
    ModerationConsoleScreen *screen = open();
    ASSERT_EQ(screen->view(), ModerationConsoleScreen::View::Failed);
    EXPECT_EQ(screen->failedText()->text(), QStringLiteral("심사 목록을 불러오지 못했어요."));
    makeStaff({QStringLiteral("moderator_ugc")});
    service.failNext("GET", QStringLiteral("/v1/stickers/admin/reviews"), 500);
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([this, screen] {
        return screen->view() == ModerationConsoleScreen::View::Failed &&
               service.countTo("GET", QStringLiteral("/v1/stickers/admin/reviews")) == 2;
    }));
    screen->retryButton()->click();
    EXPECT_TRUE(runUntil([screen] { return screen->view() == ModerationConsoleScreen::View::List; }));
}

TEST_F(ReviewConsoleTest, ATimeOutOrNoLoginShowsTheFailedState)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    // The active login's client with a short receive time-out.
    auto slot = std::make_shared<SpaceScoped<ModerationApiService>>();
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(*container);
    slot->space = VeltoSpace::Life;
    slot->spaces = spaces;
    slot->session = spaces->lifeSession();
    RestOptions options = standardRestOptions(service.apiBase());
    options.receiveTimeoutMs = 300;
    slot->service = std::make_shared<ModerationApiService>(AuthSessionFacade(slot->session), options);
    container->override(moderationApiServiceProviderKey, slot);
    service.delayNext("GET", QStringLiteral("/v1/stickers/admin/reviews"), 1500);
    EXPECT_EQ(open()->view(), ModerationConsoleScreen::View::Failed);

    container->dispose(moderationApiServiceProviderKey);
    runTask(authServiceProvider(*container)->clearSession());
    runTask(sessionProvider(*container).future());
    disposeReviewQueueProvider(*container);
    EXPECT_EQ(open()->view(), ModerationConsoleScreen::View::Failed);
}

TEST_F(ReviewConsoleTest, AnEmptyQueueSaysSo)
{
    makeStaff({QStringLiteral("moderator_ugc")});
    for (FakeStickerPack &p : service.state<FakeStickerShop>().packs)
        p.pack["status"] = "official";
    ModerationConsoleScreen *screen = open();
    EXPECT_EQ(screen->view(), ModerationConsoleScreen::View::Empty);
}

} // namespace
