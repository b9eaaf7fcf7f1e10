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
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace velto {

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
                                               const QUrl &pageUrl, bool truncated = false);

// The page as UTF-8, decoded from the charset that its byte order mark, its content
// type or a meta tag in its first 1024 bytes declares (UTF-8 when none); none for an
// unknown charset or bytes that do not decode.
std::optional<QByteArray> htmlPageAsUtf8(const QByteArray &body, const QByteArray &contentType, bool truncated = false);

// The longest start of `html` whose elements nest at most `maxDepth` deep (by an
// estimate that never counts too few): the parser takes time and memory that grow
// with the square of the nesting, so deeper markup is not read at all.
QByteArray limitHtmlNesting(const QByteArray &html, int maxDepth = 512);

// `value` resolved against `page`: none when missing, empty or not resolvable.
std::optional<QString> resolvePreviewUrl(const std::optional<QString> &value, const QUrl &page);

} // namespace velto
