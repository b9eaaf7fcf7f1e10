// Every back end against its fake vendor over loopback: laziness, failures before
// and during the body, cancelling, a head that never comes, and chunks split
// inside characters and between CR and LF.
#include "ai/ai_texts.h"
#include "vendor_fixture.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velto;
using namespace velto::test;

namespace {

// The single text every failure inside the body must end with, whatever the vendor or the cause.
const QString kCannotRead = QStringLiteral("응답을 해석하지 못했어요.");

TEST_F(VendorTest, StreamNeverReadSendsNothing)
{
    for (const VendorUnderTest &v : allVendors()) {
        {
            // The generator is created and dropped without begin(). Processing events and waiting
            // 50 ms give a wrongly eager request time to reach the fake, and none may arrive.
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
        // Each vendor's own framing wraps the two texts, followed by its end marker.
        QByteArray wire = v.textLine(QStringLiteral("안녕")) + v.textLine(QStringLiteral("하세요")) + v.endLine;
        // Every LF becomes CR LF, so each vendor's line splitter must treat CR LF as one line end.
        wire.replace("\n", "\r\n");
        QList<QByteArray> pieces;
        // Worked case: if 안's three bytes begin at index n, cut is n + 1, so the first piece ends
        // after one byte of the character.
        const qsizetype cut = wire.indexOf("\xEC\x95\x88") + 1; // inside 안
        // crlf is the index of the first CR LF after cut, plus one. The second piece therefore
        // ends on CR and the third starts with LF.
        const qsizetype crlf = wire.indexOf("\r\n", cut) + 1;   // between CR and LF
        pieces << wire.left(cut) << wire.mid(cut, crlf - cut) << wire.mid(crlf);
        // The pieces go out as separate writes 20 ms apart, so the reader cannot receive them
        // joined.
        v.fake->scripts.append(FakeStream::ofPieces(pieces, 20));
        const QStringList got = describeAll(streamAll(v));
        // Expects exactly two texts, so a split character or split line end must never surface as
        // an extra or broken delta.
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
            // Only the next request fails, so each case starts from a fake that otherwise answers
            // normally.
            v.fake->failNextStatus = c.status;
            const auto got = streamAll(v);
            // Exactly one delta: the error alone, with no text before it.
            ASSERT_EQ(got.size(), 1u) << v.name << c.status;
            EXPECT_EQ(got.front(), ChatDelta(StreamError{c.text})) << v.name << c.status;
        }
    }
    // Nothing listening at all.
    VendorUnderTest v = openAi();
    // Port 1 on loopback has nothing listening, so the connection itself fails.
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
        // The 50 ms slack allows for timer granularity. An error well before the receive time-out
        // would mean the stream gave up early.
        EXPECT_GE(clock.elapsed(), kTimeouts.receiveMs - 50) << v.name;
    }
}

TEST_F(VendorTest, SlowBodyIsNoTimeOut)
{
    // The receive time-out bounds only the head: pauses twice as long inside the body pass.
    VendorUnderTest v = ollama();
    // Each pause is twice the receive time-out, yet all three texts and the end still arrive.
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
        const QByteArray mistyped =
            name == "anthropic" ? sseData(Json{{"type", "content_block_start"}, {"content_block", 1}})
            : name == "openai"  ? sseData(Json{{"choices", "none"}})
            : name == "google"  ? sseData(Json{{"candidates", Json::array({Json{{"content", 3}}})}})
                                : ndjsonLine(Json{{"message", "x"}});
        // A line that never ends.
        FakeStream endless = FakeStream::ofPieces({v.textLine("a")});
        // Twenty 64 KiB chunks with no newline form a line of 1280 KiB. The stream must end with
        // the cannot-read error instead of waiting for the line's end.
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
        // Three lines, 150 ms apart.
        FakeStream script = FakeStream::ofPieces({v.textLine("a"), v.textLine("b"), v.textLine("c")}, 150);
        const std::shared_ptr<FakeStream::Log> log = script.log;
        v.fake->scripts.append(script);
        // The second argument stops reading after one delta, which is why only text(a) is
        // expected.
        EXPECT_EQ(describeAll(streamAll(v, 1)), QStringList{"text(a)"}) << v.name;
        // 450 ms covers three of the 150 ms pauses, so an open connection would have sent more
        // steps. One step sent, a client close and no finish show that the reader stopped.
        QTest::qWait(450);
        EXPECT_EQ(log->stepsSent, 1) << v.name;
        EXPECT_TRUE(log->clientClosed) << v.name;
        EXPECT_FALSE(log->finished) << v.name;
    }
}

