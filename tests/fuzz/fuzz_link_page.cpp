// The page reader of link previews on any bytes: decoding, the nesting limit and the
// HTML parser never crash, hang or answer a preview without a title or description.
#include "fuzz_seeds.h"
#include "messaging/link_page_reader.h"

#include <QByteArray>
#include <QUrl>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no header byte to read.
    if (size == 0)
        return 0;
    // The first byte picks the content type and whether the body was cut.
    static const char *const types[] = {
        "text/html", "text/html; charset=euc-kr",       "text/html; charset=\"utf-8\"",
        "",          "text/html; charset=windows-1252", "application/xhtml+xml; charset=x"};
    // The first byte mod 6 picks the content type, and its high bit marks the body as cut. For
    // example, 0x83 is 131, and 131 % 6 = 5 gives the xhtml type with truncation; 0x80 gives 2,
    // the quoted utf-8 type, also truncated.
    const QByteArray type(types[data[0] % std::size(types)]);
    const bool truncated = data[0] & 0x80;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QByteArray limited = velto::limitHtml(body, {.maxDepth = 64, .maxElementAttributes = 16});
    // limitHtml may only shorten the body, never rewrite it, so its result must be a prefix of the
    // input.
    if (!body.startsWith(limited))
        std::abort();
    static const QUrl page(QStringLiteral("https://example.com/a/page.html"));
    // The preview reader gets the original body, not the limited one, so the limit is checked on
    // its own above.
    const std::optional<velto::LinkPreview> preview = velto::readLinkPreviewPage(body, type, page, truncated);
    if (preview) {
        const bool titled = preview->title && !preview->title->trimmed().isEmpty();
        const bool described = preview->description && !preview->description->trimmed().isEmpty();
        // A preview must carry a title or a description that isn't blank after trimming.
        if (!titled && !described)
            std::abort();
        // An image URL that is relative and doesn't start with http aborts. So the seed's /i.png
        // must come back resolved against the page URL, or not at all.
        if (preview->imageUrl && QUrl(*preview->imageUrl).isRelative() &&
            !preview->imageUrl->startsWith(QLatin1String("http")))
            std::abort();
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    return {
        bytes("\x00<html><head><meta property=\"og:title\" content=\"T &amp; U\"><meta content='D' "
              "name='og:description'><meta property=og:image content=/i.png><title>x</title></head></html>"),
        bytes("\x01<meta charset=euc-kr><title>\xc7\xd1\xb1\xdb</title>"),
        bytes("\x03<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-KR\"><title>t</title>"),
        bytes("\x80<div><div><div><span></div><title>cut \xea\xb0"),
        bytes("\x02<svg><title>s</title></svg><script><div></script><!-- <title>no</title> --><title>yes</title>"),
        bytes("\x04\xef\xbb\xbf<title>bom</title><p><p><li><table><td><b><i></b></i>"),
    };
}
