// The assistant's chat screen, offscreen at 1280x800, against its aims:
//   opening a thread of 100 stored messages (about 2,000 characters each, Korean
//   and English) to its first frame:                                  < 100 ms
//     (in memory, and on the OS keyring when one is there)
//   streaming 1,000 tokens/s into an answer that grows to 20,000 characters:
//     each token painted within one frame, no UI-thread stall over 16 ms
//   the highest rate the screen takes with every frame under 16 ms, at
//   20,000 characters:                                                >= 5,000 tokens/s
//   a vendor flooding one turn with 8 MB of text and 2 MB of reasoning, and a
//   chat reopened on a 4 MB answer stored before answers were bounded: the
//   answer kept to its bound, its layout in slices with no UI-thread stall
//   over 16 ms from the send (or the open) until the last slice is laid out
#include "bench_support.h"

#include "ai/ai_store_providers.h"
#include "ai/ui/ai_chat_screen.h"
#include "ai/ui/ai_chat_view.h"
#include "ai/ui/ai_turn_runner.h"
#include "core/anthropic_client.h"
#include "foundation/credential_store.h"
#include "foundation/signal_wait.h"
#include "platform/keychain_credential_store.h"
#include "ui/widgets/message_list_view.h"

#include "fake_service.h"
#include "test_container.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QCoroTimer>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace velto;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kAnswerChars = 20000;

// A token as the vendors stream them: a few characters, Korean and English mixed.
QString chatBenchToken(int i)
{
    static const QStringList pieces{
        QStringLiteral("보고서 "),      QStringLiteral("the "),  QStringLiteral("일정을 "), QStringLiteral("draft "),
        QStringLiteral("정리했어요. "), QStringLiteral("next "), QStringLiteral("회의 "),   QStringLiteral("notes\n")};
    return pieces.at(i % pieces.size());
}

QString chatBenchMessage(int i)
{
    QString body;
    int t = i;
    while (body.size() < 2000)
        body += chatBenchToken(t++);
    return body;
}

// A turn that yields tokens at a given pace until the answer is long enough.
class PacedTurnRunner final : public AiTurnRunner {
public:
    QCoro::AsyncGenerator<ChatDelta> run(AiTurnInput, AiTurnCallbacks) override
    {
        int chars = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; chars < kAnswerChars; ++i) {
            // Token i is due at i / rate seconds.
            const qint64 dueUs = qint64(i) * 1000000 / tokensPerSecond;
            const qint64 waitMs = (dueUs - clock.nsecsElapsed() / 1000) / 1000;
            if (waitMs > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(waitMs));
            const QString token = chatBenchToken(i);
            chars += int(token.size());
            sentAt.push_back(clock.nsecsElapsed());
            sentChars.push_back(chars);
            ChatDelta delta = TextDelta{token};
            co_yield delta;
        }
    }
    int tokensPerSecond = 1000;
    std::vector<qint64> sentAt;
    std::vector<int> sentChars;
};

struct ChatBenchWorld {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    AiThreadMeta thread;
    bool ready = false;

    ChatBenchWorld(std::shared_ptr<CredentialStore> credentials, int storedMessages)
    {
        if (!service.start())
            return;
        test::TestContainerParts parts;
        parts.credentials = credentials;
        container = test::makeTestContainer(service, parts);
        bench::awaitVoid(credentials->write(AnthropicClient::kKeyEntry, QStringLiteral("sk-ant-bench")));
        bench::awaitVoid(credentials->write(AnthropicClient::kConsentEntry, QStringLiteral("true")));
        const auto store = aiConversationStoreProvider(*container);
        thread = bench::await(store->createThread(QStringLiteral("anthropic"), QStringLiteral("claude-sonnet-4-5")));
        for (int i = 0; i < storedMessages; ++i)
            bench::awaitVoid(store->appendMessage(
                thread.id, AiChatMessage{i % 2 == 0 ? AiRole::user : AiRole::assistant, chatBenchMessage(i),
                                         aiLocalStamp(systemMicroseconds()), std::nullopt}));
        ready = true;
    }
};

void openHundredMessages(benchmark::State &state, const std::function<std::shared_ptr<CredentialStore>()> &make)
{
    std::shared_ptr<CredentialStore> credentials = make();
    try {
        bench::awaitVoid(credentials->write(QStringLiteral("velto.bench.probe"), QStringLiteral("1")));
    } catch (...) {
        state.SkipWithError("no OS credential store here");
        return;
    }
    ChatBenchWorld world(credentials, 100);
    if (!world.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        AiChatScreen screen(*world.container, nullptr, world.thread.id);
        screen.resize(kWidth, kHeight);
        screen.show();
        bench::awaitVoid([](QPointer<AiChatScreen> s) -> QCoro::Task<> {
            if (s && s->isLoading())
                co_await nextEmission(s.data(), &AiChatScreen::loaded);
        }(QPointer<AiChatScreen>(&screen)));
        const QPixmap frame = screen.grab();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (screen.messages().size() != 100)
            state.SkipWithError("the thread did not open");
        benchmark::DoNotOptimize(frame);
    }
    try {
        bench::awaitVoid(credentials->remove(QStringLiteral("velto.bench.probe")));
        bench::awaitVoid(aiConversationStoreProvider(*world.container)->deleteThread(world.thread.id));
    } catch (...) {
    }
}

