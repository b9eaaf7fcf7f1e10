// The chat screen over a scripted engine: sending with consent and the title cut,
// text and thinking streaming with tool notes, approvals, stop, the stored suffixes,
// failures that never leave the screen streaming, a model switch, and the screen
// closed in the middle of a turn.
#include "fake_anthropic.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "ai/ai_store_providers.h"
#include "ai/ui/ai_chat_screen.h"
#include "ai/ui/ai_chat_view.h"
#include "ai/ui/ai_honesty_footer.h"
#include "ai/ui/append_only_text_layout.h"
#include "ai/ui/provider_consent_sheet.h"
#include "ai/ui/tool_call_approval_sheet.h"
#include "foundation/signal_wait.h"
#include "ui/l10n/korean_particles.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// One step of a scripted turn.
struct TurnStep {
    // run() handles a step's parts in a fixed order: hold, action, raise, note, approval, then
    // delta. A single step can combine several of them, and a raise cuts off the parts after it.
    std::optional<ChatDelta> delta{};
    std::optional<AiToolNote> note{};
    std::optional<ToolCallApprovalView> approval{};
    bool hold = false;  // wait for release() first
    bool raise = false; // the run fails here
    std::function<void()> action{};
};

// Stands in for the engine. Each run records its input and plays the next scripted turn; when no
// script is left the run yields nothing and ends at once.
class ScriptedTurnRunner final : public AiTurnRunner {
public:
    QCoro::AsyncGenerator<ChatDelta> run(AiTurnInput input, AiTurnCallbacks callbacks) override
    {
        inputs << input;
        // takeFirst consumes one script per send, so turns[0] answers the first send, turns[1] the
        // second, and so on.
        const QList<TurnStep> steps = turns.isEmpty() ? QList<TurnStep>{} : turns.takeFirst();
        for (const TurnStep &step : steps) {
            // waiting counts runs parked at a hold; tests poll for waiting == 1 to know that the
            // turn has reached that point.
            if (step.hold) {
                ++waiting;
                // The run stays parked until the gate next emits changed, which only release()
                // does.
                co_await nextEmission(&gate, &ChangeNotifier::changed);
                --waiting;
            }
            if (step.action)
                step.action();
            // The exception leaves the generator, so the screen sees its run fail at this point.
            if (step.raise)
                throw std::runtime_error("the run failed");
            if (step.note)
                callbacks.onToolResult(*step.note);
            if (step.approval)
                answers << co_await callbacks.requestApproval(*step.approval);
            if (step.delta) {
                // The step is a const reference, so the delta is copied out before it is yielded.
                ChatDelta delta = *step.delta;
                co_yield delta;
            }
        }
    }
    void release() { emit gate.changed(); }

    QList<QList<TurnStep>> turns;
    QList<AiTurnInput> inputs;
    QList<ToolCallApprovalAnswer> answers;
    int waiting = 0;
    ChangeNotifier gate;
};

// A store whose writes of one key fail while armed.
class FlakyCredentialStore final : public CredentialStore {
public:
    // While failReads is set, every read throws AccessDenied; otherwise reads are served from the
    // in-memory store.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failReads)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("prompt dismissed"));
        std::optional<QString> value = memory.peek(key);
        co_return value;
    }
    // While failWrites is set, every write throws, whatever its key.
    QCoro::Task<> write(QString key, QString value) override
    {
        if (failWrites)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("locked"));
        memory.poke(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override { co_await memory.remove(key); }
    InMemoryCredentialStore memory;
    bool failWrites = false;
    bool failReads = false;
};

// One line of Anthropic's stream giving TextDelta(text), and its normal end.
QByteArray anthropicTextLine(const QString &text)
{
    // Builds one server-sent event carrying a text_delta; the blank line at the end closes the
    // event.
    Json payload{
        {"type", "content_block_delta"}, {"index", 0}, {"delta", Json{{"type", "text_delta"}, {"text", ss(text)}}}};
    return "event: content_block_delta\ndata: " + dumpJson(payload) + "\n\n";
}
// A message_delta with stop_reason end_turn followed by message_stop: the two events that end a
// normal stream.
const QByteArray kAnthropicEnd =
    "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n"
    "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";

void saveChatPicture(QWidget *w, const char *name)
{
    EXPECT_TRUE(
        w->window()->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(name))));
}

// Shorthands for the steps most scripts use: a text piece, a stop with a reason, and a hold.
TurnStep text(const char *t) { return {.delta = TextDelta{QString::fromUtf8(t)}}; }
TurnStep stopWith(StopReason r) { return {.delta = Stop{r}}; }
TurnStep held() { return {.hold = true}; }

// A paint device of a given size that draws nothing and counts the runs of text
// painted on it.
class CountingPaintDevice final : public QPaintDevice {
public:
    explicit CountingPaintDevice(QSize size) : m_size(size) {}
    // The engine is mutable, so this const accessor can hand out an engine that still counts.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    int textItems() const { return m_engine.texts; }

protected:
    // Fixed 96 dpi and a pixel ratio of 1 keep text layout on this device the same on any machine;
    // unlisted metrics report 0.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine final : QPaintEngine {
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // Each call counts one run of text; pixmaps, polygons and state changes are ignored.
        void drawTextItem(const QPointF &, const QTextItem &) override { ++texts; }
        Type type() const override { return User; }
        int texts = 0;
    };
    QSize m_size;
    mutable Engine m_engine;
};

class AiChatScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        TestContainerParts parts;
        parts.credentials = store;
        c = makeTestContainer(service, parts);
        // The container hands out the scripted runner, and the fixture keeps its own pointer to it
        // so tests can script turns and release holds.
        c->override(aiTurnRunnerProviderKey, std::shared_ptr<AiTurnRunner>(runner));
        store->memory.poke(QStringLiteral("claude_api_key::work"), kFakeAnthropicKey);
        // Consent is preset, so most sends go through without a sheet; the consent test removes it
        // first.
        store->memory.poke(QStringLiteral("ai_consent::work"), QStringLiteral("true"));
        thread = runTask(aiConversationStoreProvider(*c)->createThread(QStringLiteral("anthropic"),
                                                                       QStringLiteral("claude-sonnet-4-5")));
    }

    // An empty id opens the fixture's own thread.
    AiChatScreen *open(const QString &id = {})
    {
        screen = std::make_unique<AiChatScreen>(*c, nullptr, id.isEmpty() ? thread.id : id);
        screen->resize(600, 800);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return !screen->isLoading(); }));
        return screen.get();
    }

    void type(const QString &t) { screen->composer()->editor()->setPlainText(t); }
    // Sends and waits for the turn's end (a scripted turn may end within the click).
    void sendAndFinish()
    {
        QSignalSpy finished(screen.get(), &AiChatScreen::turnFinished);
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
        EXPECT_FALSE(screen->isStreaming());
    }
    QList<AiChatMessage> stored() { return runTask(aiConversationStoreProvider(*c)->loadMessages(thread.id)); }
    // Scans every stored thread for the fixture's one and returns a default value if it is gone.
    AiThreadMeta storedThread()
    {
        for (const AiThreadMeta &t : runTask(aiConversationStoreProvider(*c)->listThreads()))
            if (t.id == thread.id)
                return t;
        return {};
    }
    QList<AiChatModel::Kind> rowKinds()
    {
        QList<AiChatModel::Kind> kinds;
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            kinds << screen->model()->kindAt(r);
        return kinds;
    }

    FakeService service;
    std::shared_ptr<FlakyCredentialStore> store = std::make_shared<FlakyCredentialStore>();
    std::shared_ptr<ScriptedTurnRunner> runner = std::make_shared<ScriptedTurnRunner>();
    std::unique_ptr<AppContainer> c;
    AiThreadMeta thread;
    std::unique_ptr<AiChatScreen> screen;
};

// Titles are cut by UTF-16 code units: 40 units stay as they are, while 41 keep the first 40 and
// gain an ellipsis.
TEST(AiChatTitle, CutsAtFortyCodeUnits)
{
    const QString forty(40, QChar(u'가'));
    EXPECT_EQ(AiChatScreen::titleFor(forty), forty);
    EXPECT_EQ(AiChatScreen::titleFor(forty + QStringLiteral("나")), forty + QStringLiteral("…"));
    EXPECT_EQ(AiChatScreen::titleFor(QStringLiteral("짧은 질문")), QStringLiteral("짧은 질문"));
}

