// The assistant's readers of a vendor's streamed answer on any bytes: the line
// splitter in chunks of the input's choosing, then one vendor's line mapper. Each
// line gives deltas or a FormatError (an endless line among them), nothing else.
#include "ai/providers/anthropic_provider.h"
#include "ai/providers/google_provider.h"
#include "ai/providers/ollama_provider.h"
#include "ai/providers/openai_provider.h"
#include "ai/sse_decoder.h"
#include "fuzz_seeds.h"

#include <QByteArrayView>
#include <cstdlib>
#include <memory>

using namespace velto;

namespace {

// Picks a vendor's line mapper from the selector's remainder mod 4, so every byte value reaches
// one of the four. For example, 6 gives 2, the Google mapper, and 255 gives 3, the Ollama one.
// Each call makes a fresh mapper owned by the caller, so no mapper state carries from one input to
// the next.
std::unique_ptr<DeltaMapper> mapperFor(uint8_t selector)
{
    switch (selector % 4) {
    case 0:
        return std::make_unique<AnthropicLineMapper>();
    case 1:
        return std::make_unique<OpenAiLineMapper>();
    case 2:
        return std::make_unique<GoogleLineMapper>();
    default:
        return std::make_unique<OllamaLineMapper>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The body needs two bytes in front of it: the first picks the mapper and the second the chunk
    // size. Shorter inputs are skipped.
    if (size < 2)
        return 0;
    std::unique_ptr<DeltaMapper> mapper = mapperFor(data[0]);
    // The second byte sets the chunk size, so splits fall inside characters and CR LF.
    const qsizetype chunk = 1 + data[1] % 17;
    // The body is a view over the input after the two header bytes, so it borrows the fuzzer's
    // buffer only for this call.
    const QByteArrayView body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    // One decoder lives across all pieces, so a line split between two chunks is held in it until
    // its end arrives in a later piece.
    ByteLineDecoder decoder;
    std::vector<ChatDelta> out;
    try {
        // Feeding stops as soon as the mapper says it has ended, so bytes after a stream's end
        // marker reach no mapper through this loop.
        for (qsizetype at = 0; at < body.size() && !mapper->ended(); at += chunk) {
            // The last piece is shorter when the body length isn't a multiple of the chunk: a
            // 20-byte body with chunk 6 is fed as 6, 6, 6 and 2 bytes.
            const QByteArrayView piece = body.sliced(at, std::min(chunk, body.size() - at));
            qsizetype pos = 0;
            // Each piece starts at offset 0, and next is asked for lines until it has no complete
            // one left in this piece.
            while (const std::optional<QString> line = decoder.next(piece, pos)) {
                mapper->map(*line, out);
                // Leaves the inner loop too, so the outer loop's ended check stops the whole feed.
                if (mapper->ended())
                    break;
            }
        }
        // After the last piece, finish hands over whatever line was left without a terminator, so
        // a body that doesn't end in a newline is still mapped.
        if (const std::optional<QString> last = decoder.finish())
            mapper->map(*last, out);
    } catch (const FormatError &) {
        // the one failure a reader may give
    } catch (...) {
        // Any exception that isn't a FormatError aborts, which the fuzzer reports as a crash.
        std::abort();
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    // The seeds' header bytes trace through the code above: "\x00\x05" gives the Anthropic mapper
    // and 6-byte chunks, "\x01\x03" gives OpenAI with 4, "\x02\x07" gives Google with 8, and
    // "\x03\x01" gives Ollama with 2.
    return {
        bytes(
            "\x00\x05"
            "event: message_start\r\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":3}}}\r\n\r\n"
            "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"name\":\"f\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{}\"}}\n"
            "data: {\"type\":\"content_block_stop\",\"index\":1}\n"
            "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":2}}\n"
            "data: {\"type\":\"error\",\"error\":{\"message\":\"x\"}}\n"),
        bytes(
            "\x01\x03"
            "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\xea\xb0\x80\",\"reasoning\":\"r\","
            "\"tool_calls\":[{\"index\":0,\"id\":\"c\",\"function\":{\"name\":\"f\",\"arguments\":\"{\"}}]}}]}\n\n"
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}],\"usage\":{\"prompt_tokens\":1.5}}\n\n"
            "data: [DONE]\n\n"),
        bytes("\x02\x07"
              "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a\",\"thought\":true},"
              "{\"functionCall\":{\"name\":\"f\",\"args\":{\"x\":1}}}]},\"finishReason\":\"SAFETY\"}],"
              "\"usageMetadata\":{\"promptTokenCount\":2,\"candidatesTokenCount\":3}}\r\n"),
        bytes(
            "\x03\x01"
            "  {\"message\":{\"content\":\"hi\",\"tool_calls\":[{\"function\":{\"name\":\"f\",\"arguments\":[1]}}]}}\n"
            "{\"done\":true,\"done_reason\":\"length\",\"prompt_eval_count\":1,\"eval_count\":2}\n\xff\xfe\n"),
    };
}
