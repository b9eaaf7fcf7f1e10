// The store's clients through the fake service: sticker packs of the active space,
// content packs of the life login, their strict records, the listing's query and
// answer shapes, request bodies, paging of the latest list and ids in paths.
#include "commerce/content_api_service.h"
#include "commerce/content_providers.h"
#include "commerce/stickers_api_service.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "fake_store.h"
#include "foundation/api_exception.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

int storeApiStatus(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ApiException &e) {
        return e.status().value_or(0);
    }
    return 0;
}

Json storeJson(const char *text) { return parseJson(QByteArray(text)); }

Json contentPackOf(const QString &id, const QString &type, const QString &status = QStringLiteral("published"))
{
    Json p = Json::object();
    p["pack_id"] = ss(id);
    p["name"] = ss(QStringLiteral("작품 ") + id);
    p["content_type"] = ss(type);
    p["status"] = ss(status);
    p["price_krw"] = 0;
    return p;
}

class StoreClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        token = addAccountWithToken(service, QStringLiteral("acc-store"));
    }
    FakeService service;
    QString token;
};

} // namespace

TEST(StoreRecords, StickerPacksReadStrictlyWithTheirDefaults)
{
    const StorePack bare = StorePack::fromJson(storeJson(R"({"pack_id":"p"})"));
    EXPECT_EQ(bare.status, QStringLiteral("official"));
    EXPECT_TRUE(bare.isOfficial());
    EXPECT_FALSE(bare.owned);
    EXPECT_EQ(bare.priceKrw, 0);
    EXPECT_EQ(bare.name, QString());

    const StorePack full = StorePack::fromJson(storeJson(
        R"({"pack_id":"p","code":"c","name":"곰","description":"d","is_premium":true,"price_krw":1500.7,
            "sticker_count":24,"preview":["🐻","🐼"],"owned":true,"is_mine":false,"status":"draft"})"));
    EXPECT_EQ(full.priceKrw, 1500);
    EXPECT_EQ(full.preview, (QStringList{QStringLiteral("🐻"), QStringLiteral("🐼")}));
    EXPECT_FALSE(full.isOfficial());

    const char *broken[] = {
        R"({"name":"no id"})",         R"({"pack_id":"p","preview":["🐻",3]})",  R"({"pack_id":"p","owned":"yes"})",
        R"({"pack_id":"p","code":7})", R"({"pack_id":"p","price_krw":"1000"})",
    };
    for (const char *text : broken)
        EXPECT_THROW(StorePack::fromJson(storeJson(text)), FormatError) << text;

    const PackDetail detail = PackDetail::fromJson(storeJson(
        R"({"pack_id":"p","status":"official","stickers":[{"sticker_id":"s1","glyph":""},
            {"sticker_id":"s2","glyph":"🐻","image_url":"https://img/s2.png"}]})"));
    ASSERT_EQ(detail.stickers.size(), 2);
    EXPECT_FALSE(detail.stickers[0].isGlyph());
    EXPECT_TRUE(detail.stickers[1].isGlyph());
    EXPECT_THROW(PackDetail::fromJson(storeJson(R"({"pack_id":"p","stickers":[{"glyph":"x"}]})")), FormatError);
    EXPECT_THROW(PackDetail::fromJson(storeJson(R"({"pack_id":"p","status":1})")), FormatError);
}

TEST(StoreRecords, ContentRecordsReadStrictlyAndAssetsSortByOrder)
{
    const ContentPack bare = ContentPack::fromJson(storeJson(R"({"pack_id":"c"})"));
    EXPECT_TRUE(bare.isEmoticon());
    EXPECT_EQ(bare.status, QStringLiteral("draft"));
    EXPECT_THROW(ContentPack::fromJson(storeJson(R"({"pack_id":"c","rating":18})")), FormatError);
    EXPECT_THROW(ContentPack::fromJson(storeJson(R"({"pack_id":"c","asset_count":true})")), FormatError);

    const ContentPackDetail detail = ContentPackDetail::fromJson(
        storeJson(R"({"pack_id":"c","content_type":"webtoon_static","assets":[{"asset_id":"a3","order":3},
            {"asset_id":"a1","order":1,"video_url":"https://v"},{"asset_id":"a0"},{"asset_id":"a2","order":2.9}]})"));
    QStringList order;
    for (const ContentAsset &a : detail.assets)
        order << a.assetId;
    EXPECT_EQ(order, (QStringList{"a0", "a1", "a2", "a3"}));
    EXPECT_THROW(ContentPackDetail::fromJson(storeJson(R"({"pack_id":"c","assets":[{"asset_id":"a","video_url":1}]})")),
                 FormatError);

    const StudioAnalytics analytics = StudioAnalytics::fromJson(storeJson(
        R"({"total_downloads":12.8,"by_type":{"video":3,"emoticon":9.5},"weekly":[{"week_label":"1주","downloads":4},{}]})"));
    EXPECT_EQ(analytics.totalDownloads, 12);
    EXPECT_EQ(analytics.byType, (QList<QPair<QString, qint64>>{{"video", 3}, {"emoticon", 9}}));
    EXPECT_EQ(analytics.weekly, (QList<WeeklyRow>{{QStringLiteral("1주"), 4}, {QString(), 0}}));
    for (const char *text : {R"({"by_type":{"video":"3"}})", R"({"by_type":{"video":null}})", R"({"by_type":[]})",
                             R"({"weekly":[{"downloads":"x"}]})"})
        EXPECT_THROW(StudioAnalytics::fromJson(storeJson(text)), FormatError) << text;
}

