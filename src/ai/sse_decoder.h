#pragma once
// Splits a streamed answer's bytes into text lines (server-sent events, or one
// JSON object per line). Knows nothing of events or JSON.
#include "foundation/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroAsyncGenerator>
#include <QString>
#include <optional>

namespace velto {

// A line longer than the decoder keeps: a broken or hostile host could otherwise
// make it hold an endless line in memory.
class LineTooLongError : public FormatError {
public:
    using FormatError::FormatError;
    const char *typeName() const override { return "LineTooLongError"; }
};

// Decodes UTF-8, turning each malformed sequence (the longest start of a valid
// sequence, or else one byte) into one U+FFFD. Never fails.
QString decodeUtf8Lossy(QByteArrayView bytes);

// The line splitter of one stream: one buffer, reused for every line. LF ends a
// line, a CR right before it is dropped, a CR elsewhere stays in the line.
class ByteLineDecoder {
public:
    static constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;

    // Reads `chunk` from `pos` up to and including the next LF and answers that
    // line; none when the chunk ended first (its rest is kept for the next one).
    // `pos` is moved past what was read. Throws LineTooLongError past the limit.
    std::optional<QString> next(QByteArrayView chunk, qsizetype &pos);
    // The input ended: the unfinished line, if it holds anything.
    std::optional<QString> finish();

private:
    QString take();
    QByteArray m_buffer;
};

// The lines of a stream of byte chunks. Lazy: `bytes` is first read when the first
// line is asked for, and its next chunk only when every line of the current one has
// been taken. An error of the input (or a line beyond the limit) ends the output
// with that error; destroying the output destroys the input.
QCoro::AsyncGenerator<QString> decodeByteLines(QCoro::AsyncGenerator<QByteArray> bytes);

} // namespace velto
