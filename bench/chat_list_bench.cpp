// The chat list at 10,000 conversations (previews for all, 500 pinned, 3 folders),
// offscreen, against its aims:
//   recomputing the visible rows and updating the model after a reload:  < 10 ms
//   a pin toggle reaching the view (no model reset):                      < 2 ms
//   painting one 900-px-high viewport of rows through the delegate:      < 4 ms
//   from the list's data to the first painted frame:                      < 100 ms
#include "bench_support.h"
#include "messaging/ui/conversation_list_model.h"
#include "messaging/ui/conversation_list_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

// Builds one fixed set of 10,000 conversations once and times the model and view on it: reloads,
// pin toggles, painting one viewport and the first paint. data() fills a static Data that every
// benchmark reads. makeModel() gives a fresh model the previews, aliases and local state, and each
// benchmark then calls setItems itself. Rows are taken as 76 px high in a 420 x 900 view, so one
// viewport holds 12 rows.
constexpr int kConversations = 10000;
constexpr int kPinned = 500;
// A fixed clock for both the data and the model's now-function, so relative times come out the
// same on every run.
const QDateTime kNow(QDate(2026, 5, 10), QTime(12, 0), Qt::LocalTime);

struct Data {
    QList<ConversationListItem> items;
    QHash<QString, LastMessage> previews;
    LocalConvState local;
    QList<ChatFolder> folders;
    QHash<QString, QString> aliases;
};

const Data &data()
{
    static const Data d = [] {
        Data out;
        for (int i = 0; i < kConversations; ++i) {
            const QString id = QStringLiteral("7c1e2d3f-%1-4b5a-9c8d-0e1f2a3b4c5d").arg(i, 6, 10, QLatin1Char('0'));
            // Every tenth conversation is a group. The timestamp steps back 97 s per index, so
            // index 0 is the newest and index 100 lies 9,700 s before kNow.
            out.items.append(ConversationListItem{id,
                                                  i % 10 == 0 ? QStringLiteral("group") : QStringLiteral("direct"),
                                                  i % 150,
                                                  kNow.addSecs(-i * 97).toUTC().toString(Qt::ISODateWithMs),
                                                  i % 97 == 0,
                                                  {}});
            out.previews.insert(id,
                                LastMessage{QStringLiteral("미리보기 %1: 내일 회의는 오후 세 시로 옮겨졌어요").arg(i),
                                            kNow.addSecs(-i * 97).toString(Qt::ISODateWithMs), i % 4 == 0});
            if (i % 3 == 0)
                out.aliases.insert(id, QStringLiteral("대화 상대 %1").arg(i));
            // 10,000 / 500 = 20, so indices 7, 27, ..., 9,987 are pinned: exactly kPinned ids.
            // Index 5,000 is not among them.
            if (i % (kConversations / kPinned) == 7)
                out.local.pinned << id;
            // 910 ids are muted (every eleventh) and 20 are archived (3, 504, ..., 9,522).
            if (i % 11 == 0)
                out.local.muted << id;
            if (i % 501 == 3)
                out.local.archived << id;
        }
        for (int f = 0; f < 3; ++f) {
            ChatFolder folder{QStringLiteral("f_%1").arg(f), QStringLiteral("폴더 %1").arg(f), {}};
            // Each folder takes every seventh conversation from its own start, 1,429 ids each. The
            // starts differ mod 7, so no two folders share a conversation.
            for (int i = f; i < kConversations; i += 7)
                folder.conversationIds << out.items[i].conversationId;
            out.folders << folder;
        }
        return out;
    }();
    return d;
}

// Markers as the store would give them: read at once.
ConversationListModel *makeModel()
{
    // The caller owns the raw pointer and wraps it in a unique_ptr. The marker loader returns
    // without suspending, so markers never wait on storage, and "now" is pinned to kNow.
    auto *m = new ConversationListModel(
        [](QString) -> QCoro::Task<RowMarkers> {
            co_return RowMarkers{kNow.addDays(-1), std::optional<qint64>(40)};
        },
        [] { return kNow; });
    m->setLastMessages(data().previews);
    m->setAliases(data().aliases);
    m->setLocalState(data().local);
    return m;
}

