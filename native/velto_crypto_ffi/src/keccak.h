// Keccak-f[1600] sponge: Keccak-256 for the wallet, SHA3 and SHAKE for ML-KEM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velto::ffi {

class KeccakSponge {
 public:
  // rate in bytes; pad is the domain byte (0x01 Keccak, 0x06 SHA3, 0x1F SHAKE).
  KeccakSponge(size_t rate, uint8_t pad) : m_rate(rate), m_pad(pad) {}
  void absorb(std::span<const uint8_t> data);
  void squeeze(std::span<uint8_t> out);  // finalises on first use

 private:
  void finalize();
  uint64_t m_state[25] = {};
  size_t m_rate;
  uint8_t m_pad;
  size_t m_pos = 0;
  bool m_squeezing = false;
};

void keccak256(std::span<const uint8_t> in, uint8_t out[32]);
void sha3_256(std::span<const uint8_t> in, uint8_t out[32]);
void sha3_512(std::span<const uint8_t> in, uint8_t out[64]);
inline KeccakSponge shake128() { return KeccakSponge(168, 0x1F); }
inline KeccakSponge shake256() { return KeccakSponge(136, 0x1F); }

}  // namespace velto::ffi
