// Prekey bundle blob: the fields one device publishes, in a fixed byte layout
// (u32 little-endian; byte fields as u32 count + bytes; no gaps).
#pragma once

#include "wire.h"

namespace velto::ffi {

struct BundleFields {
  uint32_t registrationId = 0;
  uint32_t deviceId = 0;
  uint32_t oneTimePreKeyId = 0;
  Bytes oneTimePreKeyPublic;
  uint32_t signedPreKeyId = 0;
  Bytes signedPreKeyPublic;
  Bytes signedPreKeySignature;
  uint32_t kemPreKeyId = 0;
  Bytes kemPreKeyPublic;
  Bytes kemPreKeySignature;
  Bytes identityPublicKey;

  // Sizes of the zero-filled parts that stand for an absent part.
  static constexpr size_t kOneTimeZeroFill = 33;
  static constexpr size_t kKemPublicZeroFill = 1568;
  static constexpr size_t kKemSignatureZeroFill = 64;

  // A blob that ends before a field it announces fails with badInput (0).
  // Bytes after the last field are ignored.
  static BundleFields decode(ByteView blob);
  Bytes encode() const;
  bool operator==(const BundleFields&) const = default;
};

}  // namespace velto::ffi
