// The editor's loopback endpoint over real sockets, the test playing the editor
// extension: the discovery file, the bearer check, the three routes through the
// real to-do client and the fake service, and the bounds that keep a local client
// from holding or flooding the endpoint.
#include "todos/todo_ipc_server.h"

#include "core/space_session_service.h"
#include "foundation/json.h"
#include "foundation/task_helper.h"
#include "todos_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// A parsed answer from the endpoint. `status` stays 0 when no complete head arrived, and `closed`
// records whether the endpoint had closed the socket when reading stopped.
struct IpcReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool closed = false;

    // Returns the first header with this name, or an empty value if there is none. Names must be
    // given in lower case, because they are stored lowered.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[n, v] : headers)
            if (n == name)
                return v;
        return {};
    }
    // Tells a missing header apart from one that is present with an empty value, which `header()`
    // alone cannot do.
    bool hasHeader(const QByteArray &name) const
    {
        return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == name; });
    }
};

// Reads until the endpoint closes the connection or `waitMs` passes. Each exchange relies on the
// endpoint closing after its answer, since nothing here reads Content-Length.
IpcReply readIpcReply(QTcpSocket &socket, int waitMs = 5000)
{
    QByteArray raw;
    runUntil(
        [&] {
            raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        waitMs);
    // A last read picks up bytes that arrived together with the disconnect.
    raw += socket.readAll();
    IpcReply reply;
    // `closed` is false when the wait ran out with the socket still open.
    reply.closed = socket.state() == QAbstractSocket::UnconnectedState;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    // Lines are split on '\n', and each header line is trimmed, which removes the remaining '\r'.
    const QList<QByteArray> lines = raw.first(headEnd).split('\n');
    // "HTTP/1.1 200 OK" splits on spaces into "200" at index 1, giving 200; a missing field
    // becomes an empty value, which converts to 0.
    reply.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        reply.headers.append({line.first(colon).toLower(), line.sliced(colon + 1).trimmed()});
    }
    // The body is everything after the blank line, taken whole because the endpoint has closed.
    reply.body = raw.sliced(headEnd + 4);
    return reply;
}

// One request as the extension sends it, raw; the whole answer once the endpoint closes.
IpcReply ipcExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // If the connection never opens, a default reply is returned, with `status` 0.
    if (!runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(request);
    return readIpcReply(socket);
}

// An empty `authorization` leaves the header out entirely. An empty body that is still given sends
// "Content-Length: 0", unlike `std::nullopt`, which sends no body headers at all.
QByteArray ipcRequest(const QByteArray &method, const QByteArray &path, const QByteArray &authorization,
                      const std::optional<QByteArray> &body = std::nullopt)
{
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.isEmpty())
        r += "Authorization: " + authorization + "\r\n";
    if (body)
        r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body->size()) + "\r\n";
    r += "\r\n";
    return body ? r + *body : r;
}

// Fixture for the endpoint tests: a temporary folder for the data directory and a recording
// reporter shared with each container.
class TodoIpcTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The recorder keeps every report, so tests can check the tags and make sure no bearer
        // token leaks into a message.
        reporter = std::make_shared<RecordingReporter>();
    }
    TestContainerParts parts() const
    {
        TestContainerParts p;
        // The data directory is a subfolder that does not exist yet. The failed-discovery test
        // puts a file at this path to block it.
        p.dataDir = dir.path() + QStringLiteral("/data");
        p.reporter = reporter;
        return p;
    }
    // What the editor learns from the discovery file.
    struct Found {
        Json file;
        quint16 port = 0;
        QByteArray bearer;
    };
    Found discover(const QString &dataDir)
    {
        QFile f(dataDir + QStringLiteral("/vscode_ipc.json"));
        // EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        Found found;
        found.file = parseJson(f.readAll());
        // A missing port reads as 0, and a missing token leaves the bearer as just "Bearer ".
        found.port = quint16(found.file.value("port", 0));
        found.bearer = "Bearer " + QByteArray::fromStdString(found.file.value("token", std::string()));
        return found;
    }
    Found startFor(AppContainer &c)
    {
        // Waits until the endpoint is started and the discovery file has been written, then reads
        // it as the editor would.
        runTask(startTodoIpcServer(c));
        return discover(c.settings().dataDir);
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingReporter> reporter;
};

} // namespace

