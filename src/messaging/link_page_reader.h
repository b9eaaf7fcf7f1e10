#pragma once
// Reading a web page into a link preview: the page is decoded from its declared
// charset and parsed as HTML (gumbo), never matched with patterns. Entities are
// decoded once, by HTML rules ("&amp;lt;" stays "&lt;").
//
// - title: the "content" of the first meta whose "property" or "name" is "og:title"
//   (ignoring case), even when empty; else the text of the page's title element;
// - description and image: the same for "og:description" and "og:image";
// - no preview when title and description are both missing or blank; all three
//   trimmed; the image resolved against the page address (RFC 3986), a value that
//   begins with "http://" or "https://" taken as it is.
// Pages whose bytes do not decode in their charset, or whose charset is unknown,
// give no preview. Malformed markup is read as a browser would.
//
// The values belong in the head, and only the head is parsed. The body is scanned
// once, in linear time, for meta and title tags that stand in it (outside comments,
// raw text and select lists; a title not inside svg or math), and only those tags
// are parsed, in the order they stand, after the head's. A page is never parsed whole:
// the parser's time grows faster than the page.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace velto {

// What reading one page may cost. The parser's time grows with the square of the
// nesting and of one element's attributes, so the page is cut before the first tag
// past a limit: what stands before it is read as usual, nothing after it. Past the
// time budget the scan stops where it is and the body's tags are not read.
struct HtmlReadLimits {
    int maxDepth = 512;             // open elements, by an estimate that never counts too few
    int maxElementAttributes = 128; // on one tag
    int maxAttributes = 64 * 1024;  // on the whole page
    int maxElements = 64 * 1024;    // start tags on the whole page
    qint64 budgetMs = 250;
};

struct LinkPreview {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageUrl; // absolute

    bool operator==(const LinkPreview &) const = default;
    // A title with characters besides white space.
    bool hasContent() const { return title && !title->trimmed().isEmpty(); }
};

// `contentType` is the reply's header (its charset counts first); `truncated` says
// the body was cut at the size limit, so an incomplete last character is dropped.
std::optional<LinkPreview> readLinkPreviewPage(const QByteArray &body, const QByteArray &contentType,
                                               const QUrl &pageUrl, bool truncated = false,
                                               const HtmlReadLimits &limits = {});

// The page as UTF-8, decoded from the charset that its byte order mark, its content
// type or a meta tag in its first 1024 bytes declares (UTF-8 when none); none for an
// unknown charset or bytes that do not decode.
std::optional<QByteArray> htmlPageAsUtf8(const QByteArray &body, const QByteArray &contentType, bool truncated = false);

// The start of `html` that reading it takes in under `limits` (the whole page when
// it stays within them).
QByteArray limitHtml(const QByteArray &html, const HtmlReadLimits &limits = {});

// `value` resolved against `page`: none when missing, empty or not resolvable.
std::optional<QString> resolvePreviewUrl(const std::optional<QString> &value, const QUrl &page);

} // namespace velto
