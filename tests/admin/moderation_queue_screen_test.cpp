// The moderation queue against the fake staff service: the kinds and their rows,
// each decision's request, the dialogs' minimums, the busy card, the failure snack
// bars, and the blocked and error views.
#include "admin/staff_elevation.h"
#include "admin/ui/admin_input_dialog.h"
#include "admin/ui/admin_views.h"
#include "admin/ui/mod_kind_filter.h"
#include "admin/ui/moderation_queue_screen.h"
#include "ui/widgets/velto_toast.h"
#include "admin_support.h"
#include "fake_moderation.h"
#include "fake_store.h"
#include "model_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

Json modItem(const char *text) { return parseJson(QByteArray(text)); }

class ModQueueScreenTest : public AdminHarness {
protected:
    void SetUp() override
    {
        AdminHarness::SetUp();
        FakeModeration &m = mod();
        addFakeStickerPack(service,
                           modItem(R"({"pack_id":"pack-1","name":"고양이","code":"CAT","status":"pending_review"})"),
                           Json::array(), QStringLiteral("creator-1"));
        addFakeStickerPack(service, modItem(R"({"pack_id":"pack-old","name":"done","status":"official"})"),
                           Json::array());
        m.stickerReports.push_back(modItem(R"({"report_id":"sr-1","reason":"copy","pack_id":"pack-1"})"));
        m.messageReports.push_back(modItem(
            R"({"report_id":"mr-1","reason":"abuse","reported_account_id":"acct-123456789","has_evidence":true})"));
        m.roomReports.push_back(modItem(R"({"report_id":"rr-1","report_reason":"spam","room_id":"room-1"})"));
        m.roomReports.push_back(modItem(R"({"report_id":"rr-old","reviewed":true})"));
        m.matchReports.push_back(modItem(R"({"report_id":"xr-1","reason":"nudity"})"));
    }
    FakeModeration &mod() { return service.state<FakeModeration>(); }
    void makeModerator() { makeStaff({QStringLiteral("moderator_ugc"), QStringLiteral("moderator_openchat")}); }
    ModerationQueueScreen *open()
    {
        auto *screen = host(new ModerationQueueScreen(*container, nullptr));
        checkModel(screen->model());
        settle(screen);
        return screen;
    }
    static void settle(ModerationQueueScreen *screen)
    {
        EXPECT_TRUE(runUntil([screen] { return screen->view() != ModerationQueueScreen::View::Loading; }));
    }
    QString toast() const
    {
        VeltoToast *t = VeltoToast::current(const_cast<QWidget *>(&window));
        return t ? t->text() : QString();
    }
    // Runs the row's button and waits for its decision.
    bool decide(ModerationQueueScreen *screen, int row, int button, const std::function<void()> &inDialog = {})
    {
        int done = 0;
        auto c = QObject::connect(screen, &ModerationQueueScreen::decided, [&done](bool ok) { done = ok ? 1 : -1; });
        screen->trigger(row, button);
        if (inDialog)
            inDialog();
        const bool came = runUntil([&done] { return done != 0; });
        QObject::disconnect(c);
        // The reload that follows a success.
        runUntil([screen] { return !screen->model()->anyBusy(); });
        return came && done == 1;
    }
    AdminInputDialog *dialog() { return AdminInputDialog::current(&window); }
    void typeInto(const QString &text)
    {
        ASSERT_TRUE(dialog());
        if (QPlainTextEdit *field = dialog()->textField())
            field->setPlainText(text);
        else
            dialog()->hoursField()->setText(text);
    }
};

