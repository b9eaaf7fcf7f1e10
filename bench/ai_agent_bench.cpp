// The agent's thread view against its aims, offscreen at 1280 × 800 (Release):
//   10,000 rows (progress, bot messages of up to a few hundred characters, and an
//   approval card every 50 rows) from the history to the first frame:    < 100 ms
//   one viewport of scrolling through them, painted:                     < 8 ms
#include "bench_support.h"

#include "ai/ui/agent_thread_model.h"
#include "ai/ui/agent_thread_view_screen.h"
#include "router/navigator_model.h"
#include "ui/widgets/message_list_view.h"

#include "fake_service.h"
#include "platform_doubles.h"
#include "test_container.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace velto;

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace {

QList<JobEventDto> agentBenchHistory(int count)
{
    QList<JobEventDto> events;
    events.reserve(count);
    const QString prose = QStringLiteral("영상 초안을 정리했어요. The draft covers the launch notes and 다음 단계 ");
    for (int i = 1; i <= count; ++i) {
        JobEventDto e;
        e.eventSeq = i;
        e.jobId = QStringLiteral("job-%1").arg(i / 100);
        if (i % 50 == 0) {
            e.eventType = QStringLiteral("approval_requested");
            e.approvalId = QStringLiteral("ap-%1").arg(i);
            e.label = QStringLiteral("공개 발행 %1").arg(i);
        } else if (i % 7 == 0) {
            e.eventType = QStringLiteral("bot_message");
            e.render = i % 2 ? QStringLiteral("result") : QStringLiteral("info");
            e.label = prose.repeated(1 + i % 5);
        } else {
            e.eventType = QStringLiteral("progress");
            e.toState = QStringLiteral("running");
            e.progress = i % 100;
            e.label = QStringLiteral("단계 %1 진행").arg(i);
        }
        events.append(e);
    }
    return events;
}

struct AgentBenchView {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    NavigatorModel nav;
    std::unique_ptr<AgentThreadViewScreen> screen;
    QImage frame{QSize(1280, 800), QImage::Format_ARGB32_Premultiplied};

    AgentBenchView()
    {
        if (!service.start())
            return;
        test::installAllFakeRoutes(service);
        container =
            test::makeTestContainer(service, {.authenticator = std::make_shared<test::ScriptedAuthenticator>()});
        nav.start(QStringLiteral("/work/ai/agent"));
        screen =
            std::make_unique<AgentThreadViewScreen>(*container, &nav, QStringLiteral("t"), QStringLiteral("발행 봇"));
        screen->resize(1280, 800);
        screen->show();
        // Without a work login the history read fails at once: the view starts empty.
        while (screen->isLoading())
            QCoreApplication::processEvents();
    }
    void paint()
    {
        QPainter p(&frame);
        screen->list()->viewport()->render(&p);
    }
};

void BM_AgentViewFirstFrameTenThousand(benchmark::State &state)
{
    const QList<JobEventDto> history = agentBenchHistory(10'000);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<AgentBenchView>();
        state.ResumeTiming();
        view->screen->model()->beginHistory();
        view->screen->model()->setHistory(history);
        view->paint();
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel("aim: under 100 ms");
}

void BM_AgentViewScrollOneViewport(benchmark::State &state)
{
    AgentBenchView view;
    view.screen->model()->beginHistory();
    view.screen->model()->setHistory(agentBenchHistory(10'000));
    view.paint();
    MessageListView *list = view.screen->list();
    const int viewport = list->viewport()->height();
    for (auto _ : state) {
        if (list->firstVisibleRow() < 50) {
            state.PauseTiming();
            list->scrollToBottom();
            view.paint();
            state.ResumeTiming();
        }
        list->scrollBy(-viewport);
        view.paint();
    }
    state.SetLabel("aim: under 8 ms");
}

BENCHMARK(BM_AgentViewFirstFrameTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AgentViewScrollOneViewport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
