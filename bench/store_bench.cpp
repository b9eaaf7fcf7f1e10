// The store: reading 1,000 content packs and 200 owned packs of 24 stickers; the
// store tab with 100 packs and the owned tab with 200, their first frame and a
// scrolled viewport; 50 cover pictures of 1024 px decoded at once, the UI thread's
// longest stall meanwhile and each picture's time on the decode pool.
#include "bench_support.h"
#include "commerce/content_api_service.h"
#include "commerce/content_providers.h"
#include "commerce/stickers_api_service.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/sticker_message.h"
#include "commerce/ui/store_screen.h"
#include "foundation/app_container.h"
#include "foundation/json_list.h"
#include "messaging/media_content_service.h"
#include "messaging/picture_decode.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <vector>

using namespace velto;

namespace {

QByteArray contentPacksBody(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        Json p = Json::object();
        p["pack_id"] = "pack-" + std::to_string(i);
        p["name"] = "작품 " + std::to_string(i);
        p["content_type"] = i % 4 == 0 ? "video" : "emoticon";
        p["status"] = "published";
        p["rating"] = "all";
        p["price_krw"] = (i % 3) * 1500;
        p["asset_count"] = 24;
        p["description"] = "한 줄 소개 " + std::to_string(i);
        p["creator_handle"] = "@creator" + std::to_string(i % 50);
        items.push_back(p);
    }
    Json body = Json::object();
    body["items"] = items;
    body["total"] = count;
    return QByteArray::fromStdString(body.dump());
}

QByteArray ownedPacksBody(int packs, int stickers)
{
    Json list = Json::array();
    for (int i = 0; i < packs; ++i) {
        Json p = Json::object();
        p["pack_id"] = "owned-" + std::to_string(i);
        p["name"] = "보유 팩 " + std::to_string(i);
        Json items = Json::array();
        for (int s = 0; s < stickers; ++s)
            items.push_back(Json{{"sticker_id", "s-" + std::to_string(i) + "-" + std::to_string(s)},
                                 {"glyph", s % 2 ? "🐻" : "🐼"},
                                 {"label", "곰"}});
        p["stickers"] = items;
        list.push_back(p);
    }
    return QByteArray::fromStdString(list.dump());
}

void BM_DecodeContentAndOwnedPacks(benchmark::State &state)
{
    const QByteArray content = contentPacksBody(1000);
    const QByteArray owned = ownedPacksBody(200, 24);
    for (auto _ : state) {
        const ContentPacksPage page = ContentApiService::pageFromBody(content);
        const QList<OwnedPack> packs = readJsonList<OwnedPack>(owned, "owned", &OwnedPack::fromJson);
        benchmark::DoNotOptimize(page.items.size() + packs.size());
    }
}
BENCHMARK(BM_DecodeContentAndOwnedPacks)->Unit(benchmark::kMillisecond);

// A container whose store providers answer at once with the data made here.
struct StoreData {
    std::unique_ptr<AppContainer> c = std::make_unique<AppContainer>();
    // The screen lets its providers go when it closes; these keep the ones made here.
    std::vector<std::shared_ptr<void>> held;
    AppContainer &operator*() const { return *c; }
    template <class T>
    void keep(const ProviderKey<T> &key, std::type_identity_t<std::shared_ptr<T>> value)
    {
        held.push_back(value);
        c->override(key, std::move(value));
    }
};

StoreData storeContainer(int contentCount, int ownedCount)
{
    StoreData c;
    // Covers and sticker pictures would go through the media content service; the
    // rows here have none, so a bare one will do.
    c.keep(storeImageLoaderProviderKey,
           std::make_shared<StoreImageLoader>(
               std::make_shared<MediaContentService>(std::shared_ptr<MediaCryptoService>(), MediaContentSettings{}),
               StorePictureSettings{}));
    const ContentPacksPage page = ContentApiService::pageFromBody(contentPacksBody(contentCount));
    const QList<OwnedPack> owned =
        readJsonList<OwnedPack>(ownedPacksBody(ownedCount, 24), "owned", &OwnedPack::fromJson);
    c.keep(latestContentPacksProviderKey,
           std::make_shared<LatestPacksNotifier>(
               [page](std::optional<QString>, qint64) -> QCoro::Task<ContentPacksPage> { co_return page; },
               [] { return std::optional<QString>(); }));
    c.keep(contentWeeklyTopProviderKey,
           std::make_shared<AsyncProvider<QList<ContentPack>>>(
               [page]() -> QCoro::Task<QList<ContentPack>> { co_return page.items.mid(0, 5); }));
    c.keep(storePacksProviderKey,
           std::make_shared<AsyncProvider<QList<StorePack>>>([]() -> QCoro::Task<QList<StorePack>> { co_return {}; }));
    c.keep(ownedStickersProviderKey, std::make_shared<AsyncProvider<QList<OwnedPack>>>(
                                         [owned]() -> QCoro::Task<QList<OwnedPack>> { co_return owned; }));
    c.keep(myContentPacksProviderKey, std::make_shared<AsyncProvider<QList<ContentPack>>>(
                                          []() -> QCoro::Task<QList<ContentPack>> { co_return {}; }));
    c.keep(myPacksProviderKey,
           std::make_shared<AsyncProvider<QList<StorePack>>>([]() -> QCoro::Task<QList<StorePack>> { co_return {}; }));
    return c;
}

