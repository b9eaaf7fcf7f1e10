#include "messaging/link_page_reader.h"

#include "foundation/codec.h"

#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <gumbo.h>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace velto {

namespace {

// --- charset ------------------------------------------------------------------------

// The value of a "charset" parameter in a content type (quotes removed), or empty.
QByteArray charsetParameter(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

bool isUtf8Label(const QByteArray &l) { return l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8"; }

// The decoder for an encoding label, by the web's label table where it differs from
// the decoder's own names; empty when the label is unknown.
QByteArray decoderName(const QByteArray &label, bool fromMeta)
{
    const QByteArray l = label.trimmed().toLower();
    if (l.isEmpty())
        return {};
    if (isUtf8Label(l))
        return "UTF-8";
    if (l.startsWith("utf-16") || l == "unicode" || l == "ucs-2")
        // A meta tag cannot declare UTF-16: the bytes that carried it were ASCII.
        return fromMeta ? QByteArray("UTF-8") : (l == "utf-16be" ? QByteArray("UTF-16BE") : QByteArray("UTF-16LE"));
    static const char *const korean[] = {"euc-kr",   "cseuckr",        "csksc56011987",  "iso-ir-149",
                                         "korean",   "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
                                         "ksc_5601", "windows-949",    "cp949"};
    for (const char *k : korean)
        if (l == k)
            return QStringDecoder("windows-949").isValid() ? QByteArray("windows-949") : QByteArray("EUC-KR");
    static const char *const western[] = {"iso-8859-1",  "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987",
                                          "latin1",      "l1",           "us-ascii", "ascii",      "ansi_x3.4-1968",
                                          "cp1252",      "windows-1252", "x-cp1252", "cp819",      "ibm819",
                                          "csisolatin1", "iso-ir-100"};
    for (const char *w : western)
        if (l == w)
            return "windows-1252";
    if (QStringDecoder(l.constData()).isValid())
        return l;
    return {};
}

// The parser's memory comes from one arena per parse and goes with it at once: a long
// page makes a tree of hundreds of thousands of small pieces, and handing each back
// separately costs as much as a good part of the parse.
class GumboArena {
public:
    static void *allocate(void *userdata, size_t size)
    {
        auto *arena = static_cast<GumboArena *>(userdata);
        size = (size + 15) & ~size_t(15);
        if (size > kBlock / 4) {
            arena->m_blocks.emplace_back(new char[size]);
            return arena->m_blocks.back().get();
        }
        if (arena->m_used + size > arena->m_capacity) {
            arena->m_blocks.emplace_back(new char[kBlock]);
            arena->m_current = arena->m_blocks.back().get();
            arena->m_used = 0;
            arena->m_capacity = kBlock;
        }
        void *p = arena->m_current + arena->m_used;
        arena->m_used += size;
        return p;
    }
    static void release(void *, void *) {}

private:
    static constexpr size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_current = nullptr;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

// A parsed page; its tree lives in its arena.
struct GumboTree {
    GumboArena arena;
    GumboOutput *output = nullptr;
    GumboOutput *operator->() const { return output; }
};

std::unique_ptr<GumboTree> parseHtml(const QByteArray &utf8)
{
    auto tree = std::make_unique<GumboTree>();
    GumboOptions options = kGumboDefaultOptions;
    // Each recorded error copies the stack of open elements; nobody reads them.
    options.max_errors = 0;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::release;
    options.userdata = &tree->arena;
    tree->output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    return tree;
}

// Calls `visit` with every element of the tree in document order, without recursion;
// stops when it answers false.
template <class Visit>
void forEachElement(const GumboNode *root, Visit visit)
{
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            if (!visit(node->v.element))
                return;
            children = &node->v.element.children;
        }
        if (children)
            for (unsigned int i = children->length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
    }
}

const char *attribute(const GumboElement &e, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

bool equalsIgnoringAsciiCase(const char *value, const char *key) { return value && qstricmp(value, key) == 0; }

bool isHtml(const GumboElement &e, GumboTag tag) { return e.tag == tag && e.tag_namespace == GUMBO_NAMESPACE_HTML; }

// The encoding a meta tag declares in the first bytes of the page, or empty.
QByteArray metaCharset(const QByteArray &body)
{
    const std::unique_ptr<GumboTree> tree = parseHtml(body.left(1024));
    QByteArray label;
    forEachElement(tree->output->document, [&](const GumboElement &e) {
        if (!isHtml(e, GUMBO_TAG_META))
            return true;
        if (const char *charset = attribute(e, "charset")) {
            label = QByteArray(charset).trimmed();
            return false;
        }
        if (equalsIgnoringAsciiCase(attribute(e, "http-equiv"), "content-type"))
            if (const char *content = attribute(e, "content")) {
                label = charsetParameter(QByteArray("x;") + QByteArray(content).replace(',', ';'));
                if (label.isEmpty()) {
                    // "text/html; charset=..." is the usual form; take what follows "charset=".
                    const QByteArray lower = QByteArray(content).toLower();
                    const qsizetype at = lower.indexOf("charset=");
                    if (at >= 0)
                        label = QByteArray(content).mid(at + 8).split(';').first().trimmed();
                }
                if (!label.isEmpty())
                    return false;
            }
        return true;
    });
    return label;
}

// Drops an incomplete UTF-8 sequence at the very end.
QByteArray dropIncompleteUtf8Tail(QByteArray bytes)
{
    for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xc0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        if (length > back)
            bytes.chop(back);
        break;
    }
    return bytes;
}

// --- nesting and the head ------------------------------------------------------------

bool oneOf(std::string_view n, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), n) != names.end();
}

bool isVoidElement(std::string_view n)
{
    return oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                     "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements that the next of their kind (or their parent's end) closes: they never
// stack on each other.
bool closesItself(std::string_view n)
{
    return oneOf(n, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "rb", "rt", "rtc", "rp", "tbody",
                     "thead", "tfoot", "colgroup", "caption"});
}

bool isRawText(std::string_view n)
{
    return oneOf(
        n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext"});
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
}

struct HtmlScan {
    qsizetype end = 0;   // where the nesting limit cuts (the whole page when it does not)
    qsizetype body = -1; // the first body start tag outside comments and raw text, if any
};

// One pass over the page's tags (an estimate of the parser's, never counting too
// little nesting): an end tag closes the nearest open element of its name and those
// above it, and one that matches nothing open changes nothing.
HtmlScan scanHtml(const QByteArray &html, int maxDepth)
{
    const QByteArray lowered = html.toLower();
    const std::string_view lower(lowered.constData(), size_t(lowered.size()));
    const size_t n = lower.size();
    std::vector<std::string_view> open;
    HtmlScan scan;
    scan.end = html.size();
    size_t i = 0;
    while ((i = lower.find('<', i)) != std::string_view::npos && i + 1 < n) {
        const size_t at = i;
        const char next = lower[i + 1];
        if (next == '!' || next == '?') {
            const bool comment = lower.compare(i, 4, "<!--") == 0;
            const size_t end = comment ? lower.find("-->", i + 4) : lower.find('>', i);
            if (end == std::string_view::npos)
                break;
            i = end + (comment ? 3 : 1);
            continue;
        }
        const bool closing = next == '/';
        const size_t nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || lower[nameStart] < 'a' || lower[nameStart] > 'z') {
            ++i;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < n && isNameChar(lower[nameEnd]))
            ++nameEnd;
        const std::string_view name = lower.substr(nameStart, nameEnd - nameStart);
        const size_t close = lower.find('>', nameEnd);
        if (close == std::string_view::npos)
            break;
        i = close + 1;
        if (closing) {
            for (size_t k = open.size(); k > 0; --k)
                if (open[k - 1] == name) {
                    open.resize(k - 1);
                    break;
                }
            continue;
        }
        if (name == "body" && scan.body < 0)
            scan.body = qsizetype(at);
        if (isRawText(name)) {
            size_t end = i;
            while ((end = lower.find("</", end)) != std::string_view::npos &&
                   lower.compare(end + 2, name.size(), name) != 0)
                end += 2;
            i = end == std::string_view::npos ? n : end;
            continue;
        }
        if (lower[close - 1] == '/' || isVoidElement(name) || closesItself(name))
            continue;
        open.push_back(name);
        if (int(open.size()) > maxDepth) {
            scan.end = qsizetype(at);
            break;
        }
    }
    if (scan.body >= scan.end)
        scan.body = -1;
    return scan;
}

// Whether `text` holds `needle` (lower case) in any case.
bool containsIgnoringCase(std::string_view text, std::string_view needle)
{
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        if (i + needle.size() > text.size())
            return false;
        bool same = true;
        for (size_t k = 0; k < needle.size() && same; ++k)
            same = char(std::tolower(static_cast<unsigned char>(text[i + k]))) == needle[k];
        if (same)
            return true;
    }
    return false;
}

} // namespace

