#include "messaging/link_page_reader.h"

#include "foundation/codec.h"
#include "foundation/system_library.h"

#include <QDeadlineTimer>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <gumbo.h>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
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
    QByteArray l = label.trimmed().toLower();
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

// The HTML parser, opened on the first page read instead of being linked: no screen
// at start-up reads a page. Throws LibraryLoadError while it cannot be opened.
struct GumboLibrary {
    const GumboOptions *defaultOptions = nullptr;
    decltype(&gumbo_parse_with_options) parseWithOptions = nullptr;
    decltype(&gumbo_get_attribute) getAttribute = nullptr;
};

const GumboLibrary &gumbo()
{
    static const GumboLibrary lib = [] {
        const SystemLibrary gumbo =
            SystemLibrary::open(QStringLiteral("libgumbo.so.1"), QStringLiteral("The HTML parser"));
        GumboLibrary l;
        gumbo.take("kGumboDefaultOptions", l.defaultOptions);
        gumbo.take("gumbo_parse_with_options", l.parseWithOptions);
        gumbo.take("gumbo_get_attribute", l.getAttribute);
        return l;
    }();
    return lib;
}

// A parsed page; its tree lives in its arena.
struct GumboTree {
    GumboArena arena;
    GumboOutput *output = nullptr;
    GumboOutput *operator->() const { return output; }
};