struct StoreWindow {
    QWidget window;
    QImage frame{QSize(420, 860), QImage::Format_ARGB32_Premultiplied};
    StoreWindow() { window.resize(420, 860); }
    void paint(QWidget *w)
    {
        QPainter p(&frame);
        w->render(&p);
    }
};

void BM_StoreTabFirstFrame100(benchmark::State &state)
{
    auto c = storeContainer(100, 0);
    for (auto _ : state) {
        StoreWindow w;
        auto *screen = new StoreScreen(*c, nullptr, &w.window);
        screen->resize(w.window.size());
        w.window.show();
        QCoreApplication::processEvents();
        w.paint(&w.window);
        state.PauseTiming();
        delete screen;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreTabFirstFrame100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OwnedTabFirstFrame200(benchmark::State &state)
{
    auto c = storeContainer(0, 200);
    for (auto _ : state) {
        StoreWindow w;
        auto *screen = new StoreScreen(*c, nullptr, &w.window);
        screen->resize(w.window.size());
        screen->showTab(1);
        w.window.show();
        QCoreApplication::processEvents();
        w.paint(&w.window);
        state.PauseTiming();
        delete screen;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OwnedTabFirstFrame200)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class Scroll>
void scrollViewports(benchmark::State &state, QWidget *viewport, QScrollBar *bar, StoreWindow &w)
{
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        bar->setValue(bar->value() + viewport->height());
        w.paint(viewport);
    }
}

void BM_StoreTabScrollViewport(benchmark::State &state)
{
    auto c = storeContainer(100, 0);
    StoreWindow w;
    auto *screen = new StoreScreen(*c, nullptr, &w.window);
    screen->resize(w.window.size());
    w.window.show();
    QCoreApplication::processEvents();
    // All 100 rows in the list at once.
    while (latestContentPacksProvider(*c).value().value->items.size() < 100)
        bench::awaitVoid(latestContentPacksProvider(*c).loadMore());
    QCoreApplication::processEvents();
    QScrollArea *area = screen->storeTab()->scrollArea();
    scrollViewports<QScrollArea>(state, area->viewport(), area->verticalScrollBar(), w);
    delete screen;
}
BENCHMARK(BM_StoreTabScrollViewport)->Unit(benchmark::kMillisecond);

void BM_OwnedTabScrollViewport(benchmark::State &state)
{
    auto c = storeContainer(0, 200);
    StoreWindow w;
    auto *screen = new StoreScreen(*c, nullptr, &w.window);
    screen->resize(w.window.size());
    screen->showTab(1);
    w.window.show();
    QCoreApplication::processEvents();
    QListView *list = screen->ownedTab()->list();
    scrollViewports<QListView>(state, list->viewport(), list->verticalScrollBar(), w);
    delete screen;
}
BENCHMARK(BM_OwnedTabScrollViewport)->Unit(benchmark::kMillisecond);

QByteArray coverJpeg(int i)
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 1024; y += 32)
        for (int x = 0; x < 1024; x += 32)
            p.fillRect(x, y, 32, 32, QColor::fromHsv((x + y + i * 7) % 360, 160, 220));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

const PictureRequest kCoverThumb{QSize(64, 64), PictureRequest::Fit::Cover, 14};

// One cover to its 64-px thumbnail, as a pool job does it.
void BM_CoverThumbnailWorkerTime(benchmark::State &state)
{
    const QByteArray bytes = coverJpeg(1);
    const PictureLimits limits = stickerPictureLimits(PictureLimits{});
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePicture(bytes, kCoverThumb, limits).ok());
}
BENCHMARK(BM_CoverThumbnailWorkerTime)->Unit(benchmark::kMillisecond);

// 50 covers at once through the media content service's pool; the UI thread's
// longest gap between two ticks of a 1 ms timer meanwhile.
void BM_FiftyCoversAtOnceUiStall(benchmark::State &state)
{
    QList<QByteArray> covers;
    for (int i = 0; i < 50; ++i)
        covers << coverJpeg(i);
    MediaContentService content(std::shared_ptr<MediaCryptoService>(), MediaContentSettings{});
    qint64 worst = 0;
    for (auto _ : state) {
        int done = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        tick.start();
        for (const QByteArray &bytes : covers)
            [](MediaContentService &svc, QByteArray b, int &count) -> QCoro::Task<> {
                const MediaPicture picture = co_await svc.decode(b, kCoverThumb);
                benchmark::DoNotOptimize(picture.ok());
                ++count;
            }(content, bytes, done);
        while (done < covers.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worst = std::max(worst, stall);
    }
    state.counters["ui_stall_ms"] = double(worst);
}
BENCHMARK(BM_FiftyCoversAtOnceUiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
