#include "mlkem1024.h"

#include <cstring>

#include <sodium.h>

#include "keccak.h"

namespace velto::ffi::mlkem {
namespace {

constexpr int kN = 256;
constexpr int kQ = 3329;
constexpr int kK = 4;
constexpr int kEta1 = 2;
constexpr int kEta2 = 2;
constexpr int kDu = 11;
constexpr int kDv = 5;
constexpr size_t kPolyBytes = 384;

using Poly = std::array<int16_t, kN>;  // coefficients in [0, q)
using Vec = std::array<Poly, kK>;

struct Tables {
  int16_t zetas[128];   // 17^BitRev7(i)
  int16_t gammas[128];  // 17^(2 BitRev7(i) + 1)
  Tables() {
    auto bitrev7 = [](int i) {
      int r = 0;
      for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
      return r;
    };
    auto powmod = [](int e) {
      int r = 1;
      for (int k = 0; k < e; ++k) r = r * 17 % kQ;
      return r;
    };
    for (int i = 0; i < 128; ++i) {
      zetas[i] = int16_t(powmod(bitrev7(i)));
      gammas[i] = int16_t(powmod(2 * bitrev7(i) + 1));
    }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

inline int16_t red(int32_t x) {
  x %= kQ;
  return int16_t(x < 0 ? x + kQ : x);
}

void ntt(Poly& f) {
  const auto& z = tables().zetas;
  int i = 1;
  for (int len = 128; len >= 2; len /= 2)
    for (int start = 0; start < kN; start += 2 * len) {
      const int32_t zeta = z[i++];
      for (int j = start; j < start + len; ++j) {
        const int16_t t = red(zeta * f[j + len]);
        f[j + len] = red(f[j] - t);
        f[j] = red(f[j] + t);
      }
    }
}

void invNtt(Poly& f) {
  const auto& z = tables().zetas;
  int i = 127;
  for (int len = 2; len <= 128; len *= 2)
    for (int start = 0; start < kN; start += 2 * len) {
      const int32_t zeta = z[i--];
      for (int j = start; j < start + len; ++j) {
        const int16_t t = f[j];
        f[j] = red(t + f[j + len]);
        f[j + len] = red(zeta * (f[j + len] - t));
      }
    }
  for (auto& c : f) c = red(int32_t(c) * 3303);
}

// h += f ∘ g in the NTT domain.
void mulAcc(Poly& h, const Poly& f, const Poly& g) {
  const auto& gm = tables().gammas;
  for (int i = 0; i < 128; ++i) {
    const int32_t a0 = f[2 * i], a1 = f[2 * i + 1], b0 = g[2 * i], b1 = g[2 * i + 1];
    const int32_t c0 = red(a0 * b0 + int32_t(red(a1 * b1)) * gm[i]);
    const int32_t c1 = red(a0 * b1 + a1 * b0);
    h[2 * i] = red(h[2 * i] + c0);
    h[2 * i + 1] = red(h[2 * i + 1] + c1);
  }
}

void sampleNtt(const uint8_t rho[32], uint8_t j, uint8_t i, Poly& a) {
  KeccakSponge x = shake128();
  x.absorb({rho, 32});
  const uint8_t ji[2] = {j, i};
  x.absorb(ji);
  int n = 0;
  uint8_t c[3];
  while (n < kN) {
    x.squeeze(c);
    const int d1 = c[0] + 256 * (c[1] & 15);
    const int d2 = (c[1] >> 4) + 16 * c[2];
    if (d1 < kQ) a[n++] = int16_t(d1);
    if (d2 < kQ && n < kN) a[n++] = int16_t(d2);
  }
}

void sampleCbd(const uint8_t seed[32], uint8_t nonce, int eta, Poly& f) {
  uint8_t buf[64 * 3];
  KeccakSponge prf = shake256();
  prf.absorb({seed, 32});
  prf.absorb({&nonce, 1});
  prf.squeeze({buf, size_t(64 * eta)});
  auto bit = [&](int k) { return (buf[k / 8] >> (k % 8)) & 1; };
  for (int i = 0; i < kN; ++i) {
    int x = 0, y = 0;
    for (int j = 0; j < eta; ++j) {
      x += bit(2 * i * eta + j);
      y += bit(2 * i * eta + eta + j);
    }
    f[i] = red(x - y);
  }
}

void byteEncode(int d, const Poly& f, uint8_t* out) {
  uint32_t acc = 0;
  int bits = 0;
  size_t o = 0;
  for (int i = 0; i < kN; ++i) {
    acc |= uint32_t(f[i]) << bits;
    bits += d;
    while (bits >= 8) {
      out[o++] = uint8_t(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

// For d = 12 the values are reduced mod q (which the modulus check relies on).
void byteDecode(int d, const uint8_t* in, Poly& f) {
  uint32_t acc = 0;
  int bits = 0;
  size_t o = 0;
  const uint32_t mask = (1u << d) - 1;
  for (int i = 0; i < kN; ++i) {
    while (bits < d) {
      acc |= uint32_t(in[o++]) << bits;
      bits += 8;
    }
    const uint32_t v = acc & mask;
    acc >>= d;
    bits -= d;
    f[i] = d == 12 ? int16_t(v % kQ) : int16_t(v);
  }
}

inline int16_t compress(int d, int16_t x) {
  return int16_t(((uint32_t(x) << (d + 1)) + kQ) / (2 * kQ) & ((1u << d) - 1));
}
inline int16_t decompress(int d, int16_t y) {
  return int16_t((uint32_t(kQ) * uint32_t(y) + (1u << (d - 1))) >> d);
}

void gHash(std::span<const uint8_t> a, std::span<const uint8_t> b, uint8_t out[64]) {
  KeccakSponge s(72, 0x06);
  s.absorb(a);
  s.absorb(b);
  s.squeeze({out, 64});
}

void pkeKeygen(const uint8_t d[32], uint8_t ek[kEncapsKeyBytes], uint8_t dkPke[kK * kPolyBytes]) {
  uint8_t rs[64];
  const uint8_t k = kK;
  gHash({d, 32}, {&k, 1}, rs);
  const uint8_t* rho = rs;
  const uint8_t* sigma = rs + 32;
  uint8_t nonce = 0;
  Vec s, e;
  for (auto& p : s) sampleCbd(sigma, nonce++, kEta1, p);
  for (auto& p : e) sampleCbd(sigma, nonce++, kEta1, p);
  for (auto& p : s) ntt(p);
  for (auto& p : e) ntt(p);
  for (int i = 0; i < kK; ++i) {
    Poly t = e[i];
    for (int j = 0; j < kK; ++j) {
      Poly a;
      sampleNtt(rho, uint8_t(j), uint8_t(i), a);
      mulAcc(t, a, s[j]);
    }
    byteEncode(12, t, ek + i * kPolyBytes);
    byteEncode(12, s[i], dkPke + i * kPolyBytes);
  }
  std::memcpy(ek + kK * kPolyBytes, rho, 32);
  sodium_memzero(rs, sizeof rs);
}

void pkeEncrypt(const uint8_t* ek, const uint8_t m[32], const uint8_t r[32], uint8_t* ct) {
  Vec t;
  for (int i = 0; i < kK; ++i) byteDecode(12, ek + i * kPolyBytes, t[i]);
  const uint8_t* rho = ek + kK * kPolyBytes;
  uint8_t nonce = 0;
  Vec y, e1;
  Poly e2;
  for (auto& p : y) sampleCbd(r, nonce++, kEta1, p);
  for (auto& p : e1) sampleCbd(r, nonce++, kEta2, p);
  sampleCbd(r, nonce, kEta2, e2);
  for (auto& p : y) ntt(p);
  for (int i = 0; i < kK; ++i) {
    Poly u{};
    for (int j = 0; j < kK; ++j) {
      Poly a;
      sampleNtt(rho, uint8_t(i), uint8_t(j), a);  // Â[j][i]: the transpose
      mulAcc(u, a, y[j]);
    }
    invNtt(u);
    for (int c = 0; c < kN; ++c) u[c] = compress(kDu, red(u[c] + e1[i][c]));
    byteEncode(kDu, u, ct + i * 32 * kDu);
  }
  Poly v{};
  for (int i = 0; i < kK; ++i) mulAcc(v, t[i], y[i]);
  invNtt(v);
  for (int c = 0; c < kN; ++c) {
    const int16_t mu = ((m[c / 8] >> (c % 8)) & 1) ? int16_t((kQ + 1) / 2) : int16_t(0);
    v[c] = compress(kDv, red(v[c] + e2[c] + mu));
  }
  byteEncode(kDv, v, ct + kK * 32 * kDu);
}

void pkeDecrypt(const uint8_t* dkPke, const uint8_t* ct, uint8_t m[32]) {
  Poly w{};
  for (int i = 0; i < kK; ++i) {
    Poly u, s;
    byteDecode(kDu, ct + i * 32 * kDu, u);
    for (auto& c : u) c = decompress(kDu, c);
    ntt(u);
    byteDecode(12, dkPke + i * kPolyBytes, s);
    mulAcc(w, s, u);
  }
  invNtt(w);
  Poly v;
  byteDecode(kDv, ct + kK * 32 * kDu, v);
  std::memset(m, 0, 32);
  for (int c = 0; c < kN; ++c) {
    const int16_t x = red(decompress(kDv, v[c]) - w[c]);
    m[c / 8] |= uint8_t(compress(1, x) << (c % 8));
  }
}

}  // namespace

void keygen(const uint8_t d[32], const uint8_t z[32], EncapsKey& ek, DecapsKey& dk) {
  pkeKeygen(d, ek.data(), dk.data());
  std::memcpy(dk.data() + kK * kPolyBytes, ek.data(), kEncapsKeyBytes);
  sha3_256(ek, dk.data() + kK * kPolyBytes + kEncapsKeyBytes);
  std::memcpy(dk.data() + kK * kPolyBytes + kEncapsKeyBytes + 32, z, 32);
}

bool encapsKeyValid(std::span<const uint8_t> ek) {
  if (ek.size() != kEncapsKeyBytes) return false;
  for (int i = 0; i < kK; ++i) {
    Poly t;
    uint8_t again[kPolyBytes];
    byteDecode(12, ek.data() + i * kPolyBytes, t);
    byteEncode(12, t, again);
    if (std::memcmp(again, ek.data() + i * kPolyBytes, kPolyBytes) != 0) return false;
  }
  return true;
}

bool decapsKeyValid(std::span<const uint8_t> dk) {
  if (dk.size() != kDecapsKeyBytes) return false;
  uint8_t h[32];
  sha3_256(dk.subspan(kK * kPolyBytes, kEncapsKeyBytes), h);
  return std::memcmp(h, dk.data() + kK * kPolyBytes + kEncapsKeyBytes, 32) == 0;
}

bool encaps(std::span<const uint8_t> ek, const uint8_t m[32], Ciphertext& ct, SharedSecret& ss) {
  if (!encapsKeyValid(ek)) return false;
  uint8_t h[32], kr[64];
  sha3_256(ek, h);
  gHash({m, 32}, h, kr);
  pkeEncrypt(ek.data(), m, kr + 32, ct.data());
  std::memcpy(ss.data(), kr, 32);
  sodium_memzero(kr, sizeof kr);
  return true;
}

bool decaps(std::span<const uint8_t> dk, std::span<const uint8_t> ct, SharedSecret& ss) {
  if (ct.size() != kCiphertextBytes || !decapsKeyValid(dk)) return false;
  const uint8_t* dkPke = dk.data();
  const uint8_t* ek = dk.data() + kK * kPolyBytes;
  const uint8_t* h = ek + kEncapsKeyBytes;
  const uint8_t* z = h + 32;
  uint8_t m[32], kr[64];
  pkeDecrypt(dkPke, ct.data(), m);
  gHash({m, 32}, {h, 32}, kr);
  Ciphertext again;
  pkeEncrypt(ek, m, kr + 32, again.data());
  uint8_t rejected[32];
  KeccakSponge j = shake256();
  j.absorb({z, 32});
  j.absorb(ct);
  j.squeeze(rejected);
  // Constant-time compare and select.
  uint8_t diff = 0;
  for (size_t i = 0; i < kCiphertextBytes; ++i) diff |= uint8_t(ct[i] ^ again[i]);
  const uint8_t keep = uint8_t((uint32_t(diff) - 1) >> 8);  // 0xFF when equal
  for (int i = 0; i < 32; ++i) ss[i] = uint8_t((kr[i] & keep) | (rejected[i] & ~keep));
  sodium_memzero(kr, sizeof kr);
  sodium_memzero(m, sizeof m);
  return true;
}

}  // namespace velto::ffi::mlkem
