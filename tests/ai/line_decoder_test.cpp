// The line splitter of streamed answers: CR and LF, chunk borders inside UTF-8 and
// between CR and LF, malformed UTF-8, laziness, cancelling and the line limit.
#include "ai/sse_decoder.h"
#include "ai_streams.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Feeds the chunks through decodeByteLines and collects every line it yields. The log is created
// but never checked here.
QStringList linesOf(const std::vector<QByteArray> &chunks)
{
    QStringList out;
    for (const QString &line :
         runTask(collectItems(decodeByteLines(scriptedChunks(chunks, std::make_shared<ChunkSourceLog>())))))
        out << line;
    return out;
}

struct DecoderCase {
    const char *name;
    std::vector<QByteArray> chunks;
    QStringList lines;
};

TEST(LineDecoderTest, SplitsLinesAcrossChunks)
{
    const QString ga = QStringLiteral("가");
    const QByteArray gaBytes = ga.toUtf8(); // EA B0 80
    // A lone CR in mid-line stays part of the line, while a CR at the very end of input is
    // dropped. CR and LF split across chunks still count as one ending. A final LF adds no empty
    // line, but a lone LF yields one empty line.
    const DecoderCase cases[] = {
        {"crlf and lf", {"a\r\nb\n"}, {"a", "b"}},
        {"empty line between", {"a\n\nb"}, {"a", "", "b"}},
        {"cr at the end of the input", {"a\r"}, {"a"}},
        {"lone cr stays in the line", {"a\rb\n"}, {"a\rb"}},
        {"character split over chunks", {gaBytes.left(1), gaBytes.mid(1) + "\n"}, {ga}},
        {"character split in three", {gaBytes.left(1), gaBytes.mid(1, 1), gaBytes.mid(2), "\n"}, {ga}},
        {"cr and lf in two chunks", {"a\r", "\nb\r", "\n"}, {"a", "b"}},
        {"lone 0xFF", {"\xFF\n"}, {QString(QChar::ReplacementCharacter)}},
        {"empty input", {}, {}},
        {"empty chunks only", {"", ""}, {}},
        {"one lf", {"\n"}, {""}},
        {"ends with lf: no extra line", {"a\n"}, {"a"}},
        {"line over many chunks", {"da", "ta: ", "x", "\r\n"}, {"data: x"}},
    };
    for (const DecoderCase &c : cases)
        EXPECT_EQ(linesOf(c.chunks), c.lines) << c.name;
}

TEST(LineDecoderTest, ReplacesEachMalformedSequenceOnce)
{
    const QChar r = QChar::ReplacementCharacter;
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"truncated three-byte character", "\xEA\xB0", QString(r)},
        {"truncated then ascii", "\xEA\xB0x", QString(r) + "x"},
        {"truncated four-byte character", "\xF0\x9F\x98", QString(r)},
        {"two lone continuation bytes", "\x80\x80", QString(r) + r},
        {"overlong lead", "\xC0\xAF", QString(r) + r},
        {"surrogate half encoded", "\xED\xA0\x80", QString(r) + r + r},
        {"F0 with a too-low second byte", "\xF0\x80\x80", QString(r) + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QString(r) + r + r + r},
        {"valid emoji", "\xF0\x9F\x98\x80", QStringLiteral("😀")},
        {"hangul and ascii",
         "\xEA\xB0\x80"
         "a",
         QStringLiteral("가a")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.text) << c.name;
}

TEST(LineDecoderTest, ReadsNothingBeforeAskedAndStopsWhenLetGo)
{
    auto log = std::make_shared<ChunkSourceLog>();
    {
        // The generator is made and then destroyed without being iterated, so the chunk source is
        // never started.
        QCoro::AsyncGenerator<QString> lines = decodeByteLines(scriptedChunks({"a\nb\n"}, log));
        EXPECT_FALSE(log->started);
    }
    EXPECT_FALSE(log->started);

    // A cancel after the first line of a three-line chunk: nothing more is taken.
    log = std::make_shared<ChunkSourceLog>();
    // collectItems with a limit of 1 stops after "a". Only the first chunk was taken, and the
    // source is destroyed with the generator.
    const auto first = runTask(collectItems(decodeByteLines(scriptedChunks({"a\nb\nc\n", "d\n"}, log)), 1));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front(), QStringLiteral("a"));
    EXPECT_EQ(log->taken, 1);
    EXPECT_TRUE(log->destroyed);
}

TEST(LineDecoderTest, EndlessLineEndsTheStream)
{
    ByteLineDecoder decoder;
    // Feeds 64 KiB pieces that contain no LF. fed grows only after a piece is accepted, so fed
    // equals kMaxLineBytes when the piece that would cross the limit throws.
    const QByteArray piece(64 * 1024, 'x');
    qsizetype fed = 0;
    EXPECT_THROW(
        {
            for (;;) {
                qsizetype pos = 0;
                (void)decoder.next(piece, pos);
                fed += piece.size();
            }
        },
        LineTooLongError);
    EXPECT_EQ(fed, ByteLineDecoder::kMaxLineBytes);

    // A line of exactly the limit still passes.
    ByteLineDecoder fits;
    // The limit plus one LF yields a line exactly kMaxLineBytes long instead of throwing.
    const QByteArray whole = QByteArray(ByteLineDecoder::kMaxLineBytes, 'y') + "\n";
    qsizetype pos = 0;
    const std::optional<QString> line = fits.next(whole, pos);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), ByteLineDecoder::kMaxLineBytes);

    // Through the stream function, the error reaches the reader.
    auto log = std::make_shared<ChunkSourceLog>();
    std::vector<QByteArray> chunks(20, piece);
    // The error passes out of the generator to the collecting task, and the chunk source is still
    // destroyed.
    EXPECT_THROW(runTask(collectItems(decodeByteLines(scriptedChunks(chunks, log)))), LineTooLongError);
    EXPECT_TRUE(log->destroyed);
}

} // namespace
