// End-to-end sessions: set-up from bundles, multi-device addressing, trust,
// export and import, and malformed input.
#include <curve.h>
#include <key_helper.h>
#include <ratchet.h>
#include <session_state.h>
#include <signal_protocol.h>
#include <sodium.h>

#include "bundle.h"
#include "data/state_v1.h"
#include "session.h"
#include "signal_provider.h"
#include "test_util.h"
#include "x3dh.h"

using namespace velto::ffi;
using namespace velto_test;

namespace {

// One installed client: a session object under an account name.
struct Device {
  explicit Device(std::string acct) : account(std::move(acct)), s(SessionObject::create(account, 1)) {}
  ~Device() { SessionObject::release(s); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // What the service hands out for this device: the program rebuilds the
  // blob with registration id 1 and device id 1.
  Bytes publishedBundle(uint32_t oneTimeId) {
    BundleFields f = BundleFields::decode(s->generatePrekeyBundle(oneTimeId, 1, 1));
    f.registrationId = 1;
    f.deviceId = 1;
    return f.encode();
  }

  std::string account;
  SessionObject* s;
};

template <class F>
int32_t errorOf(F&& f) {
  try {
    f();
  } catch (const CallError& e) {
    return e.index;
  }
  return -1;
}

Bytes send(Device& from, const std::string& toAccount, uint32_t toDevice, const std::string& text,
           bool* prekey = nullptr) {
  auto [isPreKey, ct] = from.s->encrypt(toAccount, toDevice, ascii(text));
  if (prekey) *prekey = isPreKey;
  return ct;
}

bool isPreKey(const Bytes& ct) { return ct.at(1) == 3; }

// The program passes sender device number 1 for every message.
std::string receive(Device& at, const std::string& fromAccount, const Bytes& ct) {
  Bytes plain = at.s->decrypt(fromAccount, 1, isPreKey(ct), ct);
  return std::string(plain.begin(), plain.end());
}

TEST(Sessions, TwoAccountsConverse) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  bool prekey = false;
  Bytes first = send(alice, "bob", 1, "hello bob", &prekey);
  EXPECT_TRUE(prekey);
  Bytes second = send(alice, "bob", 1, "still there?");
  EXPECT_TRUE(isPreKey(second));  // no answer yet
  EXPECT_EQ(receive(bob, "alice", first), "hello bob");
  EXPECT_EQ(receive(bob, "alice", second), "still there?");

  // Bob sets up his side from Alice's bundle, as the conversation screen does.
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  EXPECT_EQ(receive(alice, "bob", send(bob, "alice", 1, "hi alice")), "hi alice");

  // Several rounds, delivered out of order within a round.
  for (int round = 0; round < 3; ++round) {
    std::vector<Bytes> fromAlice, fromBob;
    for (int i = 0; i < 3; ++i) {
      fromAlice.push_back(send(alice, "bob", 1, "a" + std::to_string(round * 10 + i)));
      fromBob.push_back(send(bob, "alice", 1, "b" + std::to_string(round * 10 + i)));
    }
    for (int i : {2, 0, 1}) {
      EXPECT_EQ(receive(bob, "alice", fromAlice[i]), "a" + std::to_string(round * 10 + i));
      EXPECT_EQ(receive(alice, "bob", fromBob[i]), "b" + std::to_string(round * 10 + i));
    }
  }
  EXPECT_FALSE(isPreKey(send(alice, "bob", 1, "settled")));
}

TEST(Sessions, EveryDeviceOfAPeerIsFoundFromTheCiphertext) {
  Device alice("alice"), bob1("bob"), bob2("bob");
  alice.s->processPeerBundle("bob", 1, bob1.publishedBundle(1));
  alice.s->processPeerBundle("bob", 2, bob2.publishedBundle(1));
  EXPECT_EQ(receive(bob1, "alice", send(alice, "bob", 1, "to b1")), "to b1");
  EXPECT_EQ(receive(bob2, "alice", send(alice, "bob", 2, "to b2")), "to b2");

  bob1.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  bob2.s->processPeerBundle("alice", 1, alice.publishedBundle(2));
  for (int i = 0; i < 3; ++i) {
    // Bob's second device is number 2 at Alice, yet she is told device 1.
    EXPECT_EQ(receive(alice, "bob", send(bob2, "alice", 1, "from b2 #" + std::to_string(i))),
              "from b2 #" + std::to_string(i));
    EXPECT_EQ(receive(alice, "bob", send(bob1, "alice", 1, "from b1 #" + std::to_string(i))),
              "from b1 #" + std::to_string(i));
    EXPECT_EQ(receive(bob2, "alice", send(alice, "bob", 2, "back to b2")), "back to b2");
    EXPECT_EQ(receive(bob1, "alice", send(alice, "bob", 1, "back to b1")), "back to b1");
  }
}

TEST(Sessions, CopiesFromOwnOtherDevices) {
  Device a1("alice"), a2("alice"), bob("bob");
  a1.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  a1.s->processPeerBundle("alice", 2, a2.publishedBundle(1));  // own devices are numbered from 2
  Bytes toBob = send(a1, "bob", 1, "message");
  Bytes copy = send(a1, "alice", 2, "message");
  EXPECT_EQ(receive(bob, "alice", toBob), "message");

  // The receiving screen tries the peer's name first, then the own one.
  const Bytes before = a2.s->exportState();
  EXPECT_EQ(errorOf([&] { receive(a2, "bob", copy); }), kSessProtocol);
  EXPECT_EQ(a2.s->exportState(), before);
  EXPECT_EQ(receive(a2, "alice", copy), "message");

  // And the other way round, after a2 numbered a1 as its own device 2.
  a2.s->processPeerBundle("alice", 2, a1.publishedBundle(2));
  EXPECT_EQ(receive(a1, "alice", send(a2, "alice", 2, "copy from a2")), "copy from a2");
  EXPECT_EQ(receive(a2, "alice", send(a1, "alice", 2, "again")), "again");
}

TEST(Sessions, ChangedIdentityOfAKnownDeviceIsRefused) {
  Device alice("alice"), bob("bob"), bobReinstalled("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "one")), "one");
  const Bytes before = alice.s->exportState();
  EXPECT_EQ(errorOf([&] { alice.s->processPeerBundle("bob", 1, bobReinstalled.publishedBundle(1)); }),
            kSessProtocol);
  EXPECT_EQ(alice.s->exportState(), before);
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "two")), "two");
}