std::unique_ptr<GumboTree> parseHtml(const QByteArray &utf8)
{
    const GumboLibrary &parser = gumbo();
    auto tree = std::make_unique<GumboTree>();
    GumboOptions options = *parser.defaultOptions;
    // Each recorded error copies the stack of open elements; nobody reads them.
    options.max_errors = 0;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::release;
    options.userdata = &tree->arena;
    tree->output = parser.parseWithOptions(&options, utf8.constData(), size_t(utf8.size()));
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
    const GumboAttribute *a = gumbo().getAttribute(&e.attributes, name);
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

// --- the scan ----------------------------------------------------------------------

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

// Elements whose content is text up to their own end tag (outside svg and math).
bool isRawText(std::string_view n)
{
    return oneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// What the head may hold; any other tag, or text, starts the body.
bool isHeadContent(std::string_view n)
{
    return oneOf(n, {"html", "head", "base", "basefont", "bgsound", "link", "meta", "noframes", "noscript", "script",
                     "style", "template", "title"});
}

// HTML tags that end an open svg or math element where they stand.
bool breaksOutOfForeign(std::string_view n)
{
    return oneOf(n, {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
                     "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
                     "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
                     "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr size_t kNone = std::string_view::npos;

// The rest of a tag whose name ends at `at`, read by the tokenizer's rules: quoted
// values may hold ">", and the tag ends at the first ">" outside them.
struct TagRest {
    size_t end = kNone; // just past the ">"; none when the page ends inside the tag
    int attributes = 0;
    bool selfClosing = false;
};

TagRest readTagRest(std::string_view s, size_t at)
{
    enum class St { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing };
    St st = St::BeforeName;
    TagRest t;
    char quote = 0;
    for (size_t i = at; i < s.size(); ++i) {
        const char c = s[i];
        switch (st) {
        case St::BeforeName:
        case St::AfterName:
            if (isHtmlSpace(c))
                break;
            if (c == '/') {
                st = St::SelfClosing;
            } else if (c == '>') {
                t.end = i + 1;
                return t;
            } else if (c == '=' && st == St::AfterName) {
                st = St::BeforeValue;
            } else {
                ++t.attributes; // a "=" before any name starts one, as the tokenizer reads it
                st = St::Name;
            }
            break;
        case St::Name:
            if (isHtmlSpace(c)) {
                st = St::AfterName;
            } else if (c == '/') {
                st = St::SelfClosing;
            } else if (c == '>') {
                t.end = i + 1;
                return t;
            } else if (c == '=') {
                st = St::BeforeValue;
            }
            break;
        case St::BeforeValue:
            if (isHtmlSpace(c))
                break;
            if (c == '"' || c == '\'') {
                quote = c;
                st = St::Quoted;
            } else if (c == '>') {
                t.end = i + 1;
                return t;
            } else {
                st = St::Unquoted;
            }
            break;
        case St::Quoted:
            i = s.find(quote, i);
            if (i == kNone)
                return t;
            st = St::AfterQuoted;
            break;
        case St::Unquoted:
            if (isHtmlSpace(c)) {
                st = St::BeforeName;
            } else if (c == '>') {
                t.end = i + 1;
                return t;
            }
            break;
        case St::AfterQuoted:
        case St::SelfClosing:
            if (c == '>') {
                t.end = i + 1;
                t.selfClosing = st == St::SelfClosing;
                return t;
            }
            if (isHtmlSpace(c)) {
                st = St::BeforeName;
                break;
            }
            if (c == '/' && st == St::AfterQuoted) {
                st = St::SelfClosing;
                break;
            }
            st = St::BeforeName;
            --i; // read again as the start of a name
            break;
        }
    }
    return t;
}

// Where the raw text that begins at `from` ends: the start of the first end tag of
// `name` (followed by white space, "/" or ">"), or none.
size_t rawTextEnd(std::string_view lower, size_t from, std::string_view name)
{
    for (size_t at = lower.find("</", from); at != kNone; at = lower.find("</", at + 2)) {
        const size_t after = at + 2 + name.size();
        if (lower.compare(at + 2, name.size(), name) == 0 &&
            (after >= lower.size() || isHtmlSpace(lower[after]) || lower[after] == '/' || lower[after] == '>'))
            return at;
    }
    return kNone;
}

// Where a markup declaration ("<!" or "<?") that starts at `at` ends, or none.
size_t declarationEnd(std::string_view lower, std::string_view original, size_t at, bool foreign)
{
    if (lower.compare(at, 4, "<!--") == 0) {
        // "<!-->" and "<!--->" end at once; otherwise the first "-->" or "--!>".
        if (at + 4 < lower.size() && lower[at + 4] == '>')
            return at + 5;
        if (lower.compare(at + 4, 2, "->") == 0)
            return at + 6;
        const size_t dashes = lower.find("-->", at + 4);
        const size_t bang = lower.find("--!>", at + 4);
        if (dashes == kNone && bang == kNone)
            return kNone;
        return dashes <= bang ? dashes + 3 : bang + 4;
    }
    if (foreign && original.compare(at, 9, "<![CDATA[") == 0) {
        const size_t end = lower.find("]]>", at + 9);
        return end == kNone ? kNone : end + 3;
    }
    const size_t end = lower.find('>', at + 1);
    return end == kNone ? kNone : end + 1;
}

struct HtmlScan {
    qsizetype end = 0;       // where a limit cuts (the whole page when none does)
    qsizetype bodyStart = 0; // the first token that the head cannot hold (`end` when none)
    // The meta and title tags of the body, as source ranges in document order (a
    // title with its text and end tag).
    std::vector<std::pair<qsizetype, qsizetype>> bodyTags;
};

// One linear pass over the page's tokens, as the tokenizer reads them: comments,
// raw text and quoted attribute values are skipped whole. It can stop where the
// body starts and go on later, so a page whose head says everything is never read
// further. The nesting is an estimate of the parser's that never counts too little:
// an end tag closes the nearest open element of its name and those above it, and
// one that matches nothing open changes nothing.
class HtmlScanner {
public:
    HtmlScanner(const QByteArray &html, const HtmlReadLimits &limits, const QDeadlineTimer &deadline)
        : m_lowered(html.toLower()), // ASCII only: the offsets stay the same
          m_lower(m_lowered.constData(), size_t(m_lowered.size())), m_original(html.constData(), size_t(html.size())),
          m_limits(limits), m_deadline(deadline)
    {
        m_scan.end = html.size();
        m_scan.bodyStart = html.size();
    }

    // Reads on to where the body starts, or to the end of the page (or the cut).
    const HtmlScan &run(bool untilBody)
    {
        if (!m_done)
            m_done = loop(untilBody);
        m_scan.bodyStart = std::min(m_scan.bodyStart, m_scan.end);
        return m_scan;
    }

private:
    void startBody(size_t at)
    {
        if (m_inHead && m_templates == 0) {
            m_inHead = false;
            m_scan.bodyStart = qsizetype(at);
        }
    }
    void popThrough(size_t k) // closes open[k - 1] and everything above it
    {
        while (m_open.size() >= k && !m_open.empty()) {
            const std::string_view gone = m_open.back();
            m_open.pop_back();
            --m_openNames[gone];
            m_foreign -= gone == "svg" || gone == "math";
            m_selects -= gone == "select";
            m_templates -= gone == "template";
        }
    }
    void closeNearest(std::string_view name)
    {
        const auto named = m_openNames.find(name);
        if (named == m_openNames.end() || named->second == 0)
            return;
        for (size_t k = m_open.size(); k > 0; --k)
            if (m_open[k - 1] == name) {
                popThrough(k);
                return;
            }
    }
    void cut(size_t at) { m_scan.end = qsizetype(at); }

    // True when the page has been read to its end (or cut); false when it stopped
    // where the body starts.
    bool loop(bool untilBody)
    {
        const std::string_view lower = m_lower;
        const size_t n = lower.size();
        size_t &i = m_at;
        while (i < n) {
            if (untilBody && !m_inHead)
                return false;
            const size_t lt = lower.find('<', i);
            // Text before the next tag starts the body unless it is white space.
            if (m_inHead)
                for (size_t k = i; k < std::min(lt, n); ++k)
                    if (!isHtmlSpace(lower[k])) {
                        startBody(k);
                        break;
                    }
            if (lt == kNone || lt + 1 >= n)
                return true;
            if (untilBody && !m_inHead) {
                i = lt;
                return false;
            }
            const size_t at = lt;
            const char next = lower[at + 1];
            if (next == '!' || next == '?') {
                const size_t end = declarationEnd(lower, m_original, at, m_foreign > 0);
                if (end == kNone)
                    return true;
                i = end;
                continue;
            }
            const bool closing = next == '/';
            const size_t nameStart = at + (closing ? 2 : 1);
            if (nameStart >= n || !isAsciiLetter(lower[nameStart])) {
                if (closing) { // "</>" is dropped, "</" and anything else is a comment up to ">"
                    const size_t end = lower.find('>', at + 2);
                    if (end == kNone)
                        return true;
                    i = end + 1;
                } else {
                    if (m_inHead)
                        startBody(at); // a "<" that opens no tag is text
                    i = at + 1;
                }
                continue;
            }
            size_t nameEnd = nameStart;
            while (nameEnd < n && !isHtmlSpace(lower[nameEnd]) && lower[nameEnd] != '/' && lower[nameEnd] != '>')
                ++nameEnd;
            const std::string_view name = lower.substr(nameStart, nameEnd - nameStart);
            const TagRest rest = readTagRest(lower, nameEnd);
            if (rest.end == kNone)
                return true; // the page ends inside the tag, which is dropped
            if (rest.attributes > m_limits.maxElementAttributes ||
                m_attributes + rest.attributes > m_limits.maxAttributes ||
                (!closing && m_elements >= m_limits.maxElements) ||
                ((++m_tags & 1023) == 0 && m_deadline.hasExpired())) {
                cut(at);
                return true;
            }
            m_attributes += rest.attributes;
            i = rest.end;
            if (closing) {
                if (m_inHead && (name == "body" || name == "html" || name == "br"))
                    startBody(at);
                closeNearest(name);
                continue;
            }
            ++m_elements;
            if (m_inHead && !isHeadContent(name)) {
                startBody(at);
                m_frameset = name == "frameset";
            }
            if (m_foreign > 0 && breaksOutOfForeign(name))
                for (size_t k = 1; k <= m_open.size(); ++k)
                    if (m_open[k - 1] == "svg" || m_open[k - 1] == "math") {
                        popThrough(k);
                        break;
                    }
            const bool inSelect = m_selects > 0;
            if (inSelect && oneOf(name, {"select", "input", "keygen", "textarea"}))
                closeNearest("select"); // each of these ends an open select list
            const bool declares =
                !m_inHead && !m_frameset && m_selects == 0 && (name == "meta" || (name == "title" && m_foreign == 0));
            if (m_foreign == 0 && isRawText(name)) {
                const size_t end = name == "plaintext" ? kNone : rawTextEnd(lower, i, name);
                const size_t after = end == kNone ? n : std::min(n, readTagRest(lower, end + 2 + name.size()).end);
                if (declares)
                    m_scan.bodyTags.emplace_back(qsizetype(at), qsizetype(after));
                if (end == kNone)
                    return true;
                i = after;
                continue;
            }
            if (declares)
                m_scan.bodyTags.emplace_back(qsizetype(at), qsizetype(i));
            if (name == "select" && inSelect)
                continue; // a select inside a select closes the open one and opens nothing
            const bool isForeign = m_foreign > 0 || name == "svg" || name == "math";
            if (isVoidElement(name) || closesItself(name) || (rest.selfClosing && isForeign))
                continue;
            m_open.push_back(name);
            ++m_openNames[name];
            m_foreign += name == "svg" || name == "math";
            m_selects += name == "select";
            m_templates += name == "template";
            if (int(m_open.size()) > m_limits.maxDepth) {
                cut(at);
                return true;
            }
        }
        return true;
    }

    const QByteArray m_lowered;
    const std::string_view m_lower;
    const std::string_view m_original;
    const HtmlReadLimits m_limits;
    const QDeadlineTimer m_deadline;
    HtmlScan m_scan;
    size_t m_at = 0;
    bool m_done = false;
    std::vector<std::string_view> m_open;
    // How many of each name are open: an end tag that matches nothing open is
    // passed by without walking the whole stack.
    std::unordered_map<std::string_view, int> m_openNames;
    int m_foreign = 0;   // open svg and math elements
    int m_selects = 0;   // open select elements
    int m_templates = 0; // open template elements
    int m_elements = 0;
    qint64 m_attributes = 0;
    quint64 m_tags = 0;
    bool m_inHead = true;
    bool m_frameset = false;
};

} // namespace

QByteArray limitHtml(const QByteArray &html, const HtmlReadLimits &limits)
{
    HtmlScanner scanner(html, limits, QDeadlineTimer(limits.budgetMs));
    return html.left(scanner.run(false).end);
}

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

    bool complete() const { return ogTitle && ogDescription && ogImage; }
    // Values of `later` that this one lacks.
    void fillFrom(const Declared &later)
    {
        for (auto field : {&Declared::ogTitle, &Declared::ogDescription, &Declared::ogImage, &Declared::pageTitle})
            if (!(this->*field))
                this->*field = later.*field;
    }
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
        }
        return true;
    });
    return d;
}

std::optional<LinkPreview> previewOf(const Declared &d, const QUrl &pageUrl)
{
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

} // namespace

std::optional<LinkPreview> readLinkPreviewPage(const QByteArray &body, const QByteArray &contentType,
                                               const QUrl &pageUrl, bool truncated, const HtmlReadLimits &limits)
{
    const QDeadlineTimer deadline(limits.budgetMs);
    const std::optional<QByteArray> utf8 = htmlPageAsUtf8(body, contentType, truncated);
    if (!utf8)
        return std::nullopt;
    HtmlScanner scanner(*utf8, limits, deadline);
    Declared d = readDeclared(utf8->left(scanner.run(true).bodyStart));
    if (d.complete() || deadline.hasExpired())
        return previewOf(d, pageUrl);
    const HtmlScan &scan = scanner.run(false);
    if (!scan.bodyTags.empty()) {
        // The body's own meta and title tags, one after the other, read as a page of
        // their own: each is a whole token, so none changes how the next is read.
        QByteArray tags;
        for (const auto &[from, to] : scan.bodyTags)
            tags.append(utf8->constData() + from, to - from);
        d.fillFrom(readDeclared(tags));
    }
    return previewOf(d, pageUrl);
}

} // namespace velto
