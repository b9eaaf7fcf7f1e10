/*
 * Serves canned web pages over raw HTTP on a loopback TCP port for link-preview tests. start()
 * listens on a free port and wires each connection to gather its bytes until the header block
 * ends. serve() then reads the path from the request line, counts the hit and picks a page by
 * exact path, or by the /redirect-to/ prefix. Pages are built by response(), which writes the
 * status line, headers, Content-Length and Connection: close by hand, and every answer closes the
 * socket once written. start() must succeed before port() or url() give a usable address.
 */
#include "fake_link_pages.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velto::test {

namespace {

// Builds a complete HTTP/1.1 answer by hand. The reason phrase is "Page" whatever the status, an
// empty content type leaves that header out (as /no-content-type needs), and Content-Length is the
// body's byte count, e.g. 22 for "<title>Unknown</title>".
QByteArray response(int status, const QByteArray &contentType, const QByteArray &body,
                    const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Page\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    for (const auto &[k, v] : headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

QByteArray html(const QByteArray &body) { return response(200, "text/html; charset=utf-8", body); }

// A 302 with an empty body; the Location header carries the target exactly as given, absolute or
// relative.
QByteArray redirect(const QByteArray &location) { return response(302, "text/html", {}, {{"Location", location}}); }

// Encodes through Qt's named-codec encoder so the page carries EUC-KR bytes rather than UTF-8.
QByteArray eucKr(const QString &text)
{
    QStringEncoder encoder("EUC-KR");
    return encoder.encode(text);
}

} // namespace

FakeLinkPages::FakeLinkPages() = default;
FakeLinkPages::~FakeLinkPages() = default;

// Sums the per-path counts kept by serve(), unknown paths answered with 404 included.
int FakeLinkPages::totalHits() const
{
    int n = 0;
    for (int h : m_hits)
        n += h;
    return n;
}

bool FakeLinkPages::start()
{
    // Port 0 lets the system pick a free port; it is read back only after listen succeeds, and on
    // failure start() returns false with m_port left at 0.
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several connections, so the queue is drained in a
        // loop.
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            // Parenting to the fake deletes any sockets still open when the fake is destroyed.
            s->setParent(this);
            // Shared so that every readyRead call of this socket appends to the same bytes
            // gathered so far.
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                buffer->append(s->readAll());
                // The request is served as soon as the blank line ending the headers arrives; a
                // body is not waited for, and the buffer is emptied so a later request starts
                // fresh.
                if (buffer->contains("\r\n\r\n")) {
                    const QByteArray request = *buffer;
                    buffer->clear();
                    serve(s, request);
                }
            });
            // The socket frees itself once send() has closed it and the peer is gone.
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

void FakeLinkPages::serve(QTcpSocket *socket, const QByteArray &request)
{
    // The path is the second space-separated token of the request line, e.g. "GET /slow HTTP/1.1"
    // gives "/slow"; a line with a single token gives an empty path, which is counted and answered
    // with 404.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    // Counted before answering, so slow, missing and redirecting pages all count.
    ++m_hits[path];
    // Guarded because /slow answers from a timer: if the socket was deleted meanwhile, send() does
    // nothing.
    QPointer<QTcpSocket> s(socket);
    auto send = [s](const QByteArray &bytes) {
        if (!s)
            return;
        s->write(bytes);
        // Closing after the single write matches the Connection: close header.
        s->disconnectFromHost();
    };

    if (path == QLatin1String("/og-property-first")) {
        send(html("<!doctype html><html><head>"
                  "<meta property=\"og:title\" content=\"  First title  \">\n"
                  "<meta property='og:description' content='A description'>"
                  "<meta property=\"og:image\" content=\"https://img.example/a.png\">"
                  "<title>Ignored title</title></head><body>x</body></html>"));
    } else if (path == QLatin1String("/og-content-first")) {
        send(html("<html><head><META CONTENT=\"Content first\"\n PROPERTY=\"OG:TITLE\">"
                  "<meta content=\"Described\" name=\"og:description\"></head></html>"));
    } else if (path == QLatin1String("/title-only")) {
        send(html("<html><head><title>\n   Just a title \t</title></head><body></body></html>"));
    } else if (path == QLatin1String("/entities")) {
        send(html("<html><head><meta property=\"og:title\" content=\"Tom &amp; Jerry &amp;lt;3 &quot;x&quot; "
                  "it&#39;s &hellip;\"></head></html>"));
    } else if (path == QLatin1String("/euc-kr")) {
        send(response(200, "text/html; charset=EUC-KR",
                      "<html><head><meta property=\"og:title\" content=\"" + eucKr(QStringLiteral("한글 미리보기")) +
                          "\"></head></html>"));
    } else if (path == QLatin1String("/euc-kr-meta")) {
        send(response(200, "text/html",
                      "<html><head><meta charset=\"euc-kr\"><title>" + eucKr(QStringLiteral("메타로 밝힌 제목")) +
                          "</title></head></html>"));
    } else if (path == QLatin1String("/bad-charset")) {
        send(response(200, "text/html; charset=x-no-such-charset", "<title>Unknown</title>"));
    } else if (path == QLatin1String("/junk")) {
        QByteArray junk(4096, Qt::Uninitialized);
        // The fixed seed gives the same 4096 bytes on every run, so a failure repeats.
        QRandomGenerator rng(42);
        for (char &c : junk)
            c = char(rng.bounded(256));
        send(response(200, "text/html", "<title>" + junk + "</title>"));
    } else if (path == QLatin1String("/description-only")) {
        send(html("<html><head><meta property=\"og:description\" content=\"Only a description\"></head></html>"));
    } else if (path == QLatin1String("/empty-og-title")) {
        send(html("<html><head><meta property=\"og:title\" content=\"\"><title>Page title</title>"
                  "<meta property=\"og:description\" content=\"desc\"></head></html>"));
    } else if (path == QLatin1String("/relative-image")) {
        send(html("<head><title>Relative</title><meta property=\"og:image\" content=\"/img/a.png\"></head>"));
    } else if (path == QLatin1String("/protocol-relative-image")) {
        send(html("<head><title>Protocol</title><meta property=\"og:image\" content=\"//cdn.example/b.png\"></head>"));
    } else if (path == QLatin1String("/json")) {
        send(response(200, "application/json", "{\"title\": \"not a page\"}"));
    } else if (path == QLatin1String("/no-content-type")) {
        send(response(200, {}, "<title>No type</title>"));
    } else if (path == QLatin1String("/missing")) {
        send(response(404, "text/html", "<title>Not found</title>"));
    } else if (path == QLatin1String("/redirect")) {
        // An absolute Location built from this server's own address and port.
        send(redirect(url(QStringLiteral("/og-property-first")).toUtf8()));
    } else if (path == QLatin1String("/redirect-relative")) {
        send(redirect("/title-only"));
    } else if (path.startsWith(QLatin1String("/redirect-to/"))) {
        // 13 is the length of "/redirect-to/", so "/redirect-to/2" reads index 2; a non-number
        // reads 0, and an index outside redirectTargets yields an empty Location.
        const int n = path.mid(13).toInt();
        send(redirect(redirectTargets.value(n).toUtf8()));
    } else if (path == QLatin1String("/redirect-loop")) {
        send(redirect("/redirect-loop"));
    } else if (path == QLatin1String("/slow")) {
        // The answer is deferred by slowMs (3000 by default) while the connection stays open; the
        // copied send keeps its QPointer check.
        QTimer::singleShot(slowMs, this, [send] { send(html("<title>Too late</title>")); });
    } else if (path == QLatin1String("/huge")) {
        QByteArray body = "<html><head><title>Huge page</title></head><body>";
        // 2 << 20 is 2097152 bytes, 2 MiB of filler after the title.
        body += QByteArray(2 << 20, 'x');
        send(html(body + "</body></html>"));
    } else if (path == QLatin1String("/deep")) {
        QByteArray body = "<html><head><title>Deep</title></head><body>";
        // Twenty thousand opening tags, never closed, put the description below that depth of
        // nesting.
        for (int i = 0; i < 20000; ++i)
            body += "<div>";
        send(html(body + "<meta property=\"og:description\" content=\"too deep to be read\">"));
    } else {
        send(response(404, "text/plain", "no such page"));
    }
}

} // namespace velto::test
