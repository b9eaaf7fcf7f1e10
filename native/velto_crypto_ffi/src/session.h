// One end-to-end session object: a local identity with its prekeys and the
// sessions with remote devices, kept in memory and exported whole.
#pragma once

#include <compare>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
  Bytes publicKey;         // ML-KEM-1024 encapsulation key
  Bytes secretKey;         // ML-KEM-1024 decapsulation key
  Bytes signature;         // by the identity key over publicKey
  uint64_t createdMs = 0;  // when it was made (a version-1 state: when imported); for the record
  bool operator==(const KemPreKey&) const = default;
};

// A hybrid session we set up from a bundle: its first messages carry the KEM
// ciphertext until the peer answers.
struct PendingKem {
  Bytes baseKey;  // the session's base key, naming the set-up
  uint32_t kemId = 0;
  Bytes ciphertext;
  bool operator==(const PendingKem&) const = default;
};

// A session a peer set up with us from one of our bundles, until the peer's
// first ordinary message shows that it has our answer.
struct InboundSetUp {
  Bytes baseKey;
  uint32_t signedPreKeyId = 0;
  uint32_t kemPreKeyId = 0;  // 0: a classic set-up
  bool operator==(const InboundSetUp&) const = default;
};

// A device's session and identity as they were when the device was replaced.
struct ArchivedDevice {
  Address address;
  Bytes identity;
  Bytes session;  // serialized session record; may be empty
  uint64_t archivedMs = 0;
  bool operator==(const ArchivedDevice&) const = default;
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

  // Since state version 2:
  std::map<Address, PendingKem> pendingKem;
  // Identity keys of devices that offered a KEM prekey or set up a hybrid
  // session with us: a later set-up with them must be hybrid too.
  std::set<Bytes> kemOffered;
  // The base key of each address's latest hybrid set-up.
  std::map<Address, Bytes> hybridBase;
  std::map<Address, InboundSetUp> inboundUnacked;
  std::vector<ArchivedDevice> archived;  // oldest first

  // Addresses that incoming prekey messages of unknown devices created (the
  // legacy decrypt) are capped; the oldest goes first.
  static constexpr size_t kMaxUnnumbered = 32;
  static constexpr size_t kMaxArchived = 16;
  static constexpr size_t kMaxInboundUnacked = 256;
};

// What a decrypt proved about the sender.
struct DecryptOutcome {
  bool known = false;  // false: the sender's identity is not at a known device; nothing was changed
  Bytes plaintext;     // empty unless known
  Bytes identity;      // the sender's identity public key, proven by the message
  int32_t device = 0;  // the sender's device number; 0 unless known
};

// One device of a peer as the session knows it.
struct PeerDeviceView {
  int32_t device = 0;
  Bytes identity;
  uint32_t flags = 0;
  enum : uint32_t { kHasSession = 1, kHybrid = 2, kAwaitingAnswer = 4, kUnnumbered = 8 };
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
  // The first message of a device not set up from its bundle lands at an
  // address of its own (capped, oldest pruned).
  Bytes decrypt(const std::string& senderName, uint32_t deviceHint, bool prekeyFlag, ByteView ciphertext);
  // Decrypts only as a device the session knows (set up from its bundle). A
  // prekey message from another identity is checked and reported without any
  // change, unless `commitDevice` names the (empty, or same-identity) device
  // number it is to be kept under.
  DecryptOutcome decryptProven(const std::string& senderName, uint32_t deviceHint, bool prekeyFlag,
                               ByteView ciphertext, uint32_t commitDevice);
  // Moves the device's session and identity to the archive and, with a
  // bundle, sets up a session with the device's new identity.
  void replacePeerDevice(const std::string& name, uint32_t device, ByteView blob);
  std::vector<PeerDeviceView> peerDevices(const std::string& name);
  // Removes the signed and KEM prekeys with ids below the given ones that no
  // session awaiting the peer's answer was set up with. Returns how many were
  // removed.
  uint32_t retirePrekeys(uint32_t keepSignedFrom, uint32_t keepKemFrom);

  // Test access.
  const SessionStores& stores() const { return m_stores; }

  // Store callbacks reach the object through these.
  SessionStores& mutableStores() { return m_stores; }
  std::recursive_mutex& mutex() { return m_mutex; }
  const Bytes& identityPublic() const { return m_identityPublic; }
  const Bytes& identityPrivate() const { return m_identityPrivate; }

  ~SessionObject();

  // Defined in session.cpp.
  struct ParsedBundle;
  struct CipherParts;

 private:
  SessionObject(std::string localName, uint32_t localDevice);
  void setUp(ByteView identity, uint32_t registrationId);
  void importState(ByteView state);
  template <class F>
  auto transaction(F&& f);
  void setUpFromBundle(const Address& addr, const ParsedBundle& b);
  Bytes decryptAt(const Address& addr, const CipherParts& h);
  void archiveAddress(const Address& addr);
  void forgetAddress(const Address& addr);
  bool boundToOtherName(const Bytes& identity, const std::string& name) const;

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
