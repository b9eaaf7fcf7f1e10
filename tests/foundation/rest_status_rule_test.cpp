// A client that reads its own error statuses: the statuses its rule names come back
// as responses with their headers; 500 and above, and every other status, still fail.
#include "foundation/rest_client.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(RestStatusRule, NamedStatusesBelow500ComeBackWithTheirHeaders)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    int answer = 423;
    service.route("POST", "/v1/check", [&answer](const FakeRequest &) {
        FakeResponse r = FakeResponse::error(answer, QStringLiteral("locked"));
        r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("90")));
        return r;
    });

    RestOptions options{service.apiBase(), 2000, 2000, RestOptions::jsonHeaders()};
    options.statusIsResponse = [](int status) { return status < 500; };
    const RestClient reading(options);
    const RestClient plain(RestOptions{service.apiBase(), 2000, 2000, RestOptions::jsonHeaders()});

    const RestResponse locked = runTask(reading.post(QStringLiteral("/check"), Json::object()));
    EXPECT_EQ(locked.status, 423);
    EXPECT_EQ(locked.header("retry-after"), QByteArray("90"));
    EXPECT_EQ(locked.header("x-absent"), std::nullopt);
    EXPECT_EQ(locked.jsonObject()["detail"], "locked");

    for (int status : {503, 500}) {
        answer = status;
        try {
            runTask(reading.post(QStringLiteral("/check"), Json::object()));
            ADD_FAILURE() << status << " came back as a response";
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status(), status);
        }
    }
    // A client without the rule keeps the standard handling.
    answer = 423;
    try {
        runTask(plain.post(QStringLiteral("/check"), Json::object()));
        ADD_FAILURE() << "423 came back as a response";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.kind(), ApiException::Kind::BadResponse);
        EXPECT_EQ(e.status(), 423);
    }
}