TEST(Sessions, BundleWithoutOneTimeAndKemPartsIsAccepted) {
  for (bool keepIds : {false, true}) {
    Device alice("alice"), bob("bob");
    BundleFields f = BundleFields::decode(bob.publishedBundle(5));
    f.oneTimePreKeyId = keepIds ? 5 : 0;  // an id may survive without its key
    f.oneTimePreKeyPublic.assign(33, 0);
    f.kemPreKeyId = keepIds ? 1 : 0;
    f.kemPreKeyPublic.assign(1568, 0);
    f.kemPreKeySignature.assign(64, 0);
    alice.s->processPeerBundle("bob", 1, f.encode());
    EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "no one-time key")), "no one-time key");
    EXPECT_EQ(bob.s->stores().preKeys.count(5), 1u);  // unused one-time key stays
  }
}

TEST(Sessions, GeneratedBundles) {
  Device bob("bob");
  const BundleFields a = BundleFields::decode(bob.s->generatePrekeyBundle(7, 1, 1));
  const BundleFields b = BundleFields::decode(bob.s->generatePrekeyBundle(8, 1, 1));
  EXPECT_EQ(a.registrationId, bob.s->registrationId());
  EXPECT_EQ(a.deviceId, 1u);
  EXPECT_EQ(a.oneTimePreKeyId, 7u);
  EXPECT_EQ(a.signedPreKeyId, 1u);
  EXPECT_EQ(a.kemPreKeyId, 1u);
  EXPECT_EQ(a.oneTimePreKeyPublic.size(), 33u);
  EXPECT_EQ(a.signedPreKeyPublic.size(), 33u);
  EXPECT_EQ(a.signedPreKeySignature.size(), 64u);
  EXPECT_EQ(a.kemPreKeyPublic.size(), 1568u);
  EXPECT_EQ(a.kemPreKeySignature.size(), 64u);
  const Bytes bobIdentity = bob.s->exportIdentity();
  EXPECT_EQ(a.identityPublicKey, Bytes(bobIdentity.begin() + 4, bobIdentity.begin() + 37));

  // The KEM prekey is signed by the identity key.
  signal_context* ctx = nullptr;
  ASSERT_EQ(signal_context_create(&ctx, nullptr), 0);
  ec_public_key* identity = nullptr;
  ASSERT_EQ(curve_decode_point(&identity, a.identityPublicKey.data(), 33, ctx), 0);
  EXPECT_EQ(curve_verify_signature(identity, a.kemPreKeyPublic.data(), a.kemPreKeyPublic.size(),
                                   a.kemPreKeySignature.data(), 64),
            1);
  SIGNAL_UNREF(identity);
  signal_context_destroy(ctx);

  // Every bundle of a batch names the same signed and KEM prekeys (the
  // service keeps those of the last bundle), each its own one-time key.
  EXPECT_EQ(a.signedPreKeyPublic, b.signedPreKeyPublic);
  EXPECT_EQ(a.signedPreKeySignature, b.signedPreKeySignature);
  EXPECT_EQ(a.kemPreKeyPublic, b.kemPreKeyPublic);
  EXPECT_NE(a.oneTimePreKeyPublic, b.oneTimePreKeyPublic);
  // Asking again for an id that exists gives the same key back.
  EXPECT_EQ(BundleFields::decode(bob.s->generatePrekeyBundle(7, 1, 1)).oneTimePreKeyPublic,
            a.oneTimePreKeyPublic);

  // A peer holding a bundle from an earlier batch still reaches Bob.
  Device alice("alice");
  BundleFields old = a;
  old.registrationId = old.deviceId = 1;
  for (uint32_t id = 21; id < 41; ++id) bob.s->generatePrekeyBundle(id, 1, 1);
  alice.s->processPeerBundle("bob", 1, old.encode());
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "late")), "late");
}

