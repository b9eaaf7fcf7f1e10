// Hostile message bodies in one conversation row, laid out and painted by the real
// delegate offscreen the first time they are seen (the layout cache emptied before
// each run): spoilers by the thousand, one very long word, a long mixed-direction
// run, a 900 KB text, many mentions and undecodable bytes. Each run is the UI
// thread's work for that row in one frame (aim: under 16 ms); the resident memory
// after twelve huge messages at four widths shows the layout cache's bound.
#include "bench_support.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_rows_model.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <benchmark/benchmark.h>

using namespace velto;
using velto::bench::residentKb;

namespace {

QString hostileBody(int which)
{
    switch (which) {
    case 0:
        return QStringLiteral("||a||").repeated(1000);
    case 1:
        return QStringLiteral("||a||").repeated(2000);
    case 2:
        return QStringLiteral("||a||").repeated(4000);
    case 3: // one word of 512,000 characters
        return QString(512000, QLatin1Char('w'));
    case 4: // 128,000 characters alternating right-to-left and left-to-right
        return QStringLiteral("שלוםab").repeated(128000 / 6);
    case 5: // a 900 KB text of words
        return QStringLiteral("긴 메시지 long text ").repeated(900000 / 17);
    case 6:
        return QStringLiteral("@민지 ").repeated(20000);
    default: // bytes that are not UTF-8
        return QString::fromUtf8(QByteArray(200000, char(0xC3)) + QByteArray(200000, char(0xFF)));
    }
}

const char *const kNames[] = {"spoilers_1000", "spoilers_2000", "spoilers_4000", "long_word_512k",
                              "bidi_128k",     "text_900kb",    "mentions_20k",  "bad_utf8_400k"};

ChatMessage messageWith(const QString &body, qint64 seq = 1)
{
    ChatMessage m;
    m.seq = seq;
    m.text = body;
    m.time = QStringLiteral("오후 3:07");
    return m;
}

QStandardItemModel *rowsOf(const QList<ChatMessage> &messages)
{
    auto *model = new QStandardItemModel;
    for (const ChatMessage &m : messages) {
        auto *item = new QStandardItem;
        item->setData(int(ConversationRowsModel::Message), ConversationRowsModel::KindRole);
        item->setData(m.seq, ConversationRowsModel::SeqRole);
        item->setData(QVariant::fromValue(m), ConversationRowsModel::MessageRole);
        model->appendRow(item);
    }
    return model;
}

// One row measured and painted, as the list does for a row coming into view.
void measureAndPaint(ConversationDelegate &delegate, QStandardItemModel &model, int row, int width, QImage &frame)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 0);
    const QSize size = delegate.sizeHint(option, model.index(row, 0));
    option.rect = QRect(QPoint(0, 0), size);
    QPainter p(&frame);
    delegate.paint(&p, option, model.index(row, 0));
}

void BM_HostileRowFirstPaint(benchmark::State &state)
{
    const int which = int(state.range(0));
    state.SetLabel(kNames[which]);
    std::unique_ptr<QStandardItemModel> model(rowsOf({messageWith(hostileBody(which))}));
    ConversationDelegate delegate;
    QImage frame(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        ConversationDelegate::textCache().clear();
        state.ResumeTiming();
        measureAndPaint(delegate, *model, 0, 1000, frame);
    }
}
BENCHMARK(BM_HostileRowFirstPaint)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->DisplayAggregatesOnly(true);

// Twelve different 900 KB messages painted at four widths: what stays resident.
void BM_HugeMessagesResident(benchmark::State &state)
{
    for (auto _ : state) {
        ConversationDelegate::textCache().clear();
        const long before = residentKb();
        QList<ChatMessage> messages;
        for (int i = 0; i < 12; ++i)
            messages.append(messageWith(QString::number(i) + hostileBody(5), i + 1));
        std::unique_ptr<QStandardItemModel> model(rowsOf(messages));
        ConversationDelegate delegate;
        QImage frame(1400, 800, QImage::Format_ARGB32_Premultiplied);
        for (const int width : {600, 800, 1000, 1400})
            for (int row = 0; row < 12; ++row)
                measureAndPaint(delegate, *model, row, width, frame);
        state.counters["resident_kb"] = double(residentKb() - before);
        state.counters["cache_kb"] = double(ConversationDelegate::textCache().bytes()) / 1024;
    }
}
BENCHMARK(BM_HugeMessagesResident)->Unit(benchmark::kMillisecond)->Iterations(1);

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
