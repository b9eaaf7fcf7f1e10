#include "session.h"

#include <curve.h>
#include <key_helper.h>
#include <protocol.h>
#include <ratchet.h>
#include <session_builder.h>
#include <session_cipher.h>
#include <session_pre_key.h>
#include <session_record.h>
#include <session_state.h>
#include <signal_protocol.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "bundle.h"
#include "mlkem1024.h"
#include "signal_provider.h"
#include "x3dh.h"

namespace velto::ffi {
namespace {

// ---- small RAII helpers over the protocol library's types -------------------

template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) SIGNAL_UNREF(p);
  }
  T** out() { return &p; }
  T* get() const { return p; }
};

struct Buffer {
  signal_buffer* p = nullptr;
  ~Buffer() {
    if (p) signal_buffer_bzero_free(p);
  }
  ByteView view() const { return p ? ByteView(signal_buffer_data(p), signal_buffer_len(p)) : ByteView(); }
  Bytes copy() const {
    auto v = view();
    return Bytes(v.begin(), v.end());
  }
};

// Maps a protocol library result to a session error.
[[noreturn]] void raise(int rc, const char* what) {
  std::string why = std::string(what) + " (code " + std::to_string(rc) + ")";
  switch (rc) {
    case SG_ERR_INVAL:
    case SG_ERR_INVALID_PROTO_BUF:
    case SG_ERR_INVALID_MESSAGE:
    case SG_ERR_INVALID_VERSION:
    case SG_ERR_LEGACY_MESSAGE:
      fail(kSessBadInput, why);
    case SG_ERR_DUPLICATE_MESSAGE:
    case SG_ERR_INVALID_KEY:
    case SG_ERR_INVALID_KEY_ID:
    case SG_ERR_INVALID_MAC:
    case SG_ERR_NO_SESSION:
    case SG_ERR_STALE_KEY_EXCHANGE:
    case SG_ERR_UNTRUSTED_IDENTITY:
    case SG_ERR_VRF_SIG_VERIF_FAILED:
      fail(kSessProtocol, why);
    default:
      fail(kSessInternal, why);
  }
}

inline void check(int rc, const char* what) {
  if (rc < 0) raise(rc, what);
}

int32_t deviceOf(uint32_t device) {
  if (device >= uint32_t(SessionStores::kUnnumberedBase)) fail(kSessBadInput, "device number out of range");
  return int32_t(device);
}

Address toAddress(const signal_protocol_address* a) {
  return Address{std::string(a->name, a->name_len), a->device_id};
}

SessionObject* self(void* ud) { return static_cast<SessionObject*>(ud); }

signal_buffer* makeBuffer(const Bytes& b) { return signal_buffer_create(b.data(), b.size()); }

// ---- in-memory stores ---------------------------------------------------------

int loadSession(signal_buffer** record, signal_buffer** userRecord, const signal_protocol_address* a,
                void* ud) {
  auto& m = self(ud)->mutableStores().sessions;
  auto it = m.find(toAddress(a));
  if (it == m.end()) return 0;
  *record = makeBuffer(it->second);
  if (userRecord) *userRecord = nullptr;
  return *record ? 1 : SG_ERR_NOMEM;
}

int subDeviceSessions(signal_int_list** sessions, const char* name, size_t nameLen, void* ud) {
  const std::string n(name, nameLen);
  signal_int_list* list = signal_int_list_alloc();
  if (!list) return SG_ERR_NOMEM;
  for (const auto& [addr, rec] : self(ud)->mutableStores().sessions)
    if (addr.name == n && addr.device != 1) signal_int_list_push_back(list, addr.device);
  *sessions = list;
  return int(signal_int_list_size(list));
}

int storeSession(const signal_protocol_address* a, uint8_t* record, size_t len, uint8_t*, size_t, void* ud) {
  self(ud)->mutableStores().sessions[toAddress(a)] = Bytes(record, record + len);
  return SG_SUCCESS;
}

int containsSession(const signal_protocol_address* a, void* ud) {
  return self(ud)->mutableStores().sessions.count(toAddress(a)) ? 1 : 0;
}

int deleteSession(const signal_protocol_address* a, void* ud) {
  return self(ud)->mutableStores().sessions.erase(toAddress(a)) ? 1 : 0;
}

int deleteAllSessions(const char* name, size_t nameLen, void* ud) {
  const std::string n(name, nameLen);
  return int(
      std::erase_if(self(ud)->mutableStores().sessions, [&](const auto& e) { return e.first.name == n; }));
}

template <class Map>
int loadKey(signal_buffer** record, uint32_t id, Map& m) {
  auto it = m.find(id);
  if (it == m.end()) return SG_ERR_INVALID_KEY_ID;
  *record = makeBuffer(it->second);
  return *record ? SG_SUCCESS : SG_ERR_NOMEM;
}

int loadPreKey(signal_buffer** r, uint32_t id, void* ud) {
  return loadKey(r, id, self(ud)->mutableStores().preKeys);
}
int storePreKey(uint32_t id, uint8_t* r, size_t len, void* ud) {
  self(ud)->mutableStores().preKeys[id] = Bytes(r, r + len);
  return SG_SUCCESS;
}
int containsPreKey(uint32_t id, void* ud) { return self(ud)->mutableStores().preKeys.count(id) ? 1 : 0; }
int removePreKey(uint32_t id, void* ud) {
  self(ud)->mutableStores().preKeys.erase(id);
  return SG_SUCCESS;
}

int loadSignedPreKey(signal_buffer** r, uint32_t id, void* ud) {
  return loadKey(r, id, self(ud)->mutableStores().signedPreKeys);
}
int storeSignedPreKey(uint32_t id, uint8_t* r, size_t len, void* ud) {
  self(ud)->mutableStores().signedPreKeys[id] = Bytes(r, r + len);
  return SG_SUCCESS;
}
int containsSignedPreKey(uint32_t id, void* ud) {
  return self(ud)->mutableStores().signedPreKeys.count(id) ? 1 : 0;
}
int removeSignedPreKey(uint32_t id, void* ud) {
  self(ud)->mutableStores().signedPreKeys.erase(id);
  return SG_SUCCESS;
}

int identityKeyPair(signal_buffer** pub, signal_buffer** priv, void* ud) {
  *pub = makeBuffer(self(ud)->identityPublic());
  *priv = makeBuffer(self(ud)->identityPrivate());
  return (*pub && *priv) ? SG_SUCCESS : SG_ERR_NOMEM;
}

int localRegistrationId(void* ud, uint32_t* id) {
  *id = self(ud)->registrationId();
  return SG_SUCCESS;
}

int saveIdentity(const signal_protocol_address* a, uint8_t* key, size_t len, void* ud) {
  auto& m = self(ud)->mutableStores().identities;
  if (key)
    m[toAddress(a)] = Bytes(key, key + len);
  else
    m.erase(toAddress(a));
  return SG_SUCCESS;
}

