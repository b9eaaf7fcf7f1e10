// The call codec without a library: argument bytes, buffer growth and
// abandonment, and the decoding of every reply form.
#include "crypto/bridge/ffi_codec.h"
#include "crypto/bridge/native_errors.h"
#include "crypto/bridge/signal_session.h"

#include <gtest/gtest.h>
#include <QtEndian>
#include <cstdlib>

using namespace velto;

namespace {

// A stand-in for the library's allocator that remembers what happened.
struct FakeBuffers {
    static inline int allocs = 0;
    // Each resize appends one pair, so the growth test can check the exact order of capacities
    // asked for.
    static inline std::vector<std::pair<int32_t, int32_t>> resizes; // old, new capacity
    // Counts only dispatches with VELTO_FN_RELEASE_BUFFER; a dispatch with any other id frees the
    // buffer without being counted.
    static inline int abandoned = 0;

    // Hands out cap raw bytes from malloc and counts the call; the memory is given back in
    // dispatch.
    static uint8_t *alloc(int32_t cap)
    {
        ++allocs;
        return static_cast<uint8_t *>(std::malloc(size_t(cap)));
    }
    // Records the request before realloc, because the returned pointer may differ from buf and the
    // writer has to carry on with the new one.
    static uint8_t *resize(uint8_t *buf, int32_t oldCap, int32_t newCap)
    {
        resizes.emplace_back(oldCap, newCap);
        return static_cast<uint8_t *>(std::realloc(buf, size_t(newCap)));
    }
    // Frees the buffer for every id, so both a sent call and an abandoned writer give its memory
    // back; only the release id counts as abandonment.
    static void dispatch(int32_t id, int64_t, uint8_t *buf, int32_t, int32_t)
    {
        if (id == VELTO_FN_RELEASE_BUFFER)
            ++abandoned;
        std::free(buf);
    }
    // Resets every record before handing out the functions, so each writer built from a fresh
    // fns() starts at zero; calling it again mid-test wipes what was recorded so far.
    static ArgBufferFns fns()
    {
        allocs = abandoned = 0;
        resizes.clear();
        return {&alloc, &resize, &dispatch};
    }
};

// Lets expected encodings be written as hex text in the tables below.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// Turns the writer's written view into a QByteArray so it can be compared and printed.
QByteArray written(const RequestWriter &w) { return w.written().toByteArray(); }

} // namespace

TEST(RequestWriter, WritesEachArgumentTypeLittleEndianAndUnpadded)
{
    struct Case {
        const char *name;
        std::function<void(RequestWriter &)> write;
        QByteArray expected;
    };
    // The expected layout: a byte string or text is a 4-byte little-endian count then its bytes, a
    // bool is one byte, and a u32 is four bytes with the lowest first (0x01020304 gives 04 03 02
    // 01). U+00E9 is two bytes in UTF-8, so its count is 02000000. The sequence case shows items
    // placed back to back with no padding.
    const Case cases[] = {
        {"empty byte string", [](RequestWriter &w) { w.bytes(QByteArray()); }, hex("00000000")},
        {"text U+00E9", [](RequestWriter &w) { w.text(QString(QChar(0xE9))); }, hex("02000000c3a9")},
        {"bool true", [](RequestWriter &w) { w.boolean(true); }, hex("01")},
        {"bool false", [](RequestWriter &w) { w.boolean(false); }, hex("00")},
        {"u32", [](RequestWriter &w) { w.u32(0x01020304); }, hex("04030201")},
        {"u32 max", [](RequestWriter &w) { w.u32(0xffffffffu); }, hex("ffffffff")},
        {"sequence", [](RequestWriter &w) { w.u32(7).bytes(QByteArray("ab")).boolean(true); },
         hex("07000000"
             "02000000"
             "6162"
             "01")},
    };
    for (const auto &c : cases) {
        // A fresh writer for each case, so no case sees bytes left behind by an earlier one.
        RequestWriter w(FakeBuffers::fns());
        c.write(w);
        // Both sides are compared as hex so a mismatch prints readable bytes.
        EXPECT_EQ(written(w).toHex(), c.expected.toHex()) << c.name;
    }
}