// Each case traces one rule of errorBarText. For example, limit − 2 x's followed by three spaces
// and two syllables runs 3 units past the limit; the head of exactly limit units ends in two
// spaces, which are dropped before the ellipsis. An emoji is two code units, so placing it after
// limit − 1 x's moves the cut back in front of it.
TEST(AiChatErrorBar, ShowsTheHeadOfAnErrorOnly)
{
    const qsizetype limit = AiChatScreen::kErrorBarChars;
    const QString full(limit, QLatin1Char('x'));
    const QString emoji = QStringLiteral("😀");
    struct Case {
        const char *what;
        QString error;
        QString shown;
    };
    const QList<Case> cases{
        {"short, one line", QStringLiteral("키가 올바르지 않아요."), QStringLiteral("키가 올바르지 않아요.")},
        {"exactly the bound", full, full},
        {"one past the bound", full + QStringLiteral("y"), full + QStringLiteral("…")},
        {"no spaces before the ellipsis", QString(limit - 2, QLatin1Char('x')) + QStringLiteral("   꼬리"),
         QString(limit - 2, QLatin1Char('x')) + QStringLiteral("…")},
        {"the first three lines", QStringLiteral("하나\n둘\n셋\n넷\n다섯"), QStringLiteral("하나\n둘\n셋…")},
        {"three lines and a final break", QStringLiteral("하나\n둘\n셋\n"), QStringLiteral("하나\n둘\n셋")},
        {"no half of a surrogate pair", QString(limit - 1, QLatin1Char('x')) + emoji + QStringLiteral("끝"),
         QString(limit - 1, QLatin1Char('x')) + QStringLiteral("…")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(AiChatScreen::errorBarText(k.error), k.shown);
    }
}

// Each kind of tool result gets its own mark and verb; only the error kind appends its message
// after a colon.
TEST(AiToolNotes, OneLinePerResult)
{
    EXPECT_EQ(aiToolNoteLine({QStringLiteral("todo.create"), AiToolNote::Kind::ok, {}}),
              QStringLiteral("🔧 todo.create 실행됨"));
    EXPECT_EQ(aiToolNoteLine({QStringLiteral("publish.create_intent"), AiToolNote::Kind::deferred, {}}),
              QStringLiteral("🔧 publish.create_intent 시작됨"));
    EXPECT_EQ(aiToolNoteLine({QStringLiteral("todo.create"), AiToolNote::Kind::denied, {}}),
              QStringLiteral("🚫 todo.create 거부됨"));
    EXPECT_EQ(aiToolNoteLine({QStringLiteral("todo.list"), AiToolNote::Kind::error, QStringLiteral("실패")}),
              QStringLiteral("⚠️ todo.list: 실패"));
}

// Grows a layout piece by piece to 20000 code units with a line break roughly every 2000. It
// checks that each append re-lays out about one line, and that the result matches a layout of the
// whole text.
TEST(AppendOnlyLayout, AppendsLayOutOnlyTheLastLineAndMatchAWholeLayout)
{
    AppendOnlyTextLayout grown;
    grown.setWidth(300);
    QString all;
    int worst = 0;
    const QString piece = QStringLiteral("한국어 and English 토큰 ");
    while (all.size() < 20000) {
        grown.append(piece);
        all += piece;
        worst = std::max(worst, grown.lastRelayoutLength());
        // The piece is 19 code units long, so after each multiple of 2000 the first size past it
        // falls in the range 0–18 and gets exactly one break.
        if (all.size() % 2000 < piece.size()) {
            grown.append(QStringLiteral("\n"));
            all += QLatin1Char('\n');
        }
    }
    // Each append lays out about one line, however long the text is.
    EXPECT_LT(worst, 3 * piece.size() + 200);
    AppendOnlyTextLayout whole;
    whole.setWidth(300);
    whole.setText(all);
    EXPECT_EQ(grown.text(), all);
    EXPECT_EQ(grown.lineCount(), whole.lineCount());
    EXPECT_NEAR(grown.height(), whole.height(), 1.0);
}

// Draws only a 40-pixel band of a long paragraph into an image, then checks that every pixel row
// far from the band stays blank while the band itself has ink.
TEST(AppendOnlyLayout, DrawingTouchesOnlyTheLinesInTheClip)
{
    // One paragraph of many lines is one kept block: a band of it draws its own
    // lines and no others, or a long answer repaints whole on every frame.
    AppendOnlyTextLayout layout;
    layout.setWidth(300);
    layout.setText(QString(QStringLiteral("한국어 and English 토큰 ")).repeated(400));
    ASSERT_GT(layout.height(), 600);
    QImage image(320, int(layout.height()) + 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QRectF band(0, 300, 320, 40);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        layout.draw(&p, QPointF(0, 0), band);
    }
    // A line that reaches the band is drawn whole, and its glyphs may overhang.
    const int line = 2 * int(QFontMetricsF(QFont()).height()) + 4;
    auto inked = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        return false;
    };
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (y >= band.top() - line && y <= band.bottom() + line)
            inside += inked(y) ? 1 : 0;
        else
            ASSERT_FALSE(inked(y)) << "row " << y << " lies outside the clip";
    }
    EXPECT_GT(inside, 10);
}

// Covers the consent gate on the first send, the trimming of the question, and the title taken
// from the first question only.
TEST_F(AiChatScreenTest, TheFirstSendAsksConsentTitlesTheThreadAndStoresTheAnswer)
{
    store->memory.remove(QStringLiteral("ai_consent::work"));
    // Two scripts: the first joins into the stored answer "첫 답"; the second answers the later
    // send.
    runner->turns = {{text("첫 "), text("답"), stopWith(StopReason::endTurn)}, {text("둘째 답")}};
    open();
    // Blank text sends nothing.
    type(QStringLiteral("  \n \n"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    spin(20);
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr);

    // At 41 code units, the question is long enough to be cut when it becomes the title.
    const QString question = QString(40, QChar(u'질')) + QStringLiteral("문");
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        type(QStringLiteral("  ") + question + QStringLiteral("  "));
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        ProviderConsentSheet *sheet = nullptr;
        ASSERT_TRUE(runUntil([&] {
            VeltoBottomSheet *s = VeltoBottomSheet::current(screen.get());
            return s && (sheet = qobject_cast<ProviderConsentSheet *>(s->content()));
        }));
        EXPECT_EQ(sheet->form().kind, ProviderConsentForm::Kind::vendor);
        QTest::mouseClick(accept ? sheet->confirmButton() : sheet->cancelButton(), Qt::LeftButton);
        // A declined consent stores nothing, keeps the question in the composer and leaves the
        // consent key unset.
        if (!accept) {
            spin(30);
            EXPECT_TRUE(stored().isEmpty());
            EXPECT_EQ(screen->composer()->text().trimmed(), question);
            EXPECT_EQ(store->memory.peek(QStringLiteral("ai_consent::work")), std::nullopt);
        }
    }
    ASSERT_TRUE(runUntil([&] { return stored().size() == 2; }));
    EXPECT_EQ(store->memory.peek(QStringLiteral("ai_consent::work")), QStringLiteral("true"));
    EXPECT_TRUE(screen->composer()->text().isEmpty());
    // The stored question is the trimmed text, without the surrounding spaces that were typed.
    EXPECT_EQ(stored().at(0).body, question);
    EXPECT_EQ(stored().at(1).body, QStringLiteral("첫 답"));
    EXPECT_EQ(stored().at(1).providerId, QStringLiteral("anthropic"));
    EXPECT_EQ(storedThread().title, question.left(40) + QStringLiteral("…"));

    type(QStringLiteral("두 번째"));
    sendAndFinish();
    // The second send leaves the title as the first question made it.
    EXPECT_EQ(storedThread().title, question.left(40) + QStringLiteral("…"));
    // The whole history goes to the engine with the thread's model.
    ASSERT_EQ(runner->inputs.size(), 2);
    EXPECT_EQ(runner->inputs.at(1).model, QStringLiteral("claude-sonnet-4-5"));
    // The history holds the first question, the first answer and the new question: three entries.
    ASSERT_EQ(runner->inputs.at(1).history.size(), 3u);
    EXPECT_EQ(runner->inputs.at(1).history.at(1).role, ChatRole::assistant);
    EXPECT_EQ(runner->inputs.at(1).history.at(1).text, QStringLiteral("첫 답"));
    EXPECT_EQ(runner->inputs.at(1).creds.apiKey, kFakeAnthropicKey);
}

