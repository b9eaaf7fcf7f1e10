/*
 * Encodes the arguments of one native call into a buffer the library allocates, and decodes its
 * replies. RequestWriter grows that buffer through the library's resize, writes little-endian
 * integers, length-prefixed byte strings and retained session pointers, and hands buffer and
 * counts to the library at dispatch; destroyed undispatched, it returns the buffer and releases
 * the counts itself. A reply opens with an action byte that openReply turns into a reader or a
 * typed exception; takeBytesReply strips the header from a reply holding one byte string.
 */
#include "crypto/bridge/ffi_codec.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "crypto/bridge/native_errors.h"
#include "crypto/bridge/signal_session.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace velto {

namespace {
// The first allocation; reserve at least doubles from here.
constexpr int32_t kInitialCapacity = 8;
// Buffer sizes travel as int32_t, so no buffer may exceed its maximum.
constexpr qint64 kMaxCapacity = std::numeric_limits<int32_t>::max();
} // namespace

RequestWriter::RequestWriter(const ArgBufferFns &fns) : m_fns(fns)
{
    m_buf = m_fns.alloc(kInitialCapacity);
    if (!m_buf)
        throw StateError(QStringLiteral("The native library could not allocate an argument buffer"));
    m_capacity = kInitialCapacity;
}

// An undispatched writer returns its buffer through the dispatcher's release function and drops
// every session count it took.
RequestWriter::~RequestWriter()
{
    if (m_buf && m_fns.dispatch)
        m_fns.dispatch(VELTO_FN_RELEASE_BUFFER, 0, m_buf, m_capacity, 0);
    for (auto &[release, ptr] : m_taken)
        release(ptr);
}

// Growth at least doubles: with length 6, capacity 8 and extra 4, needed is 10 and the buffer
// becomes 16; near the cap it stops at kMaxCapacity.
void RequestWriter::reserve(qint64 extra)
{
    const qint64 needed = qint64(m_length) + extra;
    if (needed <= m_capacity)
        return;
    if (needed > kMaxCapacity)
        throw ArgumentError(QStringLiteral("Arguments of %1 bytes do not fit one native call").arg(needed));
    const qint64 grown = std::min(kMaxCapacity, std::max(2 * qint64(m_capacity), needed));
    uint8_t *next = m_fns.resize(m_buf, m_capacity, int32_t(grown));
    if (!next) // the old buffer is unchanged and still ours; the destructor abandons it
        throw StateError(QStringLiteral("The native library could not grow an argument buffer to %1 bytes").arg(grown));
    m_buf = next;
    m_capacity = int32_t(grown);
}

void RequestWriter::put(const void *data, qint64 size)
{
    reserve(size);
    if (size > 0)
        std::memcpy(m_buf + m_length, data, size_t(size));
    // The narrowing holds because reserve has kept the length within int32_t.
    m_length += int32_t(size);
}

RequestWriter &RequestWriter::u32(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    put(&le, 4);
    return *this;
}

RequestWriter &RequestWriter::boolean(bool value)
{
    const uint8_t b = value ? 1 : 0;
    put(&b, 1);
    return *this;
}

RequestWriter &RequestWriter::bytes(QByteArrayView value)
{
    // The 4 count bytes are included, so count and bytes together still fit one buffer.
    if (value.size() > kMaxCapacity - 4)
        throw ArgumentError(QStringLiteral("A byte string of %1 bytes does not fit one native call").arg(value.size()));
    reserve(4 + value.size()); // one growth for count and bytes together
    u32(quint32(value.size()));
    put(value.data(), value.size());
    return *this;
}

RequestWriter &RequestWriter::text(const QString &value) { return bytes(value.toUtf8()); }

RequestWriter &RequestWriter::session(const SignalSession &handle)
{
    reserve(8); // before the count is taken, so a failed growth takes none
    void *ptr = handle.retainForCall();
    m_taken.emplace_back(handle.releaseFn(), ptr);
    // The pointer travels as eight little-endian bytes whatever the platform's pointer width.
    const quint64 le = qToLittleEndian(quint64(reinterpret_cast<quintptr>(ptr)));
    put(&le, 8);
    return *this;
}