TEST(Sessions, MalformedOrForgedBundles) {
  Device alice("alice"), bob("bob"), carol("carol");
  const BundleFields good = BundleFields::decode(bob.publishedBundle(1));
  static Bytes otherKemKey;
  otherKemKey = BundleFields::decode(carol.publishedBundle(1)).kemPreKeyPublic;
  struct Case {
    const char* what;
    void (*mutate)(BundleFields&);
    int32_t error;
  } cases[] = {
      {"short identity key", [](BundleFields& f) { f.identityPublicKey.pop_back(); }, kSessBadInput},
      {"identity key of unknown type", [](BundleFields& f) { f.identityPublicKey[0] = 0x07; }, kSessBadInput},
      {"short signed prekey", [](BundleFields& f) { f.signedPreKeyPublic.resize(32); }, kSessBadInput},
      {"short signed prekey signature", [](BundleFields& f) { f.signedPreKeySignature.resize(63); },
       kSessBadInput},
      {"forged signed prekey signature", [](BundleFields& f) { f.signedPreKeySignature[5] ^= 1; },
       kSessProtocol},
      {"forged KEM signature", [](BundleFields& f) { f.kemPreKeySignature[5] ^= 1; }, kSessProtocol},
      {"KEM key of another device", [](BundleFields& f) { f.kemPreKeyPublic = otherKemKey; }, kSessProtocol},
      {"KEM key of the wrong size", [](BundleFields& f) { f.kemPreKeyPublic.pop_back(); }, kSessBadInput},
      {"KEM key failing the modulus check",
       [](BundleFields& f) { f.kemPreKeyPublic[0] = f.kemPreKeyPublic[1] = 0xFF; }, kSessBadInput},
      {"one-time key of unknown type", [](BundleFields& f) { f.oneTimePreKeyPublic[0] = 0x01; },
       kSessBadInput},
  };
  const Bytes before = alice.s->exportState();
  for (const auto& c : cases) {
    BundleFields f = good;
    c.mutate(f);
    EXPECT_EQ(errorOf([&] { alice.s->processPeerBundle("bob", 1, f.encode()); }), c.error) << c.what;
  }
  Bytes blob = good.encode();
  for (size_t len : {size_t(0), size_t(11), size_t(44), blob.size() - 1})
    EXPECT_EQ(errorOf([&] { alice.s->processPeerBundle("bob", 1, ByteView(blob).first(len)); }),
              kSessBadInput);
  EXPECT_EQ(alice.s->exportState(), before);
  EXPECT_NO_THROW(alice.s->processPeerBundle("bob", 1, blob));
}

TEST(Sessions, DecryptFailuresChangeNothing) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  Bytes first = send(alice, "bob", 1, "first");
  const Bytes before = bob.s->exportState();

  Bytes tampered = first;
  tampered.back() ^= 1;
  Bytes otherName = first;
  otherName[6 + 4] = 'A';  // sender name "alice" -> "Alice"
  struct {
    const char* what;
    Bytes ct;
    bool flag;
    int32_t error;
  } cases[] = {
      {"tampered message", tampered, true, kSessProtocol},
      {"wrong prekey flag", first, false, kSessBadInput},
      {"unknown format", Bytes{9, 3, 0}, true, kSessBadInput},
      {"empty", Bytes{}, true, kSessBadInput},
      {"header only", Bytes(first.begin(), first.begin() + 48), true, kSessBadInput},
      {"other sender name in the header", otherName, true, kSessProtocol},
  };
  for (const auto& c : cases) {
    int32_t got = errorOf([&] { bob.s->decrypt("alice", 1, c.flag, c.ct); });
    if (std::string(c.what) == "tampered message")
      EXPECT_TRUE(got == kSessProtocol || got == kSessBadInput) << c.what;
    else
      EXPECT_EQ(got, c.error) << c.what;
    EXPECT_EQ(bob.s->exportState(), before) << c.what;
  }
  EXPECT_EQ(receive(bob, "alice", first), "first");
  // A replayed message is refused.
  EXPECT_EQ(errorOf([&] { receive(bob, "alice", first); }), kSessProtocol);
  // Encrypting to a device without a session.
  EXPECT_EQ(errorOf([&] { send(alice, "carol", 1, "x"); }), kSessProtocol);
}

TEST(Sessions, ExportedStateContinuesTheConversation) {
  Device bob("bob");
  auto alice = std::make_unique<Device>("alice");
  alice->s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  EXPECT_EQ(receive(bob, "alice", send(*alice, "bob", 1, "before")), "before");
  bob.s->processPeerBundle("alice", 1, alice->publishedBundle(1));
  Bytes inFlight = send(bob, "alice", 1, "while restarting");

  const Bytes identity = alice->s->exportIdentity();
  const uint32_t regId = alice->s->registrationId();
  const Bytes state = alice->s->exportState();
  const Bytes signedBefore =
      BundleFields::decode(alice->s->generatePrekeyBundle(50, 1, 1)).signedPreKeyPublic;
  alice.reset();

  SessionObject* restored = SessionObject::fromState(identity, regId, "alice", 1, state);
  EXPECT_EQ(restored->exportState(), state);
  EXPECT_EQ(restored->decrypt("bob", 1, true, inFlight), ascii("while restarting"));
  auto [flag, reply] = restored->encrypt("bob", 1, ascii("after"));
  EXPECT_EQ(receive(bob, "alice", reply), "after");
  EXPECT_EQ(BundleFields::decode(restored->generatePrekeyBundle(51, 1, 1)).signedPreKeyPublic, signedBefore);

  // A session created from the identity alone has the same identity and no peers.
  SessionObject* fresh = SessionObject::fromIdentity(identity, regId, "alice", 1);
  EXPECT_EQ(fresh->exportIdentity(), identity);
  EXPECT_EQ(fresh->registrationId(), regId);
  EXPECT_TRUE(fresh->stores().sessions.empty());
  SessionObject::release(fresh);
  SessionObject::release(restored);
}