TEST_F(TodoIpcTest, DiscoveryFileIsPrivateKeptForTheRunAndRemovedOnQuit)
{
    WorkClient member = makeWorkClient(service, false, parts());
    const QString dataDir = member.c->settings().dataDir;
    // Two starts that overlap still make one endpoint.
    detach(startTodoIpcServer(*member.c));
    runTask(startTodoIpcServer(*member.c));
    const Found first = discover(dataDir);

    QList<std::string> keys;
    for (const auto &[key, value] : first.file.items())
        keys.append(key);
    // The keys and their order are fixed: port, token, pid, version.
    EXPECT_EQ(keys, (QList<std::string>{"port", "token", "pid", "version"}));
    EXPECT_EQ(first.file["pid"], QCoreApplication::applicationPid());
    EXPECT_EQ(first.file["version"], "1");
    const QByteArray token = QByteArray::fromStdString(first.file["token"].get<std::string>());
    // 32 random bytes in base64url make 44 characters: 32 = 3 × 10 + 2, so there are 11 groups
    // with one '=' of padding.
    EXPECT_EQ(token.size(), 44);
    EXPECT_TRUE(token.endsWith('=') && !token.endsWith("=="));
    EXPECT_EQ(
        QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors).size(),
        32);
    EXPECT_EQ(first.port, todoIpcServerProvider(*member.c)->port());
    // Only the owner may read or write the file; Qt sets both the Owner and User flags for the
    // current user.
    EXPECT_EQ(QFileInfo(dataDir + QStringLiteral("/vscode_ipc.json")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The data directory must grant no group or other permissions at all.
    EXPECT_EQ(QFileInfo(dataDir).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The panel opened again in the same run: nothing moves.
    runTask(startTodoIpcServer(*member.c));
    // Starting again in the same run rewrites nothing: the port and bearer stay the same, and the
    // first endpoint still answers.
    const Found again = discover(dataDir);
    EXPECT_EQ(again.port, first.port);
    EXPECT_EQ(again.bearer, first.bearer);
    EXPECT_EQ(ipcExchange(first.port, ipcRequest("GET", "/ipc/status", first.bearer)).status, 200);

    // A normal quit takes the token away.
    member.c.reset();
    // Destroying the container stops the endpoint and removes its discovery file, without
    // reporting anything.
    EXPECT_FALSE(QFile::exists(dataDir + QStringLiteral("/vscode_ipc.json")));
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST_F(TodoIpcTest, QuitLeavesAFileAnotherRunWroteSinceAlone)
{
    WorkClient member = makeWorkClient(service, false, parts());
    startFor(*member.c);
    const QString path = member.c->settings().dataDir + QStringLiteral("/vscode_ipc.json");
    // Another run's contents written over this run's file; on quit, a file that no longer holds
    // what this run wrote is left in place.
    const QByteArray other = R"({"port":1,"token":"other","pid":2,"version":"1"})";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(other);
    }
    member.c.reset();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), other);
}

