#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

#include <velto_crypto_ffi.h>

namespace velto {

class SignalSession;

using VeltoDispatchFn = void (*)(int32_t, int64_t, uint8_t *, int32_t, int32_t);
using VeltoBufferAllocFn = uint8_t *(*)(int32_t);
using VeltoBufferResizeFn = uint8_t *(*)(uint8_t *, int32_t, int32_t);

// Where argument buffers come from: the library's own allocator, so that a filled
// buffer is handed over to the dispatcher without a copy. `dispatch` is also the
// way to abandon a buffer (function id 0) that was never sent.
struct ArgBufferFns {
    VeltoBufferAllocFn alloc = nullptr;
    VeltoBufferResizeFn resize = nullptr;
    VeltoDispatchFn dispatch = nullptr;
};

// Writes the arguments of one call, little-endian and unpadded, straight into a
// buffer of the library's memory. The buffer starts at 8 bytes and grows to the
// larger of twice its capacity and what a write needs.
//
// A writer that is destroyed without `dispatch` having been called abandons its
// buffer to the library and gives back every session count it took, so a failed
// encoding leaks nothing.
class RequestWriter {
public:
    explicit RequestWriter(const ArgBufferFns &fns);
    ~RequestWriter();
    RequestWriter(const RequestWriter &) = delete;
    RequestWriter &operator=(const RequestWriter &) = delete;

    RequestWriter &u32(quint32 value);
    RequestWriter &boolean(bool value);
    RequestWriter &bytes(QByteArrayView value);
    RequestWriter &text(const QString &value);
    // Takes a new count of the session's native object for the library.
    RequestWriter &session(const SignalSession &handle);

    // The bytes written so far (a view into the library's buffer).
    QByteArrayView written() const;
    int32_t capacity() const { return m_capacity; }

    // Hands the buffer to the library's dispatcher; the writer forgets it.
    void dispatch(int32_t functionId, int64_t port);

private:
    void reserve(qint64 extra);
    void put(const void *data, qint64 size);

    ArgBufferFns m_fns;
    uint8_t *m_buf = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    // Counts taken for this call, released again if it is never sent.
    std::vector<std::pair<void (*)(void *), void *>> m_taken;
};

// Reads a reply payload; every read past the end or of an impossible length is a
// FormatError, so a short or garbled reply never turns into a wrong value.
class ReplyReader {
public:
    explicit ReplyReader(QByteArray data, qsizetype offset = 0) : m_data(std::move(data)), m_pos(offset) {}

    QByteArray bytes();
    QString text(); // strict UTF-8: malformed text is a FormatError
    quint32 u32();
    qint32 i32();
    bool boolean();
    // An owned session: raw pointer and external size.
    std::pair<void *, qint32> session();

    qsizetype remaining() const { return m_data.size() - m_pos; }

private:
    const char *take(qsizetype n);
    QByteArray m_data; // shared, not copied
    qsizetype m_pos;
};

// Which error enumeration a function's error replies index into.
enum class NativeErrorKind { None, Crypto, Session };

// Checks the action byte of a reply. On success returns a reader positioned at the
// result; otherwise throws the decoded failure: VeltoCryptoError/SessionError (an
// index outside the enumeration is a RangeError), NativeReplyError for functions
// without an enumeration, StreamClosedError, PanicError, UnsupportedActionError,
// or a FormatError for a reply too short to read.
ReplyReader openReply(const QByteArray &reply, NativeErrorKind errors);

// For a reply whose whole result is one byte string (`openReply`'s failures, and a
// FormatError when the count does not match what follows): the result in the
// reply's own storage, without copying the bytes.
QByteArray takeBytesReply(QByteArray reply, NativeErrorKind errors);

} // namespace velto