TEST(RequestWriter, GrowsToTwiceOrWhatIsNeededAndKeepsTheBytes)
{
    RequestWriter w(FakeBuffers::fns());
    // The writer starts with room for eight bytes.
    EXPECT_EQ(w.capacity(), 8);
    w.u32(1);
    // Four bytes already written, plus a 4-byte count and 100 bytes, need 108.
    const QByteArray big(100, 'x');
    w.bytes(big); // needs 108: more than twice 8
    w.u32(2);     // needs 112: twice 108
    // The rule is new capacity = max(2 × old, needed): 108 exceeds 16, so 8 becomes 108; 112 fits
    // under 216, so 108 becomes 216. Exactly two resizes happen.
    ASSERT_EQ(FakeBuffers::resizes.size(), 2u);
    EXPECT_EQ(FakeBuffers::resizes[0], std::make_pair(8, 108));
    EXPECT_EQ(FakeBuffers::resizes[1], std::make_pair(108, 216));
    // The bytes written before each resize survive it; the count 100 appears as 64000000.
    EXPECT_EQ(written(w), hex("01000000") + hex("64000000") + big + hex("02000000"));
}

TEST(RequestWriter, AnUnsentBufferIsAbandonedAndItsSessionCountsGivenBack)
{
    // Static so that the captureless lambdas in counts can reach them; reset because static
    // storage keeps its value if the test runs again.
    static int retains = 0, releases = 0;
    retains = releases = 0;
    SessionCountFns counts{[](void *) { ++retains; }, [](void *) { ++releases; }};
    int dummy = 0;
    SignalSession handle(&dummy, 100, counts);
    {
        RequestWriter w(FakeBuffers::fns());
        // Each session() call retains the handle once, so writing it twice gives two retains.
        w.session(handle).session(handle);
        EXPECT_EQ(retains, 2);
        // A session is written as its native pointer, eight bytes little-endian.
        const quint64 raw = qToLittleEndian(quint64(reinterpret_cast<quintptr>(&dummy)));
        EXPECT_EQ(written(w), QByteArray(reinterpret_cast<const char *>(&raw), 8).repeated(2));
    } // never dispatched
    // Leaving the scope without dispatch sends one release-buffer call and gives back both
    // retains.
    EXPECT_EQ(FakeBuffers::abandoned, 1);
    EXPECT_EQ(releases, 2);

    {
        // This fns() call resets abandoned to zero, so the zero checked below concerns only this
        // block.
        RequestWriter w(FakeBuffers::fns());
        w.session(handle);
        w.dispatch(VELTO_FN_SESSION_REGISTRATION_ID, 1); // the library owns the count now
    }
    // After a dispatch the writer's end neither abandons the buffer nor releases the retain it
    // passed on.
    EXPECT_EQ(FakeBuffers::abandoned, 0);
    EXPECT_EQ(releases, 2);

    // Releasing the handle drops its own count, the third release.
    handle.release();
    EXPECT_EQ(releases, 3);
    RequestWriter w(FakeBuffers::fns());
    // A released handle is refused before any retain, so retains stays at 3.
    EXPECT_THROW(w.session(handle), DisposedHandleError);
    EXPECT_EQ(retains, 3);
}

