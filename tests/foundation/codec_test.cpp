/*
 * Tests the text codecs for strictness and exact output: standard and URL-safe base64 in both
 * directions, hex, UTF-8 decoding, percent-encoding of one URL path segment, and cutting text to a
 * count of UTF-16 units. Decoders throw FormatError on any text their encoder could not have
 * produced. Each group of checks pairs an encoding with its decoding, or an input with its exact
 * expected text.
 */
#include "foundation/codec.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(Base64UrlNoPad, GroupSizesAndAlphabet)
{
    // Unpadded length is ceil(8n/6): one byte of 8 bits needs two 6-bit symbols, two bytes three,
    // three bytes four.
    EXPECT_EQ(base64UrlNoPad(QByteArray("\x01", 1)).size(), 2);
    EXPECT_EQ(base64UrlNoPad(QByteArray("\x01\x02", 2)).size(), 3);
    EXPECT_EQ(base64UrlNoPad(QByteArray("\x01\x02\x03", 3)).size(), 4);
    EXPECT_FALSE(base64UrlNoPad(QByteArray(100, '\xfe')).contains(QLatin1Char('=')));
    // 0xFF at the start of a group: "_" where standard base64 has "/".
    EXPECT_EQ(base64UrlNoPad(QByteArray("\xff\xff\xff", 3)), QStringLiteral("____"));
    // The same bytes in standard base64 show that only the alphabet differs between the two
    // encoders.
    EXPECT_EQ(base64Encode(QByteArray("\xff\xff\xff", 3)), QStringLiteral("////"));
    // 0xFB starts with the six bits 111110, which is 62, the symbol written '-' in the URL-safe
    // alphabet.
    EXPECT_TRUE(base64UrlNoPad(QByteArray("\xfb", 1)).startsWith(QLatin1Char('-')));
}

TEST(Base64, RoundTripsEveryLength)
{
    // Lengths 0 to 39 cover every remainder modulo 3, so every padding case goes through both
    // round trips.
    for (int n = 0; n < 40; ++n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b += char(i * 37 + n);
        EXPECT_EQ(base64Decode(base64Encode(b)), b);
        EXPECT_EQ(base64UrlDecode(base64UrlNoPad(b)), b);
    }
    // 32 bytes make 11 groups of 4, which is 44 characters; 32 mod 3 is 2, so the last group ends
    // in one '='.
    EXPECT_EQ(base64Encode(QByteArray(32, 'k')).size(), 44);
    EXPECT_TRUE(base64Encode(QByteArray(32, 'k')).endsWith(QLatin1Char('=')));
}

TEST(Base64, RejectsMalformedText)
{
    // Wrong length, misplaced padding, whitespace, URL-safe symbols, and unused trailing bits that
    // are not zero ("Zh==", "Zm9=") are all refused.
    for (const char *bad : {"abc", "ab=c", "a===", "ab c", "ab\ncd", "ab-_", "Zh==", "Zm9=", "=abc", "abcd="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(base64Decode(QString::fromLatin1(bad)), FormatError);
    }
    // A length of 1 mod 4 can never be produced, and the standard '+' and '/' are refused by the
    // URL-safe decoder.
    for (const char *bad : {"a", "ab+/", "ab/c", "abcde", "Zh"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(base64UrlDecode(QString::fromLatin1(bad)), FormatError);
    }
    // Padding may be present in base64url text as long as it is right.
    EXPECT_EQ(base64UrlDecode(QStringLiteral("Zg==")), QByteArray("f"));
    EXPECT_EQ(base64UrlDecode(QStringLiteral("Zg")), QByteArray("f"));
}

TEST(Hex, StrictDecoding)
{
    // Upper-case digits are accepted on input, but the encoder always writes lower case.
    EXPECT_EQ(hexDecode(QStringLiteral("00ffAB")), QByteArray("\x00\xff\xab", 3));
    EXPECT_EQ(hexEncode(QByteArray("\x00\xff\xab", 3)), QStringLiteral("00ffab"));
    EXPECT_THROW(hexDecode(QStringLiteral("abc")), FormatError);
    EXPECT_THROW(hexDecode(QStringLiteral("0g")), FormatError);
    EXPECT_THROW(hexDecode(QStringLiteral(" 0a")), FormatError);
}

TEST(Utf8, RejectsMalformedSequences)
{
    EXPECT_EQ(utf8Decode(QByteArray("\xc3\xa9")), QStringLiteral("\u00e9"));
    EXPECT_EQ(utf8Decode(QByteArray("\xed\x95\x9c")), QStringLiteral("\ud55c"));
    // Truncated, overlong, surrogate, above U+10FFFF and never-valid bytes each throw.
    for (const char *bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\xe0\x80\xaf"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(utf8Decode(QByteArray(bad)), FormatError);
    }
}

TEST(PathSegment, KeepsOneSegment)
{
    EXPECT_EQ(pathSegment(QStringLiteral("a/b?c#d e")), QStringLiteral("a%2Fb%3Fc%23d%20e"));
    // Dots stay as they are in ordinary text, but a ".." segment is fully encoded so it cannot act
    // as a parent-directory step.
    EXPECT_EQ(pathSegment(QStringLiteral("..")), QStringLiteral("%2E%2E"));
    EXPECT_EQ(pathSegment(QStringLiteral("abc-_.~")), QStringLiteral("abc-_.~"));
}

TEST(LeftWholeChars, NeverSplitsASurrogatePair)
{
    const QString text = QStringLiteral("ab🙂c"); // 🙂 is two code units, at 2 and 3
    // A count of zero or less gives empty text; 3 would split the surrogate pair, so it stops at
    // 2; a count past the end gives the whole text.
    const std::pair<qsizetype, QString> cases[] = {
        {-1, QString()},
        {0, QString()},
        {2, QStringLiteral("ab")},
        {3, QStringLiteral("ab")},
        {4, QStringLiteral("ab🙂")},
        {5, text},
        {50, text},
    };
    for (const auto &[n, expected] : cases)
        EXPECT_EQ(leftWholeChars(text, n), expected) << n;
}