void BM_ReloadRecomputeAndModel(benchmark::State &state)
{
    std::unique_ptr<ConversationListModel> model(makeModel());
    for (auto _ : state) {
        model->setItems(data().items);
        benchmark::DoNotOptimize(model->rowCount());
    }
    // Reports the model's row count after the last reload.
    state.counters["rows"] = model->rowCount();
}
BENCHMARK(BM_ReloadRecomputeAndModel)->Unit(benchmark::kMillisecond);

void BM_PinToggleReachesView(benchmark::State &state)
{
    std::unique_ptr<ConversationListModel> model(makeModel());
    model->setItems(data().items);
    ConversationListView view;
    view.setListModel(model.get());
    view.resize(420, 900);
    int resets = 0, moves = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model.get(), &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    LocalConvState pinned = data().local;
    // 5,000 % 20 is 0, not 7, so this conversation is not pinned yet and each toggle really adds
    // or removes one pin.
    const QString target = data().items[5000].conversationId;
    LocalConvState withTarget = pinned;
    withTarget.pinned << target;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        model->setLocalState(on ? withTarget : pinned);
    }
    // Any model reset during the loop fails the run. The moves counter shows how many row moves
    // were emitted instead.
    if (resets != 0)
        state.SkipWithError("a pin toggle reset the model");
    state.counters["moves"] = moves;
}
BENCHMARK(BM_PinToggleReachesView)->Unit(benchmark::kMillisecond);

void BM_PaintViewport(benchmark::State &state)
{
    std::unique_ptr<ConversationListModel> model(makeModel());
    model->setItems(data().items);
    ConversationListView view;
    view.setListModel(model.get());
    view.resize(420, 900);
    view.show();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int offset = 0;
    // The offset steps by 137 and wraps below rowCount - 12, which leaves a full viewport under
    // the top row. For example, with 10,000 rows the modulus is 9,988, and 137 x 73 = 10,001 wraps
    // to 13.
    for (auto _ : state) {
        // A different viewport each time, as in a scroll from top to bottom.
        offset = (offset + 137) % (model->rowCount() - 12);
        view.scrollTo(model->index(offset), QAbstractItemView::PositionAtTop);
        QPainter p(&frame);
        view.viewport()->render(&p);
    }
}
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMillisecond);

// The rows of one viewport straight through the delegate, without the view's own work.
void BM_DelegatePaintViewport(benchmark::State &state)
{
    std::unique_ptr<ConversationListModel> model(makeModel());
    model->setItems(data().items);
    ConversationListView view;
    view.setListModel(model.get());
    view.resize(420, 900);
    QAbstractItemDelegate *delegate = view.itemDelegate();
    QImage frame(QSize(420, 900), QImage::Format_ARGB32_Premultiplied);
    // 900 / 76 is 11 in integer division. The extra row makes 12 rows, or 912 px, which covers the
    // whole frame.
    const int perViewport = 900 / 76 + 1;
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + 137) % (model->rowCount() - perViewport);
        QPainter p(&frame);
        for (int r = 0; r < perViewport; ++r) {
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.rect = QRect(0, r * 76, 420, 76);
            delegate->paint(&p, option, model->index(offset + r));
        }
    }
}
BENCHMARK(BM_DelegatePaintViewport)->Unit(benchmark::kMillisecond);

// Everything is rebuilt per iteration: the model is attached before its items are set, then the
// view is shown and rendered once. The time therefore runs from data in to the first painted
// frame.
void BM_DataToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<ConversationListModel> model(makeModel());
        ConversationListView view;
        view.setListModel(model.get());
        view.resize(420, 900);
        model->setItems(data().items);
        view.show();
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        view.viewport()->render(&p);
    }
}
BENCHMARK(BM_DataToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return velto::bench::runBenchmarks<QApplication>(argc, argv, [] {
        // Builds the static data before any benchmark, so no benchmark's timing includes it.
        data();
        return true;
    });
}