// A device address keeps the identity it was first seen with: a different
// key is refused (the protocol library then reports an untrusted identity)
// instead of being taken over silently.
int isTrustedIdentity(const signal_protocol_address* a, uint8_t* key, size_t len, void* ud) {
  auto& m = self(ud)->mutableStores().identities;
  auto it = m.find(toAddress(a));
  if (it == m.end()) return 1;
  return it->second.size() == len && std::memcmp(it->second.data(), key, len) == 0 ? 1 : 0;
}

void lockFn(void* ud) { self(ud)->mutex().lock(); }
void unlockFn(void* ud) { self(ud)->mutex().unlock(); }

// ---- registry of live objects -------------------------------------------------

// Namespace-scope objects are built when the library loads, before the worker
// pool (a function-local static built at the first call), so they are torn
// down only after the pool has joined its workers.
std::mutex g_registryMutex;
std::unordered_map<SessionObject*, int> g_registry;
std::mutex& registryMutex() { return g_registryMutex; }
std::unordered_map<SessionObject*, int>& registry() { return g_registry; }

SessionObject* registerNew(SessionObject* s) {
  std::lock_guard g(registryMutex());
  registry()[s] = 1;
  return s;
}

// ---- identity and ciphertext formats ------------------------------------------

constexpr uint8_t kIdentityMagic[4] = {'V', 'I', 'D', 1};
constexpr uint8_t kStateMagicV1[4] = {'V', 'S', 'T', 1};
constexpr uint8_t kStateMagic[4] = {'V', 'S', 'T', 2};
constexpr uint8_t kCipherVersion = 1;        // ordinary and classic prekey messages
constexpr uint8_t kCipherVersionHybrid = 2;  // prekey messages of a hybrid set-up
constexpr size_t kPublicKeyBytes = 33;
constexpr size_t kPrivateKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

uint64_t nowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

bool allZero(const Bytes& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

Bytes serializeKey(const ec_public_key* key) {
  Buffer b;
  check(ec_public_key_serialize(&b.p, key), "key");
  return b.copy();
}

bool isUnnumbered(int32_t device) { return device >= SessionStores::kUnnumberedBase; }

}  // namespace

// Ciphertext of sessionEncrypt:
//   u8 version (1, or 2 for the prekey messages of a hybrid set-up),
//   u8 message type (3 prekey, 2 normal), u32 sender registration id,
//   bytes sender name (UTF-8), bytes sender identity public key (33),
//   version 2 only: u32 KEM prekey id, bytes KEM ciphertext (1568),
//   then the protocol message.
// The header lets the receiver find the session of the sending device
// without knowing its device number. Nothing in it is trusted: the identity
// that counts is the one the protocol message proves.
struct SessionObject::CipherParts {
  uint8_t version = 0;
  uint8_t type = 0;
  uint32_t registrationId = 0;
  std::string name;
  Bytes identity;
  uint32_t kemId = 0;  // version 2 only
  Bytes kemCiphertext;
  ByteView body;
  bool hybrid() const { return version == kCipherVersionHybrid; }
};

namespace {

SessionObject::CipherParts parseCipher(ByteView ct) {
  if (ct.size() < 2 || (ct[0] != kCipherVersion && ct[0] != kCipherVersionHybrid))
    fail(kSessBadInput, "unknown ciphertext format");
  SessionObject::CipherParts h;
  h.version = ct[0];
  h.type = ct[1];
  if (h.type != CIPHERTEXT_PREKEY_TYPE && h.type != CIPHERTEXT_SIGNAL_TYPE)
    fail(kSessBadInput, "unknown message type");
  if (h.hybrid() && h.type != CIPHERTEXT_PREKEY_TYPE) fail(kSessBadInput, "KEM part on an ordinary message");
  Reader r(ct.subspan(2));
  h.registrationId = r.u32();
  h.name = r.text();
  h.identity = r.byteCopy();
  if (h.identity.size() != kPublicKeyBytes) fail(kSessBadInput, "bad sender identity");
  if (h.hybrid()) {
    h.kemId = r.u32();
    h.kemCiphertext = r.byteCopy();
    if (h.kemId == 0 || h.kemCiphertext.size() != mlkem::kCiphertextBytes)
      fail(kSessBadInput, "bad KEM part");
  }
  const size_t headerLen = ct.size() - r.remaining();
  h.body = ct.subspan(headerLen);
  if (h.body.empty()) fail(kSessBadInput, "empty message");
  return h;
}

}  // namespace

// A bundle blob checked and decoded into keys.
struct SessionObject::ParsedBundle {
  BundleFields f;
  Ref<ec_public_key> identity, signedPre, oneTime;
  bool hasOneTime = false;
  bool hasKem = false;
};

// ---- lifetime ---------------------------------------------------------------------

void SessionObject::retain(void* p) {
  std::lock_guard g(registryMutex());
  auto it = registry().find(static_cast<SessionObject*>(p));
  if (it != registry().end()) ++it->second;
}

void SessionObject::release(void* p) {
  SessionObject* dead = nullptr;
  {
    std::lock_guard g(registryMutex());
    auto it = registry().find(static_cast<SessionObject*>(p));
    if (it == registry().end()) return;
    if (--it->second == 0) {
      dead = it->first;
      registry().erase(it);
    }
  }
  delete dead;
}

SessionObject* SessionObject::adoptArgument(uint64_t raw) {
  auto* p = reinterpret_cast<SessionObject*>(static_cast<uintptr_t>(raw));
  std::lock_guard g(registryMutex());
  return registry().count(p) ? p : nullptr;
}

size_t SessionObject::liveCount() {
  std::lock_guard g(registryMutex());
  return registry().size();
}

SessionObject::SessionObject(std::string localName, uint32_t localDevice)
    : m_localName(std::move(localName)), m_localDevice(localDevice) {
  if (signal_context_create(&m_ctx, this) != 0) throw std::runtime_error("protocol context");
  signal_context_set_crypto_provider(m_ctx, &opensslCryptoProvider());
  signal_context_set_locking_functions(m_ctx, lockFn, unlockFn);
  if (signal_protocol_store_context_create(&m_store, m_ctx) != 0) throw std::runtime_error("protocol store");
  signal_protocol_session_store ss{loadSession,   subDeviceSessions, storeSession, containsSession,
                                   deleteSession, deleteAllSessions, nullptr,      this};
  signal_protocol_pre_key_store pk{loadPreKey, storePreKey, containsPreKey, removePreKey, nullptr, this};
  signal_protocol_signed_pre_key_store spk{loadSignedPreKey,   storeSignedPreKey, containsSignedPreKey,
                                           removeSignedPreKey, nullptr,           this};
  signal_protocol_identity_key_store ik{
      identityKeyPair, localRegistrationId, saveIdentity, isTrustedIdentity, nullptr, this};
  signal_protocol_store_context_set_session_store(m_store, &ss);
  signal_protocol_store_context_set_pre_key_store(m_store, &pk);
  signal_protocol_store_context_set_signed_pre_key_store(m_store, &spk);
  signal_protocol_store_context_set_identity_key_store(m_store, &ik);
}

SessionObject::~SessionObject() {
  if (m_identity) SIGNAL_UNREF(m_identity);
  if (m_store) signal_protocol_store_context_destroy(m_store);
  if (m_ctx) signal_context_destroy(m_ctx);
  sodium_memzero(m_identityPrivate.data(), m_identityPrivate.size());
}

