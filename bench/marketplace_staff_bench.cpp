// Staff console: a moderation queue of 2,000 reports read from its answer and its
// first frame painted (aim: under 100 ms together).
#include "admin/mod_queue.h"
#include "admin/ui/mod_queue_list.h"
#include "bench_support.h"
#include "foundation/json.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace velto;

QByteArray modQueueAnswer(int count)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json row = Json::object();
        row["report_id"] = "report-" + std::to_string(i);
        row["reason"] = i % 3 == 0 ? "harassment" : "spam";
        row["reported_account_id"] = "account-" + std::to_string(100000 + i);
        row["status"] = "pending";
        row["has_evidence"] = i % 2 == 0;
        rows.push_back(std::move(row));
    }
    return dumpJson(rows);
}

void BM_ModQueueDecodeAndFirstFrame(benchmark::State &state)
{
    const QByteArray body = modQueueAnswer(int(state.range(0)));
    QWidget window;
    window.resize(1280, 800);
    auto *list = new QListView(&window);
    list->setGeometry(window.rect());
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto *model = new ModQueueModel(list);
    list->setItemDelegate(new ModQueueCardDelegate(list));
    list->setModel(model);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model->setRows(readModQueueRows(ModQueueKind::matchReport, body));
        QPainter p(&frame);
        list->viewport()->render(&p);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        model->setRows({});
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_ModQueueDecodeAndFirstFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
