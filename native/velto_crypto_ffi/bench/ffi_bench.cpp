// Cost of a call through the dispatcher against the bare primitive, of one
// end-to-end message, and of a session set-up, classic next to hybrid.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <cstring>

#include "bundle.h"
#include "session.h"
#include "velto_crypto_ffi.h"
#include "wire.h"

using namespace velto::ffi;

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
int64_t g_lastPort = -1;

// Trivial host: remembers that the reply for a port arrived.
bool post(int64_t port, const uint8_t*, int32_t) {
  {
    std::lock_guard g(g_mutex);
    g_lastPort = port;
  }
  g_cv.notify_one();
  return true;
}

void BM_AeadSealDispatcher(benchmark::State& state) {
  velto_ffi_register_poster(&post);
  Writer w;
  w.bytes(Bytes(32, 1)).bytes(Bytes(12, 2)).bytes(Bytes(1024, 3));
  const Bytes args = w.data();
  int64_t port = 0;
  for (auto _ : state) {
    uint8_t* buf = velto_ffi_buffer_alloc(int32_t(args.size()));
    std::memcpy(buf, args.data(), args.size());
    velto_ffi_dispatch(VELTO_FN_AEAD_SEAL, ++port, buf, int32_t(args.size()), int32_t(args.size()));
    std::unique_lock g(g_mutex);
    g_cv.wait(g, [&] { return g_lastPort == port; });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_AeadSealDispatcher)->UseRealTime();

void BM_AeadSealDirect(benchmark::State& state) {
  const Bytes key(32, 1), nonce(12, 2), plain(1024, 3);
  Bytes ct(1024 + 16);
  for (auto _ : state) {
    unsigned long long len = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(ct.data(), &len, plain.data(), plain.size(), nullptr, 0,
                                              nullptr, nonce.data(), key.data());
    benchmark::DoNotOptimize(ct.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_AeadSealDirect);

void BM_SessionEncryptDecrypt1KiB(benchmark::State& state) {
  SessionObject* alice = SessionObject::create("alice", 1);
  SessionObject* bob = SessionObject::create("bob", 1);
  BundleFields f = BundleFields::decode(bob->generatePrekeyBundle(1, 1, 1));
  alice->processPeerBundle("bob", 1, f.encode());
  auto first = alice->encrypt("bob", 1, Bytes(8, 0));
  bob->decrypt("alice", 1, true, first.second);
  BundleFields a = BundleFields::decode(alice->generatePrekeyBundle(1, 1, 1));
  bob->processPeerBundle("alice", 1, a.encode());
  alice->decrypt("bob", 1, true, bob->encrypt("alice", 1, Bytes(8, 0)).second);
  const Bytes plain(1024, 7);
  for (auto _ : state) {
    auto [prekey, ct] = alice->encrypt("bob", 1, plain);
    benchmark::DoNotOptimize(bob->decrypt("alice", 1, prekey, ct));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
  SessionObject::release(alice);
  SessionObject::release(bob);
}
BENCHMARK(BM_SessionEncryptDecrypt1KiB);

// One set-up in the library alone (no bridge, no threads): the initiator
// processes the bundle and encrypts the first message, the responder decrypts
// it. Arg 0: a bundle without its KEM part (classic); 1: hybrid.
void BM_SessionSetUp(benchmark::State& state) {
  const bool hybrid = state.range(0) == 1;
  SessionObject* bob = SessionObject::create("bob", 1);
  BundleFields f = BundleFields::decode(bob->generatePrekeyBundle(1, 1, 1));
  f.registrationId = f.deviceId = 1;
  if (!hybrid) {
    f.kemPreKeyId = 0;
    f.kemPreKeyPublic.assign(BundleFields::kKemPublicZeroFill, 0);
    f.kemPreKeySignature.assign(BundleFields::kKemSignatureZeroFill, 0);
  }
  const Bytes bundle = f.encode();
  const Bytes identity = bob->exportIdentity();
  const Bytes snapshot = bob->exportState();
  const uint32_t regId = bob->registrationId();
  SessionObject::release(bob);
  for (auto _ : state) {
    state.PauseTiming();
    SessionObject* alice = SessionObject::create("alice", 1);
    SessionObject* responder = SessionObject::fromState(identity, regId, "bob", 1, snapshot);
    state.ResumeTiming();
    alice->processPeerBundle("bob", 1, bundle);
    auto first = alice->encrypt("bob", 1, Bytes{'h', 'i'});
    benchmark::DoNotOptimize(responder->decryptProven("alice", 1, true, first.second, 2));
    state.PauseTiming();
    SessionObject::release(alice);
    SessionObject::release(responder);
    state.ResumeTiming();
  }
  state.SetLabel(hybrid ? "hybrid" : "classic");
}
BENCHMARK(BM_SessionSetUp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