// Parses exported identity bytes and checks that the two halves belong together.
void SessionObject::setUp(ByteView identity, uint32_t registrationId) {
  if (identity.size() != 4 + kPublicKeyBytes + kPrivateKeyBytes ||
      std::memcmp(identity.data(), kIdentityMagic, 4) != 0)
    fail(kSessBadInput, "malformed identity");
  Ref<ec_public_key> pub;
  Ref<ec_private_key> priv;
  Ref<ec_public_key> derived;
  if (curve_decode_point(pub.out(), identity.data() + 4, kPublicKeyBytes, m_ctx) != 0 ||
      curve_decode_private_point(priv.out(), identity.data() + 4 + kPublicKeyBytes, kPrivateKeyBytes,
                                 m_ctx) != 0 ||
      curve_generate_public_key(derived.out(), priv.get()) != 0 ||
      ec_public_key_compare(pub.get(), derived.get()) != 0)
    fail(kSessBadInput, "malformed identity");
  check(ratchet_identity_key_pair_create(&m_identity, pub.get(), priv.get()), "identity");
  m_identityPublic.assign(identity.begin() + 4, identity.begin() + 4 + kPublicKeyBytes);
  m_identityPrivate.assign(identity.begin() + 4 + kPublicKeyBytes, identity.end());
  m_registrationId = registrationId;
}

SessionObject* SessionObject::create(const std::string& localName, uint32_t localDevice) {
  std::unique_ptr<SessionObject> s(new SessionObject(localName, localDevice));
  Ref<ratchet_identity_key_pair> kp;
  check(signal_protocol_key_helper_generate_identity_key_pair(kp.out(), s->m_ctx), "identity generation");
  uint32_t regId = 0;
  check(signal_protocol_key_helper_generate_registration_id(&regId, 0, s->m_ctx), "registration id");
  Buffer pub, priv;
  check(ec_public_key_serialize(&pub.p, ratchet_identity_key_pair_get_public(kp.get())), "identity");
  check(ec_private_key_serialize(&priv.p, ratchet_identity_key_pair_get_private(kp.get())), "identity");
  Bytes id(kIdentityMagic, kIdentityMagic + 4);
  id.insert(id.end(), pub.view().begin(), pub.view().end());
  id.insert(id.end(), priv.view().begin(), priv.view().end());
  s->setUp(id, regId);
  sodium_memzero(id.data(), id.size());
  return registerNew(s.release());
}

SessionObject* SessionObject::fromIdentity(ByteView identity, uint32_t registrationId,
                                           const std::string& localName, uint32_t localDevice) {
  std::unique_ptr<SessionObject> s(new SessionObject(localName, localDevice));
  s->setUp(identity, registrationId);
  return registerNew(s.release());
}

SessionObject* SessionObject::fromState(ByteView identity, uint32_t registrationId,
                                        const std::string& localName, uint32_t localDevice, ByteView state) {
  std::unique_ptr<SessionObject> s(new SessionObject(localName, localDevice));
  s->setUp(identity, registrationId);
  s->importState(state);
  return registerNew(s.release());
}

// Runs f on a copy-on-failure basis: when f throws, the stores are put back as
// they were, so a failed operation changes nothing.
template <class F>
auto SessionObject::transaction(F&& f) {
  SessionStores saved = m_stores;
  try {
    return f();
  } catch (...) {
    m_stores = std::move(saved);
    throw;
  }
}

// ---- export / import ------------------------------------------------------------

Bytes SessionObject::exportIdentity() {
  std::lock_guard g(m_mutex);
  Bytes out(kIdentityMagic, kIdentityMagic + 4);
  out.insert(out.end(), m_identityPublic.begin(), m_identityPublic.end());
  out.insert(out.end(), m_identityPrivate.begin(), m_identityPrivate.end());
  return out;
}

// State layout (all integers u32 little-endian unless marked u64, byte strings
// u32 count + bytes):
//   "VST" 0x02, registration id, identity public key, next unnumbered device,
//   sessions:        count, then (name, device, record) each
//   one-time keys:   count, then (id, record) each
//   signed prekeys:  count, then (id, record) each
//   KEM prekeys:     count, then (id, public key, secret key, signature,
//                    u64 created ms) each
//   identities:      count, then (name, device, public key) each
//   pending KEM:     count, then (name, device, base key, KEM id, ciphertext)
//   KEM offered:     count, then identity public key each
//   hybrid set-ups:  count, then (name, device, base key) each
//   awaiting answer: count, then (name, device, base key, signed id, KEM id)
//   archived:        count, then (name, device, identity, record, u64 ms)
// Version 1 ("VST" 0x01) ends after the identities and has no creation time
// on KEM prekeys; it still imports.
Bytes SessionObject::exportState() {
  std::lock_guard g(m_mutex);
  const SessionStores& st = m_stores;
  Writer w;
  w.raw(ByteView(kStateMagic, 4)).u32(m_registrationId).bytes(m_identityPublic);
  w.u32(uint32_t(st.nextUnnumbered));
  w.u32(uint32_t(st.sessions.size()));
  for (const auto& [a, rec] : st.sessions) w.text(a.name).u32(uint32_t(a.device)).bytes(rec);
  w.u32(uint32_t(st.preKeys.size()));
  for (const auto& [id, rec] : st.preKeys) w.u32(id).bytes(rec);
  w.u32(uint32_t(st.signedPreKeys.size()));
  for (const auto& [id, rec] : st.signedPreKeys) w.u32(id).bytes(rec);
  w.u32(uint32_t(st.kemPreKeys.size()));
  for (const auto& [id, k] : st.kemPreKeys)
    w.u32(id).bytes(k.publicKey).bytes(k.secretKey).bytes(k.signature).u64(k.createdMs);
  w.u32(uint32_t(st.identities.size()));
  for (const auto& [a, key] : st.identities) w.text(a.name).u32(uint32_t(a.device)).bytes(key);
  w.u32(uint32_t(st.pendingKem.size()));
  for (const auto& [a, p] : st.pendingKem)
    w.text(a.name).u32(uint32_t(a.device)).bytes(p.baseKey).u32(p.kemId).bytes(p.ciphertext);
  w.u32(uint32_t(st.kemOffered.size()));
  for (const Bytes& id : st.kemOffered) w.bytes(id);
  w.u32(uint32_t(st.hybridBase.size()));
  for (const auto& [a, base] : st.hybridBase) w.text(a.name).u32(uint32_t(a.device)).bytes(base);
  w.u32(uint32_t(st.inboundUnacked.size()));
  for (const auto& [a, in] : st.inboundUnacked)
    w.text(a.name).u32(uint32_t(a.device)).bytes(in.baseKey).u32(in.signedPreKeyId).u32(in.kemPreKeyId);
  w.u32(uint32_t(st.archived.size()));
  for (const ArchivedDevice& d : st.archived)
    w.text(d.address.name)
        .u32(uint32_t(d.address.device))
        .bytes(d.identity)
        .bytes(d.session)
        .u64(d.archivedMs);
  return std::move(w.data());
}

