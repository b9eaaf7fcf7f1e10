// Argument codec, reply framing and the bundle blob layout.
#include "bundle.h"
#include "test_util.h"

using namespace velto::ffi;
using namespace velto_test;

namespace {

TEST(ArgumentCodec, EncodingsOfTheWireTypes) {
  EXPECT_EQ(toHex(Writer().bytes({}).data()), "00000000");
  EXPECT_EQ(toHex(Writer().text("\xC3\xA9").data()), "02000000c3a9");
  EXPECT_EQ(toHex(Writer().boolean(true).data()), "01");

  Bytes in = fromHex(
      "02000000c3a9"
      "01"
      "07000000");
  Reader r(in);
  EXPECT_EQ(r.text(), "\xC3\xA9");
  EXPECT_TRUE(r.boolean());
  EXPECT_EQ(r.u32(), 7u);
  EXPECT_NO_THROW(r.end());
}

TEST(ArgumentCodec, MalformedArgumentsAreBadInput) {
  struct Case {
    const char* what;
    const char* hex;
    void (*read)(Reader&);
  } cases[] = {
      {"u32 cut short", "010203", [](Reader& r) { r.u32(); }},
      {"byte count beyond the data", "05000000aabb", [](Reader& r) { r.bytes(); }},
      {"huge byte count", "ffffffff00", [](Reader& r) { r.bytes(); }},
      {"bool other than 0 or 1", "02", [](Reader& r) { r.boolean(); }},
      {"overlong UTF-8", "02000000c080", [](Reader& r) { r.text(); }},
      {"UTF-16 surrogate in UTF-8", "03000000eda080", [](Reader& r) { r.text(); }},
      {"UTF-8 cut inside a sequence", "02000000e282", [](Reader& r) { r.text(); }},
      {"code point above U+10FFFF", "04000000f4900000", [](Reader& r) { r.text(); }},
      {"unknown session pointer", "0800000000000000", [](Reader& r) { r.session(); }},
      {"bytes after the last argument", "00", [](Reader& r) { r.end(); }},
  };
  for (const auto& c : cases) {
    Bytes in = fromHex(c.hex);
    Reader r(in);
    try {
      c.read(r);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const CallError& e) {
      EXPECT_EQ(e.index, 0) << c.what;
    }
  }
}

TEST(ReplyFraming, ErrorsPanicsAndUnknownIds) {
  // Typed error: action 1 and the index.
  Reply bad = call(VELTO_FN_AEAD_SEAL, Writer().bytes(Bytes(31)).bytes(Bytes(12)).bytes({}));
  EXPECT_EQ(bad.errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(bad.raw.size(), 5u);

  // Extra bytes after the arguments of a function without error type.
  Reply extra = call(VELTO_FN_GENERATE_MEDIA_KEY, Writer().u8(0));
  EXPECT_EQ(extra.errorIndex(), 0);

  // Unknown function: a panic carrying UTF-8 text.
  Reply unknown = call(7);
  ASSERT_EQ(unknown.action(), VELTO_REPLY_PANIC);
  EXPECT_NE(unknown.text().find("unknown function id 7"), std::string::npos);

  // Success of an empty byte string result is action 0 and count 0.
  Reply empty = call(VELTO_FN_WALLET_KECCAK256, Writer().bytes({}));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.bytes().size(), 32u);
}

BundleFields sampleBundle() {
  BundleFields f;
  f.registrationId = 0x01020304;
  f.deviceId = 2;
  f.oneTimePreKeyId = 7;
  f.oneTimePreKeyPublic = Bytes(33, 0xA1);
  f.signedPreKeyId = 1;
  f.signedPreKeyPublic = Bytes(33, 0xB2);
  f.signedPreKeySignature = Bytes(64, 0xC3);
  f.kemPreKeyId = 1;
  f.kemPreKeyPublic = Bytes(1568, 0xD4);
  f.kemPreKeySignature = Bytes(64, 0xE5);
  f.identityPublicKey = Bytes(33, 0xF6);
  return f;
}

TEST(BundleBlob, LayoutAndRoundTrip) {
  Bytes empty = BundleFields{}.encode();
  EXPECT_EQ(empty.size(), 44u);
  EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](uint8_t b) { return b == 0; }));

  const BundleFields f = sampleBundle();
  Bytes blob = f.encode();
  ASSERT_EQ(blob.size(), 44u + 33 + 33 + 64 + 1568 + 64 + 33);
  EXPECT_EQ(toHex(ByteView(blob).first(16)),
            "04030201"
            "02000000"
            "07000000"
            "21000000");
  EXPECT_EQ(BundleFields::decode(blob), f);

  // A view at a non-zero offset of a larger buffer, with bytes after the
  // last field, reads from the view's start and ignores the tail.
  Bytes larger(5, 0xEE);
  larger.insert(larger.end(), blob.begin(), blob.end());
  larger.insert(larger.end(), 9, 0xEE);
  EXPECT_EQ(BundleFields::decode(ByteView(larger).subspan(5)), f);
}

TEST(BundleBlob, EveryTruncationIsRejected) {
  Bytes blob = sampleBundle().encode();
  for (size_t len = 0; len < blob.size(); ++len) {
    try {
      BundleFields::decode(ByteView(blob).first(len));
      ADD_FAILURE() << "accepted a blob cut at " << len;
    } catch (const CallError& e) {
      ASSERT_EQ(e.index, 0);
    }
  }
}

}  // namespace
