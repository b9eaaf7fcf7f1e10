// The tool-call approval sheet and the agent's approval card, driven offscreen.
#include "platform_doubles.h"
#include "run_task.h"
#include "ai/ui/approval_bubble.h"
#include "ai/ui/tool_call_approval_sheet.h"
#include "core/local_unlock_service.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/work_palette.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QCoro::Task<> approvalAskInto(QWidget *anchor, ToolCallApprovalView view,
                              std::shared_ptr<std::optional<ToolCallApprovalAnswer>> out)
{
    *out = co_await askToolCallApproval(anchor, std::move(view));
}

// One decision as the agent view sends it: counts its calls, answers as told, and
// can hold its answer until released.
struct DecisionScript {
    int calls = 0;
    bool answer = true;
    bool fail = false;
    bool hold = false;
    ChangeNotifier gate;
};

QCoro::Task<bool> scriptedDecision(std::shared_ptr<DecisionScript> script)
{
    ++script->calls;
    if (script->hold)
        co_await qCoro(&script->gate, &ChangeNotifier::changed);
    if (script->fail)
        throw std::runtime_error("decision failed");
    const bool answer = script->answer;
    co_return answer;
}

ApprovalDecisionAction decisionOf(std::shared_ptr<DecisionScript> script)
{
    return [script] { return scriptedDecision(script); };
}

class ApprovalWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 720);
        auto *layout = new QVBoxLayout(window.get());
        host = new QWidget(window.get());
        new QVBoxLayout(host);
        layout->addWidget(host);
        window->show();
        auth = std::make_shared<ScriptedAuthenticator>();
        unlock = std::make_shared<LocalUnlockService>(auth);
    }

    ApprovalBubble *bubble(std::optional<QString> tier, bool stepUp, std::optional<QString> decision = {})
    {
        auto *b = new ApprovalBubble(unlock, QStringLiteral("보고서 발행"), std::move(tier), stepUp,
                                     decisionOf(approveScript), decisionOf(rejectScript), std::move(decision), host);
        host->layout()->addWidget(b);
        b->show();
        return b;
    }

    std::unique_ptr<QWidget> window;
    QWidget *host = nullptr;
    std::shared_ptr<ScriptedAuthenticator> auth;
    std::shared_ptr<LocalUnlockService> unlock;
    std::shared_ptr<DecisionScript> approveScript = std::make_shared<DecisionScript>();
    std::shared_ptr<DecisionScript> rejectScript = std::make_shared<DecisionScript>();
};

