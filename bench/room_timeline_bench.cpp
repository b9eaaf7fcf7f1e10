// A community room's timeline at 10,000 messages (Korean and English text, all three
// tiers, host badges, some taken down), offscreen at 1280×800 with the room's own
// messages notifier, timeline model, bubble delegate and the message list view,
// against its aims:
//   from the model set on the view to the first painted frame:        < 100 ms
//   scrolling by one viewport and painting it (median):                < 8 ms
//   an older page of 100 put in above without moving what is shown:    < 10 ms
//   a poll's page of 100 read and merged against 10,000 held:          < 2 ms
//   a poll's answer of 20,000 late messages scattered among 20,000
//   held, merged in one pass and painted, the window kept:             < 150 ms
//   a hostile server's page of 100,000 put in place and painted, on
//   the UI thread: a newest page (merged on a worker first) and an
//   older page (cut to the 100 asked for):                             < 100 ms each
// and the resident memory the timeline takes per 1,000 messages.
#include "bench_support.h"
#include "list_scroll_bench.h"
#include "foundation/app_container.h"
#include "foundation/json.h"
#include "rooms/room_state.h"
#include "rooms/rooms_api_service.h"
#include "rooms/ui/room_timeline.h"
#include "ui/widgets/message_list_view.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace velto;
using velto::bench::residentKb;

namespace {

constexpr int kMessages = 10000;
constexpr int kPage = RoomMessagesNotifier::kPageSize;
constexpr QSize kWindow(1280, 800);
// Seqs start high so that older pages can still go in above the held ones.
constexpr qint64 kFirstSeq = 1000001;
const QString kMe = QStringLiteral("space-me-00000000");

QString senderOf(qint64 seq)
{
    if (seq % 5 == 0)
        return kMe;
    return QStringLiteral("space-%1-member").arg(seq % 23, 4, 10, QLatin1Char('0'));
}

RoomMessage makeMessage(qint64 seq)
{
    static const QStringList texts = {
        QStringLiteral("오늘 모임은 저녁 일곱 시에 시작합니다. 늦으시면 말씀해 주세요."),
        QStringLiteral("Has anyone tried the new coffee place by the station?"),
        QStringLiteral("네"),
        QStringLiteral("긴 이야기입니다. 이 방의 규칙을 다시 한 번 읽어 주세요. ").repeated(6),
        QStringLiteral("ok, see you there"),
        QStringLiteral("A longer English message that wraps over a couple of lines in a wide window. ").repeated(3),
        QStringLiteral("사진은 내일 올릴게요 🙂"),
    };
    static const QStringList tiers = {QStringLiteral("gold"), QStringLiteral("persona"), QStringLiteral("incognito")};
    RoomMessage m;
    m.messageId = QStringLiteral("msg-%1").arg(seq);
    m.seq = seq;
    m.senderSpaceId = senderOf(seq);
    m.trustLabel = tiers[int(seq % 3)];
    m.senderRole = seq % 23 == 0   ? QStringLiteral("owner")
                   : seq % 23 == 7 ? QStringLiteral("admin")
                                   : QStringLiteral("member");
    m.content = texts[int(seq % texts.size())];
    m.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).addSecs(seq % 86400).toString(Qt::ISODate);
    m.isModerated = seq % 41 == 0;
    return m;
}

// Every `step`-th seq of [from, to] down from `to`, as the service answers a page:
// newest first.
QList<RoomMessage> pageOf(qint64 from, qint64 to, qint64 step = 1)
{
    QList<RoomMessage> out;
    for (qint64 seq = to; seq >= from; seq -= step)
        out.append(makeMessage(seq));
    return out;
}

// The same page as the service's body.
QByteArray bodyOf(const QList<RoomMessage> &page)
{
    Json list = Json::array();
    for (const RoomMessage &m : page)
        list.push_back(Json{{"message_id", m.messageId.toStdString()},
                            {"seq", m.seq},
                            {"sender_space_id", m.senderSpaceId.toStdString()},
                            {"trust_label", m.trustLabel.toStdString()},
                            {"sender_role", m.senderRole.toStdString()},
                            {"content", encodeContent(m.content).toStdString()},
                            {"created_at", m.createdAt.toStdString()},
                            {"is_moderated", m.isModerated},
                            {"msg_type", "text"}});
    return QByteArray::fromStdString(list.dump());
}

// A room's notifier holding `count` messages, every `step`-th seq from the first,
// put in page by page from the newest as the room screen's older pages would.
struct HeldRoom {
    AppContainer container;
    RoomMessagesNotifier messages{container, QStringLiteral("room-bench")};

    explicit HeldRoom(int count, qint64 step = 1)
    {
        const qint64 newest = kFirstSeq + (count - 1) * step;
        for (qint64 to = newest; to >= kFirstSeq; to -= kPage * step)
            messages.takeOlderPage(pageOf(std::max(kFirstSeq, to - (kPage - 1) * step), to, step));
    }
};

