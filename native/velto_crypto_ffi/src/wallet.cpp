#include "wallet.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "keccak.h"
#include "wire.h"

namespace velto::ffi {
namespace {

// ---- RIPEMD-160 -------------------------------------------------------------

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t f(int j, uint32_t x, uint32_t y, uint32_t z) {
  if (j < 16) return x ^ y ^ z;
  if (j < 32) return (x & y) | (~x & z);
  if (j < 48) return (x | ~y) ^ z;
  if (j < 64) return (x & z) | (y & ~z);
  return x ^ (y | ~z);
}

constexpr uint32_t kL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t kR[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
constexpr int rL[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                        10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                        2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                        14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr int rR[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                        0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                        11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                        9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
constexpr int sL[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                        11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                        14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                        8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr int sR[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                        12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                        12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                        12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

void ripemdBlock(uint32_t h[5], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = loadLe32(block + 4 * i);
  uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
  uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (int j = 0; j < 80; ++j) {
    uint32_t t = rol(al + f(j, bl, cl, dl) + x[rL[j]] + kL[j / 16], sL[j]) + el;
    al = el;
    el = dl;
    dl = rol(cl, 10);
    cl = bl;
    bl = t;
    t = rol(ar + f(79 - j, br, cr, dr) + x[rR[j]] + kR[j / 16], sR[j]) + er;
    ar = er;
    er = dr;
    dr = rol(cr, 10);
    cr = br;
    br = t;
  }
  const uint32_t t = h[1] + cl + dr;
  h[1] = h[2] + dl + er;
  h[2] = h[3] + el + ar;
  h[3] = h[4] + al + br;
  h[4] = h[0] + bl + cr;
  h[0] = t;
}

// ---- bech32 -----------------------------------------------------------------

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

uint32_t polymod(const std::vector<uint8_t>& v) {
  constexpr uint32_t g[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  uint32_t chk = 1;
  for (uint8_t x : v) {
    const uint8_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ x;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= g[i];
  }
  return chk;
}

// ---- secp256k1 --------------------------------------------------------------

const secp256k1_context* ctx() {
  static secp256k1_context* c = [] {
    secp256k1_context* x = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    unsigned char seed[32];
    randombytes_buf(seed, sizeof seed);
    if (!secp256k1_context_randomize(x, seed)) throw std::runtime_error("secp256k1 randomize failed");
    return x;
  }();
  return c;
}

secp256k1_pubkey publicKey(std::span<const uint8_t> secret) {
  if (secret.size() != 32 || !secp256k1_ec_seckey_verify(ctx(), secret.data()))
    fail(0, "not a secp256k1 secret key");
  secp256k1_pubkey pk;
  if (!secp256k1_ec_pubkey_create(ctx(), &pk, secret.data())) fail(0, "not a secp256k1 secret key");
  return pk;
}

}  // namespace

void ripemd160(std::span<const uint8_t> in, uint8_t out[20]) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t i = 0;
  for (; i + 64 <= in.size(); i += 64) ripemdBlock(h, in.data() + i);
  uint8_t tail[128] = {};
  const size_t rest = in.size() - i;
  if (rest) std::memcpy(tail, in.data() + i, rest);
  tail[rest] = 0x80;
  const size_t tailLen = rest < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(in.size()) * 8;
  for (int k = 0; k < 8; ++k) tail[tailLen - 8 + k] = uint8_t(bits >> (8 * k));
  ripemdBlock(h, tail);
  if (tailLen == 128) ripemdBlock(h, tail + 64);
  for (int k = 0; k < 5; ++k)
    for (int b = 0; b < 4; ++b) out[4 * k + b] = uint8_t(h[k] >> (8 * b));
}

std::string bech32SegwitV0(std::string_view hrp, std::span<const uint8_t> program) {
  std::vector<uint8_t> data{0};  // witness version 0
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t b : program) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      data.push_back((acc >> bits) & 31);
    }
  }
  if (bits) data.push_back((acc << (5 - bits)) & 31);
  std::vector<uint8_t> exp;
  for (char c : hrp) exp.push_back(uint8_t(c) >> 5);
  exp.push_back(0);
  for (char c : hrp) exp.push_back(uint8_t(c) & 31);
  exp.insert(exp.end(), data.begin(), data.end());
  exp.insert(exp.end(), 6, 0);
  const uint32_t mod = polymod(exp) ^ 1;  // bech32 (not bech32m) for v0
  std::string out(hrp);
  out += '1';
  for (uint8_t d : data) out += kCharset[d];
  for (int i = 0; i < 6; ++i) out += kCharset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

std::string walletAddress(std::span<const uint8_t> secret) {
  secp256k1_pubkey pk = publicKey(secret);
  uint8_t ser[65];
  size_t len = sizeof ser;
  secp256k1_ec_pubkey_serialize(ctx(), ser, &len, &pk, SECP256K1_EC_UNCOMPRESSED);
  uint8_t h[32];
  keccak256({ser + 1, 64}, h);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "0x";
  for (int i = 12; i < 32; ++i) {
    out += hex[h[i] >> 4];
    out += hex[h[i] & 15];
  }
  return out;
}

std::string btcAddress(std::span<const uint8_t> secret) {
  secp256k1_pubkey pk = publicKey(secret);
  uint8_t ser[33];
  size_t len = sizeof ser;
  secp256k1_ec_pubkey_serialize(ctx(), ser, &len, &pk, SECP256K1_EC_COMPRESSED);
  uint8_t sha[32], h160[20];
  crypto_hash_sha256(sha, ser, sizeof ser);
  ripemd160(sha, h160);
  return bech32SegwitV0("bc", h160);
}

std::array<uint8_t, 32> walletNewSecret() {
  std::array<uint8_t, 32> s;
  do {
    randombytes_buf(s.data(), s.size());
  } while (!secp256k1_ec_seckey_verify(ctx(), s.data()));
  return s;
}

std::array<uint8_t, 65> walletSign(std::span<const uint8_t> secret, std::span<const uint8_t> digest) {
  publicKey(secret);
  if (digest.size() != 32) fail(0, "digest must be 32 bytes");
  secp256k1_ecdsa_recoverable_signature sig;
  if (!secp256k1_ecdsa_sign_recoverable(ctx(), &sig, digest.data(), secret.data(), nullptr, nullptr))
    fail(2, "signing failed");
  std::array<uint8_t, 65> out;
  int recid = -1;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx(), out.data(), &recid, &sig);
  // Ids 2 and 3 only occur when r overflows the group order (probability
  // ~2^-128); a y-parity field cannot carry them.
  if (recid != 0 && recid != 1) fail(2, "recovery id out of range");
  out[64] = uint8_t(recid);
  return out;
}

}  // namespace velto::ffi
