// Arguments of every function, as the dispatcher receives them. The first
// byte picks the function; session functions get a live handle put in front
// of the fuzzed arguments.
#include <array>
#include <cstdlib>

#include "fuzz_common.h"

using namespace velto_fuzz;
using velto::ffi::Writer;

namespace {

constexpr std::array<int32_t, 32> kIds = {VELTO_FN_AEAD_OPEN,
                                          VELTO_FN_AEAD_OPEN_AAD_MANY,
                                          VELTO_FN_AEAD_OPEN_AAD,
                                          VELTO_FN_AEAD_SEAL,
                                          VELTO_FN_AEAD_SEAL_AAD,
                                          VELTO_FN_BTC_ADDRESS_FROM_SECRET,
                                          VELTO_FN_FRANK_COMMIT,
                                          VELTO_FN_GENERATE_IDENTITY,
                                          VELTO_FN_GENERATE_MEDIA_KEY,
                                          VELTO_FN_GENERATE_MEDIA_NONCE,
                                          VELTO_FN_PUBLIC_FROM_SECRET,
                                          VELTO_FN_SESSION_CREATE,
                                          VELTO_FN_SESSION_CREATE_FROM_IDENTITY,
                                          VELTO_FN_SESSION_DECRYPT,
                                          VELTO_FN_SESSION_ENCRYPT,
                                          VELTO_FN_SESSION_EXPORT_IDENTITY,
                                          VELTO_FN_SESSION_EXPORT_STATE,
                                          VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE,
                                          VELTO_FN_SESSION_IMPORT_STATE,
                                          VELTO_FN_SESSION_PROCESS_PEER_BUNDLE,
                                          VELTO_FN_SESSION_REGISTRATION_ID,
                                          VELTO_FN_SESSION_DECRYPT_PROVEN,
                                          VELTO_FN_SESSION_PEER_DEVICES,
                                          VELTO_FN_SESSION_REPLACE_PEER_DEVICE,
                                          VELTO_FN_SESSION_RETIRE_PREKEYS,
                                          VELTO_FN_SIGN,
                                          VELTO_FN_VERIFY,
                                          VELTO_FN_WALLET_ADDRESS_FROM_SECRET,
                                          VELTO_FN_WALLET_GENERATE,
                                          VELTO_FN_WALLET_KECCAK256,
                                          VELTO_FN_WALLET_SIGN_DIGEST,
                                          7 /* unused id */};

bool takesHandle(int32_t id) {
  return id == VELTO_FN_SESSION_DECRYPT || id == VELTO_FN_SESSION_ENCRYPT ||
         id == VELTO_FN_SESSION_EXPORT_IDENTITY || id == VELTO_FN_SESSION_EXPORT_STATE ||
         id == VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE || id == VELTO_FN_SESSION_PROCESS_PEER_BUNDLE ||
         id == VELTO_FN_SESSION_REGISTRATION_ID || id == VELTO_FN_SESSION_DECRYPT_PROVEN ||
         id == VELTO_FN_SESSION_PEER_DEVICES || id == VELTO_FN_SESSION_REPLACE_PEER_DEVICE ||
         id == VELTO_FN_SESSION_RETIRE_PREKEYS;
}

bool returnsHandle(int32_t id) {
  return id == VELTO_FN_SESSION_CREATE || id == VELTO_FN_SESSION_CREATE_FROM_IDENTITY ||
         id == VELTO_FN_SESSION_IMPORT_STATE;
}

Bytes input(size_t which, const Writer& args) {
  Bytes b{uint8_t(which)};
  b.insert(b.end(), args.data().begin(), args.data().end());
  return b;
}

size_t indexOf(int32_t id) {
  for (size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == id) return i;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = World::get();
  const int32_t id = kIds[data[0] % kIds.size()];
  Bytes args;
  if (takesHandle(id)) {
    Writer h;
    h.u64(reinterpret_cast<uintptr_t>(w.alice));
    velto_ffi_session_retain(w.alice);
    args = h.data();
  }
  // Keep prekey generation small: every new KEM id makes a key pair.
  if (id == VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE && size >= 13) {
    for (size_t at : {1, 5, 9})
      if (data[at] > 8 || data[at + 1] || data[at + 2] || data[at + 3]) {
        velto_ffi_session_release(w.alice);
        return 0;
      }
  }
  args.insert(args.end(), data + 1, data + size);
  const Bytes reply = velto::ffi::callToReply(id, args);
  if (reply.empty() || reply[0] > VELTO_REPLY_PANIC) std::abort();
  // Only an unknown id may panic: every other failure is a typed error.
  if (reply[0] == VELTO_REPLY_PANIC && id != 7) std::abort();
  if (reply[0] == VELTO_REPLY_SUCCESS && returnsHandle(id)) {
    uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw |= uint64_t(reply[1 + size_t(i)]) << (8 * i);
    SessionObject::release(reinterpret_cast<void*>(static_cast<uintptr_t>(raw)));
  }
  return 0;
}

std::vector<Bytes> velto_fuzz::seeds() {
  World& w = World::get();
  const Bytes key(32, 3), nonce(12, 4), msg{'m', 's', 'g'};
  Bytes sealed =
      velto::ffi::callToReply(VELTO_FN_AEAD_SEAL, Writer().bytes(key).bytes(nonce).bytes(msg).data());
  sealed.erase(sealed.begin(), sealed.begin() + 5);
  Bytes identity = velto::ffi::callToReply(VELTO_FN_GENERATE_IDENTITY, {});
  const Bytes pk(identity.begin() + 5, identity.begin() + 37), sk(identity.begin() + 41, identity.end());
  const Bytes wallet(32, 0x11);
  return {
      input(indexOf(VELTO_FN_AEAD_SEAL), Writer().bytes(key).bytes(nonce).bytes(msg)),
      input(indexOf(VELTO_FN_AEAD_OPEN), Writer().bytes(key).bytes(nonce).bytes(sealed)),
      input(indexOf(VELTO_FN_AEAD_OPEN_AAD), Writer().bytes(key).bytes(nonce).bytes(sealed).bytes(msg)),
      input(indexOf(VELTO_FN_AEAD_OPEN_AAD_MANY), Writer()
                                                      .bytes(key)
                                                      .u32(3)
                                                      .bytes(nonce)
                                                      .bytes(sealed)
                                                      .bytes({})
                                                      .bytes(nonce)
                                                      .bytes(sealed)
                                                      .bytes(msg)
                                                      .bytes(msg)
                                                      .bytes(sealed)
                                                      .bytes({})),
      input(indexOf(VELTO_FN_SIGN), Writer().bytes(sk).bytes(msg)),
      input(indexOf(VELTO_FN_VERIFY), Writer().bytes(pk).bytes(msg).bytes(Bytes(64, 1))),
      input(indexOf(VELTO_FN_PUBLIC_FROM_SECRET), Writer().bytes(sk)),
      input(indexOf(VELTO_FN_FRANK_COMMIT), Writer().bytes(key).bytes(msg)),
      input(indexOf(VELTO_FN_WALLET_SIGN_DIGEST), Writer().bytes(wallet).bytes(key)),
      input(indexOf(VELTO_FN_WALLET_ADDRESS_FROM_SECRET), Writer().bytes(wallet)),
      input(indexOf(VELTO_FN_BTC_ADDRESS_FROM_SECRET), Writer().bytes(wallet)),
      input(indexOf(VELTO_FN_WALLET_KECCAK256), Writer().bytes(msg)),
      input(indexOf(VELTO_FN_SESSION_CREATE), Writer().text("alice").u32(1)),
      input(indexOf(VELTO_FN_SESSION_CREATE_FROM_IDENTITY),
            Writer().bytes(w.aliceIdentity).u32(w.alice->registrationId()).text("alice").u32(1)),
      input(indexOf(VELTO_FN_SESSION_IMPORT_STATE), Writer()
                                                        .bytes(w.aliceIdentity)
                                                        .u32(w.alice->registrationId())
                                                        .text("alice")
                                                        .u32(1)
                                                        .bytes(w.aliceState)),
      input(indexOf(VELTO_FN_SESSION_ENCRYPT), Writer().text("bob").u32(1).bytes(msg)),
      input(indexOf(VELTO_FN_SESSION_DECRYPT), Writer().text("bob").u32(1).boolean(true).bytes(w.bobToAlice)),
      input(indexOf(VELTO_FN_SESSION_PROCESS_PEER_BUNDLE), Writer().text("bob").u32(2).bytes(w.bobBundle)),
      input(indexOf(VELTO_FN_SESSION_DECRYPT_PROVEN),
            Writer().text("bob").u32(1).boolean(true).bytes(w.bobToAlice).u32(0)),
      input(indexOf(VELTO_FN_SESSION_DECRYPT_PROVEN),
            Writer().text("bob").u32(1).boolean(true).bytes(w.bobToAlice).u32(3)),
      input(indexOf(VELTO_FN_SESSION_PEER_DEVICES), Writer().text("bob")),
      input(indexOf(VELTO_FN_SESSION_REPLACE_PEER_DEVICE), Writer().text("bob").u32(2).bytes(w.bobBundle)),
      input(indexOf(VELTO_FN_SESSION_RETIRE_PREKEYS), Writer().u32(1).u32(1)),
      input(indexOf(VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE), Writer().u32(3).u32(1).u32(1)),
      input(indexOf(VELTO_FN_SESSION_REGISTRATION_ID), Writer()),
      input(indexOf(VELTO_FN_SESSION_EXPORT_STATE), Writer()),
  };
}