TEST(StoreRecords, ListingQueryKeepsItsOrderAndBodiesTheirKeys)
{
    struct Case {
        std::optional<QString> type;
        int limit;
        ContentListQuery query;
        const char *path;
    };
    const Case cases[] = {
        {QStringLiteral("video"), 10, {}, "/content/packs?content_type=video&limit=10&offset=0&sort=latest"},
        {std::nullopt,
         5,
         {.published = true, .sort = QStringLiteral("weekly_top")},
         "/content/packs?status=published&limit=5&offset=0&sort=weekly_top"},
        {QStringLiteral("anime"),
         100,
         {.myPacks = true, .offset = 20, .published = true},
         "/content/packs?content_type=anime&status=published&owner=me&limit=100&offset=20&sort=latest"},
        {QStringLiteral("a&b=c"), 1, {}, "/content/packs?content_type=a%26b%3Dc&limit=1&offset=0&sort=latest"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContentApiService::listingPath(c.type, c.limit, c.query), QString::fromUtf8(c.path)) << c.path;

    EXPECT_EQ(ContentApiService::createBody("n", "video", QString()).dump(), R"({"name":"n","content_type":"video"})");
    EXPECT_EQ(ContentApiService::createBody("n", "video", QStringLiteral("d")).dump(),
              R"({"name":"n","content_type":"video","description":"d"})");
    EXPECT_EQ(ContentApiService::publishBody(3000, "all").dump(),
              R"({"status":"published","price_krw":3000,"rating":"all"})");
    EXPECT_EQ(ContentApiService::assetBody(QStringLiteral("gs://x"), QStringLiteral("🐻")).dump(),
              R"({"glyph":"🐻","asset_uri":"gs://x"})");
    EXPECT_EQ(ContentApiService::assetBody(std::nullopt, std::nullopt).dump(), "{}");
    EXPECT_EQ(ContentApiService::reportBody("spam", QString()).dump(), R"({"reason":"spam"})");
    EXPECT_EQ(ContentApiService::reportBody("other", QStringLiteral("x")).dump(), R"({"reason":"other","detail":"x"})");

    struct Shape {
        const char *body;
        qsizetype items;
        qint64 total;
    };
    const char *pack = R"({"pack_id":"c"})";
    const QString three = QStringLiteral("[%1,%1,%1]").arg(QLatin1String(pack));
    const Shape shapes[] = {
        {"[]", 0, 0},
        {R"({"items":[{"pack_id":"a"},{"pack_id":"b"}]})", 2, 2},
        {R"({"items":[{"pack_id":"a"}],"total":25})", 1, 25},
        {R"({"total":4})", 0, 4},
    };
    const ContentPacksPage bare = ContentApiService::pageFromBody(three.toUtf8());
    EXPECT_EQ(bare.items.size(), 3);
    EXPECT_EQ(bare.total, 3);
    for (const Shape &s : shapes) {
        const ContentPacksPage page = ContentApiService::pageFromBody(QByteArray(s.body));
        EXPECT_EQ(page.items.size(), s.items) << s.body;
        EXPECT_EQ(page.total, s.total) << s.body;
        EXPECT_FALSE(page.loadingMore);
    }
    for (const char *body : {"null", "\"x\"", R"({"items":{}})", R"({"items":[],"total":"3"})", "[1]"})
        EXPECT_THROW(ContentApiService::pageFromBody(QByteArray(body)), FormatError) << body;
}

TEST_F(StoreClientsTest, StickerPacksAreOfferedDetailedAndAcquiredPerAccount)
{
    addFakeStickerPack(service, storeJson(R"({"pack_id":"free","name":"곰","preview":["🐻"]})"),
                       storeJson(R"([{"sticker_id":"s-bear","glyph":"🐻"}])"));
    addFakeStickerPack(service, storeJson(R"({"pack_id":"paid","name":"판다","price_krw":1200})"),
                       storeJson(R"([{"sticker_id":"s-panda","glyph":"🐼"}])"));
    addFakeStickerPack(service, storeJson(R"({"pack_id":"legacy","name":"옛날","status":"draft"})"), Json::array(),
                       QStringLiteral("acc-store"));
    StickersApiService api(token, standardRestOptions(service.apiBase()));

    const QList<StorePack> offered = runTask(api.listPacks(QStringLiteral("store")));
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].stickerCount, 1);
    EXPECT_FALSE(offered[0].owned);
    const QList<StorePack> mine = runTask(api.listPacks(QStringLiteral("mine")));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].status, QStringLiteral("draft"));
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/stickers/packs")).last().rawPath + QLatin1Char('?') +
                  service.requestsTo("GET", QStringLiteral("/v1/stickers/packs")).last().query.toString(),
              QStringLiteral("/v1/stickers/packs?scope=mine"));

    EXPECT_EQ(storeApiStatus([&] { runTask(api.acquire(QStringLiteral("paid"))); }), 409);
    EXPECT_EQ(storeApiStatus([&] { runTask(api.acquire(QStringLiteral("nope"))); }), 404);
    service.state<FakeStickerShop>().acquireForbidden = 1;
    EXPECT_EQ(storeApiStatus([&] { runTask(api.acquire(QStringLiteral("free"))); }), 403);
    runTask(api.acquire(QStringLiteral("free")));
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("/v1/stickers/packs/free/acquire")).last().body.isEmpty());

    const PackDetail detail = runTask(api.getPack(QStringLiteral("free")));
    EXPECT_TRUE(detail.owned);
    ASSERT_EQ(detail.stickers.size(), 1);
    EXPECT_EQ(detail.stickers[0].stickerId, QStringLiteral("s-bear"));
    const QList<OwnedPack> owned = runTask(api.listOwned());
    ASSERT_EQ(owned.size(), 1);
    EXPECT_EQ(owned[0].name, QStringLiteral("곰"));
    EXPECT_EQ(runTask(api.resolveSticker(QStringLiteral("s-bear"))).glyph, QStringLiteral("🐻"));

    // Another account owns nothing of it.
    StickersApiService other(addAccountWithToken(service, QStringLiteral("acc-other")),
                             standardRestOptions(service.apiBase()));
    EXPECT_FALSE(runTask(other.listPacks(QStringLiteral("store")))[0].owned);
    EXPECT_TRUE(runTask(other.listOwned()).isEmpty());

    // A null list is the empty list; an object where a list belongs fails.
    service.failNext("GET", QStringLiteral("/v1/stickers/packs"), 200, "null");
    EXPECT_TRUE(runTask(api.listPacks(QStringLiteral("store"))).isEmpty());
    service.failNext("GET", QStringLiteral("/v1/stickers/packs"), 200, R"({"items":[]})");
    EXPECT_THROW(runTask(api.listPacks(QStringLiteral("store"))), FormatError);
    service.failNext("GET", QStringLiteral("/v1/stickers/packs/:id"), 200, "null");
    EXPECT_THROW(runTask(api.getPack(QStringLiteral("free"))), FormatError);
}