// While a turn streams, the rows run user, thinking, note, live; once it ends, the thinking row
// goes and the answer becomes an assistant row.
TEST_F(AiChatScreenTest, TextAndThinkingStreamWithToolNotesBetweenThem)
{
    runner->turns = {{
        {.delta = ThinkingDelta{QStringLiteral("목록을 ")}},
        {.delta = ThinkingDelta{QStringLiteral("확인")}},
        {.note = AiToolNote{QStringLiteral("todo.create"), AiToolNote::Kind::ok, {}}},
        text("만들었"),
        held(),
        text("어요."),
        stopWith(StopReason::endTurn),
    }};
    open();
    type(QStringLiteral("할 일 추가해 줘"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    // The turn is parked at its hold, after "만들었" and before "어요.", so the live state can be
    // inspected.
    ASSERT_TRUE(runUntil([&] { return runner->waiting == 1; }));
    ASSERT_TRUE(runUntil([&] { return screen->model()->liveText() == QStringLiteral("만들었"); }));
    EXPECT_EQ(screen->thinkingText(), QStringLiteral("목록을 확인"));
    EXPECT_EQ(rowKinds(), (QList<AiChatModel::Kind>{AiChatModel::Kind::user, AiChatModel::Kind::thinking,
                                                    AiChatModel::Kind::note, AiChatModel::Kind::live}));
    EXPECT_EQ(screen->model()->index(2).data().toString(), QStringLiteral("🔧 todo.create 실행됨"));
    EXPECT_EQ(screen->sendButton()->accessibleName(), QStringLiteral("정지"));
    // The model cannot be switched while a turn is streaming.
    EXPECT_FALSE(screen->modelButton()->isEnabled());
    ASSERT_NE(screen->footer(), nullptr);
    EXPECT_TRUE(screen->footer()->isVisible());
    EXPECT_EQ(screen->footer()->textLabel()->text(),
              AiHonestyFooter::textFor(aiProviderById(*c, QStringLiteral("anthropic"))->displayName(), false));
    saveChatPicture(screen.get(), "ai_chat_streaming.png");
    // The live row's accessible text grows with the answer, ending in the text received so far.
    EXPECT_TRUE(screen->model()->index(3).data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("만들었")));
    runner->release();
    ASSERT_TRUE(runUntil([&] { return !screen->isStreaming(); }));
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(stored().at(1).body, QStringLiteral("만들었어요."));
    // The notes stay until the next send; the thinking goes with the turn.
    EXPECT_EQ(rowKinds(), (QList<AiChatModel::Kind>{AiChatModel::Kind::user, AiChatModel::Kind::assistant,
                                                    AiChatModel::Kind::note}));
    EXPECT_EQ(screen->sendButton()->accessibleName(), QStringLiteral("보내기"));
}

// 300 pieces arrive without a pause, so the live answer must repaint per frame rather than per
// piece: fewer than 60 flushes. The stored answer loses only the final trailing space.
TEST_F(AiChatScreenTest, ManyPiecesInOneFrameRepaintTheLiveAnswerOnce)
{
    QList<TurnStep> steps;
    for (int i = 0; i < 300; ++i)
        steps << text("조각 ");
    runner->turns = {steps};
    open();
    type(QStringLiteral("길게"));
    sendAndFinish();
    EXPECT_LT(screen->liveFlushes(), 60);
    EXPECT_EQ(stored().at(1).body, QString(QStringLiteral("조각 ")).repeated(300).trimmed());
}

TEST_F(AiChatScreenTest, ApprovalsOpenTheSheetAndEscapeDenies)
{
    // The two approval views differ in one flag: the first shows a remember box, the second a
    // warning and no remember box.
    runner->turns = {{
        {.approval = ToolCallApprovalView{QStringLiteral("todo.create"), {}, true, false, Json{{"title", "우유"}}}},
        {.approval = ToolCallApprovalView{QStringLiteral("publish.create_intent"), {}, true, true, Json::object()}},
        text("끝"),
    }};
    open();
    type(QStringLiteral("해 줘"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ToolCallApprovalSheet *sheet = nullptr;
    const auto nextSheet = [&] {
        return runUntil([&] {
            VeltoBottomSheet *s = VeltoBottomSheet::current(screen.get());
            return s && (sheet = qobject_cast<ToolCallApprovalSheet *>(s->content()));
        });
    };
    ASSERT_TRUE(nextSheet());
    ASSERT_NE(sheet->rememberBox(), nullptr);
    sheet->rememberBox()->setChecked(true);
    QTest::mouseClick(sheet->runButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return runner->answers.size() == 1; }));
    ASSERT_TRUE(nextSheet());
    EXPECT_NE(sheet->warningLabel(), nullptr);
    EXPECT_EQ(sheet->rememberBox(), nullptr);
    saveChatPicture(screen.get(), "ai_approval_irreversible.png");
    // Escape on the sheet answers it as denied.
    QTest::keyClick(sheet->runButton(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !screen->isStreaming(); }));
    ASSERT_TRUE(runUntil([&] { return runner->answers.size() == 2; }));
    // The first answer has run and remember both set; the answer given by Escape has both cleared.
    EXPECT_EQ(runner->answers, (QList<ToolCallApprovalAnswer>{{true, true}, {false, false}}));
}