TEST_F(VendorTest, AnAbortClosesTheRequestAtOnceWithoutAnError)
{
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        // The vendor goes quiet after the first line, as a model does while it thinks.
        FakeStream script = FakeStream::ofPieces({v.textLine("a"), v.textLine("b"), v.endLine}, 5000);
        const std::shared_ptr<FakeStream::Log> log = script.log;
        v.fake->scripts.append(script);
        ChatRequest request = simpleRequest(modelOf(v));
        auto abort = std::make_shared<AbortSignal>();
        request.abort = abort;
        QElapsedTimer clock;
        clock.start();
        const auto got = runTask([&]() -> QCoro::Task<std::vector<ChatDelta>> {
            std::vector<ChatDelta> out;
            auto stream = v.provider->stream(request, v.creds);
            auto it = co_await stream.begin();
            while (it != stream.end()) {
                out.push_back(*it);
                // A timer is armed after each delta, and the first one fires after 100 ms of
                // silence. Parenting it to the abort object drops the callback if the signal is
                // gone.
                QTimer::singleShot(100, abort.get(), [abort] { abort->abort(); });
                co_await ++it;
            }
            co_return out;
        }());
        // The abort ends the stream quietly: no error delta follows text(a).
        EXPECT_EQ(describeAll(got), QStringList{"text(a)"});
        EXPECT_LT(clock.elapsed(), 3000);
        // The close may reach the fake a little after the task returns, so this polls for up to
        // 1000 ms.
        EXPECT_TRUE(runUntil([&] { return log->clientClosed; }, 1000));
        EXPECT_EQ(log->stepsSent, 1);
    }
    // Fired before the head: nothing is read, nothing reported.
    const VendorUnderTest v = openAi();
    FakeStream silent;
    silent.noHead = true;
    v.fake->scripts.append(silent);
    ChatRequest request = simpleRequest(modelOf(v));
    request.abort = std::make_shared<AbortSignal>();
    // The abort fires at 50 ms while the head is still missing. The result must be empty, with no
    // connection error reported.
    QTimer::singleShot(50, request.abort.get(), [abort = request.abort] { abort->abort(); });
    EXPECT_TRUE(runTask(collectItems(v.provider->stream(request, v.creds))).empty());
}

// A reader that records on which thread each line was read.
class ThreadRecordingMapper final : public DeltaMapper {
public:
    explicit ThreadRecordingMapper(std::shared_ptr<QSet<QThread *>> threads) : m_threads(std::move(threads)) {}
    // Records the reading thread under a lock, because lines may be mapped on worker threads while
    // the test thread reads the set later. Parsing is left to the OpenAI mapper.
    void map(const QString &line, std::vector<ChatDelta> &out) override
    {
        {
            const QMutexLocker lock(&m_lock);
            m_threads->insert(QThread::currentThread());
        }
        m_inner.map(line, out);
    }
    // The end and completion checks are delegated too, so the stream behaves exactly as with the
    // plain OpenAI mapper.
    bool ended() const override { return m_inner.ended(); }
    bool complete() const override { return m_inner.complete(); }

private:
    std::shared_ptr<QSet<QThread *>> m_threads;
    QMutex m_lock;
    OpenAiLineMapper m_inner;
};