// A reply starts with one status byte; 00 means success and the results follow in the order they
// are read.
TEST(ReplyDecoding, SuccessResultsOfEveryType)
{
    {
        ReplyReader r = openReply(hex("00"
                                      "00000000"),
                                  NativeErrorKind::Crypto);
        // A zero count gives an empty byte string.
        const QByteArray empty = r.bytes();
        EXPECT_TRUE(empty.isEmpty());
    }
    {
        // Bytes after the result are ignored.
        ReplyReader r = openReply(hex("00"
                                      "02000000c3a9"
                                      "ffff"),
                                  NativeErrorKind::None);
        EXPECT_EQ(r.text(), QString(QChar(0xE9)));
    }
    {
        ReplyReader r = openReply(hex("00"
                                      "02"
                                      "07000000"
                                      "0300000001020304"),
                                  NativeErrorKind::Session);
        // The results are read in order: bool, u32 7, then a counted byte string of 3 of the 4
        // bytes present.
        EXPECT_TRUE(r.boolean()); // any non-zero byte is true
        EXPECT_EQ(r.u32(), 7u);
        EXPECT_EQ(r.bytes(), hex("010203"));
        // Four bytes follow the count and three were taken, leaving one.
        EXPECT_EQ(r.remaining(), 1);
    }
    {
        ReplyReader r = openReply(hex("00"
                                      "efbeadde00000000"
                                      "00100000"),
                                  NativeErrorKind::Session);
        // A session result is an 8-byte little-endian pointer followed by a u32 size; 00100000 is
        // 0x1000, that is 4096.
        auto [native, size] = r.session();
        EXPECT_EQ(reinterpret_cast<quintptr>(native), quintptr(0xdeadbeef));
        EXPECT_EQ(size, 4096);
    }
}