void SessionObject::importState(ByteView state) {
  if (state.size() < 4) fail(kSessBadInput, "unknown state format");
  int version = 0;
  if (std::memcmp(state.data(), kStateMagic, 4) == 0)
    version = 2;
  else if (std::memcmp(state.data(), kStateMagicV1, 4) == 0)
    version = 1;
  else
    fail(kSessBadInput, "unknown state format");
  Reader r(state.subspan(4));
  // Every element takes at least this many bytes, so a count larger than the
  // rest of the input is malformed before anything is allocated.
  auto count = [&](size_t minElement) {
    const uint32_t n = r.u32();
    if (n > r.remaining() / minElement) fail(kSessBadInput, "state count exceeds its data");
    return n;
  };
  auto device = [&] {
    const uint32_t d = r.u32();
    if (d > uint32_t(INT32_MAX)) fail(kSessBadInput, "device out of range");
    return int32_t(d);
  };
  auto publicKey = [&](const char* what) {
    Bytes key = r.byteCopy();
    Ref<ec_public_key> parsed;
    if (key.size() != kPublicKeyBytes || curve_decode_point(parsed.out(), key.data(), key.size(), m_ctx) != 0)
      fail(kSessBadInput, std::string("malformed ") + what);
    return key;
  };
  auto sessionRecord = [&](bool mayBeEmpty) {
    auto rec = r.bytes();
    if (rec.empty() && mayBeEmpty) return Bytes();
    Ref<session_record> parsed;
    if (session_record_deserialize(parsed.out(), rec.data(), rec.size(), m_ctx) != 0)
      fail(kSessBadInput, "malformed session record");
    return Bytes(rec.begin(), rec.end());
  };
  if (r.u32() != m_registrationId) fail(kSessBadInput, "state belongs to another registration id");
  auto pub = r.bytes();
  if (!std::equal(pub.begin(), pub.end(), m_identityPublic.begin(), m_identityPublic.end()))
    fail(kSessBadInput, "state belongs to another identity");
  SessionStores st;
  const uint32_t next = r.u32();
  if (next < uint32_t(SessionStores::kUnnumberedBase) || next > uint32_t(INT32_MAX))
    fail(kSessBadInput, "bad device counter");
  st.nextUnnumbered = int32_t(next);
  for (uint32_t n = count(12); n--;) {
    Address a{r.text(), device()};
    Bytes rec = sessionRecord(false);
    if (!st.sessions.emplace(std::move(a), std::move(rec)).second) fail(kSessBadInput, "duplicate session");
  }
  for (uint32_t n = count(8); n--;) {
    const uint32_t id = r.u32();
    auto rec = r.bytes();
    Ref<session_pre_key> parsed;
    if (session_pre_key_deserialize(parsed.out(), rec.data(), rec.size(), m_ctx) != 0 ||
        session_pre_key_get_id(parsed.get()) != id)
      fail(kSessBadInput, "malformed prekey");
    if (!st.preKeys.emplace(id, Bytes(rec.begin(), rec.end())).second)
      fail(kSessBadInput, "duplicate prekey");
  }
  for (uint32_t n = count(8); n--;) {
    const uint32_t id = r.u32();
    auto rec = r.bytes();
    Ref<session_signed_pre_key> parsed;
    if (session_signed_pre_key_deserialize(parsed.out(), rec.data(), rec.size(), m_ctx) != 0 ||
        session_signed_pre_key_get_id(parsed.get()) != id)
      fail(kSessBadInput, "malformed signed prekey");
    if (!st.signedPreKeys.emplace(id, Bytes(rec.begin(), rec.end())).second)
      fail(kSessBadInput, "duplicate signed prekey");
  }
  const uint64_t importedAt = nowMs();
  for (uint32_t n = count(16); n--;) {
    const uint32_t id = r.u32();
    KemPreKey k{r.byteCopy(), r.byteCopy(), r.byteCopy()};
    // A version-1 key has no creation time: it counts from now, so that a
    // rotation does not retire it before peers holding it have had time.
    k.createdMs = version >= 2 ? r.u64() : importedAt;
    if (!mlkem::encapsKeyValid(k.publicKey) || !mlkem::decapsKeyValid(k.secretKey) ||
        !std::equal(k.publicKey.begin(), k.publicKey.end(), k.secretKey.begin() + 1536) ||
        k.signature.size() != kSignatureBytes)
      fail(kSessBadInput, "malformed KEM prekey");
    if (!st.kemPreKeys.emplace(id, std::move(k)).second) fail(kSessBadInput, "duplicate KEM prekey");
  }
  for (uint32_t n = count(12); n--;) {
    Address a{r.text(), device()};
    Bytes key = publicKey("identity key");
    if (!st.identities.emplace(std::move(a), std::move(key)).second)
      fail(kSessBadInput, "duplicate identity");
  }
  if (version >= 2) {
    for (uint32_t n = count(20); n--;) {
      Address a{r.text(), device()};
      PendingKem p;
      p.baseKey = publicKey("base key");
      p.kemId = r.u32();
      p.ciphertext = r.byteCopy();
      if (p.ciphertext.size() != mlkem::kCiphertextBytes) fail(kSessBadInput, "malformed KEM ciphertext");
      if (!st.pendingKem.emplace(std::move(a), std::move(p)).second)
        fail(kSessBadInput, "duplicate KEM part");
    }
    for (uint32_t n = count(4); n--;)
      if (!st.kemOffered.insert(publicKey("identity key")).second) fail(kSessBadInput, "duplicate identity");
    for (uint32_t n = count(12); n--;) {
      Address a{r.text(), device()};
      Bytes base = publicKey("base key");
      if (!st.hybridBase.emplace(std::move(a), std::move(base)).second)
        fail(kSessBadInput, "duplicate set-up");
    }
    for (uint32_t n = count(20); n--;) {
      Address a{r.text(), device()};
      InboundSetUp in;
      in.baseKey = publicKey("base key");
      in.signedPreKeyId = r.u32();
      in.kemPreKeyId = r.u32();
      if (!st.inboundUnacked.emplace(std::move(a), std::move(in)).second)
        fail(kSessBadInput, "duplicate set-up");
    }
    for (uint32_t n = count(24); n--;) {
      ArchivedDevice d;
      d.address = Address{r.text(), device()};
      d.identity = publicKey("identity key");
      d.session = sessionRecord(true);
      d.archivedMs = r.u64();
      st.archived.push_back(std::move(d));
    }
  }
  r.end();
  m_stores = std::move(st);
}

int32_t SessionObject::externalSize() {
  std::lock_guard g(m_mutex);
  size_t n = 4096;
  for (const auto& [a, rec] : m_stores.sessions) n += rec.size() + a.name.size();
  n += m_stores.preKeys.size() * 80 + m_stores.signedPreKeys.size() * 160 + m_stores.kemPreKeys.size() * 4800;
  return int32_t(std::min<size_t>(n, INT32_MAX));
}

// ---- bundles ----------------------------------------------------------------------

