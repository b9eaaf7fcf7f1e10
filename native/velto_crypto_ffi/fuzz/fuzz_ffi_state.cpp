// Exported session state: import must reject what is malformed, and what it
// accepts must export and import again unchanged.
#include <cstdlib>

#include "fuzz_common.h"

using namespace velto_fuzz;
using velto::ffi::CallError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = World::get();
  const uint32_t regId = w.alice->registrationId();
  SessionObject* s = nullptr;
  try {
    s = SessionObject::fromState(w.aliceIdentity, regId, "alice", 1, velto::ffi::ByteView(data, size));
  } catch (const CallError& e) {
    if (e.index != 0) std::abort();
    return 0;
  }
  const Bytes exported = s->exportState();
  SessionObject::release(s);
  SessionObject* again = SessionObject::fromState(w.aliceIdentity, regId, "alice", 1, exported);
  if (again->exportState() != exported) std::abort();
  SessionObject::release(again);
  return 0;
}

std::vector<Bytes> velto_fuzz::seeds() {
  World& w = World::get();
  Bytes peerless = w.alice->exportState();
  return {w.aliceState, peerless};
}