QByteArray limitHtmlNesting(const QByteArray &html, int maxDepth) { return html.left(scanHtml(html, maxDepth).end); }

std::optional<QByteArray> htmlPageAsUtf8(const QByteArray &body, const QByteArray &contentType, bool truncated)
{
    QByteArray bytes = body;
    QByteArray name;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        name = "UTF-8";
    } else if (bytes.startsWith("\xFE\xFF")) {
        name = "UTF-16BE";
    } else if (bytes.startsWith("\xFF\xFE")) {
        name = "UTF-16LE";
    } else if (const QByteArray declared = charsetParameter(contentType); !declared.isEmpty()) {
        name = decoderName(declared, false);
        if (name.isEmpty())
            return std::nullopt;
    } else if (const QByteArray meta = metaCharset(bytes); !meta.isEmpty()) {
        name = decoderName(meta, true);
        if (name.isEmpty())
            return std::nullopt;
    } else {
        name = "UTF-8";
    }
    if (name == "UTF-8") {
        if (truncated)
            bytes = dropIncompleteUtf8Tail(std::move(bytes));
        if (!isValidUtf8(bytes))
            return std::nullopt;
        return bytes;
    }
    QStringDecoder decoder(name.constData(),
                           truncated ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text.toUtf8();
}

std::optional<QString> resolvePreviewUrl(const std::optional<QString> &value, const QUrl &page)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    if (value->startsWith(QLatin1String("http://")) || value->startsWith(QLatin1String("https://")))
        return *value;
    const QUrl reference(*value, QUrl::StrictMode);
    if (!reference.isValid() || !page.isValid())
        return std::nullopt;
    const QUrl resolved = page.resolved(reference);
    if (!resolved.isValid() || resolved.isRelative())
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