// A prekey id that already exists keeps its key: the service may still hand
// out the published copy, and a peer that used it must find the same key here.
Bytes SessionObject::generatePrekeyBundle(uint32_t oneTimeId, uint32_t signedId, uint32_t kemId) {
  std::lock_guard g(m_mutex);
  return transaction([&] {
    BundleFields f;
    f.registrationId = m_registrationId;
    f.deviceId = m_localDevice;
    f.oneTimePreKeyId = oneTimeId;
    f.signedPreKeyId = signedId;
    f.kemPreKeyId = kemId;
    f.identityPublicKey = m_identityPublic;

    if (oneTimeId == 0) {
      f.oneTimePreKeyPublic.assign(BundleFields::kOneTimeZeroFill, 0);
    } else {
      Ref<session_pre_key> pk;
      if (auto it = m_stores.preKeys.find(oneTimeId); it != m_stores.preKeys.end()) {
        check(session_pre_key_deserialize(pk.out(), it->second.data(), it->second.size(), m_ctx), "prekey");
      } else {
        Ref<ec_key_pair> kp;
        check(curve_generate_key_pair(m_ctx, kp.out()), "prekey generation");
        check(session_pre_key_create(pk.out(), oneTimeId, kp.get()), "prekey generation");
        check(signal_protocol_pre_key_store_key(m_store, pk.get()), "prekey store");
      }
      Buffer b;
      check(ec_public_key_serialize(&b.p, ec_key_pair_get_public(session_pre_key_get_key_pair(pk.get()))),
            "prekey");
      f.oneTimePreKeyPublic = b.copy();
    }

    {
      Ref<session_signed_pre_key> spk;
      if (auto it = m_stores.signedPreKeys.find(signedId); it != m_stores.signedPreKeys.end()) {
        check(session_signed_pre_key_deserialize(spk.out(), it->second.data(), it->second.size(), m_ctx),
              "signed prekey");
      } else {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        check(signal_protocol_key_helper_generate_signed_pre_key(spk.out(), m_identity, signedId,
                                                                 uint64_t(now), m_ctx),
              "signed prekey generation");
        check(signal_protocol_signed_pre_key_store_key(m_store, spk.get()), "signed prekey store");
      }
      Buffer b;
      check(ec_public_key_serialize(&b.p,
                                    ec_key_pair_get_public(session_signed_pre_key_get_key_pair(spk.get()))),
            "signed prekey");
      f.signedPreKeyPublic = b.copy();
      const uint8_t* sig = session_signed_pre_key_get_signature(spk.get());
      f.signedPreKeySignature.assign(sig, sig + session_signed_pre_key_get_signature_len(spk.get()));
    }

    if (kemId == 0) {
      f.kemPreKeyPublic.assign(BundleFields::kKemPublicZeroFill, 0);
      f.kemPreKeySignature.assign(BundleFields::kKemSignatureZeroFill, 0);
    } else {
      auto it = m_stores.kemPreKeys.find(kemId);
      if (it == m_stores.kemPreKeys.end()) {
        uint8_t seeds[64];
        randombytes_buf(seeds, sizeof seeds);
        KemPreKey k;
        k.createdMs = nowMs();
        mlkem::EncapsKey ek;
        mlkem::DecapsKey dk;
        mlkem::keygen(seeds, seeds + 32, ek, dk);
        sodium_memzero(seeds, sizeof seeds);
        k.publicKey.assign(ek.begin(), ek.end());
        k.secretKey.assign(dk.begin(), dk.end());
        sodium_memzero(dk.data(), dk.size());
        Buffer sig;
        check(curve_calculate_signature(m_ctx, &sig.p, ratchet_identity_key_pair_get_private(m_identity),
                                        k.publicKey.data(), k.publicKey.size()),
              "KEM prekey signature");
        k.signature = sig.copy();
        it = m_stores.kemPreKeys.emplace(kemId, std::move(k)).first;
      }
      f.kemPreKeyPublic = it->second.publicKey;
      f.kemPreKeySignature = it->second.signature;
    }
    return f.encode();
  });
}

namespace {

// Checks a bundle blob and decodes its keys; nothing in the session changes.
std::unique_ptr<SessionObject::ParsedBundle> parseBundle(ByteView blob, signal_context* ctx) {
  auto b = std::make_unique<SessionObject::ParsedBundle>();
  b->f = BundleFields::decode(blob);
  const BundleFields& f = b->f;
  if (f.identityPublicKey.size() != kPublicKeyBytes ||
      curve_decode_point(b->identity.out(), f.identityPublicKey.data(), f.identityPublicKey.size(), ctx) != 0)
    fail(kSessBadInput, "malformed identity key in bundle");
  if (f.signedPreKeyPublic.size() != kPublicKeyBytes ||
      curve_decode_point(b->signedPre.out(), f.signedPreKeyPublic.data(), f.signedPreKeyPublic.size(), ctx) !=
          0)
    fail(kSessBadInput, "malformed signed prekey in bundle");
  if (f.signedPreKeySignature.size() != kSignatureBytes)
    fail(kSessBadInput, "malformed signed prekey signature");
  // A part with id 0 or an all-zero key is absent (the service had none).
  b->hasOneTime = f.oneTimePreKeyId != 0 && !allZero(f.oneTimePreKeyPublic);
  if (b->hasOneTime && (f.oneTimePreKeyPublic.size() != kPublicKeyBytes ||
                        curve_decode_point(b->oneTime.out(), f.oneTimePreKeyPublic.data(),
                                           f.oneTimePreKeyPublic.size(), ctx) != 0))
    fail(kSessBadInput, "malformed one-time prekey in bundle");
  b->hasKem = f.kemPreKeyId != 0 && !allZero(f.kemPreKeyPublic);
  if (b->hasKem) {
    if (!mlkem::encapsKeyValid(f.kemPreKeyPublic) || f.kemPreKeySignature.size() != kSignatureBytes)
      fail(kSessBadInput, "malformed KEM prekey in bundle");
    if (curve_verify_signature(b->identity.get(), f.kemPreKeyPublic.data(), f.kemPreKeyPublic.size(),
                               f.kemPreKeySignature.data(), f.kemPreKeySignature.size()) != 1)
      fail(kSessProtocol, "KEM prekey signature does not verify");
  }
  return b;
}

}  // namespace

bool SessionObject::boundToOtherName(const Bytes& identity, const std::string& name) const {
  for (const auto& [a, key] : m_stores.identities)
    if (a.name != name && key == identity) return true;
  return false;
}

