// The conversation list at 100,000 messages (Korean and English text, mentions,
// spoilers, links, replies, reactions, photos, voice, stickers), offscreen at
// 1280×800 with the real rows model and delegate, against its aims:
//   from the model set on the view to the first painted frame:   < 100 ms
//   scrolling by one viewport and painting it (median):           < 8 ms
//   a jump to a message 90,000 rows back, painted:                < 50 ms
//   a window resize, painted:                                     < 50 ms
// and the resident memory the list takes per 1,000 messages.
#include "commerce/sticker_kind.h"
#include "conversation/conversation_kinds.h"
#include "bench_support.h"
#include "list_scroll_bench.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_rows_model.h"
#include "ui/widgets/message_list_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velto;
using velto::bench::residentKb;

namespace {

constexpr int kMessages = 100000;
constexpr QSize kWindow(1280, 800);

QList<ChatMessage> makeMessages(int count)
{
    static const QStringList korean = {
        QStringLiteral("오늘 회의는 세 시에 시작합니다. 자료는 미리 공유해 드릴게요."),
        QStringLiteral("@민지 주말에 시간 괜찮아? 같이 전시회 가자"),
        QStringLiteral("결말은 ||주인공이 사실 형이었어|| 진짜 놀랐어"),
        QStringLiteral("이 글 읽어봐 https://news.example.org/articles/2026/12/desktop 정말 좋아"),
        QStringLiteral("네"),
        QStringLiteral("긴 메시지입니다. ").repeated(12),
    };
    static const QStringList english = {
        QStringLiteral("Running ten minutes late, sorry!"),
        QStringLiteral("@alex did you see the ||ending|| yet?"),
        QStringLiteral("Here is the doc: https://docs.example.com/velto/plan?id=42"),
        QStringLiteral("ok"),
        QStringLiteral("A longer English message that wraps over a couple of lines in a wide window. ").repeated(3),
    };
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    QList<ChatMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatMessage m;
        m.seq = i + 1;
        m.isMine = (i * 7) % 3 == 0;
        setMessageTime(m, start.addSecs(qint64(i) * 290));
        switch (i % 20) {
        case 3: { // a photo
            MediaRef media;
            media.mediaId = QStringLiteral("media-%1").arg(i);
            media.mime = QStringLiteral("image/jpeg");
            media.key = QByteArray(32, char(i));
            media.nonce = QByteArray(12, char(i));
            media.size = 180000 + i;
            m.content = mediaContent(media);
            break;
        }
        case 9: { // a voice message
            MediaRef media;
            media.mediaId = QStringLiteral("voice-%1").arg(i);
            media.mime = QStringLiteral("audio/mp4");
            media.size = 24000;
            media.durationMs = 3000 + i % 9000;
            m.content = mediaContent(media);
            break;
        }
        case 13:
            m.content = stickerContent(StickerBody{QStringLiteral("😀")});
            break;
        case 17:
            m.content = stickerContent(assetSticker(QStringLiteral("heart_pulse")));
            break;
        default:
            m.text = i % 2 ? korean[i % korean.size()] : english[i % english.size()];
            break;
        }
        if (i % 11 == 5 && i > 0) {
            m.replySeq = i;
            m.replyPreview = QStringLiteral("답장할 메시지 %1").arg(i);
        }
        if (i % 7 == 2)
            m.reactions = {ReactionSummary{QStringLiteral("👍"), 2, true}, ReactionSummary{QStringLiteral("❤️"), 1}};
        m.isEdited = i % 31 == 0;
        m.isDeleted = i % 97 == 0;
        out.append(m);
    }
    return out;
}

const QList<ChatMessage> &messages()
{
    static const QList<ChatMessage> list = makeMessages(kMessages);
    return list;
}

// The list in its window.
struct Screen {
    bench::ListWindow list{kWindow};
    QWidget &window = list.window;
    MessageListView *view = list.view;
    ConversationRowsModel model{messages()};
    ConversationDelegate delegate;

    void attach()
    {
        view->setModel(&model);
        view->setItemDelegate(&delegate);
    }
    void paint() { list.paint(); }
};

// The messages, the model and the view with a screenful painted and a few thousand
// rows scrolled through: what the list keeps in memory per 1,000 messages.
void BM_ResidentMemoryPer1000(benchmark::State &state)
{
    for (auto _ : state) {
        const long before = residentKb();
        {
            QList<ChatMessage> own = makeMessages(kMessages);
            ConversationRowsModel model(own);
            ConversationDelegate delegate;
            bench::ListWindow list(kWindow);
            list.view->setModel(&model);
            list.view->setItemDelegate(&delegate);
            list.scrollUpPainting(100);
            const long after = residentKb();
            state.counters["kb_per_1000_messages"] = double(after - before) / (kMessages / 1000.0);
            state.counters["kb_total"] = double(after - before);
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
}
BENCHMARK(BM_ScrollOneViewport)->Apply(bench::nineRepetitionsWithWorst);

void BM_JumpNinetyThousandBack(benchmark::State &state)
{
    Screen screen;
    screen.attach();
    screen.paint();
    int shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.view->scrollToBottom();
        shift = (shift + 53) % 5000;
        const qint64 seq = kMessages - 90000 - shift;
        state.ResumeTiming();
        const int row = screen.model.rowOfSeq(seq);
        screen.view->scrollTo(screen.model.index(row), MessageListView::PositionAtCenter);
        screen.paint();
    }
}
BENCHMARK(BM_JumpNinetyThousandBack)->Unit(benchmark::kMillisecond);

void BM_WindowResize(benchmark::State &state)
{
    Screen screen;
    screen.attach();
    screen.paint();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        const QSize size = narrow ? QSize(900, 760) : kWindow;
        screen.window.resize(size);
        screen.view->setGeometry(QRect(QPoint(), size));
        screen.paint();
    }
}
BENCHMARK(BM_WindowResize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Memory is measured first (registered first), before other runs leave freed
    // heap behind that would hide what the list takes.
    return velto::bench::runBenchmarks<QApplication>(argc, argv);
}
