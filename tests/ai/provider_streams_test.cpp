// Every back end against its fake vendor over loopback: laziness, failures before
// and during the body, cancelling, a head that never comes, and chunks split
// inside characters and between CR and LF.
#include "ai/ai_texts.h"
#include "vendor_fixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

const QString kCannotRead = QStringLiteral("응답을 해석하지 못했어요.");

TEST_F(VendorTest, StreamNeverReadSendsNothing)
{
    for (const VendorUnderTest &v : allVendors()) {
        {
            QCoro::AsyncGenerator<ChatDelta> unread = v.provider->stream(simpleRequest(modelOf(v)), v.creds);
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        EXPECT_EQ(service.countTo(v.method, v.path), 0) << v.name;
        EXPECT_TRUE(v.fake->bodies.isEmpty()) << v.name;
    }
}

TEST_F(VendorTest, PiecesSplitAnywhereReadAsWholeLines)
{
    // "안녕" split inside its characters, and CR LF split between two pieces.
    for (const VendorUnderTest &v : allVendors()) {
        QByteArray wire = v.textLine(QStringLiteral("안녕")) + v.textLine(QStringLiteral("하세요")) + v.endLine;
        wire.replace("\n", "\r\n");
        QList<QByteArray> pieces;
        const qsizetype cut = wire.indexOf("\xEC\x95\x88") + 1; // inside 안
        const qsizetype crlf = wire.indexOf("\r\n") + 1;        // between CR and LF
        pieces << wire.left(cut) << wire.mid(cut, crlf - cut) << wire.mid(crlf);
        v.fake->scripts.append(FakeStream::ofPieces(pieces, 20));
        const QStringList got = describeAll(streamAll(v));
        EXPECT_EQ(got, QStringList({"text(안녕)", "text(하세요)"}) + v.endDeltas) << v.name;
    }
}

TEST_F(VendorTest, FailuresBeforeTheBodyGiveTheirTexts)
{
    const struct {
        int status;
        QString text;
    } cases[] = {
        {401, ai_text::keyInvalid()},
        {403, ai_text::keyForbidden()},
        {429, ai_text::rateLimited()},
        {500, ai_text::cannotConnect()},
    };
    for (const VendorUnderTest &v : allVendors()) {
        for (const auto &c : cases) {
            v.fake->failNextStatus = c.status;
            const auto got = streamAll(v);
            ASSERT_EQ(got.size(), 1u) << v.name << c.status;
            EXPECT_EQ(got.front(), ChatDelta(StreamError{c.text})) << v.name << c.status;
        }
    }
    // Nothing listening at all.
    VendorUnderTest v = openAi();
    v.creds.baseUrl = QStringLiteral("http://127.0.0.1:1/openai/v1");
    EXPECT_EQ(describeAll(streamAll(v)), QStringList{"error(" + ai_text::cannotConnect() + ")"});
}

TEST_F(VendorTest, HeadThatNeverComesTimesOut)
{
    for (const VendorUnderTest &v : allVendors()) {
        FakeStream silent;
        silent.noHead = true;
        v.fake->scripts.append(silent);
        QElapsedTimer clock;
        clock.start();
        const auto got = streamAll(v);
        EXPECT_EQ(describeAll(got), QStringList{"error(" + ai_text::cannotConnect() + ")"}) << v.name;
        EXPECT_GE(clock.elapsed(), kTimeouts.receiveMs - 50) << v.name;
    }
}

TEST_F(VendorTest, SlowBodyIsNoTimeOut)
{
    // The receive time-out bounds only the head: pauses twice as long inside the body pass.
    VendorUnderTest v = ollama();
    v.fake->scripts.append(
        FakeStream::ofPieces({v.textLine("a"), v.textLine("b"), v.textLine("c"), v.endLine}, 2 * kTimeouts.receiveMs));
    EXPECT_EQ(describeAll(streamAll(v)), QStringList({"text(a)", "text(b)", "text(c)"}) + v.endDeltas);
}

TEST_F(VendorTest, FailuresDuringTheBodyEndTheStream)
{
    for (const VendorUnderTest &v : allVendors()) {
        const QString name = QString::fromLatin1(v.name);
        // A body that ends cleanly, but before the vendor's own end.
        const FakeStream cutShort = FakeStream::ofPieces({v.textLine("a")});
        // A dropped connection after one line.
        FakeStream dropped = FakeStream::ofPieces({v.textLine("a")});
        dropped.breakOff = true;
        // A field of the wrong type after one line.
        const QByteArray mistyped = name == "openai" ? sseData(Json{{"choices", "none"}})
                                    : name == "google"
                                        ? sseData(Json{{"candidates", Json::array({Json{{"content", 3}}})}})
                                        : ndjsonLine(Json{{"message", "x"}});
        // A line that never ends.
        FakeStream endless = FakeStream::ofPieces({v.textLine("a")});
        for (int i = 0; i < 20; ++i)
            endless.steps.append({QByteArray(64 * 1024, 'x'), 0});
        const FakeStream scripts[] = {cutShort, dropped,
                                      FakeStream::ofPieces({v.textLine("a"), mistyped, v.textLine("b")}), endless};
        for (const FakeStream &s : scripts) {
            v.fake->scripts.append(s);
            EXPECT_EQ(describeAll(streamAll(v)), (QStringList{"text(a)", "error(" + kCannotRead + ")"})) << v.name;
        }
    }
}

TEST_F(VendorTest, CancelAfterFirstLineReadsNothingMoreAndCloses)
{
    for (const VendorUnderTest &v : allVendors()) {
        FakeStream script = FakeStream::ofPieces({v.textLine("a"), v.textLine("b"), v.textLine("c")}, 150);
        const std::shared_ptr<FakeStream::Log> log = script.log;
        v.fake->scripts.append(script);
        EXPECT_EQ(describeAll(streamAll(v, 1)), QStringList{"text(a)"}) << v.name;
        QTest::qWait(450);
        EXPECT_EQ(log->stepsSent, 1) << v.name;
        EXPECT_TRUE(log->clientClosed) << v.name;
        EXPECT_FALSE(log->finished) << v.name;
    }
}

TEST_F(VendorTest, KeyProbes)
{
    for (VendorUnderTest v : {openAi(), google()}) {
        const QString key = *v.creds.apiKey;
        const auto probe = [&](std::optional<QString> k) {
            ProviderCreds creds = v.creds;
            creds.apiKey = std::move(k);
            return runTask(v.provider->validate(creds));
        };
        const int before = int(service.requests().size());
        EXPECT_EQ(probe(std::nullopt), ai_text::keyEmpty()) << v.name;
        EXPECT_EQ(probe(QString()), ai_text::keyEmpty()) << v.name;
        EXPECT_EQ(int(service.requests().size()), before) << v.name;
        EXPECT_EQ(probe(key), std::nullopt) << v.name;
        EXPECT_EQ(probe(key + "-created"), QStringLiteral("연결할 수 없어요 (201).")) << v.name;
        EXPECT_EQ(probe(QStringLiteral("wrong")), ai_text::keyInvalid()) << v.name;
        EXPECT_EQ(probe(key + "-forbidden"), ai_text::keyForbidden()) << v.name;
        EXPECT_EQ(probe(key + "-limited"), ai_text::rateLimited()) << v.name;
        EXPECT_EQ(probe(key + "-broken"), ai_text::cannotConnect()) << v.name;
    }
    // The probes' bodies, as sent.
    EXPECT_EQ(dumpJson(vendors().openAi.bodies.front()),
              R"({"model":"gpt-4o-mini","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})");
    EXPECT_EQ(dumpJson(vendors().google.bodies.front()),
              R"({"contents":[{"parts":[{"text":"hi"}]}],"generationConfig":{"maxOutputTokens":1}})");
    EXPECT_EQ(service.countTo("POST", "/google/v1beta/models/gemini-2.5-flash:generateContent"), 6);
    for (const FakeRequest &r : service.requestsTo("POST", "/openai/v1/chat/completions"))
        EXPECT_NE(r.header("accept"), "text/event-stream");
}