QByteArrayView RequestWriter::written() const
{
    return QByteArrayView(reinterpret_cast<const char *>(m_buf), m_length);
}

void RequestWriter::dispatch(int32_t functionId, int64_t port)
{
    uint8_t *buf = m_buf;
    // Cleared before dispatch so the destructor does not release a buffer the library now owns.
    m_buf = nullptr;
    m_taken.clear(); // the library owns the counts now
    m_fns.dispatch(functionId, port, buf, m_capacity, m_length);
}

// --- replies ----------------------------------------------------------------------

const char *ReplyReader::take(qsizetype n)
{
    // A negative or overlong length fails with the offset, so a truncated reply is never read past
    // its end.
    if (n < 0 || n > remaining())
        throw FormatError(QStringLiteral("Native reply ends early: %1 bytes needed at offset %2 of %3")
                              .arg(n)
                              .arg(m_pos)
                              .arg(m_data.size()));
    const char *p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
}

qint32 ReplyReader::i32() { return qFromLittleEndian<qint32>(take(4)); }

quint32 ReplyReader::u32() { return qFromLittleEndian<quint32>(take(4)); }

bool ReplyReader::boolean() { return *take(1) != 0; }

QByteArray ReplyReader::bytes()
{
    const qint32 n = i32();
    if (n < 0)
        throw FormatError(QStringLiteral("Native reply has a negative byte count %1").arg(n));
    const char *p = take(n);
    return QByteArray(p, n);
}

QString ReplyReader::text() { return utf8Decode(bytes()); }

std::pair<void *, qint32> ReplyReader::session()
{
    const quint64 raw = qFromLittleEndian<quint64>(take(8));
    const qint32 size = i32();
    if (raw == 0)
        throw FormatError(QStringLiteral("Native reply carries a null session"));
    return {reinterpret_cast<void *>(quintptr(raw)), size};
}

ReplyReader openReply(const QByteArray &reply, NativeErrorKind errors)
{
    if (reply.isEmpty())
        throw FormatError(QStringLiteral("Empty reply from the native library"));
    // Cast through unsigned char so action bytes above 127 reach the default branch as positive
    // numbers.
    const int action = static_cast<unsigned char>(reply[0]);
    ReplyReader r(reply, 1);
    switch (action) {
    case VELTO_REPLY_SUCCESS:
        return r;
    case VELTO_REPLY_ERROR: {
        if (errors == NativeErrorKind::None)
            throw NativeReplyError(reply);
        // The payload is an index into the chosen enum: with a count of 5, only 0 to 4 map to a
        // value.
        const qint32 index = r.i32();
        const int count = errors == NativeErrorKind::Crypto ? VeltoCryptoError::valueCount : SessionError::valueCount;
        if (index < 0 || index >= count)
            throw RangeError(QStringLiteral("Error index %1 is outside %2 (0 to %3)")
                                 .arg(index)
                                 .arg(errors == NativeErrorKind::Crypto ? QStringLiteral("VeltoCryptoError")
                                                                        : QStringLiteral("SessionError"))
                                 .arg(count - 1));
        if (errors == NativeErrorKind::Crypto)
            throw VeltoCryptoError(VeltoCryptoError::Value(index));
        throw SessionError(SessionError::Value(index));
    }
    case VELTO_REPLY_STREAM_CLOSED:
        throw StreamClosedError();
    case VELTO_REPLY_PANIC:
        throw PanicError(r.text());
    default:
        throw UnsupportedActionError(action);
    }
}

QByteArray takeBytesReply(QByteArray reply, NativeErrorKind errors)
{
    qsizetype start = 0;
    {
        ReplyReader r = openReply(reply, errors);
        const qint32 n = r.i32();
        if (n < 0 || n != r.remaining())
            throw FormatError(
                QStringLiteral("Native reply holds %1 bytes after a byte count of %2").arg(r.remaining()).arg(n));
        // For an 8-byte reply of action, count 3 and three bytes, remaining is 3 and start is 5,
        // the first data byte.
        start = reply.size() - n;
    } // the reader's share is gone: the array below is not shared, so dropping its
      // head moves where it starts instead of moving the bytes
    reply.remove(0, start);
    return reply;
}

} // namespace velto
