#include "bundle.h"

namespace velto::ffi {

BundleFields BundleFields::decode(ByteView blob) {
  Reader r(blob);
  BundleFields f;
  f.registrationId = r.u32();
  f.deviceId = r.u32();
  f.oneTimePreKeyId = r.u32();
  f.oneTimePreKeyPublic = r.byteCopy();
  f.signedPreKeyId = r.u32();
  f.signedPreKeyPublic = r.byteCopy();
  f.signedPreKeySignature = r.byteCopy();
  f.kemPreKeyId = r.u32();
  f.kemPreKeyPublic = r.byteCopy();
  f.kemPreKeySignature = r.byteCopy();
  f.identityPublicKey = r.byteCopy();
  return f;
}

Bytes BundleFields::encode() const {
  Writer w;
  w.u32(registrationId).u32(deviceId).u32(oneTimePreKeyId).bytes(oneTimePreKeyPublic);
  w.u32(signedPreKeyId).bytes(signedPreKeyPublic).bytes(signedPreKeySignature);
  w.u32(kemPreKeyId).bytes(kemPreKeyPublic).bytes(kemPreKeySignature);
  w.bytes(identityPublicKey);
  return std::move(w.data());
}

}  // namespace velto::ffi
