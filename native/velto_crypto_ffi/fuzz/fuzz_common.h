// Shared set-up of the fuzz targets: a small world of sessions that gives the
// seeds real bundles, states and ciphertexts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bundle.h"
#include "functions.h"
#include "session.h"
#include "velto_crypto_ffi.h"

namespace velto_fuzz {

using velto::ffi::BundleFields;
using velto::ffi::Bytes;
using velto::ffi::SessionObject;

// Seeds for the built-in driver; each target defines it.
std::vector<Bytes> seeds();

struct World {
  SessionObject* alice = SessionObject::create("alice", 1);
  SessionObject* bob = SessionObject::create("bob", 1);
  Bytes bobBundle;      // as the service hands it out
  Bytes bobToAlice;     // a prekey message from bob to alice
  Bytes aliceIdentity;  // exported identity of alice
  Bytes aliceState;     // exported state of alice with a session
  World() {
    BundleFields f = BundleFields::decode(bob->generatePrekeyBundle(1, 1, 1));
    f.registrationId = f.deviceId = 1;
    bobBundle = f.encode();
    BundleFields a = BundleFields::decode(alice->generatePrekeyBundle(1, 1, 1));
    a.registrationId = a.deviceId = 1;
    bob->processPeerBundle("alice", 1, a.encode());
    bobToAlice = bob->encrypt("alice", 1, Bytes{'h', 'i'}).second;
    alice->processPeerBundle("bob", 1, bobBundle);
    aliceIdentity = alice->exportIdentity();
    aliceState = alice->exportState();
  }
  ~World() {
    SessionObject::release(alice);
    SessionObject::release(bob);
  }
  static World& get() {
    static World w;
    return w;
  }
};

}  // namespace velto_fuzz