// The timeline in its window, which goes before the room it shows.
struct Screen {
    explicit Screen(int count = kMessages, qint64 step = 1) : room(count, step) {}

    HeldRoom room;
    bench::ListWindow list{kWindow};
    QWidget &window = list.window;
    MessageListView *view = list.view;
    RoomTimelineModel *model = nullptr;
    RoomTimelineDelegate delegate;

    void attach()
    {
        model = new RoomTimelineModel(
            &room.messages, [](const RoomMessage &m) { return m.senderSpaceId == kMe; }, &window);
        view->setModel(model);
        view->setItemDelegate(&delegate);
        view->scrollToBottom();
    }
    void paint() { list.paint(); }
};

// The messages, the model and the view with a screenful painted and a few thousand
// rows scrolled through: what the timeline keeps per 1,000 messages.
void BM_ResidentMemoryPer1000(benchmark::State &state)
{
    for (auto _ : state) {
        const long before = residentKb();
        {
            Screen screen;
            const long held = residentKb();
            screen.attach();
            screen.list.scrollUpPainting(100);
            const long after = residentKb();
            state.counters["kb_per_1000_messages"] = double(after - before) / (kMessages / 1000.0);
            state.counters["kb_total"] = double(after - before);
            state.counters["kb_messages_held"] = double(held - before);
        }
    }
}
BENCHMARK(BM_ResidentMemoryPer1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstFrameAfterModelSet(benchmark::State &state) { bench::measureFirstFrameAfterModelSet<Screen>(state); }
BENCHMARK(BM_FirstFrameAfterModelSet)->Unit(benchmark::kMillisecond);

void BM_ScrollOneViewport(benchmark::State &state)
{
    Screen screen;
    bench::measureScrollOneViewport(state, screen);
    state.counters["blurs_made"] = screen.delegate.blursMade();
}
BENCHMARK(BM_ScrollOneViewport)->Apply(bench::nineRepetitionsWithWorst);

// The reader at the oldest end (where older pages are asked for): a page of 100 goes
// in above, and the row at the top stays where it was.
void BM_OlderPageAbove(benchmark::State &state)
{
    Screen screen;
    screen.attach();
    screen.paint();
    screen.view->scrollTo(screen.model->index(2), MessageListView::PositionAtTop);
    screen.paint();
    qint64 oldest = kFirstSeq;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<RoomMessage> page = pageOf(oldest - kPage, oldest - 1);
        oldest -= kPage;
        const int top = screen.view->firstVisibleRow();
        const QString topId = screen.model->messageAt(top).messageId;
        const int topY = screen.view->visualRect(screen.model->index(top)).top();
        state.ResumeTiming();
        screen.room.messages.takeOlderPage(page);
        screen.paint();
        state.PauseTiming();
        const int nowTop = screen.view->firstVisibleRow();
        if (screen.model->messageAt(nowTop).messageId != topId ||
            screen.view->visualRect(screen.model->index(nowTop)).top() != topY) {
            state.SkipWithError("the view moved");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["rows_held"] = screen.model->rowCount();
}
BENCHMARK(BM_OlderPageAbove)->Unit(benchmark::kMillisecond)->Iterations(30);

// A poll's answer on the UI thread: the body of the newest 100 read into records and
// merged against 10,000 held, with the timeline's model and view following. Each
// answer brings 5 new messages and a takedown of a held one.
void BM_PollMerge(benchmark::State &state)
{
    Screen screen;
    screen.attach();
    screen.paint();
    qint64 newest = kFirstSeq + kMessages - 1;
    for (auto _ : state) {
        state.PauseTiming();
        newest += 5;
        QList<RoomMessage> page = pageOf(newest - kPage + 1, newest);
        page[50].isModerated = !page[50].isModerated;
        const QByteArray body = bodyOf(page);
        state.ResumeTiming();
        const Json json = parseJson(body, JsonLimits::reply());
        QList<RoomMessage> read;
        read.reserve(qsizetype(json.size()));
        for (const Json &element : json)
            read.append(RoomMessage::fromJson(element));
        benchmark::DoNotOptimize(screen.room.messages.merge(read));
    }
    state.counters["rows_held"] = screen.model->rowCount();
}
BENCHMARK(BM_PollMerge)->Unit(benchmark::kMicrosecond);

// A server that sends history as news: one poll answer of 20,000 messages, all but
// the newest of them falling between the 20,000 held (every other seq). The merge is
// worked out on a worker thread (`off_ui_thread_ms`, outside the timing); what is
// timed is the UI thread's part: putting it in place, the timeline's model and view
// following, and painting. The window then keeps what it held before: the oldest
// 20,000 go.
void BM_LateBulkMerge(benchmark::State &state)
{
    constexpr int kHeld = 20000;
    int rows = 0;
    double plannedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(kHeld, 2);
        screen->attach();
        screen->paint();
        const qint64 newest = kFirstSeq + (kHeld - 1) * 2;
        const QList<RoomMessage> page = pageOf(kFirstSeq + 1, newest + 1, 2);
        QElapsedTimer planning;
        planning.start();
        RoomMessagesNotifier::MergePlan plan = screen->room.messages.planMerge(page);
        plannedMs = double(planning.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen->room.messages.applyMerge(std::move(plan)));
        screen->paint();
        state.PauseTiming();
        rows = screen->model->rowCount();
        if (rows != kHeld || screen->room.messages.messages().last().seq != newest + 1) {
            state.SkipWithError("the merge lost or kept the wrong messages");
            break;
        }
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["rows_held"] = rows;
    state.counters["off_ui_thread_ms"] = plannedMs;
}
BENCHMARK(BM_LateBulkMerge)->Unit(benchmark::kMillisecond)->Iterations(5);

// A hostile server's answers of 100,000 messages where 100 were asked for, against
// 10,000 held. What is timed is the UI thread's part and the frame painted after it.
constexpr int kHostile = 100000;

// A poll's newest page: 100,000 new ones above the held. Its merge is worked out on a
// worker (`off_ui_thread_ms`, untimed); putting it in place must not grow the window
// past what it held, so the newest 10,000 remain.
void BM_HostileNewestPage(benchmark::State &state)
{
    int rows = 0;
    double plannedMs = 0, appliedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        screen->attach();
        screen->paint();
        const qint64 newest = kFirstSeq + kMessages - 1 + kHostile;
        QList<RoomMessage> page = pageOf(newest - kHostile + 1, newest);
        QElapsedTimer planning;
        planning.start();
        RoomMessagesNotifier::MergePlan plan = screen->room.messages.planMerge(page);
        plannedMs = double(planning.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        QElapsedTimer applying;
        applying.start();
        screen->room.messages.applyMerge(std::move(plan));
        appliedMs = double(applying.nsecsElapsed()) / 1e6;
        screen->paint();
        state.PauseTiming();
        rows = screen->model->rowCount();
        if (rows != kMessages || screen->room.messages.messages().last().seq != newest ||
            screen->room.messages.messages().first().seq != newest - kMessages + 1) {
            state.SkipWithError("the window lost or kept the wrong messages");
            break;
        }
        // In the application the answer is freed on the worker that planned it.
        page = {};
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["rows_held"] = rows;
    state.counters["off_ui_thread_ms"] = plannedMs;
    state.counters["applied_ms"] = appliedMs; // of the last, before painting
}
BENCHMARK(BM_HostileNewestPage)->Unit(benchmark::kMillisecond)->Iterations(5);

// An older page: 100,000 older ones answering a request for 100, handed to the room
// whole (in the application it is cut on a worker first; here the cut is timed too).
// The 100 next to the oldest held go in above, and the row at the top stays put.
void BM_HostileOlderPage(benchmark::State &state)
{
    int rows = 0;
    double appliedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        screen->attach();
        screen->paint();
        screen->view->scrollTo(screen->model->index(2), MessageListView::PositionAtTop);
        screen->paint();
        QList<RoomMessage> page = pageOf(kFirstSeq - kHostile, kFirstSeq - 1);
        const int top = screen->view->firstVisibleRow();
        const QString topId = screen->model->messageAt(top).messageId;
        const int topY = screen->view->visualRect(screen->model->index(top)).top();
        state.ResumeTiming();
        QElapsedTimer applying;
        applying.start();
        screen->room.messages.takeOlderPage(page);
        appliedMs = double(applying.nsecsElapsed()) / 1e6;
        screen->paint();
        state.PauseTiming();
        rows = screen->model->rowCount();
        const int nowTop = screen->view->firstVisibleRow();
        if (rows != kMessages + kPage || screen->room.messages.messages().first().seq != kFirstSeq - kPage) {
            state.SkipWithError("the older page was not cut to the 100 next to the held");
            break;
        }
        if (screen->model->messageAt(nowTop).messageId != topId ||
            screen->view->visualRect(screen->model->index(nowTop)).top() != topY) {
            state.SkipWithError("the view moved");
            break;
        }
        // In the application the answer is freed on the worker that cut it.
        page = {};
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["rows_held"] = rows;
    state.counters["applied_ms"] = appliedMs; // of the last, before painting
}
BENCHMARK(BM_HostileOlderPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Memory is measured first (registered first), before other runs leave freed
    // heap behind that would hide what the timeline takes.
    return velto::bench::runBenchmarks<QApplication>(argc, argv);
}