TEST_F(AiChatScreenTest, StopKeepsWhatCameAndTheStopReasonsAddTheirLines)
{
    struct Case {
        const char *name;
        QList<TurnStep> steps;
        bool stopMidway;
        std::optional<QString> answer; // none: nothing stored
        std::optional<QString> error;
    };
    // The question is always stored, and an answer adds a second message only when text came or
    // the stop added a line. A stop before any text stores nothing more, while a refusal with no
    // text shows as an error instead.
    const Case cases[] = {
        {"stop before any text", {held(), text("늦음")}, true, std::nullopt, std::nullopt},
        {"stop after text", {text("부분"), held(), text("늦음")}, true, QStringLiteral("부분"), std::nullopt},
        {"token limit",
         {text("긴 답 "), stopWith(StopReason::maxTokens)},
         false,
         QStringLiteral("긴 답\n\n> ⚠️ 길이 제한으로 일부만 생성됐어요."),
         std::nullopt},
        {"refusal with text",
         {text("음"), stopWith(StopReason::refusal)},
         false,
         QStringLiteral("음\n\n> AI가 이 요청에는 답하지 않았어요."),
         std::nullopt},
        {"refusal without text",
         {stopWith(StopReason::refusal)},
         false,
         std::nullopt,
         QStringLiteral("AI가 이 요청에는 답하지 않았어요.")},
    };
    open();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        runner->turns = {k.steps};
        const qsizetype before = stored().size();
        type(QStringLiteral("질문"));
        QSignalSpy finished(screen.get(), &AiChatScreen::turnFinished);
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        if (k.stopMidway) {
            ASSERT_TRUE(runUntil([&] { return runner->waiting == 1; }));
            spin(40); // the text before the hold is painted
            QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
            // The turn ends once what came is kept.
            EXPECT_TRUE(runUntil([&] { return !screen->isStreaming(); }));
            // The runner is released only after the screen has stopped, so "늦음" arrives too late
            // and the stored answer stays "부분".
            runner->release();
        }
        ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
        spin(20);
        const QList<AiChatMessage> now = stored();
        // The question is always stored; an answer adds one more message.
        ASSERT_EQ(now.size(), before + (k.answer ? 2 : 1));
        if (k.answer)
            EXPECT_EQ(now.last().body, *k.answer);
        EXPECT_EQ(screen->errorText(), k.error);
        EXPECT_EQ(screen->errorBar()->isVisible(), k.error.has_value());
    }
    // The limited answer went back to the model with its line on the next send.
    ASSERT_GE(runner->inputs.size(), 4);
    bool sawSuffix = false;
    for (const ai::ChatMessage &m : runner->inputs.last().history)
        sawSuffix =
            sawSuffix || m.text.endsWith(QStringLiteral("> ⚠️ 길이 제한으로 일부만 생성됐어요."));
    EXPECT_TRUE(sawSuffix);
}

