// The REST wrapper against a hostile HTTP server with a second origin: redirects
// that would carry the bearer or the body elsewhere, and bodies without end.
#include "foundation/rest_client.h"
#include "fake_service.h"
#include "hostile_http_server.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct HostileRest : ::testing::Test {
    HostileHttpServer api;   // the service's origin, turned hostile
    HostileHttpServer other; // somewhere else
    void SetUp() override
    {
        ASSERT_TRUE(api.listen());
        ASSERT_TRUE(other.listen());
        other.setBehaviour([](const auto &, QTcpSocket *s) { HostileHttpServer::respond(s, 200, "{}"); });
    }
    RestClient client(RestOptions options = {})
    {
        options.baseUrl = api.origin() + QStringLiteral("/v1");
        options.connectTimeoutMs = 5000;
        options.receiveTimeoutMs = 5000;
        return RestClient(std::move(options));
    }
};

template <class E>
E expectFailure(QCoro::Task<RestResponse> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another failure: " << e.what();
        throw;
    }
    ADD_FAILURE() << "the call succeeded";
    throw std::logic_error("no failure");
}

} // namespace

TEST_F(HostileRest, BearerAndBodyNeverFollowARedirectToAnotherOrigin)
{
    struct Case {
        QByteArray method;
        int status;
        bool localhost; // the same port under another host name is another origin too
    };
    const Case cases[] = {{"GET", 302, false},  {"GET", 301, false}, {"POST", 303, false},
                          {"POST", 307, false}, {"PUT", 308, false}, {"POST", 307, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2%3")
                         .arg(QString::fromLatin1(c.method))
                         .arg(c.status)
                         .arg(c.localhost ? QStringLiteral(" to localhost") : QString())
                         .toStdString());
        const QString target = c.localhost ? QStringLiteral("http://localhost:%1/v1/steal").arg(api.port())
                                           : other.origin() + QStringLiteral("/v1/steal");
        api.setBehaviour([&](const auto &r, QTcpSocket *s) {
            if (r.target == "/v1/steal")
                HostileHttpServer::respond(s, 200, "{}"); // reached only if followed
            else
                HostileHttpServer::redirect(s, c.status, target);
        });
        const int before = int(api.requests().size());
        const auto e = expectFailure<RedirectRefusedError>(
            client().send(c.method, QStringLiteral("/secret"),
                          c.method == "GET" ? std::nullopt : std::optional<QByteArray>("{\"pin\":\"1234\"}"),
                          RestClient::bearer(QStringLiteral("tok-secret"))));
        EXPECT_EQ(e.kind(), ApiException::Kind::BadResponse);
        EXPECT_EQ(e.status(), c.status);
        EXPECT_EQ(e.targetOrigin(), QUrl(target).adjusted(QUrl::RemovePath).toString());
        EXPECT_STREQ(e.typeName(), "RedirectRefusedError");
        EXPECT_EQ(errorTypeName(std::make_exception_ptr(e)), QStringLiteral("RedirectRefusedError"));
        // Nothing reached the other origin: no token, no body.
        EXPECT_TRUE(other.requests().isEmpty());
        EXPECT_EQ(api.requests().size(), before + 1);
    }
}

