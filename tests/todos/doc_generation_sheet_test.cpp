// The work document sheet offscreen against the fake vendor: the entry without a key,
// what the sheet starts with, what it sends, each reason in its words, "다시 생성"
// and the copy; and the document request itself.
#include "core/anthropic_client.h"
#include "fake_anthropic.h"
#include "todos_fixture.h"
#include "fake_service.h"
#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "model_check.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_container.h"
#include "todos/todo_prefs.h"
#include "todos/ui/doc_generation_sheet.h"
#include "todos/ui/todo_list_models.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "todos/work_ai_providers.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"
#include "utf8.h"
#include "widget_texts.h"
#include "work/ui/wp_buttons.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Sets only the id, title and status of a to-do; every other field keeps its default.
WorkTodo docTodo(const QString &id, const QString &title, TodoStatus status)
{
    WorkTodo t;
    t.id = id;
    t.title = title;
    t.status = status;
    return t;
}

// Five to-dos in a fixed order, with done twice. The sheet starts with the two done ones checked,
// giving 2/5. The request lists all five in exactly this order, tagged 완료, 진행중, 완료, 보관 and 열림.
QList<WorkTodo> docTodos()
{
    return {docTodo(QStringLiteral("t1"), s("보고서 초안"), TodoStatus::done),
            docTodo(QStringLiteral("t2"), s("회의 준비"), TodoStatus::inProgress),
            docTodo(QStringLiteral("t3"), s("예산 검토"), TodoStatus::done),
            docTodo(QStringLiteral("t4"), s("지난 분기 정리"), TodoStatus::archived),
            docTodo(QStringLiteral("t5"), s("새 일"), TodoStatus::open)};
}

class DocSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything below points at the fake service, so the test stops here if it cannot start.
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service, {.clock = clock, .credentials = credentials});
        ai = workMcpServiceProvider(*container);
        nav.start(QStringLiteral("/work/todos"));
        host.resize(480, 900);
        host.show();
    }
    // Both entries are needed. With neither, the request fails as 키 없음. With the key alone, it
    // fails as 동의 없음. Neither case posts anything.
    void giveKeyAndConsent()
    {
        credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
        credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    }
    // Builds the sheet directly, not through showDocGenerationSheet, so no key check runs before
    // it opens. The 1200-pixel height leaves room for the result view to grow. The caller owns the
    // sheet: resetting the pointer destroys it mid-request.
    std::unique_ptr<DocGenerationSheet> sheetOf(QList<WorkTodo> todos = docTodos(), QDate today = QDate(2026, 3, 9))
    {
        auto sheet = std::make_unique<DocGenerationSheet>(std::move(todos), ai, today);
        sheet->resize(480, 1200);
        sheet->show();
        return sheet;
    }
    // Reads the first message's content from the last body the fake vendor recorded. Call it only
    // after a request has reached the vendor.
    QString lastUserMessage()
    {
        const Json &body = service.state<FakeAnthropicVendor>().bodies.last();
        return qs(body["messages"][0]["content"].get<std::string>());
    }
    // Clicks generate, then spins the loop until the sheet is no longer generating. If the click
    // started nothing, the wait ends at once. EXPECT, not ASSERT, lets a timed-out wait fail the
    // test without stopping it.
    static void generateAndWait(DocGenerationSheet &sheet)
    {
        sheet.generateButton()->click();
        EXPECT_TRUE(runUntil([&] { return !sheet.isGenerating(); }));
    }

    FakeService service;
    // The last day of a month, at noon where the test runs.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 5, 31), QTime(12, 0)));
    // Shared with the container, so a poke here changes what the next request and the next
    // showDocGenerationSheet see.
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<WorkMcpService> ai;
    // showDocGenerationSheet and the toast's action push the settings route onto this navigator.
    NavigatorModel nav;
    // The parent that showDocGenerationSheet opens its sheet or toast over.
    QWidget host;
};

