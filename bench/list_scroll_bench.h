#pragma once
// What the message-list benchmarks share: the window that holds the list view, and
// the measurements over a `Screen` of theirs that has `attach()` (model and delegate
// onto the view), `paint()` (one frame of the viewport) and `view` (the list view).
#include "ui/widgets/message_list_view.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace velto::bench {

// A shown window of `size` holding the list view: resizing a child is synchronous,
// as in the application.
struct ListWindow {
    QWidget window;
    MessageListView *view = new MessageListView(&window);
    QImage frame;

    explicit ListWindow(QSize size) : frame(size, QImage::Format_ARGB32_Premultiplied)
    {
        window.resize(size);
        view->setGeometry(QRect(QPoint(), size));
        window.show();
    }
    // One frame of the viewport.
    void paint()
    {
        QPainter p(&frame);
        view->viewport()->render(&p);
    }
    // `count` times a window's height upwards, each painted.
    void scrollUpPainting(int count)
    {
        for (int i = 0; i < count; ++i) {
            view->scrollBy(-window.height());
            paint();
        }
    }
};

// A screen made, untimed; then its model set and its first frame painted, timed.
template <class Screen>
void measureFirstFrameAfterModelSet(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        screen->attach();
        screen->paint();
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
}

// One viewport upwards and its frame, per iteration; near the oldest end the view
// goes back to the newest, untimed. Counts the rows the view has measured.
template <class Screen>
void measureScrollOneViewport(benchmark::State &state, Screen &screen)
{
    screen.attach();
    screen.paint();
    const int viewport = screen.view->viewport()->height();
    for (auto _ : state) {
        if (screen.view->firstVisibleRow() < 200) {
            state.PauseTiming();
            screen.view->scrollToBottom();
            state.ResumeTiming();
        }
        screen.view->scrollBy(-viewport);
        screen.paint();
    }
    state.counters["measured_rows"] = screen.view->measuredRowCount();
}

// Nine repetitions in milliseconds, reported as their aggregates with the worst one.
inline void nineRepetitionsWithWorst(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true);
}

} // namespace velto::bench