// Sets up a new session with the device from its bundle (the session's
// initiator side). A hybrid set-up when the bundle carries a KEM prekey.
void SessionObject::setUpFromBundle(const Address& addr, const ParsedBundle& b) {
  const BundleFields& f = b.f;
  if (auto it = m_stores.identities.find(addr);
      it != m_stores.identities.end() && it->second != f.identityPublicKey)
    fail(kSessProtocol, "the device's identity key changed");
  if (curve_verify_signature(b.identity.get(), f.signedPreKeyPublic.data(), f.signedPreKeyPublic.size(),
                             f.signedPreKeySignature.data(), f.signedPreKeySignature.size()) != 1)
    fail(kSessProtocol, "signed prekey signature does not verify");

  signal_protocol_address a{addr.name.c_str(), addr.name.size(), addr.device};
  Ref<session_record> record;
  check(signal_protocol_session_load_session(m_store, record.out(), &a), "loading the session");
  Ref<ec_key_pair> base;
  check(curve_generate_key_pair(m_ctx, base.out()), "base key");

  mlkem::Ciphertext kemCt{};
  mlkem::SharedSecret kemSecret{};
  if (b.hasKem) {
    uint8_t m[32];
    randombytes_buf(m, sizeof m);
    const bool ok = mlkem::encaps(f.kemPreKeyPublic, m, kemCt, kemSecret);
    sodium_memzero(m, sizeof m);
    if (!ok) fail(kSessBadInput, "malformed KEM prekey in bundle");
  }
  if (!session_record_is_fresh(record.get()))
    check(session_record_archive_current_state(record.get()), "archiving the session");
  session_state* state = session_record_get_state(record.get());
  const int rc = x3dh::initiatorInitialize(state, m_identity, base.get(), b.identity.get(), b.signedPre.get(),
                                           b.hasOneTime ? b.oneTime.get() : nullptr,
                                           b.hasKem ? kemSecret.data() : nullptr, m_ctx);
  sodium_memzero(kemSecret.data(), kemSecret.size());
  check(rc, "session set-up");
  ec_public_key* basePub = ec_key_pair_get_public(base.get());
  const uint32_t oneTimeId = f.oneTimePreKeyId;
  session_state_set_unacknowledged_pre_key_message(state, b.hasOneTime ? &oneTimeId : nullptr,
                                                   f.signedPreKeyId, basePub);
  session_state_set_local_registration_id(state, m_registrationId);
  session_state_set_remote_registration_id(state, f.registrationId);
  session_state_set_alice_base_key(state, basePub);
  check(signal_protocol_session_store_session(m_store, &a, record.get()), "storing the session");
  m_stores.identities[addr] = f.identityPublicKey;

  const Bytes baseKey = serializeKey(basePub);
  if (b.hasKem) {
    m_stores.pendingKem[addr] = PendingKem{baseKey, f.kemPreKeyId, Bytes(kemCt.begin(), kemCt.end())};
    m_stores.hybridBase[addr] = baseKey;
    m_stores.kemOffered.insert(f.identityPublicKey);
  } else {
    m_stores.pendingKem.erase(addr);
    m_stores.hybridBase.erase(addr);
  }
}

void SessionObject::processPeerBundle(const std::string& name, uint32_t device, ByteView blob) {
  std::lock_guard g(m_mutex);
  const Address addr{name, deviceOf(device)};
  const auto b = parseBundle(blob, m_ctx);
  const Bytes& identity = b->f.identityPublicKey;
  if (boundToOtherName(identity, name))
    fail(kSessProtocol, "the bundle's identity belongs to another account");
  // A device that once offered a KEM prekey never gets a classic session.
  if (!b->hasKem && m_stores.kemOffered.count(identity)) fail(kSessProtocol, "bundle without its KEM prekey");

  transaction([&] {
    // A device that opened a session with us before we had its bundle sits at
    // an unnumbered address; give that session the device's real number.
    if (!m_stores.sessions.count(addr) && !m_stores.identities.count(addr)) {
      for (auto it = m_stores.identities.begin(); it != m_stores.identities.end(); ++it) {
        const Address other = it->first;
        if (other.name == name && isUnnumbered(other.device) && it->second == identity) {
          auto move = [&](auto& map) {
            if (auto s = map.find(other); s != map.end()) {
              map[addr] = std::move(s->second);
              map.erase(s);
            }
          };
          move(m_stores.sessions);
          move(m_stores.identities);
          move(m_stores.pendingKem);
          move(m_stores.hybridBase);
          move(m_stores.inboundUnacked);
          break;
        }
      }
    }
    setUpFromBundle(addr, *b);
  });
}

void SessionObject::forgetAddress(const Address& addr) {
  m_stores.sessions.erase(addr);
  m_stores.identities.erase(addr);
  m_stores.pendingKem.erase(addr);
  m_stores.hybridBase.erase(addr);
  m_stores.inboundUnacked.erase(addr);
}

void SessionObject::archiveAddress(const Address& addr) {
  auto id = m_stores.identities.find(addr);
  auto rec = m_stores.sessions.find(addr);
  if (id == m_stores.identities.end() && rec == m_stores.sessions.end()) return;
  ArchivedDevice d;
  d.address = addr;
  if (id != m_stores.identities.end()) d.identity = id->second;
  if (rec != m_stores.sessions.end()) d.session = rec->second;
  d.archivedMs = nowMs();
  // A session without a known identity cannot be told apart later; only
  // devices with an identity are worth keeping.
  if (!d.identity.empty()) {
    m_stores.archived.push_back(std::move(d));
    if (m_stores.archived.size() > SessionStores::kMaxArchived)
      m_stores.archived.erase(m_stores.archived.begin(),
                              m_stores.archived.end() - SessionStores::kMaxArchived);
  }
  forgetAddress(addr);
}

void SessionObject::replacePeerDevice(const std::string& name, uint32_t device, ByteView blob) {
  std::lock_guard g(m_mutex);
  const Address addr{name, deviceOf(device)};
  std::unique_ptr<ParsedBundle> b;
  if (!blob.empty()) {
    b = parseBundle(blob, m_ctx);
    const Bytes& identity = b->f.identityPublicKey;
    if (boundToOtherName(identity, name))
      fail(kSessProtocol, "the bundle's identity belongs to another account");
    if (!b->hasKem && m_stores.kemOffered.count(identity))
      fail(kSessProtocol, "bundle without its KEM prekey");
  }
  transaction([&] {
    archiveAddress(addr);
    if (b) setUpFromBundle(addr, *b);
  });
}

std::vector<PeerDeviceView> SessionObject::peerDevices(const std::string& name) {
  std::lock_guard g(m_mutex);
  std::set<int32_t> devices;
  for (const auto& [a, key] : m_stores.identities)
    if (a.name == name) devices.insert(a.device);
  for (const auto& [a, rec] : m_stores.sessions)
    if (a.name == name) devices.insert(a.device);
  std::vector<PeerDeviceView> out;
  for (int32_t device : devices) {
    const Address addr{name, device};
    PeerDeviceView v;
    v.device = device;
    if (auto it = m_stores.identities.find(addr); it != m_stores.identities.end()) v.identity = it->second;
    if (isUnnumbered(device)) v.flags |= PeerDeviceView::kUnnumbered;
    if (auto it = m_stores.sessions.find(addr); it != m_stores.sessions.end()) {
      v.flags |= PeerDeviceView::kHasSession;
      Ref<session_record> record;
      check(session_record_deserialize(record.out(), it->second.data(), it->second.size(), m_ctx), "session");
      session_state* state = session_record_get_state(record.get());
      if (session_state_has_unacknowledged_pre_key_message(state)) v.flags |= PeerDeviceView::kAwaitingAnswer;
      const ec_public_key* base = session_state_get_alice_base_key(state);
      auto hybrid = m_stores.hybridBase.find(addr);
      if (base && hybrid != m_stores.hybridBase.end() && serializeKey(base) == hybrid->second)
        v.flags |= PeerDeviceView::kHybrid;
    }
    out.push_back(std::move(v));
  }
  return out;
}

