// The media client against the fake service: the three upload steps, the storage
// calls without the token, the reading rules of the records and failures on the way.
#include "foundation/codec.h"
#include "messaging/media_api_service.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The fake service starts while members are built, declared before started and token so it exists
// first; SetUp stops the test if the start failed, then registers an account and keeps its token.
class MediaApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        token = addAccountWithToken(service, QStringLiteral("acc-1"));
    }
    // Builds a client whose session holds the given token; with nullopt the session has none and
    // calls are expected to fail before sending.
    MediaApiService serviceFor(std::optional<QString> accessToken)
    {
        const std::optional<AuthSession> session = loginWithToken(QStringLiteral("acc-1"), accessToken);
        return MediaApiService(AuthSessionFacade(session), mediaRestOptions(service.apiBase()));
    }
    // The fake's media state, where created objects and their bytes are kept.
    FakeMedia &media() { return service.state<FakeMedia>(); }

    FakeService service;
    bool started = service.start();
    QString token;
};

// Fills size bytes from i*131+7 masked to 8 bits: i = 0 gives 7, i = 1 gives 138, i = 2 gives 13;
// 131 is odd, so every 256 consecutive bytes hold each value once.
QByteArray binaryBlob(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 131 + 7) & 0xff); // every byte value, NULs included
    return out;
}

} // namespace

TEST_F(MediaApiTest, UploadThenDownloadKeepsTheTokenAwayFromStorage)
{
    const MediaApiService api = serviceFor(token);
    struct Case {
        QByteArray bytes;
        QString mime;
        bool e2e;
    };
    // The cases run from empty to 3145745 bytes, with both settings of the e2e flag.
    const Case cases[] = {
        {QByteArray(), QStringLiteral("application/octet-stream"), true}, // zero bytes: "content-length" 0
        {QByteArrayLiteral("hello"), QStringLiteral("audio/aac"), false},
        {binaryBlob(3 * 1024 * 1024 + 17), QStringLiteral("video/mp4"), false}, // one PUT, not chunked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // Cleared per case so the counts below cover one upload only.
        service.clearRequests();
        const MediaInfo info = runTask(api.uploadMedia(c.bytes, c.e2e, c.mime), 30000);
        ASSERT_TRUE(info.downloadUrl.has_value());

        // An upload is exactly three requests in order: create, PUT of the bytes, finalize.
        ASSERT_EQ(service.requests().size(), 3);
        const FakeRequest &create = service.requests()[0];
        EXPECT_EQ(create.rawPath, QStringLiteral("/v1/media"));
        EXPECT_EQ(create.bearer(), token);
        EXPECT_EQ(create.header("Content-Type"), "application/json");
        // The create body carries mime, byte count and flag as one JSON object.
        EXPECT_EQ(create.body, dumpJson(Json{{"mime", ss(c.mime)}, {"size_bytes", c.bytes.size()}, {"is_e2e", c.e2e}}));

        const FakeRequest &put = service.requests()[1];
        EXPECT_EQ(put.method, "PUT");
        // The PUT goes to the storage path named by the new media id, with no token, no chunked
        // encoding and no Accept header; its type is the caller's mime.
        EXPECT_EQ(put.path, QStringLiteral("/storage/") + info.mediaId);
        EXPECT_TRUE(put.header("Authorization").isEmpty());
        EXPECT_TRUE(put.header("Transfer-Encoding").isEmpty());
        EXPECT_TRUE(put.header("Accept").isEmpty());
        EXPECT_EQ(put.header("Content-Type"), c.mime.toUtf8());
        EXPECT_EQ(put.header("Content-Length"), QByteArray::number(c.bytes.size()));
        // Exactly one content-length header, matched case-insensitively, so the length is neither
        // missing nor sent twice.
        EXPECT_EQ(
            std::count_if(put.headers.begin(), put.headers.end(),
                          [](const auto &h) { return h.first.compare("content-length", Qt::CaseInsensitive) == 0; }),
            1);
        EXPECT_EQ(put.body, c.bytes);

        const FakeRequest &finalize = service.requests()[2];
        EXPECT_EQ(finalize.rawPath, QStringLiteral("/v1/media/") + info.mediaId + QStringLiteral("/finalize"));
        EXPECT_EQ(finalize.bearer(), token);
        EXPECT_TRUE(finalize.body.isEmpty());

        const FakeMediaObject &stored = media().objects[info.mediaId];
        EXPECT_EQ(stored.isE2e, c.e2e);
        EXPECT_EQ(stored.bytes, c.bytes);

        // Reading the record back gives the same info the upload returned.
        EXPECT_EQ(runTask(api.getMedia(info.mediaId)), info);
        service.clearRequests();
        // The download is one request to the storage URL, again without the token.
        const QByteArray back = runTask(api.downloadBytes(*info.downloadUrl), 30000);
        EXPECT_EQ(back, c.bytes);
        ASSERT_EQ(service.requests().size(), 1);
        EXPECT_TRUE(service.requests()[0].header("Authorization").isEmpty());
    }
}