TEST_F(VendorTest, HostProbe)
{
    const VendorUnderTest v = ollama();
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), std::nullopt);
    v.fake->failNextStatus = 500;
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), ai_text::ollamaNotFound());
    ProviderCreds nowhere{std::nullopt, QStringLiteral("http://127.0.0.1:1")};
    EXPECT_EQ(runTask(v.provider->validate(nowhere)), ai_text::ollamaNotFound());
    v.fake->failNextStatus = 202;
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), QStringLiteral("Ollama에 연결할 수 없어요 (202)."));
    for (const FakeRequest &r : service.requestsTo("GET", "/ollama/api/tags"))
        EXPECT_TRUE(r.header("authorization").isEmpty());
}

} // namespace

namespace {

TEST_F(VendorTest, KeyNeverFollowsARedirectElsewhere)
{
    FakeService elsewhere;
    ASSERT_TRUE(elsewhere.start());
    const QString target = elsewhere.origin() + "/openai/v1/chat/completions";
    service.route("POST", "/moved/v1/chat/completions", [target](const FakeRequest &) {
        FakeResponse r = FakeResponse::empty(307);
        r.headers.append({"Location", target.toUtf8()});
        return r;
    });
    VendorUnderTest v = openAi();
    v.creds.baseUrl = service.origin() + "/moved/v1";
    EXPECT_EQ(describeAll(streamAll(v)), QStringList{"error(" + ai_text::cannotConnect() + ")"});
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), ai_text::cannotConnect());
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
