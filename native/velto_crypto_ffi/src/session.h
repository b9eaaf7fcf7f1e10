// One end-to-end session object: a local identity with its prekeys and the
// sessions with remote devices, kept in memory and exported whole.
#pragma once

#include <compare>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "wire.h"

struct signal_context;
struct signal_protocol_store_context;
struct ratchet_identity_key_pair;

namespace velto::ffi {

struct Address {
  std::string name;
  int32_t device = 0;
  auto operator<=>(const Address&) const = default;
};

struct KemPreKey {
  Bytes publicKey;  // ML-KEM-1024 encapsulation key
  Bytes secretKey;  // ML-KEM-1024 decapsulation key
  Bytes signature;  // by the identity key over publicKey
  bool operator==(const KemPreKey&) const = default;
};

// Everything that sessionExportState writes.
struct SessionStores {
  std::map<Address, Bytes> sessions;        // serialized session records
  std::map<uint32_t, Bytes> preKeys;        // serialized one-time prekeys
  std::map<uint32_t, Bytes> signedPreKeys;  // serialized signed prekeys
  std::map<uint32_t, KemPreKey> kemPreKeys;
  std::map<Address, Bytes> identities;  // remote identity public keys
  // Device numbers from here on are given to devices that opened a session
  // with us before we processed their bundle.
  int32_t nextUnnumbered = kUnnumberedBase;
  static constexpr int32_t kUnnumberedBase = 0x40000000;
};

// Session error indices.
enum : int32_t { kSessBadInput = 0, kSessProtocol = 1, kSessInternal = 2 };

class SessionObject {
 public:
  // Factories return an object with one reference count, owned by the caller.
  static SessionObject* create(const std::string& localName, uint32_t localDevice);
  static SessionObject* fromIdentity(ByteView identity, uint32_t registrationId, const std::string& localName,
                                     uint32_t localDevice);
  static SessionObject* fromState(ByteView identity, uint32_t registrationId, const std::string& localName,
                                  uint32_t localDevice, ByteView state);

  // Reference counting over a registry of live objects: unknown pointers are
  // refused rather than dereferenced.
  static void retain(void* p);
  static void release(void* p);
  static SessionObject* adoptArgument(uint64_t raw);  // nullptr when unknown
  static size_t liveCount();

  Bytes exportIdentity();
  Bytes exportState();
  uint32_t registrationId() const { return m_registrationId; }
  int32_t externalSize();
  Bytes generatePrekeyBundle(uint32_t oneTimeId, uint32_t signedId, uint32_t kemId);
  void processPeerBundle(const std::string& name, uint32_t device, ByteView blob);
  std::pair<bool, Bytes> encrypt(const std::string& name, uint32_t device, ByteView plaintext);
  Bytes decrypt(const std::string& senderName, uint32_t deviceHint, bool prekeyFlag, ByteView ciphertext);

  // Test access.
  const SessionStores& stores() const { return m_stores; }

  // Store callbacks reach the object through these.
  SessionStores& mutableStores() { return m_stores; }
  std::recursive_mutex& mutex() { return m_mutex; }
  const Bytes& identityPublic() const { return m_identityPublic; }
  const Bytes& identityPrivate() const { return m_identityPrivate; }

  ~SessionObject();

 private:
  SessionObject(std::string localName, uint32_t localDevice);
  void setUp(ByteView identity, uint32_t registrationId);
  void importState(ByteView state);
  template <class F>
  auto transaction(F&& f);

  std::recursive_mutex m_mutex;
  std::string m_localName;
  uint32_t m_localDevice;
  uint32_t m_registrationId = 0;
  Bytes m_identityPublic;   // 33 bytes, type-prefixed Curve25519
  Bytes m_identityPrivate;  // 32 bytes
  signal_context* m_ctx = nullptr;
  signal_protocol_store_context* m_store = nullptr;
  ratchet_identity_key_pair* m_identity = nullptr;
  SessionStores m_stores;
};

}  // namespace velto::ffi
