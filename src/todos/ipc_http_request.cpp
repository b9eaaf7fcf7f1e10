/*
 * Parses one HTTP request as it arrives. feed appends the new bytes to a buffer and runs step, a
 * phase machine that moves from the head (request line, headers, blank line) to a fixed-length or
 * chunked body, then chunk trailers, then Done. Every phase takes bytes from the buffer by
 * advancing m_pos, and feed drops the taken prefix after each step. Any break of framing or of a
 * bound goes through fail, which records the status and leaves the state Failed, so later feeds
 * return at once. Head lines and trailer lines count together against one head limit.
 */
#include "todos/ipc_http_request.h"

#include <algorithm>

namespace velto {

namespace {

// A chunk-size line, extensions and line end included, may not exceed this many bytes; it is
// checked apart from the head's count.
constexpr qsizetype kMaxChunkLineBytes = 1024;
// Fifteen decimal digits keep toLongLong well inside qint64 before the body bound is compared.
constexpr int kMaxContentLengthDigits = 15;
// Eight hex digits give at most 0xFFFFFFFF, so value * 16 + digit never overflows qint64.
constexpr int kMaxChunkSizeDigits = 8;

bool isTokenChar(char ch)
{
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    // The characters other than letters and digits that a method or header name may carry.
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(ch);
}

// Empty text is never a token, so an empty method or header name fails.
bool isToken(QByteArrayView text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar); }

// Control characters other than the tab have no place in a header value or target.
bool hasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

QByteArray trimmedOws(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.sliced(from, to - from).toByteArray();
}

// Answers -1 for any character that is not a hex digit, which the chunk-size parser turns into
// 400.
int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace

IpcHttpRequestReader::IpcHttpRequestReader(IpcHttpLimits limits) : m_limits(limits) {}

// The asked name is lowered once; stored names are already lower case, so the match ignores case.
// An unknown name gives an empty list.
QList<QByteArray> IpcHttpRequestReader::headerValues(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    QList<QByteArray> values;
    for (const Header &h : m_headers)
        if (h.name == lower)
            values.append(h.value);
    return values;
}

// Clearing the buffer means a failed reader keeps none of the connection's bytes; feed no longer
// steps once the state is not Reading.
IpcHttpRequestReader::State IpcHttpRequestReader::fail(int status)
{
    m_state = State::Failed;
    m_failureStatus = status;
    m_buffer.clear();
    m_pos = 0;
    return m_state;
}

IpcHttpRequestReader::State IpcHttpRequestReader::feed(QByteArrayView bytes)
{
    if (m_state != State::Reading)
        return m_state;
    m_buffer.append(bytes);
    // step may stop mid-buffer on an incomplete line or body part; those bytes stay for the next
    // feed.
    const State state = step();
    // Consumed bytes go at once per feed, so reading stays linear in what arrived.
    m_buffer.remove(0, std::min(m_pos, m_buffer.size()));
    m_pos = 0;
    return state;
}

bool IpcHttpRequestReader::takeLine(QByteArray &line, qsizetype limit, int statusWhenLong)
{
    const qsizetype found = m_buffer.indexOf('\n', m_pos);
    const qsizetype end = found < 0 ? -1 : found - m_pos;
    // While no line end has arrived, every pending byte counts toward the limit, so an endless
    // line fails early instead of growing the buffer. Example: limit 16384, 16000 head bytes used
    // and 500 pending without a newline gives 431.
    const qsizetype available = end < 0 ? m_buffer.size() - m_pos : end + 1;
    // Only head and trailer lines add to m_headBytes; chunk lines are checked against their own
    // limit alone.
    const bool counted = m_phase == Phase::Head || m_phase == Phase::Trailers;
    const qsizetype used = counted ? m_headBytes : 0;
    if (used + available > limit) {
        fail(statusWhenLong);
        return false;
    }
    if (end < 0)
        return false;
    qsizetype length = end;
    // A bare LF is accepted as well as CRLF; one carriage return before the LF is dropped.
    if (length > 0 && m_buffer[m_pos + length - 1] == '\r')
        --length;
    line = m_buffer.sliced(m_pos, length);
    m_pos += end + 1;
    if (counted)
        m_headBytes += end + 1;
    return true;
}

bool IpcHttpRequestReader::readRequestLine(const QByteArray &line)
{
    // Split at single spaces, so a doubled space adds an empty part and the count check fails.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || hasControl(parts[1]))
        return false;
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return false;
    m_method = parts[0].toUpper();
    QByteArray target = parts[1];
    // The absolute form names the host first; only its path routes.
    const qsizetype scheme = target.indexOf("://");
    if (!target.startsWith('/') && scheme > 0 && isToken(target.first(scheme))) {
        const qsizetype slash = target.indexOf('/', scheme + 3);
        target = slash < 0 ? QByteArray("/") : target.sliced(slash);
    }
    // The path ends at whichever of ? or # comes first; /a#x?y gives /a.
    const qsizetype query = target.indexOf('?');
    const qsizetype fragment = target.indexOf('#');
    qsizetype cut = target.size();
    if (query >= 0)
        cut = query;
    if (fragment >= 0)
        cut = std::min(cut, fragment);
    m_path = target.first(cut);
    return true;
}

bool IpcHttpRequestReader::readHeaderLine(const QByteArray &line)
{
    // A continuation line (obsolete folding) could hide a second header in a first.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return false;
    const qsizetype colon = line.indexOf(':');
    // A line starting with a colon, or a name with non-token characters such as a space before the
    // colon, is rejected.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
        return false;
    const QByteArray value = trimmedOws(QByteArrayView(line).sliced(colon + 1));
    if (hasControl(value))
        return false;
    // Trailer lines are checked the same way but not kept, so headerValues reports only the head's
    // headers.
    if (m_phase == Phase::Head)
        m_headers.append(Header{line.first(colon).toLower(), value});
    return true;
}

bool IpcHttpRequestReader::finishHead()
{
    // Set before the framing checks, so headRead is true even when the head then fails with 400,
    // 413 or 501.
    m_headRead = true;
    const QList<QByteArray> lengths = headerValues("content-length");
    const QList<QByteArray> codings = headerValues("transfer-encoding");
    // A request that frames its body twice is read differently by different readers.
    if (!lengths.isEmpty() && !codings.isEmpty()) {
        fail(400);
        return false;
    }
    if (!codings.isEmpty()) {
        // Only a single transfer-encoding header whose whole value is chunked passes; two headers,
        // or a list such as gzip, chunked, give 501.
        if (codings.size() != 1 || codings[0].toLower() != "chunked") {
            fail(501);
            return false;
        }
        m_phase = Phase::ChunkSize;
        return true;
    }
    if (lengths.isEmpty()) {
        m_phase = Phase::Done;
        return true;
    }
    const QByteArray &length = lengths[0];
    // Repeated Content-Length headers pass only when each equals the first; an empty value, a sign
    // or any non-digit gives 400.
    const bool digits = !length.isEmpty() && length.size() <= kMaxContentLengthDigits &&
                        std::all_of(length.begin(), length.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!digits || std::any_of(lengths.begin(), lengths.end(), [&](const QByteArray &v) { return v != length; })) {
        fail(400);
        return false;
    }
    m_remaining = length.toLongLong();
    // Checked before any body byte is read, so an oversized declared length fails at once with
    // 413.
    if (m_remaining > m_limits.maxBodyBytes) {
        fail(413);
        return false;
    }
    m_phase = m_remaining == 0 ? Phase::Done : Phase::FixedBody;
    return true;
}

IpcHttpRequestReader::State IpcHttpRequestReader::step()
{
    // One line variable serves every iteration; each case either advances and loops or returns
    // when the buffer runs dry.
    QByteArray line;
    for (;;) {
        switch (m_phase) {
        case Phase::Head:
            if (!takeLine(line, m_limits.maxHeadBytes, 431))
                return m_state;
            // An empty method means the request line is still unread, so the first line of the
            // head is always taken as it.
            if (m_method.isEmpty()) {
                if (!readRequestLine(line))
                    return fail(400);
            } else if (line.isEmpty()) {
                if (!finishHead())
                    return m_state;
            } else if (!readHeaderLine(line)) {
                return fail(400);
            }
            break;
        case Phase::FixedBody:
        case Phase::ChunkData: {
            // Takes no more than the fixed body or the chunk still needs; later bytes stay for the
            // next phase.
            const qsizetype take = std::min(m_remaining, m_buffer.size() - m_pos);
            if (take == 0)
                return m_state;
            m_body.append(QByteArrayView(m_buffer).sliced(m_pos, take));
            m_pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_phase = m_phase == Phase::FixedBody ? Phase::Done : Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkSize: {
            if (!takeLine(line, kMaxChunkLineBytes, 400))
                return m_state;
            const qsizetype ext = line.indexOf(';');
            // Chunk extensions after a semicolon are ignored; only the size before it is parsed.
            const QByteArray size = trimmedOws(ext < 0 ? QByteArrayView(line) : QByteArrayView(line).first(ext));
            // An empty size is malformed (400); more than eight hex digits is treated as too large
            // (413).
            if (size.isEmpty() || size.size() > kMaxChunkSizeDigits)
                return fail(size.isEmpty() ? 400 : 413);
            qint64 value = 0;
            for (char ch : size) {
                const int digit = hexValue(ch);
                if (digit < 0)
                    return fail(400);
                value = value * 16 + digit;
            }
            // The body already read counts toward the bound: under a 64 KiB bound, chunks of 40
            // KiB then 30 KiB fail on the second with 413.
            if (value > m_limits.maxBodyBytes - m_body.size())
                return fail(413);
            m_remaining = value;
            // A zero-size chunk ends the data and leads to the trailers.
            m_phase = value == 0 ? Phase::Trailers : Phase::ChunkData;
            break;
        }
        case Phase::ChunkDataEnd:
            // The line after chunk data must be empty; a limit of 2 admits only CRLF or LF, so
            // data beyond the declared chunk size fails with 400.
            if (!takeLine(line, 2, 400))
                return m_state;
            if (!line.isEmpty())
                return fail(400);
            m_phase = Phase::ChunkSize;
            break;
        case Phase::Trailers:
            // Trailers share the head's byte count and limit.
            if (!takeLine(line, m_limits.maxHeadBytes, 431))
                return m_state;
            if (line.isEmpty())
                m_phase = Phase::Done;
            else if (!readHeaderLine(line))
                return fail(400);
            break;
        case Phase::Done:
            // Dropping the rest of the buffer discards bytes after the request, and later feeds
            // return Complete at once.
            m_state = State::Complete;
            m_buffer.clear();
            m_pos = 0;
            return m_state;
        }
    }
}

} // namespace velto