TEST(Sessions, ImportRejectsMalformedInput) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  alice.s->generatePrekeyBundle(1, 1, 1);
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(2));
  receive(alice, "bob", send(bob, "alice", 1, "fill the stores"));
  const Bytes identity = alice.s->exportIdentity();
  const uint32_t regId = alice.s->registrationId();
  const Bytes state = alice.s->exportState();
  auto import = [&](ByteView id, uint32_t reg, ByteView st) {
    return errorOf([&] { SessionObject::release(SessionObject::fromState(id, reg, "alice", 1, st)); });
  };
  ASSERT_EQ(import(identity, regId, state), -1);

  for (size_t len = 0; len < state.size(); len += 1 + len / 8)
    ASSERT_EQ(import(identity, regId, ByteView(state).first(len)), kSessBadInput) << "cut at " << len;
  Bytes longer = state;
  longer.push_back(0);
  EXPECT_EQ(import(identity, regId, longer), kSessBadInput);
  Bytes badMagic = state;
  badMagic[3] = 3;
  EXPECT_EQ(import(identity, regId, badMagic), kSessBadInput);
  Bytes hugeCount = state;
  std::fill(hugeCount.begin() + 4 + 4 + 4 + 33 + 4, hugeCount.begin() + 4 + 4 + 4 + 33 + 8, 0xFF);
  EXPECT_EQ(import(identity, regId, hugeCount), kSessBadInput);
  EXPECT_EQ(import(identity, regId + 1, state), kSessBadInput);
  EXPECT_EQ(import(bob.s->exportIdentity(), bob.s->registrationId(), state), kSessBadInput);

  // Identities: wrong size, wrong tag, halves that do not belong together.
  Bytes mismatched = identity;
  const Bytes bobIdentity = bob.s->exportIdentity();
  std::copy(bobIdentity.begin() + 37, bobIdentity.end(), mismatched.begin() + 37);
  Bytes badTag = identity;
  badTag[0] = 'X';
  for (const Bytes& bad : {Bytes{}, Bytes(identity.begin(), identity.end() - 1), badTag, mismatched})
    EXPECT_EQ(errorOf([&] { SessionObject::release(SessionObject::fromIdentity(bad, 1, "alice", 1)); }),
              kSessBadInput);
}