TEST_F(VendorTest, AFloodIsTakenInBoundedSlicesReadOffTheUiThread)
{
    const VendorUnderTest v = openAi();
    struct Case {
        const char *name;
        QByteArray body;
        QStringList last; // what the stream ends with
    };
    QByteArray tiny;
    // 12000 tiny events, each a separate delta, followed by a final text.
    for (int i = 0; i < 12000; ++i)
        tiny += v.textLine(QStringLiteral("a"));
    QByteArray junk;
    // Three lines each open a JSON string of a million x's and never close it, so they cannot
    // parse. The expected tail shows they produce no text.
    for (int i = 0; i < 3; ++i)
        junk += "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(1'000'000, 'x') + "\n";
    const Case cases[] = {
        {"twelve thousand tiny events", tiny + v.textLine(QStringLiteral("끝")) + v.endLine, {"text(a)", "text(끝)"}},
        {"lines of a megabyte of junk", junk + v.textLine(QStringLiteral("끝")) + v.endLine, {"text(끝)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake sends the body in 512 KiB pieces.
        v.fake->scripts.append(FakeStream::ofPieces(splitEvery(c.body, 512 * 1024)));
        auto threads = std::make_shared<QSet<QThread *>>();
        // The most deltas the UI thread took in one turn of its event loop.
        int turn = 0;
        int inTurn = 0;
        int mostInTurn = 0;
        // A zero-interval timer runs once per event-loop turn and resets inTurn. inTurn therefore
        // counts the deltas taken between two turns.
        QTimer ticks;
        ticks.setInterval(0);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            ++turn;
            inTurn = 0;
        });
        ticks.start();
        const auto got = runTask(
            [&]() -> QCoro::Task<QStringList> {
                QStringList tail;
                auto stream = streamDeltas(
                    [&] {
                        return VendorCall{vendorOptions(v.creds.baseUrl,
                                                        {{"authorization", "Bearer " + v.creds.apiKey->toUtf8()}},
                                                        AiTimeouts{}),
                                          QStringLiteral("/chat/completions"),
                                          dumpJson(OpenAiProvider::requestBody(simpleRequest(modelOf(v)))),
                                          {}};
                    },
                    std::make_unique<ThreadRecordingMapper>(threads));
                auto it = co_await stream.begin();
                while (it != stream.end()) {
                    mostInTurn = std::max(mostInTurn, ++inTurn);
                    tail << describeDelta(*it);
                    // Keeps only the last two descriptions, enough to check the stream's end
                    // without holding every delta.
                    if (tail.size() > 2)
                        tail.removeFirst();
                    co_await ++it;
                }
                co_return tail;
            }(),
            60000);
        ticks.stop();
        EXPECT_EQ(got.mid(got.size() - c.last.size()), c.last);
        // The UI thread must not appear among the threads that mapped a line.
        EXPECT_FALSE(threads->contains(QThread::currentThread())) << "no line is read on the UI thread";
        // If the body were handed over whole, most of the 12000 deltas would land in one turn. The
        // count per turn must stay within kSliceBytes / 20.
        EXPECT_LE(mostInTurn, int(kSliceBytes / 20)) << "one slice at a time: " << turn << " turns";
    }
}