TEST(ReplyDecoding, EveryFailureFormRaisesItsOwnError)
{
    // Reads text and then bytes after opening, so a reply that opens but is malformed still fails;
    // a null result means nothing threw, which the assertion below reports.
    auto failure = [](const char *replyHex, NativeErrorKind kind) -> std::exception_ptr {
        try {
            ReplyReader r = openReply(hex(replyHex), kind);
            r.text();
            r.bytes();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    struct Case {
        const char *reply;
        NativeErrorKind kind;
        QString type;
        QString text; // a part of the message
    };
    // The first byte picks the form. 01 carries a 4-byte code read by kind: Session and Crypto map
    // a code to their own error, an unknown code gives RangeError (ffffffff is -1), and kind None
    // gives NativeReplyError with the raw bytes. 02 is a closed stream, 03 a panic with counted
    // UTF-8 text, and any other first byte an unsupported action named by its number (ff is 255).
    // A short code, an empty reply, a count past the end, a negative count (feffffff is -2) and
    // invalid UTF-8 are format errors.
    const Case cases[] = {
        {"01"
         "01000000",
         NativeErrorKind::Session, "SessionError", "SessionError.protocol"},
        {"01"
         "02000000",
         NativeErrorKind::Session, "SessionError", "SessionError.internal"},
        {"01"
         "00000000",
         NativeErrorKind::Crypto, "VeltoCryptoError", "VeltoCryptoError.badInput"},
        {"01"
         "03000000",
         NativeErrorKind::Crypto, "VeltoCryptoError", "VeltoCryptoError.insufficientFunds"},
        {"01"
         "03000000",
         NativeErrorKind::Session, "RangeError", "outside SessionError"},
        {"01"
         "04000000",
         NativeErrorKind::Crypto, "RangeError", "outside VeltoCryptoError"},
        {"01"
         "ffffffff",
         NativeErrorKind::Crypto, "RangeError", "-1"},
        {"01"
         "00000000",
         NativeErrorKind::None, "NativeReplyError", "01 00 00 00 00"},
        {"01"
         "0100",
         NativeErrorKind::Crypto, "FormatError", "ends early"},
        {"02", NativeErrorKind::Crypto, "StreamClosedError", "closed"},
        {"03"
         "04000000"
         "6661696c",
         NativeErrorKind::Session, "PanicError", "panicked: fail"},
        {"03"
         "02000000"
         "c328",
         NativeErrorKind::Session, "FormatError", "UTF-8"},
        {"09", NativeErrorKind::None, "UnsupportedActionError", "action 9"},
        {"ff", NativeErrorKind::None, "UnsupportedActionError", "action 255"},
        {"", NativeErrorKind::None, "FormatError", "Empty reply"},
        {"00"
         "05000000"
         "61",
         NativeErrorKind::None, "FormatError", "ends early"},
        {"00"
         "feffffff",
         NativeErrorKind::None, "FormatError", "negative"},
        {"00"
         "02000000"
         "c328"
         "00000000",
         NativeErrorKind::None, "FormatError", "UTF-8"},
    };
    for (const auto &c : cases) {
        const auto e = failure(c.reply, c.kind);
        ASSERT_TRUE(e) << c.reply;
        EXPECT_EQ(errorTypeName(e), c.type) << c.reply;
        // Only a part of the message is checked; the full text is printed when it is missing.
        EXPECT_TRUE(errorText(e).contains(c.text)) << c.reply << ": " << errorText(e).toStdString();
    }
}

TEST(ReplyDecoding, ErrorsCarryTheirValues)
{
    try {
        // Code 1 means protocol for Session but verifyFailed for Crypto; openReply throws at once,
        // so reaching FAIL() means nothing was raised.
        openReply(hex("0101000000"), NativeErrorKind::Session);
        FAIL();
    } catch (const SessionError &e) {
        EXPECT_EQ(e.value(), SessionError::protocol);
        EXPECT_EQ(e.message(), QStringLiteral("SessionError.protocol"));
    }
    try {
        openReply(hex("0101000000"), NativeErrorKind::Crypto);
        FAIL();
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::verifyFailed);
        EXPECT_EQ(e.message(), QStringLiteral("VeltoCryptoError.verifyFailed"));
    }
    try {
        openReply(hex("0107000000"), NativeErrorKind::None);
        FAIL();
    } catch (const NativeReplyError &e) {
        // With kind None the whole reply is kept unchanged.
        EXPECT_EQ(e.rawReply(), hex("0107000000"));
    }
    try {
        openReply(hex("0300000000"), NativeErrorKind::None);
        FAIL();
    } catch (const PanicError &e) {
        // A panic whose text has count zero carries an empty string.
        EXPECT_EQ(e.text(), QString());
    }
}

TEST(ReplyDecoding, AByteStringReplyIsTakenInPlace)
{
    QByteArray reply = hex("00"
                           "03000000010203");
    const char *storage = reply.constData();
    // Moving the reply in lets the result point into its storage.
    const QByteArray result = takeBytesReply(std::move(reply), NativeErrorKind::Crypto);
    EXPECT_EQ(result, hex("010203"));
    // Offset 5 skips the status byte and the 4-byte count.
    EXPECT_EQ(result.constData(), storage + 5); // the reply's own bytes, not a copy
    EXPECT_TRUE(takeBytesReply(hex("0000000000"), NativeErrorKind::Crypto).isEmpty());

    struct Case {
        const char *reply;
        QString type;
    };
    // Unlike openReply, which ignores trailing bytes, takeBytesReply refuses any byte after the
    // result, a count beyond the data, a negative count and a count shorter than four bytes; an
    // error reply still raises its own error.
    const std::vector<Case> refused = {
        {"000400000001020304ff", QStringLiteral("FormatError")}, // bytes after the result
        {"00040000000102", QStringLiteral("FormatError")},       // fewer than counted
        {"00ffffffff", QStringLiteral("FormatError")},           // a negative count
        {"000100", QStringLiteral("FormatError")},               // no whole count
        {"0101000000", QStringLiteral("VeltoCryptoError")},
    };
    for (const Case &c : refused) {
        std::exception_ptr e;
        try {
            takeBytesReply(hex(c.reply), NativeErrorKind::Crypto);
        } catch (...) {
            e = std::current_exception();
        }
        ASSERT_TRUE(e) << c.reply;
        EXPECT_EQ(errorTypeName(e), c.type) << c.reply;
    }
}
