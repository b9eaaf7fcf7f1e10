// Bundle blobs from the service: decoding and processing into a session.
#include <cstdlib>

#include "fuzz_common.h"

using namespace velto_fuzz;
using velto::ffi::CallError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = World::get();
  velto::ffi::ByteView blob(data, size);
  try {
    const BundleFields f = BundleFields::decode(blob);
    // What decodes re-encodes to the same prefix, and decodes to the same fields.
    const Bytes again = f.encode();
    if (again.size() > size || !std::equal(again.begin(), again.end(), data)) std::abort();
    if (!(BundleFields::decode(again) == f)) std::abort();
  } catch (const CallError& e) {
    if (e.index != 0) std::abort();
  }
  try {
    w.alice->processPeerBundle("peer", 1 + (size % 3), blob);
  } catch (const CallError& e) {
    if (e.index < 0 || e.index > 2) std::abort();
  }
  return 0;
}

std::vector<Bytes> velto_fuzz::seeds() {
  World& w = World::get();
  BundleFields f = BundleFields::decode(w.bobBundle);
  f.oneTimePreKeyId = 0;
  f.oneTimePreKeyPublic.assign(33, 0);
  f.kemPreKeyId = 0;
  f.kemPreKeyPublic.assign(1568, 0);
  f.kemPreKeySignature.assign(64, 0);
  return {w.bobBundle, f.encode(), BundleFields{}.encode()};
}