TEST_F(VendorTest, KeyProbes)
{
    for (VendorUnderTest v : {openAi(), google()}) {
        // The fake accepts this key as it stands. The suffixes below make it answer differently.
        const QString key = *v.creds.apiKey;
        const auto probe = [&](std::optional<QString> k) {
            ProviderCreds creds = v.creds;
            creds.apiKey = std::move(k);
            return runTask(v.provider->validate(creds));
        };
        // Counts requests so far, to prove that the two empty-key probes send nothing.
        const int before = int(service.requests().size());
        EXPECT_EQ(probe(std::nullopt), ai_text::keyEmpty()) << v.name;
        EXPECT_EQ(probe(QString()), ai_text::keyEmpty()) << v.name;
        EXPECT_EQ(int(service.requests().size()), before) << v.name;
        EXPECT_EQ(probe(key), std::nullopt) << v.name;
        // A 201 is not taken as success, and its status code appears in the returned text.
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
    // Six Google probes carried a key (valid, -created, wrong, -forbidden, -limited, -broken). The
    // two empty ones never went out.
    EXPECT_EQ(service.countTo("POST", "/google/v1beta/models/gemini-2.5-flash:generateContent"), 6);
    // The probes do not ask for an event stream.
    for (const FakeRequest &r : service.requestsTo("POST", "/openai/v1/chat/completions"))
        EXPECT_NE(r.header("accept"), "text/event-stream");
}

TEST_F(VendorTest, HostProbe)
{
    const VendorUnderTest v = ollama();
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), std::nullopt);
    // A 500 and a host with nothing listening both read as a missing Ollama. The 202 below instead
    // reports its code.
    v.fake->failNextStatus = 500;
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), ai_text::ollamaNotFound());
    ProviderCreds nowhere{std::nullopt, QStringLiteral("http://127.0.0.1:1")};
    EXPECT_EQ(runTask(v.provider->validate(nowhere)), ai_text::ollamaNotFound());
    v.fake->failNextStatus = 202;
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), QStringLiteral("Ollama에 연결할 수 없어요 (202)."));
    // The host's tags probe never sends an authorization header.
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
    // Answers with a 307 pointing at the second server's OpenAI path.
    service.route("POST", "/moved/v1/chat/completions", [target](const FakeRequest &) {
        FakeResponse r = FakeResponse::empty(307);
        r.headers.append({"Location", target.toUtf8()});
        return r;
    });
    VendorUnderTest v = openAi();
    v.creds.baseUrl = service.origin() + "/moved/v1";
    EXPECT_EQ(describeAll(streamAll(v)), QStringList{"error(" + ai_text::cannotConnect() + ")"});
    EXPECT_EQ(runTask(v.provider->validate(v.creds)), ai_text::cannotConnect());
    // Neither streaming nor validation followed the redirect, so the other origin saw no request
    // at all.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(VendorTest, OutsideADevelopmentBuildAKeyGoesOnlyToAnHttpsOrigin)
{
    for (const VendorUnderTest &v : {anthropic(), openAi(), google()}) {
        SCOPED_TRACE(v.name);
        // The http origin is refused before any request is made, both for streaming and for
        // validation.
        v.provider->setHttpsOnly(true);
        const int before = int(service.requests().size());
        EXPECT_EQ(describeAll(streamAll(v)), QStringList{"error(" + ai_text::insecureVendor() + ")"});
        EXPECT_EQ(runTask(v.provider->validate(v.creds)), ai_text::insecureVendor());
        EXPECT_EQ(int(service.requests().size()), before) << "nothing was sent";
    }
    // Over https the same vendor answers.
    VendorUnderTest v = openAi();
    v.provider->setHttpsOnly(true);
    v.creds.baseUrl = service.tlsOrigin() + "/openai/v1";
    // Over TLS the same vendor gives as many text deltas as the plain-http run.
    EXPECT_EQ(describeAll(streamAll(v)).filter("text(").size(),
              describeAll(streamAll(openAi())).filter("text(").size());

    // The settings decide: plain http only where the build allows it, and the
    // user's own host keeps its rule.
    AppSettings settings;
    settings.plainHttpVendors = false;
    // With plain http off, each provider is https-only exactly when it does not use a host. With
    // plain http on, none is.
    for (const auto &provider : makeAiProviders(settings))
        EXPECT_EQ(provider->httpsOnly(), !provider->usesHost()) << provider->id().toStdString();
    settings.plainHttpVendors = true;
    for (const auto &provider : makeAiProviders(settings))
        EXPECT_FALSE(provider->httpsOnly()) << provider->id().toStdString();
}

} // namespace
