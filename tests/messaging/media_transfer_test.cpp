// Media transfers against a storage host that stalls: the transfers give up after
// their silence time-out, and while they hang the API calls to the same host go on.
#include "messaging/media_api_service.h"
#include "core/rest_service.h"
#include "hostile_http_server.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(MediaTransfers, StalledDownloadsTimeOutWithoutStarvingTheApi)
{
    // One host for the API and the storage URLs, as the service runs it.
    HostileHttpServer host;
    ASSERT_TRUE(host.listen());
    host.setBehaviour([](const HostileHttpServer::Request &r, QTcpSocket *s) {
        if (r.target.startsWith("/storage/"))
            HostileHttpServer::stallAfterHeaders(s); // headers, then silence
        else
            HostileHttpServer::respond(s, 200, R"({"ok":true})");
    });
    MediaTransferSettings transfers;
    transfers.connectTimeoutMs = 2000;
    transfers.silenceTimeoutMs = 1500;
    const MediaApiService media(QStringLiteral("tok"), mediaRestOptions(host.origin() + QStringLiteral("/v1")),
                                storageRestOptions(transfers));

    // More stalled downloads than one host gets connections.
    constexpr int kStalled = 8;
    int failed = 0;
    std::vector<ApiException::Kind> kinds;
    for (int i = 0; i < kStalled; ++i) {
        [](const MediaApiService &m, QString url, int &done, std::vector<ApiException::Kind> &out) -> QCoro::Task<> {
            try {
                co_await m.downloadBytes(url);
            } catch (const ApiException &e) {
                out.push_back(e.kind());
            }
            ++done;
        }(media, host.origin() + QStringLiteral("/storage/blob-%1").arg(i), failed, kinds);
    }
    ASSERT_TRUE(runUntil([&] { return host.openConnections() >= 6; }, 5000));

    // An API call to the same host is answered at once, not queued behind them.
    QElapsedTimer timer;
    timer.start();
    RestOptions api = standardRestOptions(host.origin() + QStringLiteral("/v1"));
    api.connectTimeoutMs = 1000;
    const RestResponse reply = runTask(RestClient(api).get(QStringLiteral("/accounts/me")));
    EXPECT_EQ(reply.status, 200);
    EXPECT_LT(timer.elapsed(), 1000);

    // The stalled downloads end by themselves, each with a receive time-out.
    ASSERT_TRUE(runUntil([&] { return failed == kStalled; }, 10000));
    EXPECT_EQ(kinds, std::vector<ApiException::Kind>(kStalled, ApiException::Kind::ReceiveTimeout));
}

TEST(MediaTransfers, SlowButSteadyUploadsAndDownloadsComplete)
{
    HostileHttpServer host;
    ASSERT_TRUE(host.listen());
    host.setBehaviour([&](const HostileHttpServer::Request &r, QTcpSocket *s) {
        if (r.method == "GET")
            host.trickle(s, 20 * 4096, 4096, 100); // two seconds of 4 KB pieces
        else
            HostileHttpServer::respond(s, 200);
    });
    MediaTransferSettings transfers;
    transfers.silenceTimeoutMs = 700;
    const MediaApiService media(QStringLiteral("tok"), mediaRestOptions(host.origin() + QStringLiteral("/v1")),
                                storageRestOptions(transfers));
    EXPECT_EQ(runTask(media.downloadBytes(host.origin() + QStringLiteral("/storage/slow"))).size(), 20 * 4096);
    // A large upload: the connection counts as made once bytes move.
    const QByteArray blob(8 * 1024 * 1024, 'b');
    runTask(media.uploadBytes(blob, QStringLiteral("video/mp4"), host.origin() + QStringLiteral("/storage/up")));
    ASSERT_FALSE(host.requests().isEmpty());
    EXPECT_EQ(host.requests().last().body.size(), blob.size());
    EXPECT_TRUE(host.requests().last().header("Authorization").isEmpty());
}

// A server that drips a few bytes at a time never falls silent, so the silence
// time-out never fires; the rate floor ends the transfer by its size instead.
TEST(MediaTransfers, ADrippingDownloadIsCutOffByTheRateFloor)
{
    HostileHttpServer host;
    ASSERT_TRUE(host.listen());
    host.setBehaviour([&](const HostileHttpServer::Request &, QTcpSocket *s) {
        host.trickle(s, 1'000'000, 16, 100); // 160 bytes a second: well over an hour
    });
    MediaTransferSettings transfers;
    transfers.silenceTimeoutMs = 700;
    transfers.minBytesPerSecond = 4096;
    const MediaApiService media(QStringLiteral("tok"), mediaRestOptions(host.origin() + QStringLiteral("/v1")),
                                storageRestOptions(transfers));
    QElapsedTimer timer;
    timer.start();
    try {
        runTask(media.downloadBytes(host.origin() + QStringLiteral("/storage/drip")), 10000);
        FAIL() << "a dripping download must not complete";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.kind(), ApiException::Kind::ReceiveTimeout);
        EXPECT_TRUE(e.message().contains(QLatin1String("bytes per second"))) << e.message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 3000);
}
