// The people and album screens' hot paths against their aims:
//   encrypted bytes of a 12-megapixel JPEG to a cell-sized image, decrypted and
//   decoded off the UI thread:                                         < 60 ms
//   60 album cells loading: longest UI-thread stall                      < 16 ms
//   decoding 5,000 contacts and filling the model:                     < 20 ms
#include "bench_support.h"
#include "crypto/bridge/native_api.h"
#include "foundation/json.h"
#include "messaging/contacts_api_service.h"
#include "messaging/ui/album_screen.h"
#include "messaging/ui/people_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <benchmark/benchmark.h>

using namespace velto;
using velto::bench::await;

namespace {

constexpr int kCell = 160;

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

// What a cell does once the ciphertext is here: open it, decode off the UI thread.
QCoro::Task<QImage> openAndDecode(Sealed sealed)
{
    const QByteArray bytes = co_await aeadOpen(sealed.key, sealed.nonce, sealed.ciphertext);
    auto work = [bytes] { return decodeCellImage(bytes, kCell); };
    QFuture<QImage> future = QtConcurrent::run(std::move(work));
    QImage image = co_await future;
    co_return image;
}

const Sealed &twelveMegapixel()
{
    static const Sealed sealed = seal(photoJpeg(4000, 3000));
    return sealed;
}

void BM_CellFrom12MpJpeg(benchmark::State &state)
{
    const Sealed &sealed = twelveMegapixel();
    for (auto _ : state) {
        const QImage image = await(openAndDecode(sealed));
        if (image.size() != QSize(kCell, kCell))
            state.SkipWithError("wrong cell image");
    }
    state.counters["jpeg_MB"] = sealed.ciphertext.size() / 1e6;
}
BENCHMARK(BM_CellFrom12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// 60 cells of a shown grid load 12-megapixel photos; a 1 ms timer on the UI thread
// records the longest gap between its ticks.
void BM_SixtyCellsUiStall(benchmark::State &state)
{
    const Sealed &sealed = twelveMegapixel();
    double worst = 0;
    for (auto _ : state) {
        auto *cells =
            new AlbumCellModel([&sealed](MediaRef, int) { return openAndDecode(sealed); }, QStringLiteral("cell"));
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
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        last = clock.nsecsElapsed();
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
        state.SetIterationTime(longest / 1e9);
    }
    state.counters["longest_stall_ms"] = worst;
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