TEST_F(ModQueueScreenTest, OpensOnStickerPacksAndShowsEachKindsOpenRows)
{
    makeModerator();
    ModerationQueueScreen *screen = open();
    ASSERT_EQ(screen->view(), ModerationQueueScreen::View::List);
    EXPECT_EQ(screen->selectedKind(), ModQueueKind::stickerPack);
    const QList<FakeRequest> packs = service.requestsTo("GET", QStringLiteral("/admin/moderation/sticker-packs"));
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs.first().query.queryItemValue(QStringLiteral("status")), QStringLiteral("pending_review"));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/admin/moderation/message-reports")), 0);
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->rows().first().title, QStringLiteral("고양이"));

    // The chip already selected does not load again.
    screen->kindFilter()->chip(ModQueueKind::stickerPack)->click();
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/admin/moderation/sticker-packs")), 1);

    // Right from the selected chip selects the next kind.
    QPushButton *chip = screen->kindFilter()->chip(ModQueueKind::stickerPack);
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Right);
    EXPECT_EQ(screen->selectedKind(), ModQueueKind::stickerReport);
    EXPECT_TRUE(screen->kindFilter()->chip(ModQueueKind::stickerReport)->hasFocus());
    ASSERT_TRUE(runUntil([screen] {
        return screen->model()->rowCount() == 1 && screen->model()->rows().first().id == QStringLiteral("sr-1");
    }));

    const std::vector<std::tuple<ModQueueKind, QString, QString, bool>> rows{
        {ModQueueKind::messageReport, QStringLiteral("사유: abuse"), QStringLiteral("신고 대상 acct-123…"), true},
        {ModQueueKind::roomReport, QStringLiteral("사유: spam"), QStringLiteral("방 room-1"), false},
        {ModQueueKind::matchReport, QStringLiteral("사유: nudity"), QStringLiteral("대상 미상"), false},
    };
    for (const auto &[kind, title, subtitle, evidence] : rows) {
        screen->select(kind);
        const QString expected = title;
        ASSERT_TRUE(runUntil([screen, &expected] {
            return screen->model()->rowCount() == 1 && screen->model()->rows().first().title == expected;
        })) << title.toStdString();
        EXPECT_EQ(screen->model()->rows().first().subtitle, subtitle);
        EXPECT_EQ(screen->model()->rows().first().hasEvidence, evidence);
        if (kind == ModQueueKind::messageReport) {
            EXPECT_TRUE(screen->grab().save(
                QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("admin_moderation_queue.png"))));
        }
    }
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/admin/moderation/room-reports"))
                  .first()
                  .query.queryItemValue(QStringLiteral("resolved")),
              QStringLiteral("false"));
}

struct DecisionCase {
    ModQueueKind kind;
    int button;
    QString typed; // into the dialog the button opens; empty: no dialog
    QString path;
    const char *body;
};

TEST_F(ModQueueScreenTest, EachButtonSendsItsDecisionAndTheRowLeavesAfterTheReload)
{
    makeModerator();
    const std::vector<DecisionCase> cases{
        {ModQueueKind::stickerPack, 0, QStringLiteral("  저작권 침해  "),
         QStringLiteral("/admin/moderation/sticker-packs/pack-1/decision"),
         R"({"decision":"rejected","note":"저작권 침해"})"},
        {ModQueueKind::stickerReport,
         1,
         {},
         QStringLiteral("/admin/moderation/sticker-reports/sr-1/resolve"),
         R"({"status":"upheld"})"},
        {ModQueueKind::messageReport,
         2,
         {},
         QStringLiteral("/admin/moderation/message-reports/mr-1/resolve"),
         R"({"status":"actioned"})"},
        {ModQueueKind::roomReport, 0, QStringLiteral(" 방 폐쇄 "),
         QStringLiteral("/admin/moderation/room-reports/rr-1/resolve"), R"({"action_taken":"방 폐쇄"})"},
        {ModQueueKind::matchReport, 2, QStringLiteral(" 48 "),
         QStringLiteral("/admin/moderation/match-reports/xr-1/resolve"), R"({"status":"actioned","suspend_hours":48})"},
    };
    ModerationQueueScreen *screen = open();
    for (const DecisionCase &c : cases) {
        screen->select(c.kind);
        ASSERT_TRUE(runUntil([screen, &c] {
            return screen->view() == ModerationQueueScreen::View::List &&
                   screen->model()->rows().first().kind == c.kind;
        }));
        const bool ok = decide(screen, 0, c.button, [this, &c] {
            if (c.typed.isEmpty())
                return;
            typeInto(c.typed);
            dialog()->actionButton()->click();
        });
        ASSERT_TRUE(ok) << c.path.toStdString();
        ASSERT_FALSE(mod().decisions.isEmpty());
        EXPECT_EQ(mod().decisions.last().path, c.path);
        EXPECT_EQ(mod().decisions.last().body, modItem(c.body)) << c.path.toStdString();
        EXPECT_EQ(toast(), QStringLiteral("처리했어요."));
        EXPECT_EQ(screen->view(), ModerationQueueScreen::View::Empty);
        EXPECT_EQ(screen->emptyText()->text(), modQueueKindLabel(c.kind) + QStringLiteral(" 대기 항목이 없어요."));
    }
    // Every decision went into the audit log.
    EXPECT_EQ(staff().audit.size(), qsizetype(cases.size()));
}

