#include "messaging/link_page_reader.h"

#include "foundation/codec.h"

#include <QStringDecoder>
#include <gumbo.h>
#include <memory>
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

struct GumboDeleter {
    const GumboOptions *options;
    void operator()(GumboOutput *output) const { gumbo_destroy_output(options, output); }
};
using GumboTree = std::unique_ptr<GumboOutput, GumboDeleter>;

const GumboOptions &parseOptions()
{
    static const GumboOptions options = [] {
        GumboOptions o = kGumboDefaultOptions;
        // Each recorded error copies the stack of open elements; nobody reads them.
        o.max_errors = 0;
        return o;
    }();
    return options;
}

GumboTree parseHtml(const QByteArray &utf8)
{
    return GumboTree(gumbo_parse_with_options(&parseOptions(), utf8.constData(), size_t(utf8.size())),
                     GumboDeleter{&parseOptions()});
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
    const GumboTree tree = parseHtml(body.left(1024));
    QByteArray label;
    forEachElement(tree->document, [&](const GumboElement &e) {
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

// --- nesting ---------------------------------------------------------------------

bool isVoidElement(const QByteArray &n)
{
    static const char *const names[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                                        "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                                        "meta",  "param", "source",   "track",   "wbr"};
    for (const char *v : names)
        if (n == v)
            return true;
    return false;
}

// Elements that the next of their kind (or their parent's end) closes: they never
// stack on each other.
bool closesItself(const QByteArray &n)
{
    static const char *const names[] = {"p",  "li", "dt",  "dd", "option", "optgroup", "tr",    "td",       "th",
                                        "rb", "rt", "rtc", "rp", "tbody",  "thead",    "tfoot", "colgroup", "caption"};
    for (const char *v : names)
        if (n == v)
            return true;
    return false;
}

bool isRawText(const QByteArray &n)
{
    return n == "script" || n == "style" || n == "textarea" || n == "title" || n == "xmp" || n == "iframe" ||
           n == "noembed" || n == "noframes" || n == "noscript" || n == "plaintext";
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
}

} // namespace

QByteArray limitHtmlNesting(const QByteArray &html, int maxDepth)
{
    const QByteArray lower = html.toLower();
    const qsizetype n = lower.size();
    std::vector<QByteArray> open; // the estimated stack of open elements
    qsizetype i = 0;
    while ((i = lower.indexOf('<', i)) >= 0 && i + 1 < n) {
        const qsizetype at = i;
        const char next = lower[i + 1];
        if (next == '!' || next == '?') {
            const bool comment = lower.mid(i, 4) == "<!--";
            const qsizetype end = comment ? lower.indexOf("-->", i + 4) : lower.indexOf('>', i);
            if (end < 0)
                break;
            i = end + (comment ? 3 : 1);
            continue;
        }
        const bool closing = next == '/';
        qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || lower[nameStart] < 'a' || lower[nameStart] > 'z') {
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameChar(lower[nameEnd]))
            ++nameEnd;
        const QByteArray name = lower.mid(nameStart, nameEnd - nameStart);
        const qsizetype close = lower.indexOf('>', nameEnd);
        if (close < 0)
            break;
        i = close + 1;
        if (closing) {
            // An end tag closes the nearest open element of its name and those above it;
            // an end tag that matches nothing open changes nothing.
            for (size_t k = open.size(); k > 0; --k)
                if (open[k - 1] == name) {
                    open.resize(k - 1);
                    break;
                }
            continue;
        }
        if (isRawText(name)) {
            const qsizetype end = lower.indexOf("</" + name, i);
            i = end < 0 ? n : end;
            continue;
        }
        if (lower[close - 1] == '/' || isVoidElement(name) || closesItself(name))
            continue;
        open.push_back(name);
        if (int(open.size()) > maxDepth)
            return html.left(at);
    }
    return html;
}

std::optional<QString> decodeHtmlPage(const QByteArray &body, const QByteArray &contentType, bool truncated)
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
        return QString::fromUtf8(bytes);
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
    return text;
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

std::optional<LinkPreview> readLinkPreviewPage(const QByteArray &body, const QByteArray &contentType,
                                               const QUrl &pageUrl, bool truncated)
{
    const std::optional<QString> text = decodeHtmlPage(body, contentType, truncated);
    if (!text)
        return std::nullopt;
    const GumboTree tree = parseHtml(limitHtmlNesting(text->toUtf8()));

    std::optional<QString> ogTitle;
    std::optional<QString> ogDescription;
    std::optional<QString> ogImage;
    std::optional<QString> pageTitle;
    forEachElement(tree->document, [&](const GumboElement &e) {
        if (isHtml(e, GUMBO_TAG_META)) {
            const char *content = attribute(e, "content");
            if (!content)
                return true;
            const char *names[] = {attribute(e, "property"), attribute(e, "name")};
            for (const char *n : names) {
                if (!ogTitle && equalsIgnoringAsciiCase(n, "og:title"))
                    ogTitle = QString::fromUtf8(content);
                else if (!ogDescription && equalsIgnoringAsciiCase(n, "og:description"))
                    ogDescription = QString::fromUtf8(content);
                else if (!ogImage && equalsIgnoringAsciiCase(n, "og:image"))
                    ogImage = QString::fromUtf8(content);
            }
        } else if (!pageTitle && isHtml(e, GUMBO_TAG_TITLE)) {
            QString title;
            for (unsigned int i = 0; i < e.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                    child->type == GUMBO_NODE_CDATA)
                    title += QString::fromUtf8(child->v.text.text);
            }
            pageTitle = title;
        }
        return true;
    });

    std::optional<QString> title = ogTitle ? ogTitle : pageTitle;
    const bool blankTitle = !title || title->trimmed().isEmpty();
    const bool blankDescription = !ogDescription || ogDescription->trimmed().isEmpty();
    if (blankTitle && blankDescription)
        return std::nullopt;
    LinkPreview preview;
    if (title)
        preview.title = title->trimmed();
    if (ogDescription)
        preview.description = ogDescription->trimmed();
    if (ogImage)
        preview.imageUrl = resolvePreviewUrl(ogImage->trimmed(), pageUrl);
    return preview;
}

} // namespace velto