TEST_F(TodoIpcTest, OnlyTheExactBearerIsServed)
{
    WorkClient member = makeWorkClient(service, false, parts());
    const Found found = startFor(*member.c);
    QByteArray oneOff = found.bearer;
    // The last character is the '=' pad, so the one before it is changed, to 'A' or to 'B' if it
    // already was 'A'. The result is always different from the real token.
    oneOff[oneOff.size() - 2] = oneOff[oneOff.size() - 2] == 'A' ? 'B' : 'A';
    struct Case {
        QByteArray request;
        const char *what;
    };
    // Matching is exact. The scheme is case-sensitive, the spacing is exact, and the token must
    // match in full. A header given twice is refused even if both copies are correct. An
    // unauthenticated oversized body gets 401, not 413.
    const Case refused[] = {
        {ipcRequest("GET", "/ipc/status", {}), "no header"},
        {ipcRequest("GET", "/ipc/status", "bearer " + found.bearer.sliced(7)), "scheme in lower case"},
        {ipcRequest("GET", "/ipc/status", oneOff), "one character off"},
        {ipcRequest("GET", "/ipc/status", found.bearer.chopped(1)), "token cut short"},
        {ipcRequest("GET", "/ipc/status", "Bearer  " + found.bearer.sliced(7)), "two spaces"},
        {"GET /ipc/todos HTTP/1.1\r\nAuthorization: " + found.bearer + "\r\nauthorization: " + found.bearer +
             "\r\n\r\n",
         "the header twice"},
        {ipcRequest("POST", "/ipc/todos", {}, QByteArray(70'000, 'x')), "unknown, with a body too large"},
    };
    // Every refusal is a bare 401, with no body and no content type.
    for (const Case &c : refused) {
        const IpcReply reply = ipcExchange(found.port, c.request);
        EXPECT_EQ(reply.status, 401) << c.what;
        EXPECT_TRUE(reply.body.isEmpty()) << c.what;
        EXPECT_FALSE(reply.hasHeader("content-type")) << c.what;
    }
    // No refused request reached the service, for either listing or creating.
    EXPECT_EQ(
        service.countTo("GET", QStringLiteral("/v1/todos")) + service.countTo("POST", QStringLiteral("/v1/todos")), 0);
    // After the refusals, the correct bearer is still served.
    EXPECT_EQ(ipcExchange(found.port, ipcRequest("GET", "/ipc/status", found.bearer)).status, 200);
}

TEST_F(TodoIpcTest, RoutesByUpperCasedMethodAndExactPath)
{
    WorkClient member = makeWorkClient(service, false, parts());
    const Found found = startFor(*member.c);
    struct Case {
        QByteArray method;
        QByteArray path;
        int status;
        QByteArray body;
    };
    // A query string is ignored and the method is upper-cased, so "get" works. A trailing slash, a
    // percent-encoded path that is not decoded, a wrong method and the root all give the JSON 404.
    const Case cases[] = {
        {"GET", "/ipc/status", 200, R"({"status":"ok","version":"1"})"},
        {"GET", "/ipc/status?from=editor", 200, R"({"status":"ok","version":"1"})"},
        {"get", "/ipc/status", 200, R"({"status":"ok","version":"1"})"},
        {"POST", "/ipc/status", 404, R"({"error":"not found"})"},
        {"PUT", "/ipc/todos", 404, R"({"error":"not found"})"},
        {"GET", "/ipc/todos/", 404, R"({"error":"not found"})"},
        {"GET", "/ipc/%74odos", 404, R"({"error":"not found"})"},
        {"GET", "/", 404, R"({"error":"not found"})"},
    };
    for (const Case &c : cases) {
        const IpcReply reply = ipcExchange(found.port, ipcRequest(c.method, c.path, found.bearer));
        EXPECT_EQ(reply.status, c.status) << c.method.toStdString() << ' ' << c.path.toStdString();
        EXPECT_EQ(reply.body, c.body) << c.method.toStdString() << ' ' << c.path.toStdString();
        // Every routed answer, including the 404s, is JSON.
        EXPECT_EQ(reply.header("content-type"), "application/json");
    }
}

TEST_F(TodoIpcTest, ListsOpenedTitlesAndCreatesSealedOnes)
{
    WorkClient member = makeWorkClient(service, false, parts());
    // Seeded with an id, title, status, parent and sort order. The listing returns them in this
    // order, with opened titles and the parent as the id string or null.
    seedTodo(member, QStringLiteral("p1"), QStringLiteral("분기 보고서"), QStringLiteral("in_progress"), {}, 3);
    seedTodo(member, QStringLiteral("c1"), QStringLiteral("표 정리 → 검토"), QStringLiteral("done"),
             QStringLiteral("p1"), 1);
    const Found found = startFor(*member.c);

    const IpcReply listed = ipcExchange(found.port, ipcRequest("GET", "/ipc/todos", found.bearer));
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body,
              QByteArray(R"([{"id":"p1","title":"분기 보고서","status":"in_progress","sort_order":3,"parent_id":null},)"
                         R"({"id":"c1","title":"표 정리 → 검토","status":"done","sort_order":1,"parent_id":"p1"}])"));

    const IpcReply created = ipcExchange(
        found.port, ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(R"({"title":"  회의 준비\t "})")));
    ASSERT_EQ(created.status, 200);
    const Json answer = parseJson(created.body);
    const QString id = qs(answer["id"].get<std::string>());
    // The create answer holds only the id, the trimmed title and status "open".
    EXPECT_EQ(created.body, QByteArray(R"({"id":")") + id.toUtf8() + R"(","title":"회의 준비","status":"open"})");
    // What reached the service: sealed, with every other value at its default.
    const Json stored = fake().record(id);
    // The service's record has origin "manual", sort order 0 and no parent.
    EXPECT_EQ(stored["origin"], "manual");
    EXPECT_EQ(stored["sort_order"], 0);
    EXPECT_TRUE(stored["parent_id"].is_null());
    const QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/todos"));
    ASSERT_EQ(posts.size(), 1);
    // The POST sends the title sealed, so the plain text never appears, and it leaves `parent_id`
    // out entirely instead of sending null.
    EXPECT_FALSE(posts[0].body.contains(QByteArray("회의 준비")));
    EXPECT_FALSE(posts[0].json().contains("parent_id"));

    // A chunked body, as some HTTP clients send it, reads the same.
    const IpcReply chunked = ipcExchange(found.port, "POST /ipc/todos HTTP/1.1\r\nAuthorization: " + found.bearer +
                                                         "\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                         "7\r\n{\"title\r\n9\r\n\":\"메모\r\n2\r\n\"}\r\n0\r\n\r\n");
    // Chunk sizes are in hex: 7 bytes carry `{"title`, 9 bytes carry `":"` plus the two three-byte
    // UTF-8 characters of "메모", 2 bytes carry `"}`, and a 0 chunk ends the body. Put together,
    // that is `{"title":"메모"}`.
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(parseJson(chunked.body)["title"], "메모");
}

TEST_F(TodoIpcTest, BadCreateBodiesCreateNothing)
{
    WorkClient member = makeWorkClient(service, false, parts());
    const Found found = startFor(*member.c);
    struct Case {
        QByteArray body;
        int status;
        QByteArray answer;
    };
    // A missing, null or whitespace-only title (U+3000 included) gives 400. A non-string title, an
    // empty body, an array, a title whose bytes are not valid UTF-8, or cut-off JSON gives the
    // generic 500.
    const Case cases[] = {
        {"{}", 400, R"({"error":"title required"})"},
        {R"({"title":null})", 400, R"({"error":"title required"})"},
        {R"({"title":" \u3000\t"})", 400, R"({"error":"title required"})"},
        {R"({"title":5})", 500, R"({"error":"internal"})"},
        {"", 500, R"({"error":"internal"})"},
        {R"(["title"])", 500, R"({"error":"internal"})"},
        {"{\"title\":\"\xC0\xAF\"}", 500, R"({"error":"internal"})"},
        {R"({"title":"a")", 500, R"({"error":"internal"})"},
    };
    for (const Case &c : cases) {
        const IpcReply reply = ipcExchange(found.port, ipcRequest("POST", "/ipc/todos", found.bearer, c.body));
        EXPECT_EQ(reply.status, c.status) << c.body.toStdString();
        EXPECT_EQ(reply.body, c.answer) << c.body.toStdString();
    }
    // None of the bad bodies reached the service.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/todos")), 0);
    // The endpoint goes on serving after each of them.
    EXPECT_EQ(ipcExchange(found.port, ipcRequest("GET", "/ipc/status", found.bearer)).status, 200);
}

TEST_F(TodoIpcTest, RoutesFollowTheWorkLoginAsItAppears)
{
    // Started before the work login exists: the to-do routes fail, the status does not.
    auto c = makeTestContainer(service, parts());
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());
    // The keypair and account exist, but there is no work login yet when the endpoint starts.
    const Found found = startFor(*c);
    // The to-do routes fail with 500 while there is no work login; the status route does not
    // depend on it.
    EXPECT_EQ(ipcExchange(found.port, ipcRequest("GET", "/ipc/todos", found.bearer)).status, 500);
    const IpcReply refused =
        ipcExchange(found.port, ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(R"({"title":"a"})")));
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body, R"({"error":"internal"})");
    EXPECT_EQ(ipcExchange(found.port, ipcRequest("GET", "/ipc/status", found.bearer)).status, 200);
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("/v1/todos")).isEmpty());

    // The work login appears later in the run: the same endpoint now lists and adds.
    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    const IpcReply added =
        ipcExchange(found.port, ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(R"({"title":"a"})")));
    EXPECT_EQ(added.status, 200);
    const IpcReply listed = ipcExchange(found.port, ipcRequest("GET", "/ipc/todos", found.bearer));
    EXPECT_EQ(listed.status, 200);
    // The endpoint was not restarted after the switch to the work space; it now reaches the work
    // login, and the one item added is listed.
    EXPECT_EQ(parseJson(listed.body).size(), 1u);
}