TEST_F(StoreClientsTest, IdsTravelAsOnePathSegmentAndAnEmptyIdSendsNothing)
{
    StickersApiService stickers(token, standardRestOptions(service.apiBase()));
    ContentApiService content(token, standardRestOptions(service.apiBase()));
    struct Case {
        const char *id;
        const char *segment;
    };
    const Case cases[] = {{"../", "..%2F"}, {"?", "%3F"}, {"#", "%23"},
                          {"%2F", "%252F"}, {"/", "%2F"}, {"a b", "a%20b"}};
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        const QString seg = QString::fromUtf8(c.segment);
        service.clearRequests();
        storeApiStatus([&] { runTask(stickers.getPack(id)); });
        storeApiStatus([&] { runTask(stickers.acquire(id)); });
        storeApiStatus([&] { runTask(stickers.resolveSticker(id)); });
        storeApiStatus([&] { runTask(content.getContentPackDetail(id)); });
        storeApiStatus([&] { runTask(content.updateContentPack(id, 0, QStringLiteral("all"))); });
        storeApiStatus([&] { runTask(content.addPackAsset(id, std::nullopt, QStringLiteral("x"))); });
        storeApiStatus([&] { runTask(content.reportPack(id, QStringLiteral("spam"), std::nullopt)); });
        QStringList raw;
        for (const FakeRequest &r : service.requests())
            raw << r.rawPath;
        EXPECT_EQ(raw, (QStringList{"/v1/stickers/packs/" + seg, "/v1/stickers/packs/" + seg + "/acquire",
                                    "/v1/stickers/items/" + seg, "/v1/content/packs/" + seg, "/v1/content/packs/" + seg,
                                    "/v1/content/packs/" + seg + "/assets", "/v1/content/packs/" + seg + "/report"}))
            << c.id << ": " << raw.join(' ').toStdString();
    }
    service.clearRequests();
    // A bare dot-segment would be resolved away by the URL parser, even encoded.
    EXPECT_THROW(runTask(stickers.getPack(QStringLiteral(".."))), ArgumentError);
    EXPECT_THROW(runTask(content.getContentPackDetail(QStringLiteral("."))), ArgumentError);
    EXPECT_THROW(runTask(stickers.getPack(QString())), ArgumentError);
    EXPECT_THROW(runTask(stickers.acquire(QString())), ArgumentError);
    EXPECT_THROW(runTask(stickers.resolveSticker(QString())), ArgumentError);
    EXPECT_THROW(runTask(content.getContentPackDetail(QString())), ArgumentError);
    EXPECT_THROW(runTask(content.reportPack(QString(), QStringLiteral("spam"), std::nullopt)), ArgumentError);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(StoreClientsTest, ContentPacksAreListedExactlyCreatedFilledPublishedAndReported)
{
    const QString otherToken = addAccountWithToken(service, QStringLiteral("acc-creator"));
    addFakeContentPack(service, contentPackOf("v1", "video"), QStringLiteral("acc-creator"));
    addFakeContentPack(service, contentPackOf("e1", "emoticon"), QStringLiteral("acc-creator"));
    addFakeContentPack(service, contentPackOf("d1", "emoticon", "draft"), QStringLiteral("acc-creator"));
    ContentApiService api(token, standardRestOptions(service.apiBase()));
    ContentApiService creator(otherToken, standardRestOptions(service.apiBase()));

    const ContentPacksPage latest = runTask(api.getContentPacks(std::nullopt, 10, ContentListQuery{.published = true}));
    ASSERT_EQ(latest.items.size(), 2);
    EXPECT_EQ(latest.items[0].packId, QStringLiteral("e1")); // latest first
    EXPECT_EQ(runTask(api.getContentPacks(QStringLiteral("video"), 10)).items.size(), 1);
    service.state<FakeContent>().bareArray = true;
    EXPECT_EQ(runTask(creator.getContentPacks(std::nullopt, 10, ContentListQuery{.myPacks = true})).total, 3);
    service.state<FakeContent>().bareArray = false;
    EXPECT_THROW(runTask(api.getContentPackDetail(QStringLiteral("d1"))), ApiException); // another's draft

    // A draft of the caller, its glyph and its uploaded picture, then published.
    const ContentPack made =
        runTask(api.createContentPack(QStringLiteral("새 작품"), QStringLiteral("emoticon"), QString()));
    EXPECT_EQ(made.status, QStringLiteral("draft"));
    EXPECT_FALSE(service.requestsTo("POST", QStringLiteral("/v1/content/packs")).last().json().contains("description"));
    runTask(api.addPackAsset(made.packId, std::nullopt, QStringLiteral("🐻")));
    FakeMediaObject mine{QStringLiteral("m-mine"), QStringLiteral("acc-store"), QStringLiteral("image/png"), 3};
    mine.bytes = QByteArray("png");
    mine.finalized = true;
    FakeMediaObject theirs = mine;
    theirs.mediaId = QStringLiteral("m-theirs");
    theirs.ownerAccountId = QStringLiteral("acc-creator");
    FakeMediaObject unfinished = mine;
    unfinished.mediaId = QStringLiteral("m-open");
    unfinished.finalized = false;
    for (const FakeMediaObject &o : {mine, theirs, unfinished})
        service.state<FakeMedia>().objects.insert(o.mediaId, o);
    EXPECT_EQ(storeApiStatus([&] {
                  runTask(
                      api.addPackAsset(made.packId, QStringLiteral("gs://velto-fake-media/m-theirs"), std::nullopt));
              }),
              403);
    EXPECT_EQ(storeApiStatus([&] {
                  runTask(api.addPackAsset(made.packId, QStringLiteral("gs://velto-fake-media/m-open"), std::nullopt));
              }),
              400);
    runTask(api.addPackAsset(made.packId, QStringLiteral("gs://velto-fake-media/m-mine"), std::nullopt));
    EXPECT_EQ(service.state<FakeContent>().byId(made.packId)->assets.last().mediaOwnerAccountId,
              QStringLiteral("acc-store"));

    service.state<FakeContent>().publishForbidden = 1;
    EXPECT_EQ(storeApiStatus([&] { runTask(api.updateContentPack(made.packId, 3000, QStringLiteral("all"))); }), 403);
    EXPECT_EQ(storeApiStatus([&] { runTask(creator.updateContentPack(made.packId, 0, QStringLiteral("all"))); }), 404);
    const ContentPack published = runTask(api.updateContentPack(made.packId, 3000, QStringLiteral("all")));
    EXPECT_EQ(published.status, QStringLiteral("published"));
    EXPECT_EQ(published.priceKrw, 3000);

    const ContentPackDetail detail = runTask(creator.getContentPackDetail(made.packId));
    ASSERT_EQ(detail.assets.size(), 2);
    EXPECT_EQ(detail.assets[0].glyph, QStringLiteral("🐻"));
    EXPECT_TRUE(detail.assets[1].imageUrl->endsWith(QStringLiteral("/storage/m-mine")));

    runTask(creator.reportPack(made.packId, QStringLiteral("copyright"), QStringLiteral("  ")));
    ASSERT_EQ(service.state<FakeContent>().reports.size(), 1);
    EXPECT_EQ(service.state<FakeContent>().reports[0].body.dump(), R"({"reason":"copyright","detail":"  "})");

    service.state<FakeContent>().analytics = storeJson(R"({"total_downloads":5,"by_type":{"video":"5"}})");
    EXPECT_THROW(runTask(api.getStudioAnalytics()), FormatError);
}