void BM_OpenThreadOfHundredInMemory(benchmark::State &state)
{
    openHundredMessages(state, [] { return std::make_shared<InMemoryCredentialStore>(); });
}
BENCHMARK(BM_OpenThreadOfHundredInMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_OpenThreadOfHundredKeyring(benchmark::State &state)
{
    openHundredMessages(state, [] { return std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-bench")); });
}
BENCHMARK(BM_OpenThreadOfHundredKeyring)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Streams at 1,000 tokens/s to 20,000 characters: the longest wait of a token for
// the frame that shows it, and the longest stall of the UI thread.
void BM_StreamThousandTokensPerSecond(benchmark::State &state)
{
    ChatBenchWorld world(std::make_shared<InMemoryCredentialStore>(), 0);
    if (!world.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    for (auto _ : state) {
        auto runner = std::make_shared<PacedTurnRunner>();
        world.container->override(aiTurnRunnerProviderKey, std::shared_ptr<AiTurnRunner>(runner));
        AiChatScreen screen(*world.container, nullptr, world.thread.id);
        screen.resize(kWidth, kHeight);
        screen.show();
        bench::awaitVoid([](QPointer<AiChatScreen> s) -> QCoro::Task<> {
            if (s && s->isLoading())
                co_await nextEmission(s.data(), &AiChatScreen::loaded);
        }(QPointer<AiChatScreen>(&screen)));
        // When each frame was painted, and how much of the answer it showed.
        QElapsedTimer clock;
        std::vector<std::pair<qint64, int>> frames;
        struct PaintWatch : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    onPaint();
                return false;
            }
        } watch;
        watch.onPaint = [&] { frames.emplace_back(clock.nsecsElapsed(), int(screen.model()->liveText().size())); };
        screen.listView()->viewport()->installEventFilter(&watch);
        qint64 longestStall = 0;
        QElapsedTimer sinceTurn;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTurn.restart()); });
        screen.composer()->editor()->setPlainText(QStringLiteral("긴 답을 써 줘"));
        clock.start();
        sinceTurn.start();
        turn.start();
        screen.sendButton()->click();
        bench::awaitVoid([](QPointer<AiChatScreen> s) -> QCoro::Task<> {
            if (s && (s->isSending() || s->isStreaming()))
                co_await nextEmission(s.data(), &AiChatScreen::turnFinished);
        }(QPointer<AiChatScreen>(&screen)));
        turn.stop();
        // Each token waits for the first frame that shows its characters.
        qint64 worstWaitNs = 0;
        size_t f = 0;
        for (size_t i = 0; i < runner->sentAt.size(); ++i) {
            while (f < frames.size() && frames[f].second < runner->sentChars[i])
                ++f;
            if (f == frames.size())
                break; // the last tokens show in the finished answer
            worstWaitNs = std::max(worstWaitNs, frames[f].first - runner->sentAt[i]);
        }
        state.counters["tokens"] = double(runner->sentAt.size());
        state.counters["frames"] = double(frames.size());
        state.counters["worst_token_to_frame_ms"] = double(worstWaitNs) / 1e6;
        state.counters["longest_stall_ms"] = double(longestStall);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
// Two runs: the first also loads the fonts the answer's scripts need, as an app that
// already shows Korean text has; the figures are those of the last.
BENCHMARK(BM_StreamThousandTokensPerSecond)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Frames at a rate: each frame appends a frame's worth of tokens to the live answer
// and paints the list, until the answer reaches 20,000 characters. The worst frame
// at 5,000 tokens/s, and the highest rate whose worst frame stays under 16 ms.
void BM_LiveAnswerFrames(benchmark::State &state)
{
    const auto worstFrameAt = [](int tokensPerSecond) {
        AiChatModel model;
        AiChatBubbleDelegate delegate(&model);
        MessageListView view;
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(kWidth, kHeight - 160);
        view.show();
        model.setTurn(true, {}, {});
        const int perFrame = std::max(1, tokensPerSecond * 16 / 1000);
        qint64 worst = 0;
        int i = 0;
        while (model.liveText().size() < kAnswerChars) {
            QElapsedTimer frame;
            frame.start();
            QString piece;
            for (int k = 0; k < perFrame; ++k)
                piece += chatBenchToken(i++);
            model.appendLive(piece);
            view.scrollToBottom(false);
            view.viewport()->repaint();
            worst = std::max(worst, frame.nsecsElapsed());
        }
        return double(worst) / 1e6;
    };
    double atFiveThousand = 0;
    int highest = 0;
    for (auto _ : state) {
        atFiveThousand = worstFrameAt(5000);
        highest = 0;
        for (int rate = 5000; rate <= 320000; rate *= 2) {
            if (worstFrameAt(rate) >= 16.0)
                break;
            highest = rate;
        }
    }
    state.counters["worst_frame_ms_at_5000"] = atFiveThousand;
    state.counters["highest_tokens_per_s"] = double(highest);
}
BENCHMARK(BM_LiveAnswerFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// A vendor that floods one turn: 8 MB of text and 2 MB of reasoning in 64 KiB pieces.
class FloodTurnRunner final : public AiTurnRunner {
public:
    QCoro::AsyncGenerator<ChatDelta> run(AiTurnInput, AiTurnCallbacks) override
    {
        // One piece of 64 KB a turn of the event loop, as one read of the socket
        // hands it over.
        const QString piece = QString(QStringLiteral("긴 답 long answer ")).repeated(4096).left(64 * 1024);
        for (int i = 0; i < 32; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            ChatDelta thinking = ThinkingDelta{piece};
            co_yield thinking;
        }
        for (int i = 0; i < 128; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            ChatDelta text = TextDelta{piece};
            co_yield text;
        }
    }
};

// Runs the event loop until the chat's bubbles are laid out whole, and answers the
// longest pass of the loop meanwhile (ms).
qint64 longestStallUntilLaidOut(AiChatScreen &screen, const std::function<void()> &start)
{
    auto *delegate = static_cast<AiChatBubbleDelegate *>(screen.listView()->itemDelegate());
    qint64 longest = 0;
    QElapsedTimer sinceTurn;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    sinceTurn.start();
    turn.start();
    start();
    bench::awaitVoid([](QPointer<AiChatScreen> s, AiChatBubbleDelegate *d) -> QCoro::Task<> {
        while (s && (s->isLoading() || s->isSending() || s->isStreaming() || d->isLayingOut()))
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }(QPointer<AiChatScreen>(&screen), delegate));
    turn.stop();
    return longest;
}

// The chat opens as a page of a window already on screen, as in the shell: the first
// frame of a new top-level window is not the answer's to pay.
QCoro::Task<> windowShown(QPointer<QWidget> host)
{
    while (host && !(host->windowHandle() && host->windowHandle()->isExposed()))
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    for (int i = 0; i < 5; ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

void BM_LongAnswerLayout(benchmark::State &state)
{
    ChatBenchWorld world(std::make_shared<InMemoryCredentialStore>(), 0);
    if (!world.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    world.container->override(aiTurnRunnerProviderKey,
                              std::shared_ptr<AiTurnRunner>(std::make_shared<FloodTurnRunner>()));
    QWidget host;
    host.resize(kWidth, kHeight);
    host.show();
    bench::awaitVoid(windowShown(&host));
    qint64 turnStall = 0;
    qint64 reopenStall = 0;
    qint64 reopenMs = 0;
    qsizetype kept = 0;
    for (auto _ : state) {
        {
            AiChatScreen screen(*world.container, nullptr, world.thread.id, &host);
            screen.setGeometry(host.rect());
            screen.show();
            bench::awaitVoid([](QPointer<AiChatScreen> s) -> QCoro::Task<> {
                if (s && s->isLoading())
                    co_await nextEmission(s.data(), &AiChatScreen::loaded);
                for (int i = 0; i < 5; ++i)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            }(QPointer<AiChatScreen>(&screen)));
            // The first turn of the process finds the fonts for Korean text and fills the
            // glyph caches, which the running program has long done by the time its user
            // asks anything: the second turn is the one measured.
            for (int warm = 0; warm < 2; ++warm) {
                screen.composer()->editor()->setPlainText(QStringLiteral("아주 길게 써 줘"));
                turnStall = longestStallUntilLaidOut(screen, [&] { screen.sendButton()->click(); });
            }
            kept = screen.messages().isEmpty() ? 0 : screen.messages().last().body.size();
        }
        // A 4 MB answer kept before answers were bounded.
        const auto store = aiConversationStoreProvider(*world.container);
        bench::awaitVoid(store->appendMessage(
            world.thread.id,
            AiChatMessage{AiRole::assistant, QString(QStringLiteral("저장된 긴 답 stored ")).repeated(262144),
                          aiLocalStamp(systemMicroseconds()), std::nullopt}));
        QElapsedTimer clock;
        clock.start();
        AiChatScreen reopened(*world.container, nullptr, world.thread.id, &host);
        reopened.setGeometry(host.rect());
        reopenStall = longestStallUntilLaidOut(reopened, [&] { reopened.show(); });
        reopenMs = clock.elapsed();
    }
    state.counters["answer_kept_chars"] = double(kept);
    state.counters["turn_longest_stall_ms"] = double(turnStall);
    state.counters["reopen_4mb_longest_stall_ms"] = double(reopenStall);
    state.counters["reopen_4mb_until_laid_out_ms"] = double(reopenMs);
}
BENCHMARK(BM_LongAnswerLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