TEST_F(ModQueueScreenTest, RestrictionHoursThatDoNotParseSendTheDefault)
{
    makeModerator();
    ModerationQueueScreen *screen = open();
    screen->select(ModQueueKind::matchReport);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::List; }));
    ASSERT_TRUE(decide(screen, 0, 2, [this] {
        ASSERT_TRUE(dialog());
        EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("매칭 이용 제한"));
        EXPECT_EQ(dialog()->hoursField()->text(), QStringLiteral("24"));
        typeInto(QStringLiteral("0x10"));
        dialog()->actionButton()->click();
    }));
    EXPECT_EQ(mod().decisions.last().body["suspend_hours"], 24);
}

TEST_F(ModQueueScreenTest, DialogsKeepTheirMinimumsAndClosingThemSendsNothing)
{
    makeModerator();
    ModerationQueueScreen *screen = open();
    screen->trigger(0, 0); // "반려"
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("반려 사유"));
    EXPECT_EQ(dialog()->noteLabel()->text(), QStringLiteral("제작자에게 전달되며 누적 경고로 기록됩니다."));
    EXPECT_EQ(dialog()->focusWidget(), dialog()->textField());
    typeInto(QStringLiteral("  abcd  "));
    dialog()->actionButton()->click();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->errorLabel()->isVisible());
    EXPECT_EQ(dialog()->errorLabel()->text(), QStringLiteral("5자 이상 입력해주세요."));
    typeInto(QStringLiteral("abcde"));
    EXPECT_FALSE(dialog()->errorLabel()->isVisible());
    dialog()->cancelButton()->click();
    EXPECT_TRUE(runUntil([this] { return !dialog(); }));

    // Escape closes the hours dialog with nothing too.
    screen->select(ModQueueKind::matchReport);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::List; }));
    screen->trigger(0, 2);
    ASSERT_TRUE(dialog());
    QTest::keyClick(dialog()->hoursField(), Qt::Key_Escape);
    EXPECT_TRUE(runUntil([this] { return !dialog(); }));

    // The room's action needs one character after trimming.
    screen->select(ModQueueKind::roomReport);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::List; }));
    screen->trigger(0, 0);
    typeInto(QStringLiteral("   "));
    dialog()->actionButton()->click();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->errorLabel()->text(), QStringLiteral("1자 이상 입력해주세요."));
    dialog()->cancelButton()->click();
    spin(50);

    EXPECT_TRUE(mod().decisions.isEmpty());
    EXPECT_FALSE(screen->model()->anyBusy());
}

