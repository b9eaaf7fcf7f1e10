// Keccak-256, RIPEMD-160, bech32 and the wallet functions.
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "bech32_vectors.h"
#include "keccak.h"
#include "test_util.h"
#include "wallet.h"

using namespace velto::ffi;
using namespace velto_test;

namespace {

std::string keccakHex(const Bytes& in) {
  uint8_t h[32];
  keccak256(in, h);
  return toHex(ByteView(h, 32));
}

TEST(Keccak256, PublishedAndRateBoundaryVectors) {
  EXPECT_EQ(keccakHex({}), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(keccakHex(ascii("abc")), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
  // Around the 136-byte rate (from an independent implementation).
  struct {
    size_t n;
    const char* hex;
  } cases[] = {
      {135, "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446"},
      {136, "a6c4d403279fe3e0af03729caada8374b5ca54d8065329a3ebcaeb4b60aa386e"},
      {137, "d869f639c7046b4929fc92a4d988a8b22c55fbadb802c0c66ebcd484f1915f39"},
      {300, "5b7e0e47a96f32a88b4f14ca177982790807c40e1a105742ba0fc1babe1ef826"},
  };
  for (const auto& c : cases) EXPECT_EQ(keccakHex(Bytes(c.n, 'a')), c.hex) << c.n;
  // Not SHA3-256, whose digest of "" is a7ffc6f8...
  uint8_t sha3[32];
  sha3_256({}, sha3);
  EXPECT_EQ(toHex(ByteView(sha3, 32)), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");

  Reply r = call(VELTO_FN_WALLET_KECCAK256, Writer().bytes(ascii("abc")));
  EXPECT_EQ(toHex(r.bytes()), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}

TEST(Ripemd160, PublishedVectors) {
  struct {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const auto& c : cases) {
    uint8_t h[20];
    ripemd160(ascii(c.in), h);
    EXPECT_EQ(toHex(ByteView(h, 20)), c.hex) << c.in.size();
  }
}

const Bytes kSecretOne = fromHex("0000000000000000000000000000000000000000000000000000000000000001");
const Bytes kSecretTwo = fromHex("0000000000000000000000000000000000000000000000000000000000000002");

TEST(WalletAddresses, KnownKeys) {
  EXPECT_EQ(call(VELTO_FN_WALLET_ADDRESS_FROM_SECRET, Writer().bytes(kSecretOne)).text(),
            "0x7e5f4552091a69125d5dfcb7b8c2659029395bdf");
  EXPECT_EQ(call(VELTO_FN_WALLET_ADDRESS_FROM_SECRET, Writer().bytes(kSecretTwo)).text(),
            "0x2b5ad5c4795c026514f8317c7a215e218dccd6cf");
  // The generator point's compressed key is the segwit example of BIP-173.
  EXPECT_EQ(call(VELTO_FN_BTC_ADDRESS_FROM_SECRET, Writer().bytes(kSecretOne)).text(),
            "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4");
}

// BIP-173's valid mainnet segwit v0 addresses and programs encoded by npm's bech32
// (tests/wallet/vectors/make_chain_vectors.mjs).
TEST(Bech32, SegwitV0AddressesOfPublishedAndIndependentVectors) {
  for (const auto& v : kBech32Vectors)
    EXPECT_EQ(bech32SegwitV0("bc", fromHex(v.program)), v.address) << v.source << " " << v.address;
}

TEST(WalletAddresses, GeneratedWalletsAgreeWithDerivation) {
  for (int i = 0; i < 3; ++i) {
    Reply gen = call(VELTO_FN_WALLET_GENERATE);
    ASSERT_TRUE(gen.ok());
    Bytes sk = gen.bytes();
    std::string address = gen.text();
    ASSERT_EQ(sk.size(), 32u);
    ASSERT_EQ(address.size(), 42u);
    EXPECT_EQ(address.rfind("0x", 0), 0u);
    EXPECT_EQ(address.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_EQ(call(VELTO_FN_WALLET_ADDRESS_FROM_SECRET, Writer().bytes(sk)).text(), address);
    std::string btc = call(VELTO_FN_BTC_ADDRESS_FROM_SECRET, Writer().bytes(sk)).text();
    EXPECT_EQ(btc.size(), 42u);
    EXPECT_EQ(btc.rfind("bc1q", 0), 0u);
    EXPECT_EQ(btc.find_first_not_of("qpzry9x8gf2tvdw0s3jn54khce6mua7l", 3), std::string::npos);
  }
}

TEST(WalletAddresses, UnusableSecretsAreBadInput) {
  const Bytes order = fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  for (const Bytes& bad : {Bytes{}, Bytes(32, 0), order, Bytes(31, 1), Bytes(33, 1)}) {
    EXPECT_EQ(call(VELTO_FN_WALLET_ADDRESS_FROM_SECRET, Writer().bytes(bad)).errorIndex(), 0);
    EXPECT_EQ(call(VELTO_FN_BTC_ADDRESS_FROM_SECRET, Writer().bytes(bad)).errorIndex(), 0);
    EXPECT_EQ(call(VELTO_FN_WALLET_SIGN_DIGEST, Writer().bytes(bad).bytes(Bytes(32, 1))).errorIndex(), 0);
  }
}

TEST(WalletSignDigest, RecoverableSignatureOfTheSecretsKey) {
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
  Reply gen = call(VELTO_FN_WALLET_GENERATE);
  Bytes sk = gen.bytes();
  for (int i = 0; i < 8; ++i) {
    uint8_t digest[32];
    keccak256(ascii("tx " + std::to_string(i)), digest);
    Reply r = call(VELTO_FN_WALLET_SIGN_DIGEST, Writer().bytes(sk).bytes(ByteView(digest, 32)));
    ASSERT_TRUE(r.ok());
    Bytes sig = r.bytes();
    ASSERT_EQ(sig.size(), 65u);
    ASSERT_LE(sig[64], 1);
    secp256k1_ecdsa_recoverable_signature rs;
    ASSERT_TRUE(secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &rs, sig.data(), sig[64]));
    secp256k1_pubkey recovered, expected;
    ASSERT_TRUE(secp256k1_ecdsa_recover(ctx, &recovered, &rs, digest));
    ASSERT_TRUE(secp256k1_ec_pubkey_create(ctx, &expected, sk.data()));
    EXPECT_EQ(secp256k1_ec_pubkey_cmp(ctx, &recovered, &expected), 0);
    // s in the lower half of the order.
    secp256k1_ecdsa_signature plain;
    secp256k1_ecdsa_recoverable_signature_convert(ctx, &plain, &rs);
    EXPECT_EQ(secp256k1_ecdsa_signature_normalize(ctx, nullptr, &plain), 0);
  }
  for (size_t n : {0, 31, 33})
    EXPECT_EQ(call(VELTO_FN_WALLET_SIGN_DIGEST, Writer().bytes(sk).bytes(Bytes(n, 1))).errorIndex(), 0);
  secp256k1_context_destroy(ctx);
}

}  // namespace