TEST_F(AiChatScreenTest, FailuresShowTheirTextKeepThePartialAnswerAsCutOffAndEndStreaming)
{
    struct Case {
        const char *name;
        QList<TurnStep> steps;
        bool failStore;
        QString error;
        QString storedAnswer; // empty: the answer is not stored
    };
    // The suffix added to a partial answer when the turn fails partway through.
    const QString cut = QStringLiteral("\n\n> ⚠️ 오류로 답변이 중간에 끊겼어요.");
    open();
    const Case cases[] = {
        {"stream error",
         {text("앞부분"), {.delta = StreamError{QStringLiteral("AI 오류")}}},
         false,
         QStringLiteral("AI 오류"),
         QStringLiteral("앞부분") + cut},
        {"the run raises",
         {text("앞부분"), {.raise = true}},
         false,
         QStringLiteral("답변을 받는 중 문제가 생겼어요. 다시 시도해 주세요."),
         QStringLiteral("앞부분") + cut},
        {"the store fails",
         {text("답"), {.action = [this] { store->failWrites = true; }}},
         true,
         QStringLiteral("대화를 이 기기에 저장하지 못했어요. 이번 화면에서만 보여요."),
         QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        runner->turns = {k.steps};
        const qsizetype before = stored().size();
        type(QStringLiteral("질문"));
        sendAndFinish();
        EXPECT_EQ(screen->errorText(), k.error);
        EXPECT_TRUE(screen->errorBar()->isVisible());
        EXPECT_EQ(screen->sendButton()->accessibleName(), QStringLiteral("보내기"));
        EXPECT_TRUE(screen->modelButton()->isEnabled());
        // Write failures are disarmed before the next case, so its question can be stored.
        store->failWrites = false;
        const QList<AiChatMessage> now = stored();
        if (k.storedAnswer.isEmpty()) {
            ASSERT_EQ(now.size(), before + 1);
            // The answer stays on screen for this visit.
            EXPECT_EQ(screen->messages().last().body, QStringLiteral("답"));
        } else {
            ASSERT_EQ(now.size(), before + 2);
            EXPECT_EQ(now.last().body, k.storedAnswer);
        }
    }
}

TEST_F(AiChatScreenTest, SwitchingModelsAsksConsentOnlyForAnotherProvider)
{
    store->memory.poke(QStringLiteral("ai_key::openai::work"), QString::fromLatin1("sk-fake-openai"));
    open();
    // Opens the model sheet, clicks the nth row of that provider and returns its model; if there
    // is no such row it clicks nothing and returns an empty string.
    const auto pick = [&](const QString &providerId, int nth) {
        screen->modelButton()->click();
        VeltoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(runUntil([&] { return (sheet = VeltoBottomSheet::current(screen.get())) != nullptr; }));
        EXPECT_EQ(sheet->accessibleName(), QStringLiteral("모델 바꾸기"));
        QList<QPushButton *> rows;
        for (QPushButton *b : sheet->findChildren<QPushButton *>(QStringLiteral("aiModelRow")))
            if (b->property("providerId").toString() == providerId)
                rows << b;
        QPushButton *row = rows.value(nth);
        QString model = row ? row->property("model").toString() : QString();
        if (row)
            QTest::mouseClick(row, Qt::LeftButton);
        return model;
    };
    // Another model of the same provider: no question, no snack bar.
    const QString sameVendor = pick(QStringLiteral("anthropic"), 1);
    ASSERT_TRUE(runUntil([&] { return screen->thread()->model == sameVendor; }));
    EXPECT_EQ(storedThread().model, sameVendor);
    EXPECT_EQ(VeltoToast::current(screen.get()), nullptr);

    // Declining keeps the thread on Anthropic both on screen and in the store; accepting moves it
    // to OpenAI with the picked model and shows a toast.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        const QString model = pick(QStringLiteral("openai"), 0);
        ProviderConsentSheet *consent = nullptr;
        ASSERT_TRUE(runUntil([&] {
            VeltoBottomSheet *s = VeltoBottomSheet::current(screen.get());
            return s && (consent = qobject_cast<ProviderConsentSheet *>(s->content()));
        }));
        QTest::mouseClick(accept ? consent->confirmButton() : consent->cancelButton(), Qt::LeftButton);
        if (!accept) {
            spin(40);
            EXPECT_EQ(screen->thread()->providerId, QStringLiteral("anthropic"));
            EXPECT_EQ(storedThread().providerId, QStringLiteral("anthropic"));
        } else {
            ASSERT_TRUE(runUntil([&] { return screen->thread()->providerId == QStringLiteral("openai"); }));
            EXPECT_EQ(storedThread().model, model);
            ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
            EXPECT_EQ(VeltoToast::current(screen.get())->text(),
                      QStringLiteral("이제부터 ") +
                          withKoreanParticle(aiProviderById(*c, QStringLiteral("openai"))->displayName(),
                                             KoreanParticle::Subject) +
                          QStringLiteral(" 이 대화를 읽어요. 지금까지 내용도 함께 전달돼요."));
        }
    }
    // Consent to the new provider is stored under its own key, apart from the general consent key.
    EXPECT_EQ(store->memory.peek(QStringLiteral("ai_consent::openai::work")), QStringLiteral("true"));
}

TEST_F(AiChatScreenTest, ClosingTheScreenMidTurnStoresNoPartialAnswer)
{
    runner->turns = {{text("반쯤"), held(), text("나머지")}};
    open();
    type(QStringLiteral("질문"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return runner->waiting == 1; }));
    // The screen is destroyed while the run is parked; releasing the run afterwards and spinning
    // gives any late write a chance to happen, and none does.
    screen.reset();
    runner->release();
    spin(50);
    EXPECT_EQ(stored().size(), 1);
}

// An unknown id shows the not-found label, and even a direct send() never reaches the runner.
TEST_F(AiChatScreenTest, AnUnknownThreadSaysSoAndSendsNothing)
{
    open(QStringLiteral("t-missing"));
    EXPECT_TRUE(screen->notFoundLabel()->isVisible());
    EXPECT_EQ(screen->notFoundLabel()->text(), QStringLiteral("대화를 찾을 수 없어요"));
    type(QStringLiteral("안녕"));
    screen->send();
    spin(30);
    EXPECT_TRUE(runner->inputs.isEmpty());
}

TEST_F(AiChatScreenTest, KeyboardEnterBreaksTheLineCtrlEnterSendsWithTheSyllableCommitted)
{
    runner->turns = {{text("네")}};
    open();
    QPlainTextEdit *editor = screen->composer()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("ab\n"));
    EXPECT_FALSE(screen->isStreaming());
    // An unfinished syllable of the input method.
    QInputMethodEvent preedit(QStringLiteral("한"), {});
    QCoreApplication::sendEvent(editor, &preedit);
    EXPECT_EQ(screen->composer()->preedit(), QStringLiteral("한"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return !runner->inputs.isEmpty(); }));
    // Ctrl+Return commits the pending syllable before sending, so the question ends in "한".
    EXPECT_EQ(runner->inputs.at(0).history.back().text, QStringLiteral("ab\n한"));
    ASSERT_TRUE(runUntil([&] { return !screen->isStreaming(); }));
    EXPECT_TRUE(editor->toPlainText().isEmpty());
}

