// Link previews: the page reader on its own, the target check, and the service
// against fixture pages on 127.0.0.1.
#include "messaging/link_page_reader.h"
#include "messaging/link_preview_service.h"
#include "messaging/web_target.h"
#include "fake_link_pages.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

const QUrl kPage(QStringLiteral("https://news.example/a/b/page.html?x=1"));

// Every reader case goes through this helper, so each case only varies the markup. The content
// type defaults to plain text/html, and the charset cases pass their own type to test decoding
// from the header. Image URLs always resolve against kPage, whose path /a/b/page.html is what
// turns "c.png" into /a/b/c.png.
std::optional<LinkPreview> read(const QByteArray &html, const QByteArray &type = "text/html")
{
    return readLinkPreviewPage(html, type, kPage);
}

// The fetch policy here allows loopback, so the service can reach the fixture pages on 127.0.0.1.
// Connect and receive timeouts share one value, so the slow-page test shortens both with a single
// argument. A default-built service without this setting reaches no loopback page, as a later test
// shows.
LinkPreviewService testService(int timeoutMs = 1000)
{
    LinkPreviewOptions options;
    options.fetch.policy.allowLoopback = true;
    options.fetch.connectTimeoutMs = timeoutMs;
    options.fetch.receiveTimeoutMs = timeoutMs;
    return LinkPreviewService(options);
}

} // namespace

// Each row pairs markup with the whole expected preview (title, description, image), or with
// nullopt when nothing usable is declared. Together the rows pin down attribute order and letter
// case, first match wins, single-pass entity decoding, the title fallback, and how the head and
// the body are searched.
TEST(LinkPageReader, ReadsWhatThePageDeclares)
{
    struct Case {
        const char *name;
        QByteArray html;
        std::optional<LinkPreview> expected;
    };
    const std::vector<Case> cases{
        {"property before content",
         R"(<meta property="og:title" content=" T "><meta name="og:description" content="D"><meta property="og:image" content="https://i/x.png">)",
         LinkPreview{"T", "D", "https://i/x.png"}},
        {"content before name, any case",
         "<META CONTENT='T2'\nNAME='OG:Title'><meta content=\"D2\" property=\"og:description\">",
         LinkPreview{"T2", "D2", std::nullopt}},
        {"the first match wins",
         R"(<meta property="og:title" content="first"><meta property="og:title" content="second">)",
         LinkPreview{"first", std::nullopt, std::nullopt}},
        {"a meta without content is skipped",
         R"(<meta property="og:title"><meta property="og:title" content="with content">)",
         LinkPreview{"with content", std::nullopt, std::nullopt}},
        {"title element as fallback, trimmed", "<title>\n  Page  </title>",
         LinkPreview{"Page", std::nullopt, std::nullopt}},
        {"an empty og:title still counts",
         R"(<meta property="og:title" content=""><title>Other</title><meta property="og:description" content="d">)",
         LinkPreview{"", "d", std::nullopt}},
        {"entities are decoded once",
         R"(<meta property="og:title" content="A &amp; B &amp;lt; &lt;i&gt; &quot;q&quot; it&#39;s &hellip; &bogus;">)",
         LinkPreview{QStringLiteral("A & B &lt; <i> \"q\" it's … &bogus;"), std::nullopt, std::nullopt}},
        {"quotes inside a value are kept", R"(<meta property="og:title" content="It's 'quoted'">)",
         LinkPreview{"It's 'quoted'", std::nullopt, std::nullopt}},
        {"markup in the title is text", "<title>a <b>bold</b> title</title>",
         LinkPreview{"a <b>bold</b> title", std::nullopt, std::nullopt}},
        {"an svg title is not the page's", "<svg><title>icon</title></svg>", std::nullopt},
        {"description only", R"(<meta property="og:description" content="only">)",
         LinkPreview{std::nullopt, "only", std::nullopt}},
        {"blank title and description",
         R"(<meta property="og:title" content="  "><meta property="og:description" content="">)", std::nullopt},
        {"nothing", "<p>hello</p>", std::nullopt},
        {"the body counts where the head is silent",
         R"(<html><head><meta property="og:title" content="head"><title>t</title></head><body>)"
         R"(<meta property="og:title" content="body"><meta property="og:image" content="/b.png"></body></html>)",
         LinkPreview{"head", std::nullopt, "https://news.example/b.png"}},
        {"a title in the body",
         "<html><head><meta name=x content=y></head><body><p>x</p><title>late</title></body></html>",
         LinkPreview{"late", std::nullopt, std::nullopt}},
        {"a body tag in a comment, script or title does not end the head",
         R"(<head><!-- <body> --><script>"<body>"</script><title>a <body> b</title>)"
         R"(<meta property="og:description" content="d"></head><body><meta property="og:title" content="t">)",
         LinkPreview{"t", "d", std::nullopt}},
        {"malformed markup", "<<<meta property=og:title content=unquoted>><title",
         LinkPreview{"unquoted", std::nullopt, std::nullopt}},
        // The body is scanned, not parsed: what its tags declare must read the same.
        {"a quoted \">\" in the body does not end the tag",
         R"(<title>t</title><p>x</p><meta content="a>b" data-x='c>d' property="og:description">)",
         LinkPreview{"t", "a>b", std::nullopt}},
        {"the body without a body tag, after text",
         R"(<title>t</title>hello<div><meta property="og:image" content="/i.png"></div>)",
         LinkPreview{"t", std::nullopt, "https://news.example/i.png"}},
        {"body tags in comments, scripts, textareas and select lists do not count",
         "<title>t</title><body><!-- <meta property=og:description content=comment> -->"
         "<script>x = '<meta property=og:description content=script>'</script>"
         "<textarea><meta property=og:description content=textarea></textarea>"
         "<select><option><meta property=og:description content=select></select>"
         "<noscript><meta property=og:description content=noscript></noscript>",
         LinkPreview{"t", "noscript", std::nullopt}},
        {"a title in the body's svg is not the page's, a later one is",
         "<body><svg><title>icon</title></svg><title>page</title>", LinkPreview{"page", std::nullopt, std::nullopt}},
        {"an HTML tag ends the svg it stands in", "<body><svg><g><p>out</p><title>page</title></g></svg>",
         LinkPreview{"page", std::nullopt, std::nullopt}},
        {"a template in the head keeps the head open",
         R"(<head><template><div>x</div></template><meta property="og:title" content="head"></head>)",
         LinkPreview{"head", std::nullopt, std::nullopt}},
        {"the body's first title, in any case, and its text as written",
         "<p>x</p><TITLE>a &amp; <b>b</TITLE >c<title>second</title>",
         LinkPreview{"a & <b>b", std::nullopt, std::nullopt}},
    };
    // SCOPED_TRACE labels any failure with the row's name, so a mismatch points at the case that
    // broke.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.html), c.expected);
    }
}