TEST_F(ApprovalWidgetsTest, SheetAsksForReversibleAndIrreversibleToolsAndDeniesWhenClosedOtherwise)
{
    struct Case {
        const char *name;
        bool irreversible;
        bool tickRemember;
        bool run;
        ToolCallApprovalAnswer expected;
    };
    const Case cases[] = {
        {"reversible, run with remember", false, true, true, {true, true}},
        {"reversible, run without remember", false, false, true, {true, false}},
        {"reversible, denied", false, true, false, {false, false}},
        {"irreversible, run never remembers", true, false, true, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = std::make_shared<std::optional<ToolCallApprovalAnswer>>();
        ToolCallApprovalView view{
            c.irreversible ? QStringLiteral("publish.create_intent") : QStringLiteral("todo.create"),
            QStringLiteral("설명"), true, c.irreversible, Json{{"title", "우유 사기"}, {"tags", Json::array({"집"})}}};
        approvalAskInto(host, view, answer);
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(host);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isHeldOpen());
        auto *content = qobject_cast<ToolCallApprovalSheet *>(sheet->content());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->backendChip()->text(), QStringLiteral("이 기기"));
        EXPECT_EQ(content->argumentsBox()->toPlainText(),
                  QStringLiteral("{\n  \"title\": \"우유 사기\",\n  \"tags\": [\n    \"집\"\n  ]\n}"));
        EXPECT_LE(content->argumentsBox()->height(), ToolCallApprovalSheet::kArgumentsMaxHeight);
        EXPECT_EQ(content->warningLabel() != nullptr, c.irreversible);
        EXPECT_EQ(content->rememberBox() == nullptr, c.irreversible);
        if (c.irreversible)
            EXPECT_EQ(content->warningLabel()->accessibleName(),
                      QStringLiteral("되돌릴 수 없는 작업이에요 (외부 발행)."));
        else
            EXPECT_FALSE(content->rememberBox()->isChecked());
        EXPECT_TRUE(content->runButton()->styleSheet().contains(c.irreversible ? wp::red().name() : wp::teal().name()));
        if (c.tickRemember) {
            // A tap on the row's text toggles the box, as a tap on the box does.
            QWidget *row = content->rememberBox()->parentWidget();
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
            EXPECT_TRUE(content->rememberBox()->isChecked());
        }
        // A tap outside the panel changes nothing.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        spin(10);
        EXPECT_FALSE(answer->has_value());
        QTest::mouseClick(c.run ? content->runButton() : content->denyButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.expected);
    }

    // Escape is the denial, and empty arguments show as "{}".
    auto answer = std::make_shared<std::optional<ToolCallApprovalAnswer>>();
    approvalAskInto(host, ToolCallApprovalView{QStringLiteral("todo.list"), {}, true, false, Json::object()}, answer);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(host);
    ASSERT_NE(sheet, nullptr);
    auto *content = qobject_cast<ToolCallApprovalSheet *>(sheet->content());
    EXPECT_EQ(content->argumentsBox()->toPlainText(), QStringLiteral("{}"));
    QTest::keyClick(content->runButton(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, (ToolCallApprovalAnswer{false, false}));
    EXPECT_EQ(runTask(askToolCallApproval(nullptr, {})), (ToolCallApprovalAnswer{false, false}));
}