TEST_F(ModQueueScreenTest, ABusyCardTakesNoSecondDecisionAndCarriesALiveElevation)
{
    makeModerator();
    staffElevationProvider(*container)->hold(me.accountId, QStringLiteral("elevated-1"), {}, std::nullopt, 900);
    ModerationQueueScreen *screen = open();
    service.delayNext("POST", QStringLiteral("/admin/moderation/sticker-packs/:id/decision"), 300);
    screen->trigger(0, 1); // "승인"
    EXPECT_TRUE(screen->model()->isBusy(QStringLiteral("pack-1")));
    screen->trigger(0, 1);
    EXPECT_TRUE(runUntil([screen] { return !screen->model()->anyBusy(); }));
    EXPECT_EQ(mod().decisions.size(), 1);
    EXPECT_EQ(mod().decisions.first().body, modItem(R"({"decision":"approved"})"));
    EXPECT_EQ(mod().decisions.first().elevation, QByteArray("elevated-1"));
    EXPECT_EQ(screen->view(), ModerationQueueScreen::View::Empty);
}

TEST_F(ModQueueScreenTest, AFailedDecisionKeepsTheRowAndSaysWhy)
{
    makeModerator();
    ModerationQueueScreen *screen = open();
    const QString pattern = QStringLiteral("/admin/moderation/sticker-packs/:id/decision");
    for (const auto &[status, text] : std::vector<std::pair<int, QString>>{
             {500, QStringLiteral("처리하지 못했어요. 다시 시도해주세요.")}, {403, QStringLiteral("권한이 없어요.")}}) {
        service.failNext("POST", pattern, status);
        EXPECT_FALSE(decide(screen, 0, 1));
        EXPECT_EQ(toast(), text);
        EXPECT_FALSE(screen->model()->anyBusy());
        EXPECT_EQ(screen->model()->rowCount(), 1);
    }
    EXPECT_TRUE(mod().decisions.isEmpty());
}

TEST_F(ModQueueScreenTest, KeyboardChoosesAndPressesTheCurrentCardsButton)
{
    makeModerator();
    ModerationQueueScreen *screen = open();
    QListView *list = screen->list();
    list->setFocus();
    list->setCurrentIndex(screen->model()->index(0));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(screen->delegate()->chosen(), 1);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("반려 사유"));
    dialog()->cancelButton()->click();
}

TEST_F(ModQueueScreenTest, AnAccountWithoutTheKindsPermissionSeesTheBlockedView)
{
    staff().grant(me.accountId, QStringLiteral("moderator_openchat"));
    ModerationQueueScreen *screen = open();
    ASSERT_EQ(screen->view(), ModerationQueueScreen::View::Blocked);
    EXPECT_EQ(screen->blockedView()->permission(), QStringLiteral("moderation.ugc"));
    screen->select(ModQueueKind::messageReport);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::List; }));
    staff().grants.clear();
    screen->select(ModQueueKind::roomReport);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::Blocked; }));
    EXPECT_EQ(screen->blockedView()->permission(), QStringLiteral("moderation.openchat"));
}

TEST_F(ModQueueScreenTest, OtherFailuresShowTheErrorViewWhoseRetryLoadsAgain)
{
    makeModerator();
    service.failNext("GET", QStringLiteral("/admin/moderation/sticker-packs"), 500);
    ModerationQueueScreen *screen = open();
    ASSERT_EQ(screen->view(), ModerationQueueScreen::View::Failed);
    EXPECT_EQ(screen->errorView()->messageLabel()->text(), QStringLiteral("큐를 불러오지 못했어요."));
    screen->errorView()->retryButton()->click();
    EXPECT_TRUE(runUntil([screen] { return screen->view() == ModerationQueueScreen::View::List; }));

    // A time-out is no refusal either.
    useReceiveTimeout(300);
    service.delayNext("GET", QStringLiteral("/admin/moderation/sticker-packs"), 1500);
    ModerationQueueScreen *slow = open();
    EXPECT_EQ(slow->view(), ModerationQueueScreen::View::Failed);

    // Without a life login nothing is sent: the error view, not the blocked one.
    runTask(authServiceProvider(*container)->clearSession());
    runTask(sessionProvider(*container).future());
    ModerationQueueScreen *signedOut = open();
    EXPECT_EQ(signedOut->view(), ModerationQueueScreen::View::Failed);
}

} // namespace