TEST(Sessions, ThroughTheFunctionTable) {
  const size_t live = SessionObject::liveCount();
  Reply created = call(VELTO_FN_SESSION_CREATE, Writer().text("alice").u32(1));
  ASSERT_TRUE(created.ok());
  const uint64_t h = created.handle();
  Writer w;
  Reply reg = call(VELTO_FN_SESSION_REGISTRATION_ID, handleArg(w, h));
  ASSERT_TRUE(reg.ok());
  const uint32_t regId = reg.u32();
  EXPECT_GT(regId, 0u);

  Writer bw;
  handleArg(bw, h).u32(7).u32(1).u32(1);
  EXPECT_EQ(toHex(ByteView(bw.data()).subspan(8)),
            "07000000"
            "01000000"
            "01000000");
  Reply bundle = call(VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE, bw);
  ASSERT_TRUE(bundle.ok());
  EXPECT_EQ(BundleFields::decode(bundle.bytes()).oneTimePreKeyId, 7u);

  // A failing call still releases the count it was given.
  Writer bad;
  handleArg(bad, h).text("bob").u32(1).bytes(Bytes(3));
  EXPECT_EQ(call(VELTO_FN_SESSION_PROCESS_PEER_BUNDLE, bad).errorIndex(), kSessBadInput);
  Writer trailing;
  handleArg(trailing, h).u8(0);
  EXPECT_EQ(call(VELTO_FN_SESSION_EXPORT_STATE, trailing).errorIndex(), kSessBadInput);

  Writer identity;
  Bytes id = call(VELTO_FN_SESSION_EXPORT_IDENTITY, handleArg(identity, h)).bytes();
  Writer state;
  Bytes st = call(VELTO_FN_SESSION_EXPORT_STATE, handleArg(state, h)).bytes();
  Reply imported =
      call(VELTO_FN_SESSION_IMPORT_STATE, Writer().bytes(id).u32(regId).text("alice").u32(1).bytes(st));
  ASSERT_TRUE(imported.ok());
  const uint64_t h2 = imported.handle();

  EXPECT_EQ(SessionObject::liveCount(), live + 2);
  velto_ffi_session_release(reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
  velto_ffi_session_release(reinterpret_cast<void*>(static_cast<uintptr_t>(h2)));
  EXPECT_EQ(SessionObject::liveCount(), live);

  // A released handle is unknown from then on.
  Writer gone;
  gone.u64(h);
  EXPECT_EQ(call(VELTO_FN_SESSION_REGISTRATION_ID, gone).errorIndex(), kSessBadInput);
}

// ---- the initial key agreement ---------------------------------------------------

// A random source that gives the same bytes again after each `reseed`.
struct Replay {
  static inline uint64_t counter = 0;
  static int random(uint8_t* data, size_t len, void*) {
    uint8_t seed[randombytes_SEEDBYTES] = {};
    std::memcpy(seed, &counter, sizeof counter);
    ++counter;
    randombytes_buf_deterministic(data, len, seed);
    return 0;
  }
  static void reseed() { counter = 0; }
};

template <class T>
struct Own {
  T* p = nullptr;
  ~Own() {
    if (p) SIGNAL_UNREF(p);
  }
  T** out() { return &p; }
  T* get() const { return p; }
};

Bytes serialized(session_state* state) {
  signal_buffer* b = nullptr;
  EXPECT_EQ(session_state_serialize(&b, state), 0);
  Bytes out(signal_buffer_data(b), signal_buffer_data(b) + signal_buffer_len(b));
  signal_buffer_free(b);
  return out;
}

TEST(KeyAgreement, WithoutAKemSecretItIsTheProtocolLibrarysOwn) {
  signal_context* ctx = nullptr;
  ASSERT_EQ(signal_context_create(&ctx, nullptr), 0);
  signal_crypto_provider provider = opensslCryptoProvider();
  provider.random_func = &Replay::random;
  signal_context_set_crypto_provider(ctx, &provider);

  Own<ratchet_identity_key_pair> alice, bob;
  Own<ec_key_pair> aliceBase, bobSigned, bobOneTime;
  ASSERT_EQ(signal_protocol_key_helper_generate_identity_key_pair(alice.out(), ctx), 0);
  ASSERT_EQ(signal_protocol_key_helper_generate_identity_key_pair(bob.out(), ctx), 0);
  ASSERT_EQ(curve_generate_key_pair(ctx, aliceBase.out()), 0);
  ASSERT_EQ(curve_generate_key_pair(ctx, bobSigned.out()), 0);
  ASSERT_EQ(curve_generate_key_pair(ctx, bobOneTime.out()), 0);
  ec_public_key* aliceId = ratchet_identity_key_pair_get_public(alice.get());
  ec_public_key* bobId = ratchet_identity_key_pair_get_public(bob.get());
  ec_public_key* signedPub = ec_key_pair_get_public(bobSigned.get());
  const uint8_t kemSecret[32] = {1, 2, 3};

  for (bool withOneTime : {false, true}) {
    SCOPED_TRACE(withOneTime ? "with a one-time prekey" : "without a one-time prekey");
    ec_public_key* oneTimePub = withOneTime ? ec_key_pair_get_public(bobOneTime.get()) : nullptr;

    // The initiator: the library's initialisation and ours, each drawing the
    // same sending ratchet key.
    Own<alice_signal_protocol_parameters> ap;
    ASSERT_EQ(alice_signal_protocol_parameters_create(ap.out(), alice.get(), aliceBase.get(), bobId,
                                                      signedPub, oneTimePub, signedPub),
              0);
    Own<session_state> libAlice, ourAlice, hybridAlice;
    ASSERT_EQ(session_state_create(libAlice.out(), ctx), 0);
    ASSERT_EQ(session_state_create(ourAlice.out(), ctx), 0);
    ASSERT_EQ(session_state_create(hybridAlice.out(), ctx), 0);
    Replay::reseed();
    ASSERT_EQ(ratcheting_session_alice_initialize(libAlice.get(), ap.get(), ctx), 0);
    Replay::reseed();
    ASSERT_EQ(x3dh::initiatorInitialize(ourAlice.get(), alice.get(), aliceBase.get(), bobId, signedPub,
                                        oneTimePub, nullptr, ctx),
              0);
    EXPECT_EQ(serialized(ourAlice.get()), serialized(libAlice.get()));
    Replay::reseed();
    ASSERT_EQ(x3dh::initiatorInitialize(hybridAlice.get(), alice.get(), aliceBase.get(), bobId, signedPub,
                                        oneTimePub, kemSecret, ctx),
              0);
    EXPECT_NE(serialized(hybridAlice.get()), serialized(libAlice.get()));

    // The responder.
    Own<bob_signal_protocol_parameters> bp;
    ASSERT_EQ(bob_signal_protocol_parameters_create(bp.out(), bob.get(), bobSigned.get(),
                                                    withOneTime ? bobOneTime.get() : nullptr, bobSigned.get(),
                                                    aliceId, ec_key_pair_get_public(aliceBase.get())),
              0);
    Own<session_state> libBob, ourBob, hybridBob;
    ASSERT_EQ(session_state_create(libBob.out(), ctx), 0);
    ASSERT_EQ(session_state_create(ourBob.out(), ctx), 0);
    ASSERT_EQ(session_state_create(hybridBob.out(), ctx), 0);
    ASSERT_EQ(ratcheting_session_bob_initialize(libBob.get(), bp.get(), ctx), 0);
    ASSERT_EQ(x3dh::responderInitialize(ourBob.get(), bob.get(), bobSigned.get(),
                                        withOneTime ? bobOneTime.get() : nullptr, aliceId,
                                        ec_key_pair_get_public(aliceBase.get()), nullptr, ctx),
              0);
    EXPECT_EQ(serialized(ourBob.get()), serialized(libBob.get()));
    ASSERT_EQ(x3dh::responderInitialize(hybridBob.get(), bob.get(), bobSigned.get(),
                                        withOneTime ? bobOneTime.get() : nullptr, aliceId,
                                        ec_key_pair_get_public(aliceBase.get()), kemSecret, ctx),
              0);
    EXPECT_NE(serialized(hybridBob.get()), serialized(libBob.get()));
  }
  signal_context_destroy(ctx);
}

// ---- hybrid set-up ------------------------------------------------------------------

uint32_t flagsOf(Device& d, const std::string& name, int32_t device) {
  for (const PeerDeviceView& v : d.s->peerDevices(name))
    if (v.device == device) return v.flags;
  return 0;
}

Bytes classicBundle(Device& d, uint32_t oneTimeId) {
  BundleFields f = BundleFields::decode(d.publishedBundle(oneTimeId));
  f.kemPreKeyId = 0;
  f.kemPreKeyPublic.assign(1568, 0);
  f.kemPreKeySignature.assign(64, 0);
  return f.encode();
}

// The KEM part of a hybrid prekey message: u32 id and 1568 bytes after the
// 4-byte length of the ciphertext, which follows the sender identity.
size_t kemOffset(const std::string& sender) { return 2 + 4 + 4 + sender.size() + 4 + 33; }

TEST(HybridSetUp, EveryNewSessionMixesTheKemSecretUntilThePeerAnswers) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  EXPECT_EQ(flagsOf(alice, "bob", 1) & (PeerDeviceView::kHybrid | PeerDeviceView::kAwaitingAnswer),
            PeerDeviceView::kHybrid | PeerDeviceView::kAwaitingAnswer);
  Bytes first = send(alice, "bob", 1, "one");
  Bytes second = send(alice, "bob", 1, "two");
  for (const Bytes* ct : {&first, &second}) {
    EXPECT_EQ((*ct)[0], 2);  // the KEM ciphertext travels with every prekey message
    EXPECT_EQ(loadLe32(ct->data() + kemOffset("alice")), 1u);
  }
  EXPECT_EQ(receive(bob, "alice", second), "two");
  EXPECT_EQ(receive(bob, "alice", first), "one");
  EXPECT_EQ(flagsOf(bob, "alice", SessionStores::kUnnumberedBase) & PeerDeviceView::kHybrid,
            PeerDeviceView::kHybrid);
  EXPECT_EQ(bob.s->stores().inboundUnacked.size(), 1u);

  // Bob answers in the session Alice set up; from then on her messages are
  // ordinary ones without any KEM part.
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  EXPECT_EQ(receive(alice, "bob", send(bob, "alice", 1, "hi")), "hi");
  Bytes third = send(alice, "bob", 1, "three");
  EXPECT_EQ(third[0], 1);
  EXPECT_FALSE(isPreKey(third));
  EXPECT_EQ(receive(bob, "alice", third), "three");
  EXPECT_TRUE(alice.s->stores().pendingKem.empty());
  EXPECT_EQ(flagsOf(alice, "bob", 1) & PeerDeviceView::kAwaitingAnswer, 0u);
}