TEST_F(HostileRest, SameOriginRedirectIsFollowedAndStorageKeepsItsOwnPolicy)
{
    api.setBehaviour([&](const auto &r, QTcpSocket *s) {
        if (r.target == "/v1/new")
            HostileHttpServer::respond(s, 200, R"({"moved":true})");
        else
            HostileHttpServer::redirect(s, 307, api.origin() + QStringLiteral("/v1/new"));
    });
    const auto r = runTask(client().send("POST", QStringLiteral("/old"), QByteArray("{\"a\":1}"),
                                         RestClient::bearer(QStringLiteral("tok"))));
    EXPECT_EQ(r.jsonObject()["moved"], true);
    ASSERT_EQ(api.requests().size(), 2);
    EXPECT_EQ(api.requests()[1].header("Authorization"), "Bearer tok");
    EXPECT_EQ(api.requests()[1].body, "{\"a\":1}");

    // A storage URL carries no credentials: its client follows a redirect elsewhere.
    api.setBehaviour([&](const auto &, QTcpSocket *s) {
        HostileHttpServer::redirect(s, 302, other.origin() + QStringLiteral("/blob"));
    });
    RestOptions storage;
    storage.defaultHeaders.clear();
    storage.redirects = RedirectPolicy::NoLessSafe;
    const auto followed = runTask(RestClient(storage).get(api.origin() + QStringLiteral("/blob")));
    EXPECT_EQ(followed.status, 200);
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests()[0].header("Authorization").isEmpty());

    // ...but never from https down to http.
    FakeService secure;
    ASSERT_TRUE(secure.start());
    secure.route("GET", QStringLiteral("/blob"), [&](const FakeRequest &) {
        FakeResponse moved = FakeResponse::empty(302);
        moved.headers = {{"Location", (other.origin() + QStringLiteral("/blob")).toUtf8()}};
        return moved;
    });
    const auto down =
        expectFailure<RedirectRefusedError>(RestClient(storage).get(secure.tlsOrigin() + QStringLiteral("/blob")));
    EXPECT_EQ(down.status(), 302);
    EXPECT_EQ(down.targetOrigin(), other.origin());
    EXPECT_EQ(other.requests().size(), 1);
}

TEST_F(HostileRest, EachRedirectIsOneRequestWithTheMethodAndBodyItCalls)
{
    // A redirected POST reaches the service once, however busy the machine: Qt's own
    // following sent the first request again now and then and failed the call.
    api.setBehaviour([&](const auto &r, QTcpSocket *s) {
        if (r.target.startsWith("/v1/new"))
            HostileHttpServer::respond(s, 200, R"({"moved":true})");
        else
            HostileHttpServer::redirect(s, 307, QStringLiteral("/v1/new?from=") + QString::fromLatin1(r.target));
    });
    for (int i = 0; i < 25; ++i) {
        const qsizetype before = api.requests().size();
        const auto r = runTask(client().send("POST", QStringLiteral("/old/%1").arg(i), QByteArray("{\"n\":1}"),
                                             RestClient::bearer(QStringLiteral("tok"))));
        EXPECT_EQ(r.status, 200);
        ASSERT_EQ(api.requests().size(), before + 2) << i;
        EXPECT_EQ(api.requests()[before].target, QByteArray("/v1/old/") + QByteArray::number(i));
        // A relative location, resolved against the request's own address.
        EXPECT_EQ(api.requests()[before + 1].target, QByteArray("/v1/new?from=/v1/old/") + QByteArray::number(i));
        EXPECT_EQ(api.requests()[before + 1].body, "{\"n\":1}");
    }

    struct Case {
        QByteArray method;
        int status;
        QByteArray followedWith; // the method of the second request
        bool keepsBody;
    };
    const Case cases[] = {{"PUT", 308, "PUT", true},   {"POST", 303, "GET", false}, {"POST", 302, "GET", false},
                          {"POST", 301, "GET", false}, {"PUT", 302, "PUT", true},   {"DELETE", 303, "GET", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.method)).arg(c.status).toStdString());
        api.setBehaviour([&](const auto &r, QTcpSocket *s) {
            if (r.target == "/v1/new")
                HostileHttpServer::respond(s, 200, "{}");
            else
                HostileHttpServer::redirect(s, c.status, api.origin() + QStringLiteral("/v1/new"));
        });
        const qsizetype before = api.requests().size();
        runTask(client().send(c.method, QStringLiteral("/old"), QByteArray("{\"b\":2}")));
        ASSERT_EQ(api.requests().size(), before + 2);
        EXPECT_EQ(api.requests()[before + 1].method, c.followedWith);
        EXPECT_EQ(api.requests()[before + 1].body, c.keepsBody ? QByteArray("{\"b\":2}") : QByteArray());
    }

    // A loop ends after ten redirects with a typed failure.
    api.setBehaviour([&](const auto &r, QTcpSocket *s) {
        HostileHttpServer::redirect(s, 302, api.origin() + QStringLiteral("/v1/again"));
    });
    const qsizetype before = api.requests().size();
    const auto loop = expectFailure<ApiException>(client().get(QStringLiteral("/loop")));
    EXPECT_EQ(loop.kind(), ApiException::Kind::BadResponse);
    EXPECT_EQ(loop.status(), 302);
    EXPECT_EQ(api.requests().size(), before + 1 + RestClient::kMaxRedirects);
}

