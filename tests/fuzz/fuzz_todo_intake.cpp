// Fuzzes what the to-dos take from outside the program: pasted outlines and the
// requests of the editor's loopback endpoint. The first byte picks the path. An
// outline's items keep their promises (a title that is never empty and never ends
// in white space, a depth from 0 to 10); a request reads the same whether it comes
// whole or cut where the first byte says, and never beyond its bounds.
#include "todos/ipc_http_request.h"
#include "todos/outline_parser.h"

#include "fuzz_seeds.h"

#include <QString>
#include <cstdlib>

namespace {

velto_fuzz::Bytes seed(const char *mode, const char *text)
{
    velto_fuzz::Bytes b(mode, mode + 1);
    for (const char *p = text; *p; ++p)
        b.push_back(uint8_t(*p));
    return b;
}

void fuzzOutline(const QString &text)
{
    for (const velto::ParsedNode &node : velto::parseOutlineText(text)) {
        if (node.title.isEmpty() || node.depth < 0 || node.depth > 10)
            std::abort();
        if (velto::trimOutlineSpace(node.title).size() != node.title.size() &&
            velto::isBlankOutlineLine(node.title.right(1)))
            std::abort();
    }
}

void fuzzRequest(const QByteArray &bytes, uint8_t cut)
{
    const velto::IpcHttpLimits limits{.maxHeadBytes = 512, .maxBodyBytes = 256};
    velto::IpcHttpRequestReader whole(limits);
    whole.feed(bytes);
    velto::IpcHttpRequestReader pieces(limits);
    const qsizetype step = 1 + cut % 7;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        pieces.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    if (whole.state() != pieces.state() || whole.failureStatus() != pieces.failureStatus() ||
        whole.headRead() != pieces.headRead())
        std::abort();
    if (whole.state() == velto::IpcHttpRequestReader::State::Complete &&
        (whole.method() != pieces.method() || whole.path() != pieces.path() || whole.body() != pieces.body()))
        std::abort();
    if (whole.body().size() > limits.maxBodyBytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80)
        fuzzRequest(rest, data[0]);
    else
        fuzzOutline(QString::fromUtf8(rest));
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    return {
        seed("\x01", "1. Plan\n  \xe3\x84\xb4 Design\n\t\t- [x] Done -> ship\n## Head\n\xe2\x91\xa0 item\r\n"),
        seed("\x01", "   \n\t\n(3) x\n1.2 y\n-z\n\xe2\x98\x91 sent"),
        seed("\x83", "GET /ipc/status?x HTTP/1.1\r\nAuthorization: Bearer t\r\n\r\n"),
        seed("\x85", "POST /ipc/todos HTTP/1.1\r\nContent-Length: 12\r\n\r\n{\"title\":1}"),
        seed("\x86", "POST /ipc/todos HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;a\r\nabc\r\n0\r\nT: v\r\n\r\n"),
    };
}
