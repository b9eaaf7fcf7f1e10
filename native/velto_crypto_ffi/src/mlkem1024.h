// ML-KEM-1024 (FIPS 203): key generation from seeds (d, z), encapsulation
// from a message m, decapsulation with implicit rejection.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velto::ffi::mlkem {

constexpr size_t kEncapsKeyBytes = 1568;
constexpr size_t kDecapsKeyBytes = 3168;
constexpr size_t kCiphertextBytes = 1568;
constexpr size_t kSharedSecretBytes = 32;

using EncapsKey = std::array<uint8_t, kEncapsKeyBytes>;
using DecapsKey = std::array<uint8_t, kDecapsKeyBytes>;
using Ciphertext = std::array<uint8_t, kCiphertextBytes>;
using SharedSecret = std::array<uint8_t, kSharedSecretBytes>;

void keygen(const uint8_t d[32], const uint8_t z[32], EncapsKey& ek, DecapsKey& dk);
// Input check of an encapsulation key: length and the modulus check.
bool encapsKeyValid(std::span<const uint8_t> ek);
// Input check of a decapsulation key: length and the embedded hash of ek.
bool decapsKeyValid(std::span<const uint8_t> dk);
// Returns false when ek fails its input check.
bool encaps(std::span<const uint8_t> ek, const uint8_t m[32], Ciphertext& ct, SharedSecret& ss);
// Returns false when dk or ct fail their input checks; a ciphertext that does
// not re-encrypt gives the implicit-rejection secret, not an error.
bool decaps(std::span<const uint8_t> dk, std::span<const uint8_t> ct, SharedSecret& ss);

}  // namespace velto::ffi::mlkem