namespace {

// What a page declares, read from its parsed tree.
struct Declared {
    std::optional<QString> ogTitle;
    std::optional<QString> ogDescription;
    std::optional<QString> ogImage;
    std::optional<QString> pageTitle;
    bool pageTitleClosed = false;
};

Declared readDeclared(const QByteArray &utf8)
{
    const std::unique_ptr<GumboTree> tree = parseHtml(utf8);
    Declared d;
    forEachElement(tree->output->document, [&](const GumboElement &e) {
        if (isHtml(e, GUMBO_TAG_META)) {
            const char *content = attribute(e, "content");
            if (!content)
                return true;
            const char *names[] = {attribute(e, "property"), attribute(e, "name")};
            for (const char *n : names) {
                if (!d.ogTitle && equalsIgnoringAsciiCase(n, "og:title"))
                    d.ogTitle = QString::fromUtf8(content);
                else if (!d.ogDescription && equalsIgnoringAsciiCase(n, "og:description"))
                    d.ogDescription = QString::fromUtf8(content);
                else if (!d.ogImage && equalsIgnoringAsciiCase(n, "og:image"))
                    d.ogImage = QString::fromUtf8(content);
            }
        } else if (!d.pageTitle && isHtml(e, GUMBO_TAG_TITLE)) {
            QString title;
            for (unsigned int i = 0; i < e.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                    child->type == GUMBO_NODE_CDATA)
                    title += QString::fromUtf8(child->v.text.text);
            }
            d.pageTitle = title;
            d.pageTitleClosed = e.original_end_tag.length > 0;
        }
        return true;
    });
    return d;
}

} // namespace

std::optional<LinkPreview> readLinkPreviewPage(const QByteArray &body, const QByteArray &contentType,
                                               const QUrl &pageUrl, bool truncated)
{
    const std::optional<QByteArray> utf8 = htmlPageAsUtf8(body, contentType, truncated);
    if (!utf8)
        return std::nullopt;
    const HtmlScan scan = scanHtml(*utf8, 512);
    const QByteArray page = utf8->left(scan.end);

    // The head first: what it declares comes before anything in the body, so the body
    // is parsed only when it may hold a value the head lacks. Parsing is most of the
    // cost of a long page.
    Declared d;
    bool whole = true;
    if (scan.body > 0) {
        d = readDeclared(page.left(scan.body));
        const std::string_view rest(page.constData() + scan.body, size_t(page.size() - scan.body));
        const bool ogMissing = !d.ogTitle || !d.ogDescription || !d.ogImage;
        const bool titleMissing = !d.ogTitle && (!d.pageTitle || !d.pageTitleClosed);
        whole = (ogMissing && containsIgnoringCase(rest, "<meta")) ||
                (titleMissing && containsIgnoringCase(rest, "<title"));
    }
    if (whole)
        d = readDeclared(page);

    std::optional<QString> title = d.ogTitle ? d.ogTitle : d.pageTitle;
    const bool blankTitle = !title || title->trimmed().isEmpty();
    const bool blankDescription = !d.ogDescription || d.ogDescription->trimmed().isEmpty();
    if (blankTitle && blankDescription)
        return std::nullopt;
    LinkPreview preview;
    if (title)
        preview.title = title->trimmed();
    if (d.ogDescription)
        preview.description = d.ogDescription->trimmed();
    if (d.ogImage)
        preview.imageUrl = resolvePreviewUrl(d.ogImage->trimmed(), pageUrl);
    return preview;
}

} // namespace velto