// A failed key read stops that press only: an error shows, nothing streams, the runner is never
// called and the question stays in the composer.
TEST_F(AiChatScreenTest, AKeyStoreThatCannotBeReadEndsThatPressOnly)
{
    runner->turns = {{text("이제 돼요"), stopWith(StopReason::endTurn)}};
    open();
    type(QStringLiteral("질문"));
    store->failReads = true;
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->errorText().has_value(); }));
    EXPECT_FALSE(screen->isStreaming());
    EXPECT_TRUE(runner->inputs.isEmpty());
    EXPECT_EQ(screen->composer()->text(), QStringLiteral("질문")) << "the question waits in the composer";
    // The keyring answers again: the next press sends.
    store->failReads = false;
    sendAndFinish();
    EXPECT_EQ(runner->inputs.size(), 1);
    EXPECT_EQ(stored().last().body, QStringLiteral("이제 돼요"));
}

TEST_F(AiChatScreenTest, StopAndClosingTheChatEndTheVendorsRequestAtOnce)
{
    // Swaps in the real turn runner, so the request actually reaches the fake vendor's stream.
    c->override(aiTurnRunnerProviderKey, std::shared_ptr<AiTurnRunner>(std::make_shared<OrchestratedTurnRunner>(*c)));
    FakeAiVendor &vendor = service.state<FakeAnthropicVendor>().streamed;
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing the chat" : "the stop button");
        // The vendor sends a word, then goes quiet for a long while.
        FakeStream slow = FakeStream::ofPieces(
            {anthropicTextLine(QStringLiteral("부분")), anthropicTextLine(QStringLiteral("나머지")), kAnthropicEnd},
            20000);
        // The log is kept apart from the stream, because the stream is handed off to the vendor's
        // scripts.
        const std::shared_ptr<FakeStream::Log> log = slow.log;
        vendor.scripts = {slow};
        open();
        type(QStringLiteral("질문"));
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return screen->streamedText() == QStringLiteral("부분"); }));
        if (closing) {
            screen.reset();
        } else {
            QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
            EXPECT_TRUE(runUntil([&] { return !screen->isStreaming(); }));
        }
        // A one-second bound: the vendor would stay silent far longer, so the close has to come
        // from the client side.
        EXPECT_TRUE(runUntil([&] { return log->clientClosed; }, 1000)) << "the connection is closed at once";
        // Only the first piece had been sent when the connection closed.
        EXPECT_EQ(log->stepsSent, 1);
        spin(50);
        if (!closing)
            EXPECT_EQ(stored().last().body, QStringLiteral("부분"));
    }
}

TEST_F(AiChatScreenTest, AVendorsPageLongErrorShowsOnlyItsHeadInTheBar)
{
    c->override(aiTurnRunnerProviderKey, std::shared_ptr<AiTurnRunner>(std::make_shared<OrchestratedTurnRunner>(*c)));
    // The vendor's own error event in the middle of its stream, with a message of
    // 900 KB (well within what one line of the stream may hold).
    const QString head = QStringLiteral("Overloaded: the service is busy.");
    QString page = head + QStringLiteral("\n");
    // The page grows until it reaches at least 900 × 1024 code units.
    while (page.size() < 900 * 1024)
        page += QStringLiteral("a trace line of the vendor's internal failure ");
    const QByteArray errorEvent =
        "event: error\ndata: " +
        dumpJson(Json{{"type", "error"}, {"error", Json{{"type", "api_error"}, {"message", ss(page)}}}}) + "\n\n";
    service.state<FakeAnthropicVendor>().streamed.scripts = {
        FakeStream::ofPieces({anthropicTextLine(QStringLiteral("앞부분")), errorEvent})};
    open();
    type(QStringLiteral("질문"));
    sendAndFinish();
    ASSERT_EQ(screen->errorText().value_or(QString()).size(), page.size()) << "the vendor's message came whole";
    QLabel *bar = screen->errorBar();
    EXPECT_TRUE(bar->isVisible());
    // The bar holds at most the limit plus the one-character ellipsis, and begins with the first
    // two lines of the message.
    EXPECT_LE(bar->text().size(), AiChatScreen::kErrorBarChars + 1);
    EXPECT_TRUE(bar->text().startsWith(head + QStringLiteral("\na trace line"))) << bar->text().left(80).toStdString();
    EXPECT_TRUE(bar->text().endsWith(QStringLiteral("…")));
    EXPECT_EQ(bar->accessibleName(), bar->text());
    EXPECT_TRUE(stored().last().body.startsWith(QStringLiteral("앞부분"))) << "the text before the error is kept";
}

TEST_F(AiChatScreenTest, AnAnswerAndItsReasoningKeepTheirBound)
{
    // Eight rounds of 16384-unit blocks give 131072 units each of thinking and text; the
    // exact-size checks show both are cut at their bounds.
    const QString block(16 * 1024, QChar(u'가'));
    QList<TurnStep> steps;
    for (int i = 0; i < 8; ++i)
        steps << TurnStep{.delta = ThinkingDelta{block}} << TurnStep{.delta = TextDelta{block}};
    // The hold lets the bounds be checked while the turn is still streaming, before the final
    // stop.
    steps << held() << stopWith(StopReason::endTurn);
    runner->turns = {steps};
    open();
    type(QStringLiteral("아주 길게"));
    QSignalSpy finished(screen.get(), &AiChatScreen::turnFinished);
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return runner->waiting == 1; }));
    EXPECT_EQ(screen->streamedText().size(), kMaxAnswerChars);
    EXPECT_EQ(screen->thinkingText().size(), kMaxThinkingChars);
    EXPECT_LE(screen->model()->liveText().size(), kMaxAnswerChars);
    runner->release();
    ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(stored().last().body.size(), kMaxAnswerChars);
}