TEST(HybridSetUp, AWrongKemCiphertextFailsTheFirstMessageAndChangesNothing) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  const Bytes first = send(alice, "bob", 1, "first");
  const Bytes before = bob.s->exportState();
  const size_t at = kemOffset("alice") + 4 + 4;  // id, then the ciphertext's length
  for (size_t i : {size_t(0), size_t(700), size_t(1567)}) {
    Bytes wrong = first;
    wrong[at + i] ^= 0x10;
    const int32_t error = errorOf([&] { receive(bob, "alice", wrong); });
    EXPECT_TRUE(error == kSessProtocol || error == kSessBadInput) << i << ": " << error;
    EXPECT_EQ(bob.s->exportState(), before);
  }
  Bytes unknownKemId = first;
  unknownKemId[kemOffset("alice")] = 9;
  EXPECT_EQ(errorOf([&] { receive(bob, "alice", unknownKemId); }), kSessProtocol);
  EXPECT_EQ(bob.s->exportState(), before);
  EXPECT_EQ(receive(bob, "alice", first), "first");
}

TEST(HybridSetUp, ADeviceThatOfferedAKemPrekeyIsNeverSetUpClassically) {
  Device alice("alice"), bob("bob"), carol("carol");
  // A device whose bundle never had a KEM part gets a classic session.
  alice.s->processPeerBundle("carol", 1, classicBundle(carol, 1));
  Bytes toCarol = send(alice, "carol", 1, "classic");
  EXPECT_EQ(toCarol[0], 1);
  EXPECT_EQ(receive(carol, "alice", toCarol), "classic");
  EXPECT_EQ(flagsOf(alice, "carol", 1) & PeerDeviceView::kHybrid, 0u);

  // Bob once offered one: a later bundle without it is refused.
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  const Bytes before = alice.s->exportState();
  EXPECT_EQ(errorOf([&] { alice.s->processPeerBundle("bob", 1, classicBundle(bob, 2)); }), kSessProtocol);
  EXPECT_EQ(errorOf([&] { alice.s->replacePeerDevice("bob", 1, classicBundle(bob, 3)); }), kSessProtocol);
  EXPECT_EQ(alice.s->exportState(), before);

  // Bob, who took a hybrid set-up from Alice, refuses a classic one from her
  // identity (a stripped KEM part), also after a restart.
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "hybrid")), "hybrid");
  Device alice2("alice");
  alice2.s->processPeerBundle("bob", 1, classicBundle(bob, 4));
  Bytes fromOtherDevice = send(alice2, "bob", 1, "a classic device of alice");
  EXPECT_EQ(receive(bob, "alice", fromOtherDevice), "a classic device of alice");  // another identity: fine

  SessionObject* restored = SessionObject::fromState(alice.s->exportIdentity(), alice.s->registrationId(),
                                                     "alice", 1, alice.s->exportState());
  EXPECT_EQ(errorOf([&] { restored->processPeerBundle("bob", 2, classicBundle(bob, 5)); }), kSessProtocol);
  SessionObject::release(restored);
}

TEST(HybridSetUp, AStrippedKemPartIsRefused) {
  Device alice("alice"), bob("bob");
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  EXPECT_EQ(receive(alice, "bob", send(bob, "alice", 1, "set up")), "set up");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  Bytes hybrid = send(alice, "bob", 1, "new session");
  ASSERT_EQ(hybrid[0], 2);
  // The same message without its KEM part, as a classic prekey message.
  Bytes stripped(hybrid.begin(), hybrid.begin() + kemOffset("alice"));
  stripped[0] = 1;
  stripped.insert(stripped.end(), hybrid.begin() + kemOffset("alice") + 4 + 4 + 1568, hybrid.end());
  const Bytes before = bob.s->exportState();
  EXPECT_EQ(errorOf([&] { receive(bob, "alice", stripped); }), kSessProtocol);
  EXPECT_EQ(bob.s->exportState(), before);
  EXPECT_EQ(receive(bob, "alice", hybrid), "new session");
}

TEST(HybridSetUp, VersionOneStatesStillImportAndContinue) {
  const Bytes aliceId = fromHex(velto_test::v1::kAliceIdentity);
  const Bytes bobId = fromHex(velto_test::v1::kBobIdentity);
  const Bytes aliceState = fromHex(velto_test::v1::kAliceState);
  ASSERT_EQ(aliceState[3], 1);
  SessionObject* alice =
      SessionObject::fromState(aliceId, velto_test::v1::kAliceRegId, "alice", 1, aliceState);
  SessionObject* bob = SessionObject::fromState(bobId, velto_test::v1::kBobRegId, "bob", 1,
                                                fromHex(velto_test::v1::kBobState));
  EXPECT_EQ(alice->decrypt("bob", 1, velto_test::v1::kInFlightIsPreKey,
                           fromHex(velto_test::v1::kBobToAliceInFlight)),
            ascii("in flight"));
  auto [flag, reply] = alice->encrypt("bob", 1, ascii("after the upgrade"));
  EXPECT_EQ(bob->decrypt("alice", 1, flag, reply), ascii("after the upgrade"));
  // What it exports now is version 2, and imports again unchanged.
  const Bytes v2 = alice->exportState();
  EXPECT_EQ(v2[3], 2);
  SessionObject* again = SessionObject::fromState(aliceId, velto_test::v1::kAliceRegId, "alice", 1, v2);
  EXPECT_EQ(again->exportState(), v2);
  SessionObject::release(again);
  SessionObject::release(alice);
  SessionObject::release(bob);
}

