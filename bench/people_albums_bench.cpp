// The people and album screens' hot paths against their aims:
//   encrypted bytes of a 12-megapixel JPEG to a cell-sized image, decrypted and
//   decoded off the UI thread:                                         < 60 ms
//   60 album cells loading: longest UI-thread stall                      < 16 ms
//   decoding 5,000 contacts and filling the model:                     < 20 ms
#include "bench_support.h"
#include "crypto/bridge/native_api.h"
#include "foundation/json.h"
#include "messaging/contacts_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/ui/album_screen.h"
#include "messaging/ui/people_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace velto;
using velto::bench::await;

namespace {

constexpr int kCell = 160;

// CPU time of the calling thread.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A photo-like picture: gradients with noise, so the JPEG is of a camera's size.
QByteArray photoJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / w + n) & 0xff, (y * 255 / h + n) & 0xff, ((x + y) / 32 + n) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

struct Sealed {
    QByteArray key;
    QByteArray nonce;
    QByteArray ciphertext;
};

Sealed seal(const QByteArray &plaintext)
{
    Sealed s{QByteArray(32, '\x5a'), QByteArray(12, '\x21'), {}};
    s.ciphertext = await(aeadSeal(s.key, s.nonce, plaintext));
    return s;
}

const QByteArray &twelveMegapixelJpeg()
{
    static const QByteArray jpeg = photoJpeg(4000, 3000);
    return jpeg;
}

const Sealed &twelveMegapixel()
{
    static const Sealed sealed = seal(twelveMegapixelJpeg());
    return sealed;
}

// The media pipeline as the album uses it, without a download: nothing is fetched.
MediaContentService &pipeline()
{
    // Kept to the end of the run: its pool outlives every benchmark.
    static auto *content = new MediaContentService(std::shared_ptr<MediaCryptoService>());
    return *content;
}

QCoro::Task<QImage> openCellImage(QByteArray key, QByteArray nonce, QByteArray ciphertext, int cell)
{
    const MediaPicture picture = co_await pipeline().openPicture(std::move(key), std::move(nonce),
                                                                 std::move(ciphertext), albumCellRequest(cell));
    co_return QImage(picture.image);
}

QImage decodeCellImage(const QByteArray &bytes, int cell)
{
    return decodePicture(bytes, albumCellRequest(cell), pipeline().settings().pictures).image;
}

