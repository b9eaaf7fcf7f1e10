#pragma once
// Reads one HTTP/1.1 request from the bytes of a loopback connection, as they
// arrive, under fixed bounds: the head (request line and headers) and the body are
// capped, so a client can neither make the endpoint buffer without end nor keep
// it parsing. Anything malformed fails with the status the answer should carry.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace velto {

struct IpcHttpLimits {
    qsizetype maxHeadBytes = 16 * 1024; // request line, headers and the blank line (and chunk trailers)
    qsizetype maxBodyBytes = 64 * 1024;
};

class IpcHttpRequestReader {
public:
    enum class State { Reading, Complete, Failed };

    explicit IpcHttpRequestReader(IpcHttpLimits limits = {});

    // Takes the next bytes of the connection; answers where the request stands.
    // Bytes after a complete request are ignored (the answer closes the connection).
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // Once the head has been read: its request line and headers are available even
    // while the body is still arriving, or when the body broke a bound.
    bool headRead() const { return m_headRead; }
    // The status a failed request is answered with: 400 for malformed framing, 413
    // for a body beyond the bound, 431 for a head beyond it, 501 for a transfer
    // coding other than chunked.
    int failureStatus() const { return m_failureStatus; }

    QByteArray method() const { return m_method; } // upper-cased
    QByteArray path() const { return m_path; }     // the target's path as sent, without query
    // Every value of the header `name` (matched without regard to case), in order.
    QList<QByteArray> headerValues(QByteArrayView name) const;
    QByteArray body() const { return m_body; }

private:
    enum class Phase { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done };
    struct Header {
        QByteArray name; // lower case
        QByteArray value;
    };

    State fail(int status);
    // Takes one line from the buffer (without its line end); false while none is whole.
    bool takeLine(QByteArray &line, qsizetype limit, int statusWhenLong);
    bool readRequestLine(const QByteArray &line);
    bool readHeaderLine(const QByteArray &line);
    bool finishHead();
    State step();

    IpcHttpLimits m_limits;
    State m_state = State::Reading;
    Phase m_phase = Phase::Head;
    int m_failureStatus = 0;
    bool m_headRead = false;
    qsizetype m_headBytes = 0;
    qsizetype m_remaining = 0; // of the fixed body or the current chunk
    QByteArray m_buffer;
    qsizetype m_pos = 0; // bytes of the buffer already taken
    QByteArray m_method;
    QByteArray m_path;
    QList<Header> m_headers;
    QByteArray m_body;
};

} // namespace velto