// ---- the proven sender -------------------------------------------------------------

TEST(ProvenSender, OnlyAKnownDeviceIsDeliveredAndNothingElseChanges) {
  Device alice("alice"), bob("bob"), impostor("alice");
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  Bytes real = send(alice, "bob", 1, "from alice");
  DecryptOutcome got = bob.s->decryptProven("alice", 1, true, real, 0);
  EXPECT_TRUE(got.known);
  EXPECT_EQ(got.plaintext, ascii("from alice"));
  EXPECT_EQ(got.device, 1);
  EXPECT_EQ(got.identity, alice.s->identityPublic());

  // A fresh identity under Alice's name: checked, reported, nothing kept.
  impostor.s->processPeerBundle("bob", 1, bob.publishedBundle(2));
  Bytes fake = send(impostor, "bob", 1, "I am alice");
  const Bytes before = bob.s->exportState();
  got = bob.s->decryptProven("alice", 1, true, fake, 0);
  EXPECT_FALSE(got.known);
  EXPECT_TRUE(got.plaintext.empty());
  EXPECT_EQ(got.identity, impostor.s->identityPublic());
  EXPECT_EQ(bob.s->exportState(), before);
  // Its device number is refused while Alice's identity is there...
  EXPECT_EQ(errorOf([&] { bob.s->decryptProven("alice", 1, true, fake, 1); }), kSessProtocol);
  EXPECT_EQ(bob.s->exportState(), before);
  // ...and a free number takes it in when the caller has confirmed it.
  got = bob.s->decryptProven("alice", 1, true, fake, 2);
  EXPECT_TRUE(got.known);
  EXPECT_EQ(got.device, 2);
  EXPECT_EQ(got.plaintext, ascii("I am alice"));
  // A message that does not decrypt is an error, not an unknown sender.
  Device carol("carol");
  impostor.s->processPeerBundle("carol", 1, carol.publishedBundle(1));
  const Bytes forCarol = send(impostor, "carol", 1, "x");
  EXPECT_NE(errorOf([&] { bob.s->decryptProven("alice", 2, true, forCarol, 0); }), -1);
  Device stranger("alice");
  stranger.s->processPeerBundle("carol", 1, carol.publishedBundle(2));
  const Bytes strangerForCarol = send(stranger, "carol", 1, "y");
  const Bytes stateNow = bob.s->exportState();
  EXPECT_NE(errorOf([&] { bob.s->decryptProven("alice", 1, true, strangerForCarol, 0); }), -1);
  EXPECT_EQ(bob.s->exportState(), stateNow);
}

TEST(ProvenSender, ARelabelledPrekeyMessageIsRefused) {
  Device bob("bob"), mallory("mallory");
  // A bundle without a one-time prekey: the message could be replayed.
  BundleFields f = BundleFields::decode(bob.publishedBundle(1));
  f.oneTimePreKeyId = 0;
  f.oneTimePreKeyPublic.assign(33, 0);
  mallory.s->processPeerBundle("bob", 1, f.encode());
  bob.s->processPeerBundle("mallory", 1, mallory.publishedBundle(1));
  const Bytes original = send(mallory, "bob", 1, "hello");
  EXPECT_EQ(bob.s->decryptProven("mallory", 1, true, original, 0).plaintext, ascii("hello"));

  // The same bytes under the sender name "carol".
  Bytes relabelled{1, 3};
  Writer w;
  w.u32(loadLe32(original.data() + 2)).text("carol");
  relabelled.insert(relabelled.end(), w.data().begin(), w.data().end());
  relabelled.insert(relabelled.end(), original.begin() + 2 + 4 + 4 + 7, original.end());
  relabelled[0] = original[0];
  const Bytes before = bob.s->exportState();
  for (uint32_t commit : {0u, 1u}) {
    EXPECT_EQ(errorOf([&] { bob.s->decryptProven("carol", 1, true, relabelled, commit); }), kSessProtocol);
    EXPECT_EQ(errorOf([&] { bob.s->decrypt("carol", 1, true, relabelled); }), kSessProtocol);
  }
  EXPECT_EQ(bob.s->exportState(), before);
}

TEST(ProvenSender, UnknownAddressesOfTheOldDecryptAreCapped) {
  Device bob("bob");
  const size_t empty = bob.s->exportState().size();
  for (int i = 0; i < 200; ++i) {
    Device stranger("alice");
    stranger.s->processPeerBundle("bob", 1, bob.publishedBundle(uint32_t(100 + i)));
    EXPECT_EQ(receive(bob, "alice", send(stranger, "bob", 1, "hi")), "hi");
  }
  size_t unnumbered = 0;
  for (const auto& [a, key] : bob.s->stores().identities)
    unnumbered += a.device >= SessionStores::kUnnumberedBase;
  EXPECT_EQ(unnumbered, SessionStores::kMaxUnnumbered);
  EXPECT_EQ(bob.s->stores().sessions.size(), SessionStores::kMaxUnnumbered);
  EXPECT_LT(bob.s->exportState().size(), empty + SessionStores::kMaxUnnumbered * 4000);
}

// ---- replaced devices and prekey rotation --------------------------------------------

