#include "keccak.h"

namespace velto::ffi {
namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
constexpr int kRho[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                          27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                         15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

inline uint64_t rotl(uint64_t x, int s) { return (x << s) | (x >> (64 - s)); }

void keccakF(uint64_t a[25]) {
  for (int round = 0; round < 24; ++round) {
    uint64_t c[5];
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      const uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    uint64_t t = a[1];
    for (int i = 0; i < 24; ++i) {
      const int j = kPi[i];
      const uint64_t tmp = a[j];
      a[j] = rotl(t, kRho[i]);
      t = tmp;
    }
    for (int y = 0; y < 25; y += 5) {
      uint64_t row[5];
      for (int x = 0; x < 5; ++x) row[x] = a[y + x];
      for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    a[0] ^= kRoundConstants[round];
  }
}

inline void xorByte(uint64_t* s, size_t i, uint8_t b) { s[i / 8] ^= uint64_t(b) << (8 * (i % 8)); }
inline uint8_t getByte(const uint64_t* s, size_t i) { return uint8_t(s[i / 8] >> (8 * (i % 8))); }

}  // namespace

void KeccakSponge::absorb(std::span<const uint8_t> data) {
  for (uint8_t b : data) {
    xorByte(m_state, m_pos++, b);
    if (m_pos == m_rate) {
      keccakF(m_state);
      m_pos = 0;
    }
  }
}

void KeccakSponge::finalize() {
  xorByte(m_state, m_pos, m_pad);
  xorByte(m_state, m_rate - 1, 0x80);
  keccakF(m_state);
  m_pos = 0;
  m_squeezing = true;
}

void KeccakSponge::squeeze(std::span<uint8_t> out) {
  if (!m_squeezing) finalize();
  for (uint8_t& b : out) {
    if (m_pos == m_rate) {
      keccakF(m_state);
      m_pos = 0;
    }
    b = getByte(m_state, m_pos++);
  }
}

void keccak256(std::span<const uint8_t> in, uint8_t out[32]) {
  KeccakSponge s(136, 0x01);
  s.absorb(in);
  s.squeeze({out, 32});
}

void sha3_256(std::span<const uint8_t> in, uint8_t out[32]) {
  KeccakSponge s(136, 0x06);
  s.absorb(in);
  s.squeeze({out, 32});
}

void sha3_512(std::span<const uint8_t> in, uint8_t out[64]) {
  KeccakSponge s(72, 0x06);
  s.absorb(in);
  s.squeeze({out, 64});
}

}  // namespace velto::ffi