TEST_F(TodoIpcTest, BoundsOnSizeTimeAndConnections)
{
    WorkClient member = makeWorkClient(service, false, parts());
    // Limits are shortened for this test: 1500 ms for arrival, 300 ms for linger, and two places.
    // The server is overridden before it starts, so `startFor` starts this one.
    TodoIpcLimits limits;
    limits.arrivalMs = 1500;
    limits.lingerMs = 300;
    limits.maxConnections = 2;
    member.c->override(todoIpcServerProviderKey,
                       std::make_shared<TodoIpcServer>(member.c->settings().dataDir, reportTo(reporter), limits));
    const Found found = startFor(*member.c);

    // A body over 64 KiB is refused from its declared length, before it is read.
    const IpcReply large = ipcExchange(
        found.port, ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(64 * 1024 + 1, ' ')).first(400));
    // Only the first 400 bytes are sent, yet the declared Content-Length of 65537 alone is enough
    // for a 413.
    EXPECT_EQ(large.status, 413);
    EXPECT_EQ(large.body, R"({"error":"too large"})");
    // Exactly 64 KiB is read (and here is no JSON).
    EXPECT_EQ(
        ipcExchange(found.port, ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(64 * 1024, ' '))).status,
        500);
    // Headers over 16 KiB.
    const IpcReply head = ipcExchange(found.port, "GET /ipc/status HTTP/1.1\r\nAuthorization: " + found.bearer +
                                                      "\r\nX-Pad: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n");
    // The X-Pad value alone is 16384 bytes, which puts the head over the 16 KiB bound, so the
    // answer is 431.
    EXPECT_EQ(head.status, 431);
    EXPECT_EQ(head.body, R"({"error":"too large"})");

    // A request that never ends is cut off when its time is up.
    QTcpSocket slow;
    // The head is never finished with its blank line, so the endpoint answers 408 and closes
    // within `readIpcReply`'s 5 s wait.
    slow.connectToHost(QHostAddress::LocalHost, found.port);
    ASSERT_TRUE(runUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    slow.write("GET /ipc/status HTTP/1.1\r\nAuthorization: " + found.bearer + "\r\n");
    const IpcReply timedOut = readIpcReply(slow);
    EXPECT_TRUE(timedOut.closed);
    EXPECT_EQ(timedOut.status, 408);

    // Two requests of the token's holder, their bodies still coming, hold every place;
    // a third waits, unread, until one goes.
    const QByteArray unfinished =
        ipcRequest("POST", "/ipc/todos", found.bearer, QByteArray(R"({"title":"x"})")).chopped(3);
    const std::shared_ptr<TodoIpcServer> server = todoIpcServerProvider(*member.c);
    auto busy1 = std::make_unique<QTcpSocket>();
    QTcpSocket busy2;
    int opened = 0;
    for (QTcpSocket *busy : {busy1.get(), &busy2}) {
        busy->connectToHost(QHostAddress::LocalHost, found.port);
        ASSERT_TRUE(runUntil([&] { return busy->state() == QAbstractSocket::ConnectedState; }));
        busy->write(unfinished);
        ++opened;
        // Each busy connection must be counted as open and no longer unverified, meaning its head
        // was read and its bearer accepted.
        ASSERT_TRUE(
            runUntil([&] { return server->openConnections() == opened && server->unverifiedConnections() == 0; }));
    }
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, found.port);
    ASSERT_TRUE(runUntil([&] { return third.state() == QAbstractSocket::ConnectedState; }));
    third.write(ipcRequest("GET", "/ipc/status", found.bearer));
    // With both places held, the third request's bytes sit unread: for 200 ms no answer comes and
    // the open count stays at the limit of 2.
    spin(200);
    EXPECT_EQ(third.bytesAvailable(), 0);
    EXPECT_EQ(server->openConnections(), 2);
    // Aborting one busy connection frees a place, and the waiting third request is then read and
    // answered with 200.
    busy1->abort();
    busy1.reset();
    EXPECT_EQ(readIpcReply(third).status, 200);
    busy2.abort();
    // After the second abort, the open count drops to 0 within 4 s.
    EXPECT_TRUE(runUntil([&] { return server->openConnections() == 0; }, 4000));
}