TEST_F(MediaApiTest, StepsOneByOneAndIdsStayOnePathSegment)
{
    const MediaApiService api = serviceFor(token);
    const MediaCreated created = runTask(api.createMedia(true, QStringLiteral("image/png"), 3));
    // The created record's storage URI is the fake bucket prefix plus the media id.
    EXPECT_EQ(created.gcsUri, QStringLiteral("gs://velto-fake-media/") + created.mediaId);

    // Finalised before the bytes arrived: a record without a download URL.
    const MediaInfo early = runTask(api.finalizeMedia(created.mediaId));
    EXPECT_EQ(early.mediaId, created.mediaId);
    EXPECT_FALSE(early.downloadUrl.has_value());

    // The bytes go to the upload URL from create; only a finalize after that yields a download
    // URL.
    runTask(api.uploadBytes(QByteArrayLiteral("png"), QStringLiteral("image/png"), created.uploadUrl));
    EXPECT_TRUE(runTask(api.finalizeMedia(created.mediaId)).downloadUrl.has_value());

    try {
        // The request path shows slash and question mark percent-encoded while the dots stay, so
        // the whole id is one path segment and the fake answers 404.
        runTask(api.getMedia(QStringLiteral("../x/y?z")));
        FAIL() << "an unknown id must fail";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 404);
    }
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/media/..%2Fx%2Fy%3Fz"));
}

TEST_F(MediaApiTest, FailedPutNeverFinalises)
{
    const MediaApiService api = serviceFor(token);
    // The next PUT to any storage object answers 403 with that body.
    service.failNext("PUT", QStringLiteral("/storage/:id"), 403, "AccessDenied");
    try {
        runTask(api.uploadMedia(QByteArrayLiteral("data"), false, QStringLiteral("audio/aac")));
        FAIL() << "the PUT failure must end the upload";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.body(), "AccessDenied");
    }
    // Create ran once and finalize never, so the failed PUT ended the steps.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/media")), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/media/:id/finalize")), 0);
    // The created object remains on the fake, not marked uploaded.
    ASSERT_EQ(media().objects.size(), 1); // the created object stays
    EXPECT_FALSE(media().objects.first().uploaded());
}

TEST_F(MediaApiTest, FailuresOfTheApiStepsPassThrough)
{
    // No token: no request at all.
    const MediaApiService anonymous = serviceFor(std::nullopt);
    // Without a token both calls throw StateError and send nothing, as the empty request log
    // shows.
    EXPECT_THROW(runTask(anonymous.uploadMedia(QByteArrayLiteral("x"), false, QStringLiteral("audio/aac"))),
                 StateError);
    EXPECT_THROW(runTask(anonymous.getMedia(QStringLiteral("media-1"))), StateError);
    EXPECT_TRUE(service.requests().isEmpty());

    const MediaApiService api = serviceFor(token);
    // An empty reply body where a record is due.
    service.failNext("POST", QStringLiteral("/v1/media"), 200, {});
    EXPECT_THROW(runTask(api.uploadMedia(QByteArrayLiteral("x"), false, QStringLiteral("audio/aac"))), FormatError);

    // A finalize reply that breaks the reading rules fails the upload after the PUT.
    media().editInfo = [](Json &j) { j.erase("scan_status"); };
    EXPECT_THROW(runTask(api.uploadMedia(QByteArrayLiteral("x"), false, QStringLiteral("audio/aac"))), FormatError);
    EXPECT_EQ(service.countTo("PUT", QStringLiteral("/storage/:id")), 1);

    // A storage download that fails surfaces with its status.
    media().editInfo = nullptr;
    try {
        runTask(api.downloadBytes(service.origin() + QStringLiteral("/storage/nothing-here")));
        FAIL() << "a missing object must fail";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 404);
    }
}