// Each image string is placed in an og:image meta after a title. The title guarantees a preview
// always exists, so only imageUrl varies between cases.
TEST(LinkPageReader, ResolvesImagesAgainstThePage)
{
    struct Case {
        const char *image;
        std::optional<QString> expected;
    };
    // Relative, protocol-relative and dot-segment forms resolve against kPage, and "../d.png?q=1"
    // keeps its own query. Empty or blank content gives no image. An absolute value is kept as
    // written, spaces included. "[bad:" cannot be resolved and gives nothing.
    for (const Case &c : std::initializer_list<Case>{
             {"/img/a.png", QStringLiteral("https://news.example/img/a.png")},
             {"//cdn.example/b.png", QStringLiteral("https://cdn.example/b.png")},
             {"c.png", QStringLiteral("https://news.example/a/b/c.png")},
             {"../d.png?q=1", QStringLiteral("https://news.example/a/d.png?q=1")},
             {"https://other.example/x y.png", QStringLiteral("https://other.example/x y.png")},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {"http://[bad", QStringLiteral("http://[bad")}, // taken as it is; the card's check refuses it
             {"[bad:", std::nullopt}}) {
        SCOPED_TRACE(c.image);
        // The raw image string goes between the quotes unescaped, so whatever the case holds
        // reaches the reader exactly as written.
        const auto preview =
            read(QByteArray(R"(<title>t</title><meta property="og:image" content=")") + c.image + "\">");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->imageUrl, c.expected);
    }
}