// Weeks count in sevens from day 1 of the month, not by calendar weeks: day 7 gives (7-1)/7+1 = 1,
// day 8 gives 2, day 28 gives 4, and day 29 gives 5. A leap day, 29 February, also lands in week
// 5.
TEST(DocWeekTitle, CountsWeeksOfTheMonthInSevens)
{
    const struct {
        QDate date;
        const char *title;
    } cases[] = {
        {QDate(2026, 3, 1), "2026년 3월 1주차 업무 보고"},    {QDate(2026, 3, 7), "2026년 3월 1주차 업무 보고"},
        {QDate(2026, 3, 8), "2026년 3월 2주차 업무 보고"},    {QDate(2026, 3, 9), "2026년 3월 2주차 업무 보고"},
        {QDate(2026, 12, 28), "2026년 12월 4주차 업무 보고"}, {QDate(2026, 12, 29), "2026년 12월 5주차 업무 보고"},
        {QDate(2027, 1, 31), "2027년 1월 5주차 업무 보고"},   {QDate(2028, 2, 29), "2028년 2월 5주차 업무 보고"},
    };
    // Streaming the date names the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(DocGenerationSheet::weekTitle(c.date), s(c.title)) << c.date.toString(Qt::ISODate).toStdString();
}

// Five reasons have their own sentence. Any other reason falls back to the one generic retry
// sentence: 권한 없음, the English reasons and an empty reason all do.
TEST(DocReasonText, EachReasonInTheSheetsWords)
{
    const struct {
        const char *reason;
        const char *text;
    } cases[] = {
        {"키 없음", "AI 키가 없습니다. 설정에서 키를 입력해 주세요."},
        {"동의 없음", "AI 사용에 동의가 필요합니다. 설정을 확인해 주세요."},
        {"키 인증 실패", "AI 키가 만료되었거나 올바르지 않습니다."},
        {"레이트 리밋", "잠시 후 다시 시도해 주세요."},
        {"네트워크 오류", "연결할 수 없어요. 다시 시도해 주세요."},
        {"권한 없음", "문서를 만들지 못했어요. 다시 시도해 주세요."},
        {"빈 응답", "문서를 만들지 못했어요. 다시 시도해 주세요."},
        {"refusal", "문서를 만들지 못했어요. 다시 시도해 주세요."},
        {"no text block", "문서를 만들지 못했어요. 다시 시도해 주세요."},
        {"파싱 오류", "문서를 만들지 못했어요. 다시 시도해 주세요."},
        {"", "문서를 만들지 못했어요. 다시 시도해 주세요."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocGenerationSheet::reasonText(s(c.reason)), s(c.text)) << c.reason;
}

// Calls the service directly, without the sheet, so every to-do given is sent; selecting them is
// the sheet's job.
TEST_F(DocSheetTest, DocumentRequestSendsOnlyStatusAndTitleInTheCallersOrder)
{
    giveKeyAndConsent();
    const AiResult<QString> result =
        runTask(ai->generateWorkDocument(QStringLiteral("checklist"), docTodos(), s("3월 보고")));
    ASSERT_TRUE(result.isSuccess()) << result.reason().toStdString();
    EXPECT_EQ(*result.value(), FakeAnthropicVendor::defaultDocument());
    // The keys are collected into a list and compared as a list. The body must therefore carry
    // exactly these five keys, in this order, and no others.
    const Json &body = service.state<FakeAnthropicVendor>().bodies.last();
    QStringList keys;
    for (const auto &item : body.items())
        keys << qs(item.key());
    EXPECT_EQ(keys, (QStringList{"model", "max_tokens", "thinking", "system", "messages"}));
    EXPECT_EQ(body["model"], "claude-opus-4-8");
    EXPECT_EQ(body["max_tokens"], 8000);
    EXPECT_EQ(body["thinking"].dump(), R"({"type":"adaptive"})");
    // The system prompt must be exactly five lines. The first starts with the role sentence, and
    // the fourth (index 3) describes the report format.
    const QStringList system = qs(body["system"].get<std::string>()).split(QLatin1Char('\n'));
    ASSERT_EQ(system.size(), 5);
    EXPECT_TRUE(system.first().startsWith(QStringLiteral("You are a documentation assistant.")));
    EXPECT_EQ(system.at(3),
              s("- report: sections (개요 / 진행 현황 / 완료 항목 / 다음 단계), bullet lists, a status table."));
    // The message is a format line, then the title in quotes, then one line per to-do with its
    // status tag, in the caller's order. Archived and open to-dos are included here.
    EXPECT_EQ(lastUserMessage(),
              s("형식: checklist\n제목: \"3월 보고\"\n항목:\n- [완료] 보고서 초안\n- [진행중] 회의 준비\n"
                "- [완료] 예산 검토\n- [보관] 지난 분기 정리\n- [열림] 새 일"));
    EXPECT_EQ(body["messages"][0]["role"], "user");
}

// The first two calls fail before any HTTP request. countTo below confirms that no POST reached
// the vendor.
TEST_F(DocSheetTest, DocumentRepliesAndFailuresGiveTheirReasons)
{
    const auto generate = [&] {
        return runTask(ai->generateWorkDocument(QStringLiteral("report"), docTodos(), s("제목")));
    };
    EXPECT_EQ(generate().reason(), s("키 없음"));
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    EXPECT_EQ(generate().reason(), s("동의 없음"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/anthropic/v1/messages")), 0);
    giveKeyAndConsent();

    // The notice added after a blank line when a reply stopped at max_tokens.
    const QString cut = s("\n\n> ⚠️ 내용이 길어 일부만 생성됐어요. 항목을 줄여보세요.");
    // An empty reason means success, and text is then the expected document.
    struct Case {
        const char *name;
        FakeAnthropicReply reply;
        QString reason; // empty: the text below
        QString text = {};
    };
    // The cases cover trimming and the cut-short notice. A blank cut reply counts as having no
    // text. A refusal stop reason fails as refusal. The body-level cases cover a missing body and
    // missing content. A string and a number in content are skipped while the text block is used,
    // and content that is not a list fails as 파싱 오류. The HTTP cases map 401, 403, 429 and 500 to
    // their reasons, with 500 counted as a network failure.
    const std::vector<Case> cases{
        {"trimmed", FakeAnthropicReply::document(QStringLiteral("  # 문서 \n")), QString(), s("# 문서")},
        {"cut short", FakeAnthropicReply::document(s("# 문서"), QStringLiteral("max_tokens")), QString(),
         s("# 문서") + cut},
        {"cut short and blank", FakeAnthropicReply::document(QStringLiteral("  "), QStringLiteral("max_tokens")),
         QStringLiteral("no text block")},
        {"refusal", FakeAnthropicReply::document(s("# 문서"), QStringLiteral("refusal")), QStringLiteral("refusal")},
        {"no body", FakeAnthropicReply::noBody(), s("빈 응답")},
        {"no content", FakeAnthropicReply{200, Json{{"stop_reason", "end_turn"}}, {}}, QStringLiteral("no text block")},
        {"items that are not blocks",
         FakeAnthropicReply::message(Json::array({"text", 3, Json{{"type", "text"}, {"text", "본문"}}})), QString(),
         s("본문")},
        {"content not a list", FakeAnthropicReply{200, Json{{"content", "text"}}, {}}, s("파싱 오류")},
        {"401", FakeAnthropicReply::error(401, QStringLiteral("authentication_error"), QStringLiteral("x")),
         s("키 인증 실패")},
        {"403", FakeAnthropicReply::error(403, QStringLiteral("permission_error"), QStringLiteral("x")),
         s("권한 없음")},
        {"429", FakeAnthropicReply::error(429, QStringLiteral("rate_limit_error"), QStringLiteral("x")),
         s("레이트 리밋")},
        {"500", FakeAnthropicReply::error(500, QStringLiteral("api_error"), QStringLiteral("x")), s("네트워크 오류")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A one-reply script per case, so each call consumes only its own case's reply.
        service.state<FakeAnthropicVendor>().script = {c.reply};
        const AiResult<QString> result = generate();
        EXPECT_EQ(result.reason(), c.reason);
        // The text is compared only on success, so a failed result's empty value is never
        // dereferenced.
        if (c.reason.isEmpty() && result.value()) {
            EXPECT_EQ(*result.value(), c.text);
        }
    }
    // A dropped connection is a network failure like any other (the network layer
    // may try a dropped request once more on a fresh connection).
    service.dropNext("POST", QStringLiteral("/anthropic/v1/messages"), 3);
    // Three drops outlast the first try and the one retry the network layer may make.
    EXPECT_EQ(generate().reason(), s("네트워크 오류"));
}

// 6000 lines are accepted but cut, and must end with the notice. 40000 lines are more than the
// service takes at all, so they leave no result and a non-empty error.
TEST_F(DocSheetTest, ALongDocumentIsBoundedAndLaidOutWithItsSpacingOnEveryLine)
{
    giveKeyAndConsent();
    const QString line = s("- [완료] 아주 긴 보고서의 한 줄입니다 and some English\n");
    struct Case {
        const char *name;
        QString text;
        bool shown; // false: the reply is refused as too large
    };
    const Case cases[] = {
        {"a document past the bound is cut and says so", line.repeated(6000), true},
        {"a reply past what is taken is refused", line.repeated(40000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.state<FakeAnthropicVendor>().script = {FakeAnthropicReply::document(c.text)};
        auto sheet = sheetOf();
        generateAndWait(*sheet);
        if (!c.shown) {
            EXPECT_FALSE(sheet->result().has_value());
            EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
            continue;
        }
        ASSERT_TRUE(sheet->result().has_value());
        // The extra 256 characters leave room for the notice appended after the cut.
        EXPECT_LE(sheet->result()->size(), WorkMcpService::kMaxDocumentChars + 256);
        EXPECT_TRUE(sheet->result()->endsWith(
            s("> ⚠️ 내용이 길어 일부만 생성됐어요. 항목을 줄여보세요.")));
        const QTextDocument *document = sheet->resultView()->document();
        // The view must hold the result exactly, as plain text.
        EXPECT_EQ(document->toPlainText(), *sheet->result());
        // Every line keeps the spacing, though no pass over the blocks set it.
        int spaced = 0;
        // Each block adds 1 when it has a proportional line height of 160. Equality with
        // blockCount below means that no line lacks that spacing.
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            spaced += b.blockFormat().lineHeight() == 160 &&
                      b.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight;
        EXPECT_EQ(spaced, document->blockCount());
    }
}

// Without a key, no sheet opens. A toast offers the settings route instead.
TEST_F(DocSheetTest, WithoutAKeyTheEntryLeadsToTheSettingsInstead)
{
    nav.push(QStringLiteral("/work/todos"));
    runTask(showDocGenerationSheet(&host, *container, &nav, docTodos()));
    EXPECT_EQ(VeltoBottomSheet::current(&host), nullptr);
    VeltoToast *snack = VeltoToast::current(&host);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), s("AI 키가 없습니다. AI 도우미 설정에서 키를 입력해 주세요."));
    EXPECT_EQ(snack->duration().count(), 0); // stays until used or closed
    ASSERT_NE(snack->actionButton(), nullptr);
    EXPECT_EQ(snack->actionButton()->text(), s("설정"));
    // The action must be reachable by Tab as well as by click.
    EXPECT_NE(snack->actionButton()->focusPolicy() & Qt::TabFocus, 0);
    snack->actionButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos/ai-settings"));
    // The toast goes away after its action runs, but not synchronously, hence the wait.
    EXPECT_TRUE(runUntil([&] { return VeltoToast::current(&host) == nullptr; }));

    // The close button takes it away without going anywhere.
    nav.pop();
    runTask(showDocGenerationSheet(&host, *container, &nav, docTodos()));
    ASSERT_NE(VeltoToast::current(&host), nullptr);
    // Unlike the action, the close button removes the toast at once and leaves the route
    // unchanged.
    VeltoToast::current(&host)->closeButton()->click();
    EXPECT_EQ(VeltoToast::current(&host), nullptr);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos"));
}

// Only the key is set here. Consent is checked at generation, so the sheet still opens.
TEST_F(DocSheetTest, WithAKeyTheSheetOpensOnTheWeekAndTheDoneToDos)
{
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    bool closed = false;
    // The coroutine is started without being awaited, so the test can inspect the sheet while it
    // is open. closed turns true only once showDocGenerationSheet's task finishes, which the
    // dismiss below brings about.
    [](QWidget *host, AppContainer *c, NavigatorModel *nav, bool *closed) -> QCoro::Task<> {
        co_await showDocGenerationSheet(host, *c, nav, docTodos());
        *closed = true;
    }(&host, container.get(), &nav, &closed);
    VeltoBottomSheet *open = nullptr;
    ASSERT_TRUE(runUntil([&] { return (open = VeltoBottomSheet::current(&host)) != nullptr; }));
    EXPECT_DOUBLE_EQ(open->extent(), 0.85);
    EXPECT_DOUBLE_EQ(open->minExtent(), 0.5);
    EXPECT_DOUBLE_EQ(open->maxExtent(), 0.95);
    auto *sheet = qobject_cast<DocGenerationSheet *>(open->content());
    ASSERT_NE(sheet, nullptr);
    // Today comes from the container's manual clock, 2026-05-31: (31-1)/7+1 = 5, giving 5주차.
    EXPECT_EQ(sheet->titleField()->text(), s("2026년 5월 5주차 업무 보고"));
    EXPECT_EQ(sheet->format(), QStringLiteral("report"));
    // Chip 1 is the report format, the one the sheet starts on.
    EXPECT_TRUE(sheet->chip(1)->isChecked());
    // Only the two done to-dos of the five start checked.
    EXPECT_EQ(sheet->countLabel()->text(), s("포함할 항목 (2/5)"));
    open->dismiss();
    EXPECT_TRUE(runUntil([&] { return closed; }));
}

TEST_F(DocSheetTest, SelectionTitleFormatAndEachOutcome)
{
    giveKeyAndConsent();
    auto sheet = sheetOf();
    checkModel(sheet->model());
    const QStringList texts = visibleTexts(sheet.get());
    for (const char *expected :
         {"업무 문서 생성", "완료·진행 중인 항목을 기반으로 마크다운 문서를 생성합니다.", "형식", "제목"})
        EXPECT_TRUE(texts.contains(s(expected))) << expected;
    EXPECT_EQ(sheet->titleField()->placeholderText(), s("문서 제목"));
    // Row 0 is done, so it is checked and struck through. Row 1 is in progress, so it is not
    // struck.
    EXPECT_EQ(sheet->model()->index(0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(sheet->model()->index(0).data(Qt::FontRole).value<QFont>().strikeOut()); // done: struck through
    EXPECT_FALSE(sheet->model()->index(1).data(Qt::FontRole).value<QFont>().strikeOut());

    // Rows toggle by click and by Space; the archived one can be chosen too.
    QListView *rows = sheet->listView();
    // Clicking row 0 unchecks it, giving 1/5. Space on row 3, the archived one, checks it, giving
    // 2/5.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(sheet->model()->index(0)).center());
    EXPECT_EQ(sheet->countLabel()->text(), s("포함할 항목 (1/5)"));
    rows->setFocus();
    rows->setCurrentIndex(sheet->model()->index(3));
    QTest::keyClick(rows, Qt::Key_Space);
    EXPECT_EQ(sheet->countLabel()->text(), s("포함할 항목 (2/5)"));
    // Chip 0 is summary. Choosing it unchecks chip 1, so only one format is chosen at a time.
    sheet->chip(0)->click();
    EXPECT_EQ(sheet->format(), QStringLiteral("summary"));
    EXPECT_FALSE(sheet->chip(1)->isChecked());

    // A blank title sends the default.
    sheet->titleField()->setText(QStringLiteral("   "));
    // A title that is blank after trimming is sent as 업무 문서. The items are the two rows still
    // checked, in list order.
    generateAndWait(*sheet);
    ASSERT_TRUE(sheet->result().has_value());
    EXPECT_EQ(lastUserMessage(),
              s("형식: summary\n제목: \"업무 문서\"\n항목:\n- [완료] 예산 검토\n- [보관] 지난 분기 정리"));
    // Success swaps the generate button for a read-only result view and shows the notice about
    // where the text is sent.
    EXPECT_FALSE(sheet->generateButton()->isVisible());
    EXPECT_TRUE(sheet->resultView()->isVisible());
    EXPECT_EQ(sheet->resultView()->toPlainText(), FakeAnthropicVendor::defaultDocument());
    EXPECT_TRUE(sheet->resultView()->isReadOnly());
    EXPECT_TRUE(visibleTexts(sheet.get()).contains(s("이 내용은 Anthropic으로 전송됩니다 · VELTO는 받지 않습니다")));

    // Copy puts the result on the clipboard and confirms with a toast over the sheet itself.
    sheet->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), FakeAnthropicVendor::defaultDocument());
    ASSERT_NE(VeltoToast::current(sheet.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(sheet.get())->text(), s("클립보드에 복사되었습니다."));

    // "다시 생성" only brings the button back; the next press sends the same again.
    const qsizetype sent = service.state<FakeAnthropicVendor>().bodies.size();
    // 다시 생성 clears the result and brings the button back, but sends nothing: the count of bodies
    // stays the same.
    sheet->regenerateButton()->click();
    EXPECT_FALSE(sheet->result().has_value());
    EXPECT_TRUE(sheet->generateButton()->isVisible());
    EXPECT_EQ(service.state<FakeAnthropicVendor>().bodies.size(), sent);
    service.state<FakeAnthropicVendor>().script = {
        FakeAnthropicReply::error(429, QStringLiteral("rate_limit_error"), QStringLiteral("x"))};
    // The same format, title and selection go out again. A 429 reply shows its own sentence and
    // leaves the button enabled for another try.
    generateAndWait(*sheet);
    EXPECT_EQ(lastUserMessage(),
              s("형식: summary\n제목: \"업무 문서\"\n항목:\n- [완료] 예산 검토\n- [보관] 지난 분기 정리"));
    EXPECT_EQ(sheet->errorLabel()->text(), s("잠시 후 다시 시도해 주세요."));
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(sheet->generateButton()->isEnabled());

    // An unnamed reason, then success clears the error.
    service.state<FakeAnthropicVendor>().script = {FakeAnthropicReply::noBody()};
    // No body fails as 빈 응답, which has no sentence of its own and so gets the generic one.
    generateAndWait(*sheet);
    EXPECT_EQ(sheet->errorLabel()->text(), s("문서를 만들지 못했어요. 다시 시도해 주세요."));
    sheet->titleField()->setText(DocGenerationSheet::weekTitle(QDate(2026, 3, 9)));
    // A success after a failure must hide the error label again.
    generateAndWait(*sheet);
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
    EXPECT_TRUE(sheet->result().has_value());
    // Lets the layout settle, so that the view's height can be compared with its document's
    // height. The view must be at least as tall as its text.
    spin(50);
    EXPECT_GE(sheet->resultView()->height(), int(sheet->resultView()->document()->size().height()));
    // Saves a picture of the sheet next to the test executable. Only the success of the save is
    // checked.
    EXPECT_TRUE(sheet->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("todos_document_result.png"))));
}

TEST_F(DocSheetTest, NothingSelectedOrNoConsentSendsNothing)
{
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    // The only to-do is open, so nothing starts checked (0/1). Generate then starts nothing and
    // asks for a selection.
    auto none = sheetOf({docTodo(QStringLiteral("a"), s("열린 일"), TodoStatus::open)});
    EXPECT_EQ(none->countLabel()->text(), s("포함할 항목 (0/1)"));
    none->generateButton()->click();
    EXPECT_FALSE(none->isGenerating());
    EXPECT_EQ(none->errorLabel()->text(), s("생성할 항목을 하나 이상 선택해 주세요."));

    // The key is set but consent is not. The sheet shows the consent sentence, and no POST is
    // made.
    auto sheet = sheetOf();
    generateAndWait(*sheet);
    EXPECT_EQ(sheet->errorLabel()->text(), s("AI 사용에 동의가 필요합니다. 설정을 확인해 주세요."));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/anthropic/v1/messages")), 0);
}

TEST_F(DocSheetTest, AResultArrivingAfterTheSheetClosedChangesNothing)
{
    giveKeyAndConsent();
    // The reply is held back 200 ms, so that it arrives after the sheet is gone.
    service.delayNext("POST", QStringLiteral("/anthropic/v1/messages"), 200);
    auto sheet = sheetOf();
    sheet->generateButton()->click();
    EXPECT_TRUE(sheet->isGenerating());
    EXPECT_TRUE(sheet->generateButton()->isBusy());
    // Destroys the sheet while its request is in flight.
    sheet.reset();
    EXPECT_TRUE(runUntil([&] { return service.state<FakeAnthropicVendor>().bodies.size() == 1; }));
    // Spins past the delay so the late reply is handled. There is no assertion after this: the
    // test fails only if handling that reply breaks.
    spin(300);
}

class DocFromPanelTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        auto prefs = std::make_shared<InMemoryPreferenceStore>();
        TodoPrefsNotifier(prefs).update(TodoPrefs{}.copyWith({.initialized = true}));
        member = makeWorkClient(service, true, {.credentials = credentials, .preferences = prefs});
        nav.start(QStringLiteral("/work/todos"));
    }
    // Triggers the menu action whose data is "doc". If no action matches, nothing happens, and the
    // test's later wait fails.
    static void chooseDocument(WorkTodosPanelScreen &panel)
    {
        for (QAction *a : panel.menu()->actions())
            if (a->data().toString() == QLatin1String("doc"))
                a->trigger();
    }

    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    WorkClient member;
    NavigatorModel nav;
};

TEST_F(DocFromPanelTest, ThePanelsMenuOpensTheSheetOnItsListOrLeadsToTheKey)
{
    // One done to-do and one open one. The sheet then lists both and starts with only the done one
    // checked (1/2).
    seedTodo(member, QStringLiteral("d1"), s("끝난 일"), QStringLiteral("done"));
    seedTodo(member, QStringLiteral("o1"), s("열린 일"));
    WorkTodosPanelScreen panel(*member.c, &nav);
    panel.resize(480, 800);
    panel.show();
    // Waits until both to-dos are loaded, so the sheet receives the full list.
    ASSERT_TRUE(runUntil([&] { return panel.outlineModel()->rowCount() == 2; }));

    chooseDocument(panel);
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&panel) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(&panel)->actionButton()->text(), s("설정"));
    EXPECT_EQ(VeltoBottomSheet::current(&panel), nullptr);
    VeltoToast::current(&panel)->actionButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos/ai-settings"));
    nav.pop();

    // With the key set, the same menu entry opens the sheet instead of the toast.
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    chooseDocument(panel);
    VeltoBottomSheet *open = nullptr;
    ASSERT_TRUE(runUntil([&] { return (open = VeltoBottomSheet::current(&panel)) != nullptr; }));
    auto *sheet = qobject_cast<DocGenerationSheet *>(open->content());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model()->rowCount(), 2);
    EXPECT_EQ(sheet->countLabel()->text(), s("포함할 항목 (1/2)"));
    // Escape on the bottom sheet closes it.
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&panel) == nullptr; }));
}

} // namespace
