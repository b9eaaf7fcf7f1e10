#pragma once
#include <QByteArray>
#include <QString>

namespace velto {

// Strict decoders: each rejects anything but its canonical form with a FormatError.
// None of them skips whitespace or accepts a foreign alphabet by accident.

// Standard base64 (RFC 4648, "+/"), always with "=" padding.
QString base64Encode(const QByteArray &bytes);
QByteArray base64Decode(const QString &text);

// base64url ("-_") without padding, the form byte values travel in over the wire.
QString base64UrlNoPad(const QByteArray &bytes);
// Reads base64url with its padding removed (or present and correct): the reader adds
// "=" until the length is a multiple of four before decoding.
QByteArray base64UrlDecode(const QString &text);

// Lower-case hex; the decoder accepts either case but nothing else.
QString hexEncode(const QByteArray &bytes);
QByteArray hexDecode(const QString &text);

// UTF-8 bytes to text; malformed sequences (overlongs, surrogates, truncation) fail.
QString utf8Decode(const QByteArray &bytes);
bool isValidUtf8(const QByteArray &bytes);

// The first `n` UTF-16 code units of `text` (all of it when shorter), one fewer when
// the last would be the first half of a surrogate pair: never half a character.
QString leftWholeChars(const QString &text, qsizetype n);

// Percent-encodes a value so it stays exactly one segment of a URL path.
QString pathSegment(const QString &value);

} // namespace velto