// A charset given in the header, a quoted alias, meta charset, http-equiv, a UTF-8 BOM and
// ISO-8859-1 all decode to the right text. An unknown charset, or bytes that are invalid in the
// chosen encoding, give no preview at all rather than garbled text.
TEST(LinkPageReader, CharsetsDecodeOrGiveNothing)
{
    // The EUC-KR bytes are produced from the same Unicode string the expectations use, so a
    // correct decode compares equal.
    const QByteArray korean = QStringEncoder("EUC-KR").encode(QStringLiteral("한글 제목"));
    EXPECT_EQ(read("<title>" + korean + "</title>", "text/html; charset=euc-kr")->title, QStringLiteral("한글 제목"));
    // The charset name is quoted and written as an alias, and the title still decodes the same
    // way.
    EXPECT_EQ(read("<title>" + korean + "</title>", "text/html; charset=\"KS_C_5601-1987\"")->title,
              QStringLiteral("한글 제목"));
    EXPECT_EQ(read("<meta charset=euc-kr><title>" + korean + "</title>")->title, QStringLiteral("한글 제목"));
    EXPECT_EQ(
        read("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-KR\"><title>" + korean + "</title>")
            ->title,
        QStringLiteral("한글 제목"));
    // The header wins over a meta tag.
    EXPECT_EQ(read("<meta charset=euc-kr><title>é</title>", "text/html; charset=utf-8")->title, QStringLiteral("é"));
    // The BOM bytes come before the markup and must not leak into the title.
    EXPECT_EQ(read("\xEF\xBB\xBF<title>bom</title>")->title, QStringLiteral("bom"));
    EXPECT_EQ(read("<title>caf\xe9</title>", "text/html; charset=iso-8859-1")->title, QStringLiteral("café"));

    EXPECT_EQ(read("<title>x</title>", "text/html; charset=x-nonsense"), std::nullopt);
    EXPECT_EQ(read("<meta charset=\"klingon\"><title>x</title>"), std::nullopt);
    // With no charset declared the page is read as UTF-8, where these EUC-KR bytes are invalid, so
    // the reader gives up.
    EXPECT_EQ(read("<title>" + korean + "</title>"), std::nullopt); // EUC-KR bytes read as UTF-8
    EXPECT_EQ(read("<title>bad \xff\xfe bytes</title>"), std::nullopt);
    // Cut at the size limit inside a character: the partial character is dropped.
    const QByteArray cut = QByteArray("<title>ok 끝").chopped(1);
    // With true as the fourth argument, the partial character is dropped and the trailing space
    // trimmed, giving "ok". With false, the same bytes count as invalid and nothing is returned.
    EXPECT_EQ(readLinkPreviewPage(cut, "text/html", kPage, true)->title, QStringLiteral("ok"));
    EXPECT_EQ(readLinkPreviewPage(cut, "text/html", kPage, false), std::nullopt);
}

// 200,000 nested divs sit between the title and an og:description. The read must finish within 3
// seconds, keep the title above the nesting and lose the description below the cut.
TEST(LinkPageReader, DeepNestingIsCutBeforeTheParserSeesIt)
{
    QByteArray deep = "<title>Deep</title>";
    for (int i = 0; i < 200000; ++i)
        deep += "<div>";
    deep += R"(<meta property="og:description" content="below the cut">)";
    QElapsedTimer t;
    t.start();
    const auto preview = read(deep);
    EXPECT_LT(t.elapsed(), 3000);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("Deep"));
    EXPECT_EQ(preview->description, std::nullopt);

    // Unmatched end tags do not hide nesting, nor does a "/" that an HTML element
    // ignores; matched ones close it, and svg's own "/>" does too.
    QByteArray sneaky;
    // Each "</span>" matches no open element, so the divs keep nesting 1000 deep, and limitHtml
    // shortens the input.
    for (int i = 0; i < 1000; ++i)
        sneaky += "<div></span>";
    EXPECT_LT(limitHtml(sneaky).size(), sneaky.size());
    QByteArray slashed;
    // A trailing "/" on a div does not close it, so these also nest 1000 deep and get cut.
    for (int i = 0; i < 1000; ++i)
        slashed += "<div/>";
    EXPECT_LT(limitHtml(slashed).size(), slashed.size());
    // Inside svg, "/>" does close an element, so 1000 paths stay one level deep and the markup
    // comes back unchanged.
    QByteArray icons = "<svg>";
    for (int i = 0; i < 1000; ++i)
        icons += "<path d=\"M0 0\"/>";
    icons += "</svg>";
    EXPECT_EQ(limitHtml(icons), icons);
    // Each div closes before the next opens, and br and img have no end tag, so depth stays small
    // across 5000 repeats and nothing is cut.
    QByteArray flat;
    for (int i = 0; i < 5000; ++i)
        flat += "<div><p>x<br><img src=a></div>";
    EXPECT_EQ(limitHtml(flat), flat);
    // Text inside script is not markup, so its "<div>" strings add no nesting and the title after
    // the script survives.
    QByteArray scripted = "<script>";
    for (int i = 0; i < 1000; ++i)
        scripted += "<div>";
    scripted += "</script><title>t</title>";
    EXPECT_EQ(limitHtml(scripted), scripted);
}

