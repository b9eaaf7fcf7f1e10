/*
 * Exercises RestClient against a local FakeService. The fixture starts the service and registers
 * an echo route and a POST route, and client() builds a client for the service's API base with
 * chosen connect and receive timeouts and JSON headers. Client paths leave out "/v1", which the
 * API base supplies. Tests check the request headers, mapping of failures to ApiException kinds,
 * streamed bodies and refusal of dot-segment paths. A request that should fail goes through
 * expectApiFailure, which returns the thrown ApiException for inspection.
 */
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"
#include "fake_service.h"
#include "run_task.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct RestFixture : ::testing::Test {
    FakeService service;
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // Echoes the decoded :id parameter and the Authorization header back as JSON, so the test
        // sees what the server received.
        service.route("GET", "/v1/echo/:id", [](const FakeRequest &r) {
            return FakeResponse::json(
                Json{{"id", ss(r.params.value("id"))}, {"auth", r.header("Authorization").toStdString()}});
        });
        // Returns the posted JSON unchanged with status 201.
        service.route("POST", "/v1/things", [](const FakeRequest &r) { return FakeResponse::json(r.json(), 201); });
    }
    RestClient client(int connectMs = 2000, int receiveMs = 2000)
    {
        return RestClient(RestOptions{service.apiBase(), connectMs, receiveMs, RestOptions::jsonHeaders()});
    }
};

ApiException expectApiFailure(QCoro::Task<RestResponse> task)
{
    try {
        runTask(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    // If nothing was thrown, the failure is recorded and an Unknown exception is returned so the
    // caller's checks can still run.
    ADD_FAILURE() << "expected an ApiException";
    return ApiException(ApiException::Kind::Unknown, std::nullopt, {}, {});
}

} // namespace

TEST_F(RestFixture, SendsJsonHeadersBearerAndKeepsKeyOrder)
{
    const auto c = client();
    // pathSegment escapes the slash, so "a/b" travels as one segment and the server decodes it
    // back to "a/b".
    const auto r = runTask(c.get(QStringLiteral("/echo/") + pathSegment(QStringLiteral("a/b")),
                                 RestClient::bearer(QStringLiteral("tok"))));
    EXPECT_EQ(r.status, 200);
    const Json j = r.jsonObject();
    EXPECT_EQ(j["id"], "a/b"); // one segment, decoded by the server
    EXPECT_EQ(j["auth"], "Bearer tok");
    const auto &rec = service.requests().last();
    EXPECT_EQ(rec.header("Content-Type"), "application/json");
    EXPECT_EQ(rec.header("Accept"), "application/json");

    const auto posted = runTask(c.post(QStringLiteral("/things"), Json{{"z", 1}, {"a", 2.0}}));
    EXPECT_EQ(posted.status, 201);
    // The body keeps insertion order, z before a, and writes 2.0 as a decimal rather than as 2.
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"z":1,"a":2.0})"));
}

TEST_F(RestFixture, StatusOutsideSuccessCarriesStatusBodyAndDetail)
{
    // Only the next matching request fails, with status 409 and this body.
    service.failNext("GET", "/v1/echo/:id", 409, R"({"detail":"username_taken"})");
    auto e = expectApiFailure(client().get(QStringLiteral("/echo/x")));
    EXPECT_EQ(e.kind(), ApiException::Kind::BadResponse);
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.detail(), QStringLiteral("username_taken"));

    // detail is read only from an object whose detail is text
    for (const char *body : {R"({"detail":5})", "[1]", "not json", ""}) {
        service.failNext("GET", "/v1/echo/:id", 500, body);
        auto e2 = expectApiFailure(client().get(QStringLiteral("/echo/x")));
        EXPECT_EQ(e2.status(), 500);
        EXPECT_EQ(e2.detail(), QString()) << body;
    }
}

TEST_F(RestFixture, ReceiveTimeoutAndConnectionFailures)
{
    service.delayNext("GET", "/v1/echo/:id", 1500);
    // A 200 ms receive timeout against a 1500 ms server delay gives ReceiveTimeout, which carries
    // no status because none arrived.
    auto slow = expectApiFailure(client(2000, 200).get(QStringLiteral("/echo/x")));
    EXPECT_EQ(slow.kind(), ApiException::Kind::ReceiveTimeout);
    EXPECT_FALSE(slow.status().has_value());

    // Qt resends an idempotent request once when the connection closes early.
    service.dropNext("GET", "/v1/echo/:id", 5);
    auto dropped = expectApiFailure(client().get(QStringLiteral("/echo/x")));
    EXPECT_EQ(dropped.kind(), ApiException::Kind::ConnectionError);

    // A port nobody listens on: refused at once.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the server right away leaves that port
    // with no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    RestClient refused(RestOptions{QStringLiteral("http://127.0.0.1:%1/v1").arg(port), 2000, 2000, {}});
    auto e = expectApiFailure(refused.get(QStringLiteral("/x")));
    EXPECT_EQ(e.kind(), ApiException::Kind::ConnectionError);
    EXPECT_TRUE(e.toString().contains(QStringLiteral("Connection")));
}

TEST_F(RestFixture, MissingBodyIsAFormatError)
{
    service.route("GET", "/v1/empty", [](const FakeRequest &) { return FakeResponse::empty(200); });
    const auto r = runTask(client().get(QStringLiteral("/empty")));
    EXPECT_THROW(r.jsonObject(), FormatError);
    // Every answer that is no single JSON object fails alike, whitespace alone included.
    for (const QByteArray &body :
         {QByteArray(" \r\n"), QByteArray("null"), QByteArray("[{}]"), QByteArray("\"x\""), QByteArray("{} {}")}) {
        // The response is built directly, so only parsing is tested, with no network involved.
        const RestResponse answer{200, body, {}};
        EXPECT_THROW(answer.jsonObject("answer"), FormatError) << body.toStdString();
    }
}

TEST_F(RestFixture, StreamedResponseDeliversChunks)
{
    service.route("GET", "/v1/stream", [](const FakeRequest &) {
        return FakeResponse::raw(200, QByteArray(100000, 'x'), "text/event-stream");
    });
    qsizetype total = 0;
    const auto r = runTask(client().sendStreamed("GET", QStringLiteral("/stream"), std::nullopt, {},
                                                 [&](const QByteArray &chunk) { total += chunk.size(); }));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(total, 100000);
}

// An id that reads "." or ".." would take the call, with its bearer, to the parent
// resource however its dots are escaped: such paths fail before anything is sent.
TEST_F(RestFixture, DotSegmentIdsAreRefusedBeforeAnyRequest)
{
    const auto c = client();
    for (const QString &id : {QStringLiteral(".."), QStringLiteral(".")}) {
        for (const QString &path : {QStringLiteral("/echo/") + pathSegment(id), QStringLiteral("/echo/") + id,
                                    QStringLiteral("/echo/%2e%2E/x?q=1")}) {
            const qsizetype before = service.requests().size();
            EXPECT_THROW(runTask(c.get(path, RestClient::bearer(QStringLiteral("tok")))), ArgumentError)
                << path.toStdString();
            // An unchanged request count shows the refusal happened before anything was sent.
            EXPECT_EQ(service.requests().size(), before) << path.toStdString();
        }
    }
    // Dots inside a segment and in the query are ordinary characters.
    EXPECT_EQ(runTask(c.get(QStringLiteral("/echo/") + pathSegment(QStringLiteral("a..b")))).jsonObject()["id"],
              "a..b");
    // ".." after "?" is part of the query, so the request goes out normally.
    EXPECT_EQ(runTask(c.get(QStringLiteral("/echo/x?next=.."))).status, 200);
}