TEST(ReplacedDevices, TheOldIdentityIsArchivedAndTheNewOneReachable) {
  Device alice("alice");
  auto bob = std::make_unique<Device>("bob");
  alice.s->processPeerBundle("bob", 1, bob->publishedBundle(1));
  EXPECT_EQ(receive(*bob, "alice", send(alice, "bob", 1, "before")), "before");
  const Bytes oldIdentity = bob->s->identityPublic();

  bob = std::make_unique<Device>("bob");  // reinstalled: a new identity
  EXPECT_EQ(errorOf([&] { alice.s->processPeerBundle("bob", 1, bob->publishedBundle(1)); }), kSessProtocol);
  alice.s->replacePeerDevice("bob", 1, bob->publishedBundle(1));
  ASSERT_EQ(alice.s->stores().archived.size(), 1u);
  EXPECT_EQ(alice.s->stores().archived[0].identity, oldIdentity);
  EXPECT_EQ(alice.s->stores().archived[0].address, (Address{"bob", 1}));
  EXPECT_EQ(alice.s->stores().identities.at(Address{"bob", 1}), bob->s->identityPublic());
  EXPECT_EQ(receive(*bob, "alice", send(alice, "bob", 1, "after")), "after");

  // Without a bundle the device is only archived: nothing can be sent to it.
  alice.s->replacePeerDevice("bob", 1, {});
  EXPECT_EQ(errorOf([&] { send(alice, "bob", 1, "gone"); }), kSessProtocol);
  EXPECT_TRUE(alice.s->peerDevices("bob").empty());
  EXPECT_EQ(alice.s->stores().archived.size(), 2u);
}

TEST(PrekeyRotation, OldPrekeysStayUntilTheSessionsMadeWithThemAreAnswered) {
  Device alice("alice"), bob("bob");
  const Bytes oldBundle = bob.publishedBundle(1);  // signed prekey 1, KEM prekey 1
  BundleFields next = BundleFields::decode(bob.s->generatePrekeyBundle(2, 2, 2));
  EXPECT_NE(next.signedPreKeyPublic, BundleFields::decode(oldBundle).signedPreKeyPublic);
  alice.s->processPeerBundle("bob", 1, oldBundle);
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "made with the old keys")), "made with the old keys");

  // Alice has not heard back: her set-up still names signed prekey 1 and KEM prekey 1.
  EXPECT_EQ(bob.s->retirePrekeys(2, 2), 0u);
  EXPECT_EQ(bob.s->stores().signedPreKeys.count(1), 1u);
  EXPECT_EQ(bob.s->stores().kemPreKeys.count(1), 1u);
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "still a prekey message")), "still a prekey message");

  // Bob answers, Alice's next message is an ordinary one: now they can go.
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  EXPECT_EQ(receive(alice, "bob", send(bob, "alice", 1, "answer")), "answer");
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "ordinary")), "ordinary");
  EXPECT_EQ(bob.s->retirePrekeys(1, 1), 0u);
  EXPECT_EQ(bob.s->retirePrekeys(2, 2), 2u);
  EXPECT_EQ(bob.s->stores().signedPreKeys.count(1), 0u);
  EXPECT_EQ(bob.s->stores().kemPreKeys.count(1), 0u);
  EXPECT_EQ(bob.s->stores().signedPreKeys.count(2), 1u);
  EXPECT_EQ(bob.s->stores().kemPreKeys.count(2), 1u);
  EXPECT_EQ(receive(bob, "alice", send(alice, "bob", 1, "the session goes on")), "the session goes on");
}

TEST(Sessions, NewFunctionsThroughTheFunctionTable) {
  Device alice("alice"), bob("bob");
  alice.s->processPeerBundle("bob", 1, bob.publishedBundle(1));
  bob.s->processPeerBundle("alice", 1, alice.publishedBundle(1));
  const Bytes ct = send(alice, "bob", 1, "hi");
  auto handle = [](Device& d) {
    SessionObject::retain(d.s);
    return uint64_t(reinterpret_cast<uintptr_t>(d.s));
  };
  Reply r = call(VELTO_FN_SESSION_DECRYPT_PROVEN,
                 Writer().u64(handle(bob)).text("alice").u32(1).u8(1).bytes(ct).u32(0));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.bytes(), ascii("hi"));
  EXPECT_EQ(r.bytes(), alice.s->identityPublic());
  EXPECT_EQ(r.u32(), 1u);

  Reply devices = call(VELTO_FN_SESSION_PEER_DEVICES, Writer().u64(handle(alice)).text("bob"));
  ASSERT_TRUE(devices.ok());
  EXPECT_EQ(devices.u32(), 1u);
  EXPECT_EQ(devices.u32(), 1u);
  EXPECT_EQ(devices.bytes(), bob.s->identityPublic());
  EXPECT_EQ(devices.u32(), uint32_t(PeerDeviceView::kHasSession | PeerDeviceView::kHybrid |
                                    PeerDeviceView::kAwaitingAnswer));

  EXPECT_TRUE(call(VELTO_FN_SESSION_REPLACE_PEER_DEVICE,
                   Writer().u64(handle(alice)).text("bob").u32(1).bytes(Bytes{}))
                  .ok());
  Reply retired = call(VELTO_FN_SESSION_RETIRE_PREKEYS, Writer().u64(handle(bob)).u32(1).u32(1));
  ASSERT_TRUE(retired.ok());
  EXPECT_EQ(retired.u32(), 0u);
  EXPECT_EQ(call(VELTO_FN_SESSION_REPLACE_PEER_DEVICE,
                 Writer().u64(handle(alice)).text("bob").u32(1).bytes(Bytes(3)))
                .errorIndex(),
            kSessBadInput);
}

}  // namespace