uint32_t SessionObject::retirePrekeys(uint32_t keepSignedFrom, uint32_t keepKemFrom) {
  std::lock_guard g(m_mutex);
  return transaction([&] {
    std::set<uint32_t> signedInUse, kemInUse;
    for (const auto& [a, in] : m_stores.inboundUnacked) {
      signedInUse.insert(in.signedPreKeyId);
      if (in.kemPreKeyId) kemInUse.insert(in.kemPreKeyId);
    }
    uint32_t removed = 0;
    for (auto it = m_stores.signedPreKeys.begin(); it != m_stores.signedPreKeys.end();) {
      if (it->first < keepSignedFrom && !signedInUse.count(it->first)) {
        it = m_stores.signedPreKeys.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    for (auto it = m_stores.kemPreKeys.begin(); it != m_stores.kemPreKeys.end();) {
      if (it->first < keepKemFrom && !kemInUse.count(it->first)) {
        sodium_memzero(it->second.secretKey.data(), it->second.secretKey.size());
        it = m_stores.kemPreKeys.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  });
}

// ---- messages ------------------------------------------------------------------

std::pair<bool, Bytes> SessionObject::encrypt(const std::string& name, uint32_t device, ByteView plaintext) {
  std::lock_guard g(m_mutex);
  const Address addr{name, deviceOf(device)};
  return transaction([&] {
    if (!m_stores.sessions.count(addr)) fail(kSessProtocol, "no session with that device");
    signal_protocol_address a{addr.name.c_str(), addr.name.size(), addr.device};
    session_cipher* cipher = nullptr;
    check(session_cipher_create(&cipher, m_store, &a, m_ctx), "session cipher");
    Ref<ciphertext_message> msg;
    const int rc = session_cipher_encrypt(cipher, plaintext.data(), plaintext.size(), msg.out());
    session_cipher_free(cipher);
    check(rc, "encrypting");
    const int type = ciphertext_message_get_type(msg.get());
    // Until the peer answers, every message repeats the set-up, and the KEM
    // ciphertext of a hybrid set-up goes with it.
    const PendingKem* kem = nullptr;
    if (type == CIPHERTEXT_PREKEY_TYPE) {
      auto it = m_stores.pendingKem.find(addr);
      if (it != m_stores.pendingKem.end()) {
        const auto* pre = reinterpret_cast<const pre_key_signal_message*>(msg.get());
        if (serializeKey(pre_key_signal_message_get_base_key(pre)) == it->second.baseKey) kem = &it->second;
      }
    } else {
      m_stores.pendingKem.erase(addr);
    }
    signal_buffer* body = ciphertext_message_get_serialized(msg.get());
    Writer w;
    w.u8(kem ? kCipherVersionHybrid : kCipherVersion).u8(uint8_t(type)).u32(m_registrationId);
    w.text(m_localName).bytes(m_identityPublic);
    if (kem) w.u32(kem->kemId).bytes(kem->ciphertext);
    w.raw(ByteView(signal_buffer_data(body), signal_buffer_len(body)));
    return std::pair<bool, Bytes>(type == CIPHERTEXT_PREKEY_TYPE, std::move(w.data()));
  });
}

// Decrypts at one address; on a prekey message that starts a new session,
// sets that session up first (hybrid when the message carries a KEM part).
// Callers run it inside a transaction.
Bytes SessionObject::decryptAt(const Address& addr, const CipherParts& h) {
  signal_protocol_address a{addr.name.c_str(), addr.name.size(), addr.device};
  Buffer plain;
  if (h.type != CIPHERTEXT_PREKEY_TYPE) {
    Ref<signal_message> m;
    int rc = signal_message_deserialize(m.out(), h.body.data(), h.body.size(), m_ctx);
    session_cipher* cipher = nullptr;
    if (rc == 0) rc = session_cipher_create(&cipher, m_store, &a, m_ctx);
    if (rc == 0) rc = session_cipher_decrypt_signal_message(cipher, m.get(), nullptr, &plain.p);
    if (cipher) session_cipher_free(cipher);
    check(rc, "decrypting");
    // An ordinary message: the peer has our answer to its set-up.
    m_stores.inboundUnacked.erase(addr);
    return plain.copy();
  }

  Ref<pre_key_signal_message> m;
  check(pre_key_signal_message_deserialize(m.out(), h.body.data(), h.body.size(), m_ctx), "decrypting");
  if (serializeKey(pre_key_signal_message_get_identity_key(m.get())) != h.identity)
    fail(kSessProtocol, "the message names another identity than its header");
  if (pre_key_signal_message_get_message_version(m.get()) != CIPHERTEXT_CURRENT_VERSION)
    fail(kSessBadInput, "unsupported message version");
  ec_public_key* baseKey = pre_key_signal_message_get_base_key(m.get());
  const uint32_t signedId = pre_key_signal_message_get_signed_pre_key_id(m.get());
  Ref<session_record> record;
  check(signal_protocol_session_load_session(m_store, record.out(), &a), "loading the session");
  const bool setUp = !session_record_has_session_state(record.get(), CIPHERTEXT_CURRENT_VERSION, baseKey);
  std::optional<uint32_t> oneTimeId;
  if (setUp) {
    if (!h.hybrid() && m_stores.kemOffered.count(h.identity))
      fail(kSessProtocol, "classic set-up from a device that uses KEM prekeys");
    if (auto it = m_stores.identities.find(addr); it != m_stores.identities.end() && it->second != h.identity)
      fail(kSessProtocol, "the device's identity key changed");
    Ref<session_signed_pre_key> spk;
    check(signal_protocol_signed_pre_key_load_key(m_store, spk.out(), signedId), "signed prekey");
    Ref<session_pre_key> otk;
    if (pre_key_signal_message_has_pre_key_id(m.get())) {
      oneTimeId = pre_key_signal_message_get_pre_key_id(m.get());
      check(signal_protocol_pre_key_load_key(m_store, otk.out(), *oneTimeId), "one-time prekey");
    }
    mlkem::SharedSecret kemSecret{};
    if (h.hybrid()) {
      auto k = m_stores.kemPreKeys.find(h.kemId);
      if (k == m_stores.kemPreKeys.end()) fail(kSessProtocol, "unknown KEM prekey");
      // A wrong ciphertext gives another secret (implicit rejection), and the
      // message then fails to authenticate below.
      if (!mlkem::decaps(k->second.secretKey, h.kemCiphertext, kemSecret))
        fail(kSessBadInput, "malformed KEM ciphertext");
    }
    if (!session_record_is_fresh(record.get()))
      check(session_record_archive_current_state(record.get()), "archiving the session");
    session_state* state = session_record_get_state(record.get());
    const int rc =
        x3dh::responderInitialize(state, m_identity, session_signed_pre_key_get_key_pair(spk.get()),
                                  otk.get() ? session_pre_key_get_key_pair(otk.get()) : nullptr,
                                  pre_key_signal_message_get_identity_key(m.get()), baseKey,
                                  h.hybrid() ? kemSecret.data() : nullptr, m_ctx);
    sodium_memzero(kemSecret.data(), kemSecret.size());
    check(rc, "session set-up");
    session_state_set_local_registration_id(state, m_registrationId);
    session_state_set_remote_registration_id(state, pre_key_signal_message_get_registration_id(m.get()));
    session_state_set_alice_base_key(state, baseKey);
    check(signal_protocol_session_store_session(m_store, &a, record.get()), "storing the session");
    m_stores.identities[addr] = h.identity;
  }

  // The protocol library finds the session set up above and decrypts in it.
  session_cipher* cipher = nullptr;
  int rc = session_cipher_create(&cipher, m_store, &a, m_ctx);
  if (rc == 0) rc = session_cipher_decrypt_pre_key_signal_message(cipher, m.get(), nullptr, &plain.p);
  if (cipher) session_cipher_free(cipher);
  check(rc, "decrypting");
  if (setUp) {
    if (oneTimeId) m_stores.preKeys.erase(*oneTimeId);
    const Bytes base = serializeKey(baseKey);
    m_stores.inboundUnacked[addr] = InboundSetUp{base, signedId, h.hybrid() ? h.kemId : 0};
    if (h.hybrid()) {
      m_stores.hybridBase[addr] = base;
      m_stores.kemOffered.insert(h.identity);
    } else {
      m_stores.hybridBase.erase(addr);
    }
  }
  return plain.copy();
}

namespace {

// The devices of `name` known by `identity`; `hint` first.
std::vector<int32_t> candidatesOf(const SessionStores& st, const std::string& name, const Bytes& identity,
                                  uint32_t hint, bool numberedOnly) {
  std::vector<int32_t> out;
  for (const auto& [a, key] : st.identities)
    if (a.name == name && key == identity && !(numberedOnly && isUnnumbered(a.device)))
      out.push_back(a.device);
  std::stable_partition(out.begin(), out.end(), [&](int32_t d) { return uint32_t(d) == hint; });
  return out;
}

}  // namespace

Bytes SessionObject::decrypt(const std::string& senderName, uint32_t deviceHint, bool prekeyFlag,
                             ByteView ct) {
  std::lock_guard g(m_mutex);
  const CipherParts h = parseCipher(ct);
  if (h.name != senderName) fail(kSessProtocol, "ciphertext is from another sender");
  const bool isPreKey = h.type == CIPHERTEXT_PREKEY_TYPE;
  if (isPreKey != prekeyFlag) fail(kSessBadInput, "prekey flag does not match the ciphertext");
  if (boundToOtherName(h.identity, senderName))
    fail(kSessProtocol, "the identity belongs to another account");

  const std::vector<int32_t> candidates = candidatesOf(m_stores, senderName, h.identity, deviceHint, false);
  if (candidates.empty()) {
    if (!isPreKey) fail(kSessProtocol, "no session with the sending device");
    // First message of a device whose bundle we have not processed: it gets
    // an unnumbered address of its own. Such addresses are capped: the
    // oldest goes first, so a flood of strangers cannot grow the state.
    const int32_t device = m_stores.nextUnnumbered;
    if (device == INT32_MAX) fail(kSessInternal, "device numbers exhausted");
    return transaction([&] {
      std::set<Address> unnumbered;
      for (const auto& [a, key] : m_stores.identities)
        if (isUnnumbered(a.device)) unnumbered.insert(a);
      for (const auto& [a, rec] : m_stores.sessions)
        if (isUnnumbered(a.device)) unnumbered.insert(a);
      while (unnumbered.size() >= SessionStores::kMaxUnnumbered) {
        const Address oldest =
            *std::min_element(unnumbered.begin(), unnumbered.end(),
                              [](const Address& x, const Address& y) { return x.device < y.device; });
        if (auto id = m_stores.identities.find(oldest); id != m_stores.identities.end()) {
          const Bytes key = id->second;
          forgetAddress(oldest);
          if (std::none_of(m_stores.identities.begin(), m_stores.identities.end(),
                           [&](const auto& e) { return e.second == key; }))
            m_stores.kemOffered.erase(key);
        } else {
          forgetAddress(oldest);
        }
        unnumbered.erase(oldest);
      }
      Bytes out = decryptAt(Address{senderName, device}, h);
      m_stores.nextUnnumbered = device + 1;
      return out;
    });
  }
  std::optional<CallError> first;
  for (int32_t device : candidates) {
    try {
      return transaction([&] { return decryptAt(Address{senderName, device}, h); });
    } catch (const CallError& e) {
      if (!first) first = e;
    }
  }
  throw *first;
}

DecryptOutcome SessionObject::decryptProven(const std::string& senderName, uint32_t deviceHint,
                                            bool prekeyFlag, ByteView ct, uint32_t commitDevice) {
  std::lock_guard g(m_mutex);
  const CipherParts h = parseCipher(ct);
  if (h.name != senderName) fail(kSessProtocol, "ciphertext is from another sender");
  const bool isPreKey = h.type == CIPHERTEXT_PREKEY_TYPE;
  if (isPreKey != prekeyFlag) fail(kSessBadInput, "prekey flag does not match the ciphertext");
  // A relabelled message: its identity is already another account's.
  if (boundToOtherName(h.identity, senderName))
    fail(kSessProtocol, "the identity belongs to another account");

  const std::vector<int32_t> candidates = candidatesOf(m_stores, senderName, h.identity, deviceHint, true);
  if (!candidates.empty()) {
    std::optional<CallError> first;
    for (int32_t device : candidates) {
      try {
        Bytes plain = transaction([&] { return decryptAt(Address{senderName, device}, h); });
        return DecryptOutcome{true, std::move(plain), h.identity, device};
      } catch (const CallError& e) {
        if (!first) first = e;
      }
    }
    throw *first;
  }
  if (!isPreKey) fail(kSessProtocol, "no session with the sending device");

  if (commitDevice != 0) {
    const Address addr{senderName, deviceOf(commitDevice)};
    if (auto it = m_stores.identities.find(addr); it != m_stores.identities.end() && it->second != h.identity)
      fail(kSessProtocol, "that device has another identity");
    Bytes plain = transaction([&] { return decryptAt(addr, h); });
    return DecryptOutcome{true, std::move(plain), h.identity, addr.device};
  }

  // A device the session does not know: check that the message really comes
  // from the identity it names, then put everything back as it was.
  SessionStores saved = m_stores;
  try {
    Bytes plain = decryptAt(Address{senderName, m_stores.nextUnnumbered}, h);
    sodium_memzero(plain.data(), plain.size());
  } catch (...) {
    m_stores = std::move(saved);
    throw;
  }
  m_stores = std::move(saved);
  return DecryptOutcome{false, {}, h.identity, 0};
}

}  // namespace velto::ffi