TEST(MediaRecords, ReadingRules)
{
    const Json info = Json::parse(R"({"media_id":"m1","mime":"image/png","size_bytes":12,"is_e2e":true,
                                      "scan_status":"clean","uploaded":true,"download_url":"https://s/m1"})");
    // A full record reads into the id and the download URL.
    EXPECT_EQ(MediaInfo::fromJson(info), (MediaInfo{QStringLiteral("m1"), QStringLiteral("https://s/m1")}));

    struct Edit {
        const char *what;
        std::function<void(Json &)> edit;
        bool ok;
        bool hasUrl;
    };
    // Rules: download_url may be missing or null, is_e2e and uploaded may be missing, and a size
    // of 12.0 is accepted; scan_status, media_id, mime and size_bytes are required, each field
    // must have its JSON type, and the record must be an object.
    const Edit edits[] = {
        {"no download_url", [](Json &j) { j.erase("download_url"); }, true, false},
        {"null download_url", [](Json &j) { j["download_url"] = nullptr; }, true, false},
        {"no optional flags",
         [](Json &j) {
             j.erase("is_e2e");
             j.erase("uploaded");
         },
         true, true},
        {"fractional size", [](Json &j) { j["size_bytes"] = 12.0; }, true, true},
        {"no scan_status", [](Json &j) { j.erase("scan_status"); }, false, false},
        {"no media_id", [](Json &j) { j.erase("media_id"); }, false, false},
        {"no mime", [](Json &j) { j.erase("mime"); }, false, false},
        {"no size_bytes", [](Json &j) { j.erase("size_bytes"); }, false, false},
        {"size as text", [](Json &j) { j["size_bytes"] = "12"; }, false, false},
        {"is_e2e as text", [](Json &j) { j["is_e2e"] = "true"; }, false, false},
        {"uploaded as number", [](Json &j) { j["uploaded"] = 1; }, false, false},
        {"download_url as number", [](Json &j) { j["download_url"] = 5; }, false, false},
        {"not an object", [](Json &j) { j = Json::array(); }, false, false},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        Json j = info;
        e.edit(j);
        if (e.ok)
            EXPECT_EQ(MediaInfo::fromJson(j).downloadUrl.has_value(), e.hasUrl);
        else
            EXPECT_THROW(MediaInfo::fromJson(j), FormatError);
    }

    const Json created =
        Json::parse(R"({"media_id":"m1","gcs_uri":"gs://b/m1","upload_url":"https://s/up","scan_status":"pending"})");
    EXPECT_EQ(MediaCreated::fromJson(created),
              (MediaCreated{QStringLiteral("m1"), QStringLiteral("gs://b/m1"), QStringLiteral("https://s/up")}));
    // Each of the four create fields is required, and a number in place of its text also fails.
    for (const char *key : {"media_id", "gcs_uri", "upload_url", "scan_status"}) {
        SCOPED_TRACE(key);
        Json missing = created;
        missing.erase(key);
        EXPECT_THROW(MediaCreated::fromJson(missing), FormatError);
        Json mistyped = created;
        mistyped[key] = 1;
        EXPECT_THROW(MediaCreated::fromJson(mistyped), FormatError);
    }
}

TEST(MediaRecords, ClientOptions)
{
    // Built here from a plain string rather than a session.
    const MediaApiService api(QStringLiteral("t"), mediaRestOptions(QStringLiteral("http://h/v1")));
    EXPECT_EQ(api.client()->options().baseUrl, QStringLiteral("http://h/v1"));
    EXPECT_EQ(api.client()->options().connectTimeoutMs, 10000);
    EXPECT_EQ(api.client()->options().receiveTimeoutMs, 30000);
    EXPECT_EQ(api.client()->options().defaultHeaders, RestOptions::jsonHeaders());
    // The storage client has no base URL and no default headers, so the API client's JSON headers
    // never reach storage URLs; it gets a shorter 15000 receive limit and its own timeout and
    // redirect modes.
    const RestOptions &storage = api.storageClient()->options();
    EXPECT_TRUE(storage.baseUrl.isEmpty());
    EXPECT_TRUE(storage.defaultHeaders.isEmpty());
    EXPECT_EQ(storage.connectTimeoutMs, 10000);
    EXPECT_EQ(storage.receiveTimeoutMs, 15000);
    EXPECT_EQ(storage.receiveTimeout, ReceiveTimeout::Silence);
    EXPECT_EQ(storage.redirects, RedirectPolicy::NoLessSafe);
}