TEST_F(AiChatScreenTest, ALongStoredAnswerShowsItsBoundAndIsLaidOutInSlices)
{
    // An answer kept before answers were bounded.
    const QString huge = QString(QStringLiteral("긴 답의 한 줄 and some English ")).repeated(40000);
    runTask(aiConversationStoreProvider(*c)->appendMessage(
        thread.id, AiChatMessage{AiRole::assistant, huge, QStringLiteral("2026-03-09T10:00:00.000"), {}}));
    runner->turns = {{text("네"), stopWith(StopReason::endTurn)}};
    open();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    const QString shown = screen->model()->index(0).data(AiChatModel::TextRole).toString();
    EXPECT_EQ(shown.size(), kMaxAnswerChars + 1) << "the bound and its ellipsis";
    // The answer is laid out in slices: right after a layout pass the delegate is still busy, and
    // it finishes within the 20-second wait.
    auto *delegate = static_cast<AiChatBubbleDelegate *>(screen->listView()->itemDelegate());
    screen->listView()->doItemsLayout();
    EXPECT_TRUE(delegate->isLayingOut()) << "not laid out whole in one go";
    EXPECT_TRUE(runUntil([&] { return !delegate->isLayingOut(); }, 20000));
    // Painting the bubble draws the lines the window shows, not all of them: a
    // repaint of a long answer costs what a short one does.
    QStyleOptionViewItem option;
    option.rect = screen->listView()->visualRect(screen->model()->index(0));
    // Moving the rect up by half its height puts the middle of the bubble at the top of the
    // device, so the device window shows a slice from inside the answer.
    option.rect.moveTop(-option.rect.height() / 2);
    auto textItemsDrawn = [&](int deviceHeight) {
        CountingPaintDevice device(QSize(option.rect.width(), deviceHeight));
        QPainter p(&device);
        delegate->paint(&p, option, screen->model()->index(0));
        return device.textItems();
    };
    // Both runs paint the same bubble; only the device height differs, so the visible one must
    // draw less than a tenth of the text runs.
    const int visible = textItemsDrawn(screen->listView()->viewport()->height());
    const int whole = textItemsDrawn(option.rect.height());
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible * 10, whole) << visible << " text runs drawn for a window's worth, " << whole << " in all";
    // What goes back to the model is the bounded text too.
    type(QStringLiteral("이어서"));
    sendAndFinish();
    ASSERT_EQ(runner->inputs.size(), 1);
    // The first history entry is the stored long answer, sent at the bound plus its ellipsis.
    EXPECT_EQ(runner->inputs.front().history.front().text.size(), kMaxAnswerChars + 1);
}

TEST_F(AiChatScreenTest, ALongAnswerIsLaidOutWholeWhenItsFirstSliceFitsTheWindow)
{
    // In a wide window the first slice of a long answer needs no scroll bar and the
    // whole answer does: the scroll bar's coming narrows the rows, which starts the
    // layout again; it must end all the same.
    const QString longAnswer = QString(QStringLiteral("넓은 창의 긴 답 a wide window answer ")).repeated(1500);
    runTask(aiConversationStoreProvider(*c)->appendMessage(
        thread.id, AiChatMessage{AiRole::assistant, longAnswer, QStringLiteral("2026-03-09T10:00:00.000"), {}}));
    open();
    // Widening after open re-lays out the rows at the new width, which is the case the comment
    // above describes.
    screen->resize(1600, 900);
    auto *delegate = static_cast<AiChatBubbleDelegate *>(screen->listView()->itemDelegate());
    EXPECT_TRUE(runUntil([&] { return !delegate->isLayingOut(); }, 20000));
    EXPECT_TRUE(screen->listView()->verticalScrollBar()->isVisible());
}

TEST(AppendOnlyLayout, ALongTextIsLaidOutASliceAtATimeAndMatchesAWholeLayout)
{
    // Two thousand repeats of the phrase form one long paragraph, with a final short line after a
    // break.
    const QString text = QString(QStringLiteral("한 문단 and a paragraph ")).repeated(2000) + QStringLiteral("\n끝");
    AppendOnlyTextLayout sliced;
    sliced.setWidth(320);
    sliced.setTextLazily(text);
    EXPECT_FALSE(sliced.isComplete());
    int steps = 1;
    int worst = sliced.lastRelayoutLength();
    // layoutMore lays out one slice per call and returns true once the text is complete; the loop
    // keeps the largest single re-layout it sees.
    while (!sliced.layoutMore()) {
        worst = std::max(worst, sliced.lastRelayoutLength());
        ++steps;
    }
    EXPECT_GE(steps, int(text.size() / AppendOnlyTextLayout::kSliceChars));
    EXPECT_LT(worst, int(AppendOnlyTextLayout::kSliceChars) + 400) << "a slice and about one line";
    // One big append lays out one slice now, the rest when asked.
    AppendOnlyTextLayout appended;
    appended.setWidth(320);
    // A single large append behaves the same way: it lays out one slice now and leaves the rest
    // incomplete until layoutMore is called.
    appended.append(text);
    EXPECT_FALSE(appended.isComplete());
    while (!appended.layoutMore()) {
    }
    AppendOnlyTextLayout whole;
    whole.setWidth(320);
    whole.setText(text);
    EXPECT_EQ(sliced.lineCount(), whole.lineCount());
    EXPECT_NEAR(sliced.height(), whole.height(), 1.0);
    EXPECT_EQ(appended.lineCount(), whole.lineCount());
}

} // namespace