// What a cell does once the ciphertext is here (the pipeline's open and decode as
// one pool job), awaited on the UI thread.
void BM_CellFrom12MpJpeg(benchmark::State &state)
{
    const Sealed &sealed = twelveMegapixel();
    for (auto _ : state) {
        const QImage image = await(openCellImage(sealed.key, sealed.nonce, sealed.ciphertext, kCell));
        if (image.size() != QSize(kCell, kCell))
            state.SkipWithError("wrong cell image");
    }
    state.counters["jpeg_MB"] = sealed.ciphertext.size() / 1e6;
}
BENCHMARK(BM_CellFrom12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two parts of it alone: the library's open of the ciphertext from a pool
// thread, and the scaled decode of the plaintext on this thread.
void BM_CellPartOpen(benchmark::State &state)
{
    const Sealed &sealed = twelveMegapixel();
    for (auto _ : state)
        benchmark::DoNotOptimize(await(aeadOpenOffThread(sealed.key, sealed.nonce, sealed.ciphertext)).size());
}
BENCHMARK(BM_CellPartOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellPartDecode(benchmark::State &state)
{
    const QByteArray &jpeg = twelveMegapixelJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeCellImage(jpeg, kCell).size());
}
BENCHMARK(BM_CellPartDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// 60 cells of a shown grid load 12-megapixel photos; a 1 ms timer on the UI thread
// records the longest gap between its ticks. On a loaded machine much of a gap is
// the thread waiting for a core, so the most CPU time the UI thread itself spent
// between two ticks is reported beside it (longest_busy_ms).
void BM_SixtyCellsUiStall(benchmark::State &state)
{
    const Sealed &sealed = twelveMegapixel();
    double worst = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        auto *cells = new AlbumCellModel(
            [&sealed](MediaRef, int cell) { return openCellImage(sealed.key, sealed.nonce, sealed.ciphertext, cell); },
            QStringLiteral("cell"));
        QList<AlbumCellModel::Cell> list;
        for (int i = 0; i < 60; ++i) {
            MediaRef ref;
            ref.mediaId = QString::number(i);
            ref.mime = QStringLiteral("image/jpeg");
            list << AlbumCellModel::Cell{QString::number(i), ref.mediaId, ref, {}, {}};
        }
        cells->setCells(list);
        AlbumGridView grid(cells, false);
        cells->setParent(&grid);
        grid.resize(3 * (kCell + 4) + 16, 20 * (kCell + 4) + 16);
        grid.show();
        auto settled = [cells] {
            for (int row = 0; row < cells->rowCount(); ++row) {
                const auto p = AlbumCellModel::Picture(cells->index(row).data(AlbumCellModel::PictureRole).toInt());
                if (p != AlbumCellModel::Picture::Ready && p != AlbumCellModel::Picture::Broken)
                    return false;
            }
            return true;
        };
        QCoreApplication::processEvents(); // the grid takes its size before the clock starts
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        qint64 lastCpu = threadCpuNs();
        qint64 busiest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            const qint64 cpu = threadCpuNs();
            busiest = std::max(busiest, cpu - lastCpu);
            lastCpu = cpu;
        });
        tick.start();
        last = clock.nsecsElapsed();
        lastCpu = threadCpuNs();
        cells->ensureLoaded(grid.visibleRows());
        QElapsedTimer guard;
        guard.start();
        while (!settled()) {
            if (guard.elapsed() > 20000) {
                QMap<int, int> counts;
                for (int row = 0; row < cells->rowCount(); ++row)
                    ++counts[cells->index(row).data(AlbumCellModel::PictureRole).toInt()];
                std::fprintf(stderr, "stuck: visible %d started %d size %dx%d cell %d states",
                             int(grid.visibleRows().size()), cells->loadsStarted(), grid.width(), grid.height(),
                             cells->cellSize());
                for (auto it = counts.begin(); it != counts.end(); ++it)
                    std::fprintf(stderr, " %d:%d", it.key(), it.value());
                std::fprintf(stderr, "\n");
                state.SkipWithError("cells did not settle");
                break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            grid.viewport()->repaint();
        }
        if (grid.visibleRows().size() != 60)
            state.SkipWithError("not every cell was shown");
        worst = std::max(worst, longest / 1e6);
        worstBusy = std::max(worstBusy, busiest / 1e6);
        state.SetIterationTime(longest / 1e9);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["longest_busy_ms"] = worstBusy;
    // The same tick with nothing loading: what the machine itself costs the UI thread.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 idle = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.nsecsElapsed();
        idle = std::max(idle, now - last);
        last = now;
    });
    tick.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    state.counters["idle_stall_ms"] = idle / 1e6;
}
BENCHMARK(BM_SixtyCellsUiStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

QByteArray contactsBody(int n)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        Json c = Json::object();
        c["account_id"] = ss(QStringLiteral("7c1e2a90-4b1d-4f7e-9a3c-%1").arg(i, 12, 10, QLatin1Char('0')));
        if (i % 4 != 0)
            c["username"] = ss(QStringLiteral("user_%1").arg(i));
        c["added_at"] = "2026-01-01T09:30:00.123456Z";
        c["blocked"] = i % 50 == 0;
        list.push_back(c);
    }
    return dumpJson(list);
}

void BM_Decode5000ContactsIntoModel(benchmark::State &state)
{
    const QByteArray body = contactsBody(5000);
    ContactListModel model;
    for (auto _ : state) {
        model.setContacts(ContactEntry::listFromBody(body));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_Decode5000ContactsIntoModel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!velto::bench::loadBuiltNativeLibrary())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