TEST(ApprovalBubbleLook, TierChipsAndDecidedRows)
{
    struct Chip {
        std::optional<QString> tier;
        QString text;
        QColor colour;
    };
    const Chip chips[] = {
        {QStringLiteral("irreversible"), QStringLiteral("되돌릴 수 없음"), QColor(0xC0, 0x39, 0x2B)},
        {QStringLiteral("reversible_external"), QStringLiteral("외부 작업"), QColor(0xC9, 0x78, 0x0C)},
        {QStringLiteral("reversible_local"), QStringLiteral("기기 내 작업"), QColor(0x88, 0x90, 0xA8)},
        {QString(), QStringLiteral("기기 내 작업"), QColor(0x88, 0x90, 0xA8)},
        // A tier the service did not send is treated as the most cautious one.
        {std::nullopt, QStringLiteral("되돌릴 수 없음"), QColor(0xC0, 0x39, 0x2B)},
    };
    for (const Chip &c : chips) {
        SCOPED_TRACE(c.tier.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(ApprovalBubble::tierChip(c.tier).text, c.text);
        EXPECT_EQ(ApprovalBubble::tierChip(c.tier).colour, c.colour);
    }
    EXPECT_TRUE(ApprovalBubble::needsStepUp(std::nullopt, false));
    EXPECT_TRUE(ApprovalBubble::needsStepUp(QStringLiteral("irreversible"), false));
    EXPECT_TRUE(ApprovalBubble::needsStepUp(QStringLiteral("reversible_local"), true));
    EXPECT_FALSE(ApprovalBubble::needsStepUp(QStringLiteral("reversible_external"), false));

    const std::tuple<QString, QString, QColor> rows[] = {
        {QStringLiteral("approved"), QStringLiteral("승인됨"), QColor(0x3E, 0x8C, 0x5A)},
        {QStringLiteral("rejected"), QStringLiteral("거절됨"), QColor(0x88, 0x90, 0xA8)},
        {QStringLiteral("expired"), QStringLiteral("만료됨"), QColor(0x88, 0x90, 0xA8)},
        {QStringLiteral("whatever"), QStringLiteral("만료됨"), QColor(0x88, 0x90, 0xA8)},
    };
    for (const auto &[decision, text, colour] : rows) {
        EXPECT_EQ(ApprovalBubble::decidedRow(decision).text, text);
        EXPECT_EQ(ApprovalBubble::decidedRow(decision).colour, colour);
    }
}

TEST_F(ApprovalWidgetsTest, ADecidedCardShowsItsRowAndNoButtons)
{
    ApprovalBubble *b = bubble(QStringLiteral("reversible_local"), false, QStringLiteral("expired"));
    EXPECT_EQ(b->tierChipLabel()->text(), QStringLiteral("기기 내 작업"));
    EXPECT_TRUE(b->decidedLabel()->isVisible());
    EXPECT_EQ(b->decidedLabel()->accessibleName(), QStringLiteral("만료됨"));
    EXPECT_FALSE(b->approveButton()->isVisible());
    EXPECT_FALSE(b->rejectButton()->isVisible());
    EXPECT_FALSE(b->stepUpLabel()->isVisible());
}

TEST_F(ApprovalWidgetsTest, IrreversibleApprovalGoesThroughTheStepUpAndRejectionDoesNot)
{
    enum class Way { DialogCancelled, AuthSaysNo, AuthThrows, AuthSaysYes };
    for (Way way : {Way::DialogCancelled, Way::AuthSaysNo, Way::AuthThrows, Way::AuthSaysYes}) {
        SCOPED_TRACE(int(way));
        approveScript = std::make_shared<DecisionScript>();
        auth->prompts = 0;
        auth->answer = way == Way::AuthSaysNo   ? ScriptedAuthenticator::Answer::No
                       : way == Way::AuthThrows ? ScriptedAuthenticator::Answer::Throw
                                                : ScriptedAuthenticator::Answer::Yes;
        // The step's own flag is false: the tier alone asks for the step-up.
        ApprovalBubble *b = bubble(QStringLiteral("irreversible"), false);
        EXPECT_TRUE(b->approveButton()->styleSheet().contains(wp::red().name()));
        QTest::mouseClick(b->approveButton(), Qt::LeftButton);
        VeltoAlertDialog *dialog = nullptr;
        ASSERT_TRUE(runUntil([&] { return (dialog = VeltoAlertDialog::current(b)) != nullptr; }));
        EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("추가 인증이 필요해요"));
        EXPECT_EQ(dialog->messageLabel()->text(),
                  QStringLiteral("되돌릴 수 없는 작업이에요. 계속하려면 본인 확인을 해주세요."));
        QTest::mouseClick(way == Way::DialogCancelled ? dialog->cancelButton() : dialog->actionButton(),
                          Qt::LeftButton);
        spin(30);
        if (way == Way::AuthSaysYes) {
            ASSERT_TRUE(runUntil([&] { return b->shownDecision().has_value(); }));
            EXPECT_EQ(approveScript->calls, 1);
            EXPECT_EQ(*b->shownDecision(), QStringLiteral("approved"));
            EXPECT_EQ(b->decidedLabel()->accessibleName(), QStringLiteral("승인됨"));
            EXPECT_FALSE(auth->reasons.isEmpty());
        } else {
            EXPECT_EQ(auth->prompts, way == Way::DialogCancelled ? 0 : 1);
            EXPECT_EQ(approveScript->calls, 0);
            EXPECT_FALSE(b->shownDecision().has_value());
            EXPECT_TRUE(b->approveButton()->isEnabled());
        }
        delete b;
    }

    // Rejecting the same step sends at once.
    auth->prompts = 0;
    ApprovalBubble *b = bubble(QStringLiteral("irreversible"), false);
    QTest::mouseClick(b->rejectButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return b->shownDecision().has_value(); }));
    EXPECT_EQ(VeltoAlertDialog::current(b), nullptr);
    EXPECT_EQ(auth->prompts, 0);
    EXPECT_EQ(rejectScript->calls, 1);
    EXPECT_EQ(b->decidedLabel()->accessibleName(), QStringLiteral("거절됨"));
}

