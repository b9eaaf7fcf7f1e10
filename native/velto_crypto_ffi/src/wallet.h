// Wallet primitives: RIPEMD-160, bech32, secp256k1 keys, addresses, signing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velto::ffi {

void ripemd160(std::span<const uint8_t> in, uint8_t out[20]);
// Segwit v0 address (bech32, BIP-173) for a 20-byte witness program.
std::string bech32SegwitV0(std::string_view hrp, std::span<const uint8_t> program);

// Every function taking a wallet secret fails with badInput (index 0) when
// the bytes are not a valid secp256k1 secret key.
std::string walletAddress(std::span<const uint8_t> secret);
std::string btcAddress(std::span<const uint8_t> secret);
std::array<uint8_t, 32> walletNewSecret();
std::array<uint8_t, 65> walletSign(std::span<const uint8_t> secret, std::span<const uint8_t> digest);

}  // namespace velto::ffi