TEST_F(StoreClientsTest, LatestListPagesKeepsItsPacksOnAFailedPageAndRestartsOnAFilter)
{
    for (int i = 0; i < 25; ++i)
        addFakeContentPack(service, contentPackOf(QStringLiteral("p%1").arg(i), i % 5 == 0 ? "video" : "emoticon"),
                           QStringLiteral("acc-store"));
    auto c = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());
    LatestPacksNotifier &latest = latestContentPacksProvider(*c);
    runTask(latest.settled());
    ASSERT_TRUE(latest.value().hasValue());
    EXPECT_EQ(latest.value().value->items.size(), 10);
    EXPECT_EQ(latest.value().value->total, 25);

    service.failNext("GET", QStringLiteral("/v1/content/packs"), 500);
    runTask(latest.loadMore());
    EXPECT_EQ(latest.value().value->items.size(), 10);
    EXPECT_FALSE(latest.value().value->loadingMore);
    runTask(latest.loadMore());
    EXPECT_EQ(latest.value().value->items.size(), 20);
    const auto sent = service.requestsTo("GET", QStringLiteral("/v1/content/packs"));
    EXPECT_EQ(sent[sent.size() - 2].query.queryItemValue("offset"), QStringLiteral("10")); // the failed one
    EXPECT_EQ(sent.last().query.queryItemValue("offset"), QStringLiteral("10"));

    // Two taps at once ask once; the last page ends the paging.
    const int before = service.countTo("GET", QStringLiteral("/v1/content/packs"));
    auto first = latest.loadMore();
    auto second = latest.loadMore();
    EXPECT_TRUE(latest.value().value->loadingMore);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(latest.value().value->items.size(), 25);
    runTask(latest.loadMore());
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/content/packs")), before + 1);

    storeContentTypeFilterProvider(*c).set(QStringLiteral("video"));
    EXPECT_TRUE(latest.value().isLoading());
    runTask(latest.settled());
    EXPECT_EQ(latest.value().value->items.size(), 5);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/content/packs")).last().query.toString(),
              QStringLiteral("content_type=video&status=published&limit=10&offset=0&sort=latest"));
}

TEST_F(StoreClientsTest, StickersFollowTheActiveSpaceAndContentStaysWithLife)
{
    auto c = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(*c);
    AsyncProvider<QList<OwnedPack>> &owned = ownedStickersProvider(*c);
    runTask(owned.settled());
    const QString lifeToken = spaceSessionServiceProvider(*c)->lifeSession()->accessToken;
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/stickers/owned")).last().bearer(), lifeToken);

    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*c).set(VeltoSpace::Work);
    runTask(owned.settled());
    const QString workToken = spaceSessionServiceProvider(*c)->workSession()->accessToken;
    ASSERT_NE(workToken, lifeToken);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/stickers/owned")).last().bearer(), workToken);

    EXPECT_EQ(contentApiServiceProvider(*c), content);
    runTask(content->getStudioAnalytics());
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/content/studio/analytics")).last().bearer(), lifeToken);
}
