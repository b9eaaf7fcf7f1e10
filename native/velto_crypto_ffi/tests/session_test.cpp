// End-to-end sessions: set-up from bundles, multi-device addressing, trust,
// export and import, and malformed input.
#include <curve.h>
#include <signal_protocol.h>

#include "bundle.h"
#include "session.h"
#include "test_util.h"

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
  badMagic[3] = 2;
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

}  // namespace