TEST_F(TodoIpcTest, SilentConnectionsNeverKeepTheExtensionWaiting)
{
    WorkClient member = makeWorkClient(service, false, parts());
    const Found found = startFor(*member.c);
    const std::shared_ptr<TodoIpcServer> server = todoIpcServerProvider(*member.c);
    // The default number of places, which the silent connections try to exhaust.
    const int places = TodoIpcLimits{}.maxConnections;

    // Another local process opens connections and says nothing, more than there are places.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < places + 4; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, found.port);
    }
    // Connections that sent nothing are capped at one less than the number of places, so a place
    // always remains for a bearer holder.
    ASSERT_TRUE(runUntil([&] { return server->unverifiedConnections() == places - 1; }));
    spin(100);
    EXPECT_EQ(server->unverifiedConnections(), places - 1); // one place stays for the token
    EXPECT_LE(server->openConnections(), places);

    // The extension is answered at once, well before any of them would time out.
    QElapsedTimer waited;
    waited.start();
    const IpcReply status = ipcExchange(found.port, ipcRequest("GET", "/ipc/status", found.bearer));
    EXPECT_EQ(status.status, 200);
    // The editor's request must be answered in less than the default head time, so it was served
    // without waiting for a silent connection to time out.
    EXPECT_LT(waited.elapsed(), TodoIpcLimits{}.headMs);

    // And whoever sent no request head in time is let go.
    ASSERT_TRUE(runUntil(
        [&] {
            // Every silent socket must be closed by the endpoint within the head time plus the
            // linger time, with 3 s of slack.
            return std::all_of(silent.begin(), silent.end(), [](const std::unique_ptr<QTcpSocket> &s) {
                return s->state() == QAbstractSocket::UnconnectedState;
            });
        },
        TodoIpcLimits{}.headMs + TodoIpcLimits{}.lingerMs + 3000));
    EXPECT_TRUE(runUntil([&] { return server->openConnections() == 0; }));
}

TEST_F(TodoIpcTest, AFailedDiscoveryWriteIsReportedAndTheEndpointServes)
{
    // The data folder cannot be made: a file stands in its place.
    TestContainerParts p = parts();
    {
        // A file created at the data directory's path makes creating the directory, and so writing
        // the discovery file, fail.
        QFile blocker(p.dataDir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    WorkClient member = makeWorkClient(service, false, p);
    runTask(startTodoIpcServer(*member.c));
    EXPECT_TRUE(reporter->tags().contains(QStringLiteral("todos.ipc_discovery")));
    for (const RecordingReporter::Entry &e : reporter->entries)
        EXPECT_FALSE(e.message.contains(QStringLiteral("token"), Qt::CaseInsensitive) &&
                     e.message.contains(QStringLiteral("Bearer")));
    const std::shared_ptr<TodoIpcServer> server = todoIpcServerProvider(*member.c);
    ASSERT_TRUE(server->isStarted());
    // The endpoint still listens and still checks the bearer: a request without one gets 401, even
    // though no discovery file could tell anyone the token.
    EXPECT_EQ(ipcExchange(server->port(), ipcRequest("GET", "/ipc/status", {})).status, 401);
}