TEST(LinkPageReader, HostileMarkupCostsBoundedWork)
{
    // One element with 80,000 attributes: the parser's duplicate check alone would
    // take tens of seconds. The page is cut before it; the head still counts.
    QByteArray crowded = R"(<title>Crowded</title><meta property="og:description" content="d"></head><body><div)";
    for (int i = 0; i < 80000; ++i)
        crowded += " a" + QByteArray::number(i);
    crowded += R"(></div><meta property="og:image" content="/after.png">)";
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(read(crowded), (LinkPreview{"Crowded", "d", std::nullopt}));
    EXPECT_LT(t.elapsed(), 2000);
    // End tags that match nothing open, under deep nesting, pass in linear time.
    QByteArray unmatched = "<title>t</title><body>";
    for (int i = 0; i < 500; ++i)
        unmatched += "<div>";
    for (int i = 0; i < 200000; ++i)
        unmatched += "</span>";
    unmatched += R"(<meta property="og:image" content="/u.png">)";
    t.restart();
    // The budget is raised to 60 seconds so that only the 2-second bound is under test. 500 open
    // divs followed by 200,000 unmatched "</span>" must still let the reader reach the image after
    // them.
    const auto deep = readLinkPreviewPage(unmatched, "text/html", kPage, false, {.budgetMs = 60'000});
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->imageUrl, QStringLiteral("https://news.example/u.png"));

    // Each row tightens one field of HtmlReadLimits and puts an og:image after the elements that
    // spend it. The title comes first, so it is always read. imageRead says whether the read got
    // as far as the image.
    struct Case {
        const char *name;
        HtmlReadLimits limits;
        QByteArray html;
        bool imageRead;
    };
    // Repeats one tag string n times to build a run of identical elements.
    auto elements = [](const char *tag, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += tag;
        return out;
    };
    const QByteArray head = "<title>t</title><body>";
    const QByteArray image = R"(<meta property="og:image" content="/i.png">)";
    // Worked numbers: with maxElementAttributes 3, "<p a b c>" passes but "<p a b c d>" does not.
    // With maxAttributes 10, four tags of 3 attributes make 12 and go over, and attributes on end
    // tags count too. With maxElements 100, 100 "<br>" plus the page's other elements go over
    // while 90 stay within. A zero budget stops the read before the image.
    const std::vector<Case> cases{
        {"attributes on one tag, at the limit", {.maxElementAttributes = 3}, head + "<p a b c>" + image, true},
        {"attributes on one tag, past it", {.maxElementAttributes = 3}, head + "<p a b c d>" + image, false},
        {"attributes on the page", {.maxAttributes = 10}, head + elements("<p a b c>", 4) + image, false},
        {"end tags' attributes count", {.maxAttributes = 10}, head + elements("</p a b c>", 4) + image, false},
        {"elements on the page", {.maxElements = 100}, head + elements("<br>", 100) + image, false},
        {"elements within the limit", {.maxElements = 100}, head + elements("<br>", 90) + image, true},
        {"the time budget", {.budgetMs = 0}, head + elements("<br>", 5000) + image, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto preview = readLinkPreviewPage(c.html, "text/html", kPage, false, c.limits);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->title, QStringLiteral("t"));
        EXPECT_EQ(preview->imageUrl.has_value(), c.imageRead);
    }
}

TEST(WebTarget, OnlyPublicHttpTargetsPass)
{
    for (const char *refused : {"127.0.0.1",
                                "127.8.9.10",
                                "10.1.2.3",
                                "172.16.0.1",
                                "172.31.255.255",
                                "192.168.1.1",
                                "169.254.169.254",
                                "100.64.0.1",
                                "0.0.0.0",
                                "224.0.0.1",
                                "239.255.255.250",
                                "255.255.255.255",
                                "240.0.0.1",
                                "::",
                                "::1",
                                "fe80::1",
                                "fc00::1",
                                "fd12:3456::1",
                                "ff02::1",
                                "::ffff:127.0.0.1",
                                "::ffff:10.0.0.1",
                                "::127.0.0.1",
                                "64:ff9b::a00:1",
                                "2002:7f00:1::1",
                                "fec0::1"})
        EXPECT_FALSE(isPublicWebAddress(QHostAddress(QLatin1String(refused)))) << refused;
    for (const char *allowed : {"1.1.1.1", "93.184.216.34", "172.32.0.1", "100.128.0.1", "2606:4700::1111",
                                "::ffff:8.8.8.8", "64:ff9b::808:808"})
        EXPECT_TRUE(isPublicWebAddress(QHostAddress(QLatin1String(allowed)))) << allowed;
    EXPECT_TRUE(isPublicWebAddress(QHostAddress(QStringLiteral("127.0.0.1")), WebTargetPolicy{true}));
    EXPECT_TRUE(isPublicWebAddress(QHostAddress(QStringLiteral("::1")), WebTargetPolicy{true}));
    EXPECT_FALSE(isPublicWebAddress(QHostAddress(QStringLiteral("10.0.0.1")), WebTargetPolicy{true}));

    // checkWebTarget is awaited through runTask. Schemes other than http and https, and an http
    // URL with no host, throw WebTargetRefused.
    for (const char *url : {"file:///etc/passwd", "ftp://example.com/x", "javascript:alert(1)", "http:///nohost",
                            "data:text/html,<title>x</title>", "gopher://example.com"})
        EXPECT_THROW(runTask(checkWebTarget(QUrl(QLatin1String(url)))), WebTargetRefused) << url;
    EXPECT_THROW(runTask(checkWebTarget(QUrl(QStringLiteral("http://localhost:1/")))), WebTargetRefused);
    EXPECT_THROW(runTask(checkWebTarget(QUrl(QStringLiteral("http://[::ffff:7f00:1]/")))), WebTargetRefused);
    // For an allowed literal host, the check returns the address that passed.
    EXPECT_EQ(runTask(checkWebTarget(QUrl(QStringLiteral("https://1.1.1.1/")))),
              QHostAddress(QStringLiteral("1.1.1.1")));
}

class LinkPreviewServiceTest : public ::testing::Test {
protected:
    // The fixture server must start before each test, and a failed start ends the test at once.
    void SetUp() override { ASSERT_TRUE(pages.start()); }
    FakeLinkPages pages;
};

// Every path is fetched twice. The second result must match the first without a new request, for
// successes and failures alike. hasFailed must be true exactly for the rows expecting nullopt.
TEST_F(LinkPreviewServiceTest, PreviewsComeFromTheFixturePages)
{
    LinkPreviewService service = testService();
    struct Case {
        const char *path;
        std::optional<LinkPreview> expected;
    };
    // The fixture's origin, used to build the expected URL of the relative image.
    const QString base = pages.url(QString());
    // Unlike the reader, the service gives nothing for a page with only a description or with an
    // empty og:title. The redirect rows expect the preview of the page they lead to. The huge and
    // deep pages still give their titles.
    const std::vector<Case> cases{
        {"/og-property-first", LinkPreview{"First title", "A description", "https://img.example/a.png"}},
        {"/og-content-first", LinkPreview{"Content first", "Described", std::nullopt}},
        {"/title-only", LinkPreview{"Just a title", std::nullopt, std::nullopt}},
        {"/entities", LinkPreview{"Tom & Jerry &lt;3 \"x\" it's …", std::nullopt, std::nullopt}},
        {"/euc-kr", LinkPreview{"한글 미리보기", std::nullopt, std::nullopt}},
        {"/euc-kr-meta", LinkPreview{"메타로 밝힌 제목", std::nullopt, std::nullopt}},
        {"/relative-image", LinkPreview{"Relative", std::nullopt, base + "/img/a.png"}},
        {"/protocol-relative-image", LinkPreview{"Protocol", std::nullopt, QStringLiteral("http://cdn.example/b.png")}},
        {"/no-content-type", LinkPreview{"No type", std::nullopt, std::nullopt}},
        {"/redirect", LinkPreview{"First title", "A description", "https://img.example/a.png"}},
        {"/redirect-relative", LinkPreview{"Just a title", std::nullopt, std::nullopt}},
        {"/huge", LinkPreview{"Huge page", std::nullopt, std::nullopt}},
        {"/deep", LinkPreview{"Deep", std::nullopt, std::nullopt}},
        {"/description-only", std::nullopt},
        {"/empty-og-title", std::nullopt},
        {"/bad-charset", std::nullopt},
        {"/junk", std::nullopt},
        {"/json", std::nullopt},
        {"/missing", std::nullopt},
        {"/redirect-loop", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString address = pages.url(QLatin1String(c.path));
        EXPECT_EQ(runTask(service.fetch(address)), c.expected);
        EXPECT_EQ(service.hasFailed(address), !c.expected);
        // Neither a success nor a failure is fetched twice.
        const int hits = pages.hits(QLatin1String(c.path));
        EXPECT_EQ(runTask(service.fetch(address)), c.expected);
        EXPECT_EQ(pages.hits(QLatin1String(c.path)), hits);
    }
    // Six requests for the loop: the first and five redirects, after which the fetch gives up. The
    // second fetch above added none.
    EXPECT_EQ(pages.hits(QStringLiteral("/redirect-loop")), 6); // the first request and five redirects
}

TEST_F(LinkPreviewServiceTest, TheUserAgentTimeOutsAndTheSizeLimitHold)
{
    // A 300 ms timeout against a page that waits 1500 ms. Returning nullopt in under 1400 ms shows
    // the timeout ended the fetch, not the page.
    LinkPreviewService service = testService(300);
    pages.slowMs = 1500;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runTask(service.fetch(pages.url(QStringLiteral("/slow")))), std::nullopt);
    EXPECT_LT(t.elapsed(), 1400);

    // The default fetch options, with only loopback allowed, so the size cap under test is the
    // default one.
    WebFetchOptions options = LinkPreviewOptions::defaultFetch();
    options.policy.allowLoopback = true;
    const WebFetchResult huge = runTask(fetchWebResource(QUrl(pages.url(QStringLiteral("/huge"))), options));
    // The body stops at 1 << 20 = 1,048,576 bytes and is marked truncated.
    EXPECT_EQ(huge.body.size(), 1 << 20);
    EXPECT_TRUE(huge.truncated);
    const WebFetchResult missing = runTask(fetchWebResource(QUrl(pages.url(QStringLiteral("/missing"))), options));
    // A 404 comes back as a result with its status rather than an exception.
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.truncated);
}

