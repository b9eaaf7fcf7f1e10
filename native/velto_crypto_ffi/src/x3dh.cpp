#include "x3dh.h"

#include <curve.h>
#include <hkdf.h>
#include <protocol.h>
#include <ratchet.h>
#include <session_state.h>
#include <signal_protocol.h>
#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace velto::ffi::x3dh {
namespace {

// Key material that wipes itself.
struct Secret {
  std::vector<uint8_t> bytes;
  ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

int appendAgreement(Secret& s, const ec_public_key* pub, const ec_private_key* priv) {
  uint8_t* shared = nullptr;
  const int len = curve_calculate_agreement(&shared, pub, priv);
  if (len < 0) return len;
  s.bytes.insert(s.bytes.end(), shared, shared + len);
  sodium_memzero(shared, size_t(len));
  free(shared);
  return 0;
}

// 32 bytes of 0xFF in front of the agreements, as the protocol does for
// Curve25519 keys.
void discontinuity(Secret& s) { s.bytes.assign(32, 0xFF); }

int deriveKeys(const Secret& material, const uint8_t* kemSecret, ratchet_root_key** root,
               ratchet_chain_key** chain, signal_context* ctx) {
  Secret input;
  input.bytes = material.bytes;
  std::string_view info = kClassicInfo;
  if (kemSecret) {
    input.bytes.insert(input.bytes.end(), kemSecret, kemSecret + kKemSecretBytes);
    info = kHybridInfo;
  }
  hkdf_context* kdf = nullptr;
  int rc = hkdf_create(&kdf, CIPHERTEXT_CURRENT_VERSION, ctx);
  if (rc < 0) return rc;
  uint8_t salt[32] = {};
  uint8_t* out = nullptr;
  const ssize_t n = hkdf_derive_secrets(kdf, &out, input.bytes.data(), input.bytes.size(), salt, sizeof salt,
                                        reinterpret_cast<const uint8_t*>(info.data()), info.size(), 64);
  if (n != 64) {
    rc = n < 0 ? int(n) : SG_ERR_UNKNOWN;
  } else {
    rc = ratchet_root_key_create(root, kdf, out, 32, ctx);
    if (rc >= 0) rc = ratchet_chain_key_create(chain, kdf, out + 32, 32, 0, ctx);
  }
  if (out) {
    sodium_memzero(out, 64);
    free(out);
  }
  SIGNAL_UNREF(kdf);
  return rc;
}

}  // namespace

int initiatorInitialize(session_state* state, ratchet_identity_key_pair* ourIdentity, ec_key_pair* ourBaseKey,
                        ec_public_key* theirIdentity, ec_public_key* theirSignedPreKey,
                        ec_public_key* theirOneTimePreKey, const uint8_t* kemSecret, signal_context* ctx) {
  ec_key_pair* sendingRatchet = nullptr;
  ratchet_root_key* derivedRoot = nullptr;
  ratchet_chain_key* derivedChain = nullptr;
  ratchet_root_key* sendingRoot = nullptr;
  ratchet_chain_key* sendingChain = nullptr;
  Secret material;
  discontinuity(material);

  int rc = curve_generate_key_pair(ctx, &sendingRatchet);
  if (rc >= 0)
    rc = appendAgreement(material, theirSignedPreKey, ratchet_identity_key_pair_get_private(ourIdentity));
  if (rc >= 0) rc = appendAgreement(material, theirIdentity, ec_key_pair_get_private(ourBaseKey));
  if (rc >= 0) rc = appendAgreement(material, theirSignedPreKey, ec_key_pair_get_private(ourBaseKey));
  if (rc >= 0 && theirOneTimePreKey)
    rc = appendAgreement(material, theirOneTimePreKey, ec_key_pair_get_private(ourBaseKey));
  if (rc >= 0) rc = deriveKeys(material, kemSecret, &derivedRoot, &derivedChain, ctx);
  // The bundle's signed prekey is the peer's first ratchet key.
  if (rc >= 0)
    rc = ratchet_root_key_create_chain(derivedRoot, &sendingRoot, &sendingChain, theirSignedPreKey,
                                       ec_key_pair_get_private(sendingRatchet));
  if (rc >= 0) {
    session_state_set_session_version(state, CIPHERTEXT_CURRENT_VERSION);
    session_state_set_remote_identity_key(state, theirIdentity);
    session_state_set_local_identity_key(state, ratchet_identity_key_pair_get_public(ourIdentity));
    rc = session_state_add_receiver_chain(state, theirSignedPreKey, derivedChain);
  }
  if (rc >= 0) {
    session_state_set_sender_chain(state, sendingRatchet, sendingChain);
    session_state_set_root_key(state, sendingRoot);
  }
  if (sendingRatchet) SIGNAL_UNREF(sendingRatchet);
  if (derivedRoot) SIGNAL_UNREF(derivedRoot);
  if (derivedChain) SIGNAL_UNREF(derivedChain);
  if (sendingRoot) SIGNAL_UNREF(sendingRoot);
  if (sendingChain) SIGNAL_UNREF(sendingChain);
  return rc < 0 ? rc : 0;
}

int responderInitialize(session_state* state, ratchet_identity_key_pair* ourIdentity,
                        ec_key_pair* ourSignedPreKey, ec_key_pair* ourOneTimePreKey,
                        ec_public_key* theirIdentity, ec_public_key* theirBaseKey, const uint8_t* kemSecret,
                        signal_context* ctx) {
  ratchet_root_key* derivedRoot = nullptr;
  ratchet_chain_key* derivedChain = nullptr;
  Secret material;
  discontinuity(material);

  int rc = appendAgreement(material, theirIdentity, ec_key_pair_get_private(ourSignedPreKey));
  if (rc >= 0)
    rc = appendAgreement(material, theirBaseKey, ratchet_identity_key_pair_get_private(ourIdentity));
  if (rc >= 0) rc = appendAgreement(material, theirBaseKey, ec_key_pair_get_private(ourSignedPreKey));
  if (rc >= 0 && ourOneTimePreKey)
    rc = appendAgreement(material, theirBaseKey, ec_key_pair_get_private(ourOneTimePreKey));
  if (rc >= 0) rc = deriveKeys(material, kemSecret, &derivedRoot, &derivedChain, ctx);
  if (rc >= 0) {
    session_state_set_session_version(state, CIPHERTEXT_CURRENT_VERSION);
    session_state_set_remote_identity_key(state, theirIdentity);
    session_state_set_local_identity_key(state, ratchet_identity_key_pair_get_public(ourIdentity));
    // The signed prekey is our first ratchet key.
    session_state_set_sender_chain(state, ourSignedPreKey, derivedChain);
    session_state_set_root_key(state, derivedRoot);
  }
  if (derivedRoot) SIGNAL_UNREF(derivedRoot);
  if (derivedChain) SIGNAL_UNREF(derivedChain);
  return rc < 0 ? rc : 0;
}

}  // namespace velto::ffi::x3dh
