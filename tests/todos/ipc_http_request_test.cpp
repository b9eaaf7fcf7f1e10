// The loopback endpoint's request reader: framing, bounds and malformed heads,
// fed whole and byte by byte.
#include "todos/ipc_http_request.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

using State = IpcHttpRequestReader::State;

// Feeds the whole request in one call and returns the reader so its state can be read.
IpcHttpRequestReader readWhole(const QByteArray &bytes, IpcHttpLimits limits = {})
{
    IpcHttpRequestReader reader(limits);
    reader.feed(bytes);
    return reader;
}

// The same request fed one byte at a time ends the same way.
IpcHttpRequestReader readByteByByte(const QByteArray &bytes, IpcHttpLimits limits = {})
{
    // One-byte feeds split every line ending and every length across calls. The reader must end in
    // the same state as with one whole feed.
    IpcHttpRequestReader reader(limits);
    for (char ch : bytes)
        reader.feed(QByteArrayView(&ch, 1));
    return reader;
}

} // namespace

// Query and fragment are cut from the path, and a lowercase method is read as uppercase. Bare LF
// line endings are accepted. An absolute-form target is reduced to its path. Bytes past
// Content-Length are ignored. A chunked body with an extension and a trailer joins to abcde.
// Percent escapes stay as sent.
TEST(IpcHttpRequest, ReadsMethodPathHeadersAndBody)
{
    struct Case {
        QByteArray bytes;
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET /ipc/status?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "GET", "/ipc/status", ""},
        {"get /ipc/todos#f HTTP/1.0\nAuthorization:Bearer t \n\n", "GET", "/ipc/todos", ""},
        {"POST http://127.0.0.1:9/ipc/todos HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdEXTRA", "POST", "/ipc/todos",
         "abcd"},
        {"POST /ipc/todos HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         "POST", "/ipc/todos", "abcde"},
        {"PUT /%69pc HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "PUT", "/%69pc", ""},
    };
    for (const Case &c : cases) {
        for (const IpcHttpRequestReader &r : {readWhole(c.bytes), readByteByByte(c.bytes)}) {
            ASSERT_EQ(r.state(), State::Complete) << c.bytes.toStdString();
            EXPECT_EQ(r.method(), c.method);
            EXPECT_EQ(r.path(), c.path);
            EXPECT_EQ(r.body(), c.body);
        }
    }
    // Header names match regardless of case. Repeated headers keep every value, in the order they
    // arrived.
    const IpcHttpRequestReader twice =
        readWhole("GET / HTTP/1.1\r\nauthorization: a\r\nAUTHORIZATION: b\r\nX: 1\r\n\r\n");
    EXPECT_EQ(twice.headerValues("Authorization"), (QList<QByteArray>{"a", "b"}));
    EXPECT_TRUE(twice.headerValues("missing").isEmpty());
}

TEST(IpcHttpRequest, RefusesMalformedAndOversizedRequests)
{
    // A 96-byte head and an 8-byte body, so a few bytes are enough to pass either bound.
    const IpcHttpLimits small{.maxHeadBytes = 96, .maxBodyBytes = 8};
    struct Case {
        QByteArray bytes;
        int status;
        bool headRead;
    };
    // 400 means a malformed head or body framing. 431 means a head past 96 bytes, even one whose
    // line never ends. 413 means a body past 8 bytes, whether declared or summed over chunks (5+4
    // = 9). 501 means an unknown transfer coding. headRead tells whether the failure came after
    // the head was accepted.
    const Case cases[] = {
        {"GET /\r\n\r\n", 400, false},
        {"GET  / HTTP/1.1\r\n\r\n", 400, false},
        {"GET / HTTP/2\r\n\r\n", 400, false},
        {"G(T / HTTP/1.1\r\n\r\n", 400, false},
        {"GET /\x01 HTTP/1.1\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nBad name: 1\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nA: x\x7fy\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(100, 'a') + "\r\n\r\n", 431, false},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(100, 'a'), 431, false}, // never ends its line
        {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n", 413, true},
        {"POST / HTTP/1.1\r\nContent-Length: 999999999999999999\r\n\r\n", 400, true},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, true},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400, true},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400, true},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501, true},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n4\r\nfghi\r\n", 413, true},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffffffff\r\n", 413, true},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, true},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY\r\n", 400, true},
    };
    for (const Case &c : cases) {
        for (const IpcHttpRequestReader &r : {readWhole(c.bytes, small), readByteByByte(c.bytes, small)}) {
            ASSERT_EQ(r.state(), State::Failed) << c.bytes.toStdString();
            EXPECT_EQ(r.failureStatus(), c.status) << c.bytes.toStdString();
            EXPECT_EQ(r.headRead(), c.headRead) << c.bytes.toStdString();
        }
    }
}

// Each request stops short: a head without its blank line, a body with 3 of its 5 bytes, or chunks
// without the final zero-size chunk. Each must stay Reading rather than fail.
TEST(IpcHttpRequest, WaitsForTheRestOfAnUnfinishedRequest)
{
    for (const QByteArray &partial :
         {QByteArray("GET / HTTP/1.1\r\nHost: x\r\n"), QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc"),
          QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")}) {
        IpcHttpRequestReader reader;
        EXPECT_EQ(reader.feed(partial), State::Reading) << partial.toStdString();
    }
}