TEST_F(ApprovalWidgetsTest, ARefusedOrFailedDecisionLeavesTheCardUsableAndBusyBlocksASecondTap)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        approveScript = std::make_shared<DecisionScript>();
        approveScript->answer = false;
        approveScript->fail = fail;
        approveScript->hold = true;
        ApprovalBubble *b = bubble(QStringLiteral("reversible_external"), false);
        EXPECT_TRUE(b->approveButton()->styleSheet().contains(wp::teal().name()));
        QTest::mouseClick(b->approveButton(), Qt::LeftButton);
        ASSERT_TRUE(b->isBusy());
        EXPECT_FALSE(b->approveButton()->isEnabled());
        EXPECT_FALSE(b->rejectButton()->isEnabled());
        EXPECT_TRUE(b->approveButton()->text().isEmpty()); // the ring shows in its place
        b->decide(true);
        EXPECT_EQ(approveScript->calls, 1);
        emit approveScript->gate.changed();
        ASSERT_TRUE(runUntil([&] { return !b->isBusy(); }));
        EXPECT_FALSE(b->shownDecision().has_value());
        EXPECT_TRUE(b->approveButton()->isEnabled());
        EXPECT_EQ(b->approveButton()->text(), QStringLiteral("승인"));
        delete b;
    }
}

TEST_F(ApprovalWidgetsTest, HistoryApprovalActsOnlyOnceFetchedAndCardsFollowResolvedDecisions)
{
    ApprovalBubble *b = bubble(std::nullopt, false);
    b->setReadiness(ApprovalBubble::Readiness::loading);
    EXPECT_FALSE(b->approveButton()->isEnabled());
    EXPECT_FALSE(b->rejectButton()->isEnabled());
    EXPECT_FALSE(b->retryButton()->isVisible());
    b->decide(true);
    spin(10);
    EXPECT_EQ(VeltoAlertDialog::current(b), nullptr);

    b->setReadiness(ApprovalBubble::Readiness::failed);
    EXPECT_FALSE(b->approveButton()->isEnabled());
    ASSERT_TRUE(b->retryButton()->isVisible());
    int retries = 0;
    QObject::connect(b, &ApprovalBubble::retryRequested, b, [&] { ++retries; });
    QTest::mouseClick(b->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    b->setFetched(QStringLiteral("reversible_external"), false, std::nullopt);
    EXPECT_EQ(b->tierChipLabel()->text(), QStringLiteral("외부 작업"));
    EXPECT_TRUE(b->approveButton()->isEnabled());

    // A decision arriving while this card's own is under way wins, and the late
    // answer changes nothing.
    approveScript->hold = true;
    QTest::mouseClick(b->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(b->isBusy());
    b->setDecision(QStringLiteral("rejected"));
    EXPECT_FALSE(b->isBusy());
    EXPECT_EQ(b->decidedLabel()->accessibleName(), QStringLiteral("거절됨"));
    emit approveScript->gate.changed();
    spin(20);
    EXPECT_EQ(*b->shownDecision(), QStringLiteral("rejected"));

    // A card shown undecided turns when its step is resolved elsewhere.
    ApprovalBubble *other = bubble(QStringLiteral("reversible_local"), false);
    other->setDecision(std::nullopt);
    EXPECT_FALSE(other->shownDecision().has_value());
    other->setDecision(QStringLiteral("approved"));
    EXPECT_FALSE(other->approveButton()->isVisible());
    EXPECT_EQ(other->decidedLabel()->accessibleName(), QStringLiteral("승인됨"));
}

} // namespace