TEST_F(LinkPreviewServiceTest, ByDefaultNoRequestReachesALoopbackPage)
{
    LinkPreviewService guarded;
    for (const QString &address :
         {pages.url(QStringLiteral("/title-only")), QStringLiteral("http://localhost:%1/title-only").arg(pages.port()),
          QStringLiteral("http://[::ffff:127.0.0.1]:%1/title-only").arg(pages.port())})
        EXPECT_EQ(runTask(guarded.fetch(address)), std::nullopt) << address.toStdString();
    // spin(50) gives any stray request time to reach the fixture before the total hit count is
    // checked to be zero.
    spin(50);
    EXPECT_EQ(pages.totalHits(), 0);
}

TEST_F(LinkPreviewServiceTest, EveryRedirectIsCheckedAgain)
{
    LinkPreviewService service = testService();
    // Each "/redirect-to/n" page redirects to redirectTargets[n].
    pages.redirectTargets = {QStringLiteral("http://10.0.0.1/admin"), QStringLiteral("http://169.254.169.254/latest/"),
                             QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://example.com/x"),
                             QStringLiteral("http://[::1]:1/")};
    // The last target is skipped: it is loopback, which this service allows.
    for (int n = 0; n < pages.redirectTargets.size() - 1; ++n) {
        SCOPED_TRACE(pages.redirectTargets[n].toStdString());
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(runTask(service.fetch(pages.url(QStringLiteral("/redirect-to/%1").arg(n)))), std::nullopt);
        // Each refused redirect must end in under 900 ms, below the 1000 ms timeout of
        // testService, so the refusal happens before any connection attempt.
        EXPECT_LT(t.elapsed(), 900); // refused before connecting, not timed out
    }
    // Without the test setting, a loopback address is refused like any other.
    LinkPreviewOptions strict;
    strict.fetch.connectTimeoutMs = 300;
    // fetchWebResource throws WebTargetRefused where the service returned nullopt.
    EXPECT_THROW(runTask(fetchWebResource(QUrl(QStringLiteral("http://[::1]:1/")), strict.fetch)), WebTargetRefused);
}