TEST_F(HostileRest, BodiesBeyondTheLimitAreAbortedWithATypedError)
{
    RestOptions options;
    options.maxResponseBytes = 1024 * 1024;

    // A body without end: cut off near the limit, long before any time-out.
    api.setBehaviour([&](const auto &, QTcpSocket *s) { api.streamForever(s); });
    QElapsedTimer timer;
    timer.start();
    const auto endless = expectFailure<ResponseTooLargeError>(client(options).get(QStringLiteral("/endless")));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(endless.limit(), 1024 * 1024);
    EXPECT_EQ(endless.status(), 200);
    EXPECT_LT(api.streamedBytes(), 8 * 1024 * 1024);

    // A declared length beyond the limit: refused on the headers, before the body.
    api.setBehaviour([&](const auto &, QTcpSocket *s) { HostileHttpServer::stallAfterHeaders(s, 50'000'000); });
    timer.restart();
    expectFailure<ResponseTooLargeError>(client(options).get(QStringLiteral("/declared")));
    EXPECT_LT(timer.elapsed(), 4000);

    // Streamed replies count the pieces handed out.
    api.setBehaviour([&](const auto &, QTcpSocket *s) { api.streamForever(s); });
    qint64 handedOut = 0;
    expectFailure<ResponseTooLargeError>(client(options).sendStreamed(
        "GET", QStringLiteral("/stream"), std::nullopt, {}, [&](const QByteArray &c) { handedOut += c.size(); }));
    EXPECT_LE(handedOut, options.maxResponseBytes + 256 * 1024);

    // At the limit is still fine; the default limit is 16 MiB.
    api.setBehaviour(
        [&](const auto &, QTcpSocket *s) { HostileHttpServer::respond(s, 200, QByteArray(1024 * 1024, 'x')); });
    EXPECT_EQ(runTask(client(options).get(QStringLiteral("/exact"))).body.size(), 1024 * 1024);
    EXPECT_EQ(RestOptions{}.maxResponseBytes, 16 * 1024 * 1024);
}

TEST_F(HostileRest, SilenceTimeOutCutsStalledTransfersButNotSlowOnes)
{
    RestOptions options;
    options.receiveTimeout = ReceiveTimeout::Silence;
    options.maxResponseBytes = 0;
    RestClient c = client(options);
    RestOptions quick = c.options();
    quick.receiveTimeoutMs = 400;

    // Headers, then nothing: cut off after 400 ms of silence.
    api.setBehaviour([&](const auto &, QTcpSocket *s) { HostileHttpServer::stallAfterHeaders(s); });
    const auto stalled = expectFailure<ApiException>(RestClient(quick).get(QStringLiteral("/stalled")));
    EXPECT_EQ(stalled.kind(), ApiException::Kind::ReceiveTimeout);

    // 30 pieces 100 ms apart take three seconds, far more than the second of silence allowed
    // (a second: a loaded machine may hold one piece back for a few hundred milliseconds).
    RestOptions patient = c.options();
    patient.receiveTimeoutMs = 1000;
    api.setBehaviour([&](const auto &, QTcpSocket *s) { api.trickle(s, 30 * 1000, 1000, 100); });
    EXPECT_EQ(runTask(RestClient(patient).get(QStringLiteral("/slow"))).body.size(), 30 * 1000);
}
