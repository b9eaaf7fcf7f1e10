// The initial key agreement of a session: the three or four Diffie-Hellman
// results of X3DH and, for a hybrid set-up, the ML-KEM-1024 shared secret,
// turned into the first root and chain keys of the double ratchet.
//
// Without a KEM secret both sides compute exactly what the protocol library's
// own initialisation computes (the same key material, salt and HKDF label), so
// classic sessions stay compatible; a KEM secret is appended to the key
// material and derived under a label of its own, so that a hybrid session can
// never share keys with a classic one made from the same prekeys.
#pragma once

#include <cstdint>
#include <string_view>

struct session_state;
struct ratchet_identity_key_pair;
struct ec_key_pair;
struct ec_public_key;
struct signal_context;

namespace velto::ffi::x3dh {

// HKDF info labels of the initial derivation.
inline constexpr std::string_view kClassicInfo = "WhisperText";
inline constexpr std::string_view kHybridInfo = "VeltoHybridText-MLKEM1024";
inline constexpr size_t kKemSecretBytes = 32;

// The side that processed a bundle. `theirOneTimePreKey` and `kemSecret` may
// be null. Draws one key pair (the first sending ratchet key) from the
// context's random source. Returns a protocol library result code.
int initiatorInitialize(session_state* state, ratchet_identity_key_pair* ourIdentity, ec_key_pair* ourBaseKey,
                        ec_public_key* theirIdentity, ec_public_key* theirSignedPreKey,
                        ec_public_key* theirOneTimePreKey, const uint8_t* kemSecret, signal_context* ctx);

// The side that received the first (prekey) message. `ourOneTimePreKey` and
// `kemSecret` may be null. Deterministic.
int responderInitialize(session_state* state, ratchet_identity_key_pair* ourIdentity,
                        ec_key_pair* ourSignedPreKey, ec_key_pair* ourOneTimePreKey,
                        ec_public_key* theirIdentity, ec_public_key* theirBaseKey, const uint8_t* kemSecret,
                        signal_context* ctx);

}  // namespace velto::ffi::x3dh
