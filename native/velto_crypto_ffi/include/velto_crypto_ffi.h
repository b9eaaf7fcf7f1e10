/*
 * velto_crypto_ffi — the native crypto library of Velto desktop.
 *
 * Plain C ABI. The program loads the shared library at run time
 * (libvelto_crypto_ffi.so on Linux, velto_crypto_ffi.dll on Windows) and
 * talks to it only through the nine entry points below. Every cryptographic
 * operation is one numbered *function* (VeltoFunctionId) called through the
 * dispatcher; its reply comes back later as one byte message posted to the
 * host.
 *
 * ---------------------------------------------------------------------------
 * Start-up (host side, in this order)
 *   1. velto_ffi_content_hash() must equal VELTO_CRYPTO_FFI_CONTENT_HASH of the
 *      header the host was built with; otherwise the two sides are out of step
 *      and the host must not use the library.
 *   2. velto_ffi_register_poster(post) — the function replies are posted with.
 *   3. velto_ffi_init_host_api(data) — optional host data; returns 0.
 *   4. velto_ffi_shutdown_callback() once per process; call the returned
 *      function once when the host runtime shuts down.
 *
 * One call
 *   1. buf = velto_ffi_buffer_alloc(8); write the arguments with the request
 *      codec below; when a write does not fit,
 *      buf = velto_ffi_buffer_resize(buf, cap, max(2*cap, needed)).
 *   2. velto_ffi_dispatch(function_id, port, buf, cap, len).
 *      From this moment the buffer belongs to the library, which frees it;
 *      the host never touches it again (also when the call fails).
 *   3. Exactly one reply is posted to `port` through the registered poster,
 *      from a library worker thread, possibly before velto_ffi_dispatch
 *      returns. Any number of calls may be outstanding; replies come back in
 *      any order.
 *
 * ---------------------------------------------------------------------------
 * Request codec (arguments, in the function's wire order). Little-endian,
 * nothing aligned or padded.
 *   u32      4 bytes unsigned
 *   bool     1 byte: 1 true, 0 false (any other value is rejected: badInput)
 *   bytes    u32 byte count, then the bytes
 *   text     UTF-8 written as bytes (ill-formed UTF-8 is rejected: badInput)
 *   session  8 bytes: the raw pointer of a session object, carrying one
 *            reference count that the host took for this call with
 *            velto_ffi_session_retain(). The library owns that count and
 *            releases it when the call is done, whatever its outcome.
 * Arguments that end early, carry bytes after the last argument, or name a
 * session object the library does not know fail with error index 0
 * (badInput).
 *
 * Reply message: byte 0 is the action, the payload follows.
 *   0  success      the result in the reply codec
 *   1  error        int32 index into the function's error enumeration
 *                   (functions without one use index 0 for malformed input)
 *   2  stream closed (never sent by the functions below)
 *   3  panic        int32 byte count, then UTF-8 text; an unexpected failure
 *                   inside the library (also an unknown function id)
 * Reply codec (little-endian):
 *   bytes    int32 byte count, then the bytes
 *   text     UTF-8 as bytes
 *   u32      4 bytes unsigned
 *   bool     1 byte, 0 false, 1 true
 *   nothing  no bytes
 *   pair     first element, then second element
 *   session  owned handle: 8 bytes raw pointer, then int32 external size (a
 *            memory-pressure hint in bytes). The handle carries one reference
 *            count that now belongs to the host; release it with
 *            velto_ffi_session_release().
 *
 * Error enumerations (the index travels as int32):
 *   VeltoCryptoError: 0 badInput, 1 verifyFailed, 2 signFailed,
 *                     3 insufficientFunds
 *   SessionError:     0 badInput, 1 protocol, 2 internal
 *
 * ---------------------------------------------------------------------------
 * Function table: id, name, arguments -> result [errors]
 *
 *  1 aeadOpen        key bytes(32), nonce bytes(12), ciphertext bytes
 *                    -> plaintext bytes            [VeltoCryptoError]
 *  2 aeadOpenAad     key, nonce, ciphertext, associated data bytes
 *                    -> plaintext bytes            [VeltoCryptoError]
 *  3 aeadSeal        key, nonce, plaintext -> ciphertext bytes [VeltoCryptoError]
 *  4 aeadSealAad     key, nonce, plaintext, associated data
 *                    -> ciphertext bytes           [VeltoCryptoError]
 *      ChaCha20-Poly1305 (IETF), 32-byte key, 12-byte nonce; the ciphertext is
 *      the encrypted text followed by the 16-byte tag. Wrong key or nonce
 *      length: badInput; a ciphertext that does not authenticate: verifyFailed.
 *  6 aeadOpenAadMany  key bytes(32), count u32, then per item: nonce bytes,
 *                    ciphertext bytes, associated data bytes
 *                    -> count u32, then per item in the same order: bool
 *                       opened; when opened the plaintext bytes, otherwise
 *                       int32 error index (badInput: nonce not 12 bytes;
 *                       verifyFailed: does not authenticate)
 *                    [VeltoCryptoError]
 *      aeadOpenAad over many texts sealed under one key, in one call. An item
 *      that does not open fails alone; the others still open. The whole call
 *      fails with badInput for a key that is not 32 bytes, arguments that end
 *      early or run on, more than VELTO_AEAD_OPEN_MANY_MAX_ITEMS items, or more
 *      than VELTO_AEAD_OPEN_MANY_MAX_BYTES bytes of arguments.
 *  5 btcAddressFromSecret  wallet secret bytes(32) -> text  [VeltoCryptoError]
 *      Bitcoin mainnet bech32 P2WPKH ("bc1q..."), hash160 of the compressed
 *      secp256k1 public key.
 * 10 frankCommit     opening key bytes(32), message bytes
 *                    -> commitment bytes(32)       [VeltoCryptoError]
 *      HMAC-SHA-256(opening key, message).
 * 13 generateIdentity  () -> pair(public key bytes(32), secret key bytes(64))
 *      Ed25519; the secret key is the 32-byte seed followed by the public key.
 * 14 generateMediaKey    () -> bytes(32), random
 * 15 generateMediaNonce  () -> bytes(12), random
 * 31 publicFromSecret  secret key bytes(64) -> public key bytes(32)
 *      [VeltoCryptoError: badInput when the bytes are no consistent key]
 * 33 sessionCreate     local name text, local device u32 -> session
 *                      [SessionError]
 * 34 sessionCreateFromIdentity  identity bytes, registration id u32,
 *                      local name text, local device u32 -> session
 * 35 sessionDecrypt    session, sender name text, sender device u32,
 *                      prekey flag bool, ciphertext bytes -> plaintext bytes
 * 36 sessionEncrypt    session, recipient name text, recipient device u32,
 *                      plaintext bytes -> pair(prekey flag bool, ciphertext bytes)
 * 37 sessionExportIdentity  session -> identity bytes (secret; opaque)
 * 38 sessionExportState     session -> state bytes (opaque, versioned)
 * 39 sessionGeneratePrekeyBundle  session, one-time prekey id u32,
 *                      signed prekey id u32, KEM prekey id u32 -> bundle blob
 * 41 sessionImportState  identity bytes, registration id u32, local name
 *                      text, local device u32, state bytes -> session
 * 42 sessionProcessPeerBundle  session, peer name text, peer device u32,
 *                      bundle blob bytes -> nothing
 * 43 sessionRegistrationId  session -> u32
 * 16 sessionDecryptProven  session, sender name text, sender device u32,
 *                      prekey flag bool, ciphertext bytes, commit device u32
 *                      -> status u32, plaintext bytes, sender identity
 *                      bytes(33), sender device u32
 *      Decrypts only as a device the session knows by the identity the
 *      message proves (one set up from its bundle). Status 0: delivered, with
 *      the identity and device that the session proved. Status 1: a prekey
 *      message from an identity the session does not know for that name; it
 *      was checked (it decrypts) but nothing changed, the plaintext is empty
 *      and the device 0 -- unless `commit device` is not 0, in which case
 *      the message is taken in under that device number (which must be free
 *      or hold the same identity) and delivered with status 0. A message
 *      whose identity is another name's fails with protocol.
 * 17 sessionPeerDevices  session, name text -> count u32, then per device:
 *                      device u32, identity bytes (33, or empty), flags u32
 *      flags: 1 has a session, 2 its current session was set up hybrid,
 *      4 the peer has not answered yet (messages are prekey messages),
 *      8 an unnumbered address (a device that wrote before its bundle was
 *      processed).
 * 18 sessionReplacePeerDevice  session, name text, device u32, bundle blob
 *                      bytes (may be empty) -> nothing
 *      Archives the device's session and identity (the newest 16 devices are
 *      kept) and, with a blob, sets up a session with the identity it names.
 * 19 sessionRetirePrekeys  session, keep signed prekeys from id u32, keep
 *                      KEM prekeys from id u32 -> removed u32
 *      Removes the signed and KEM prekeys with lower ids, except those that a
 *      session still waiting for the peer's first ordinary message was set up
 *      with.
 *      All session functions fail with SessionError: badInput (malformed
 *      arguments, blob, identity or state), protocol (the end-to-end protocol
 *      refused: no session, bad signature or MAC, duplicate message, a peer
 *      device whose identity key changed, a ciphertext from another sender
 *      name, an identity key the session holds under another name, a
 *      classic set-up with a device that uses KEM prekeys), internal
 *      (anything else).
 * 44 sign     secret key bytes(64), message bytes -> signature bytes(64)
 *             [VeltoCryptoError]  Ed25519
 * 45 verify   public key bytes(32), message bytes, signature bytes(64)
 *             -> bool  [VeltoCryptoError: badInput for malformed key/signature
 *             lengths]
 * 46 walletAddressFromSecret  wallet secret bytes(32) -> text
 *             "0x" + 40 lower-case hex digits  [VeltoCryptoError]
 * 47 walletGenerate   () -> pair(wallet secret bytes(32), address text)
 * 48 walletKeccak256  data bytes -> bytes(32), Keccak-256 (not SHA3-256)
 * 49 walletSignDigest  wallet secret bytes(32), digest bytes(32)
 *             -> bytes(65): r(32) || s(32) || v(1), v = recovery id 0 or 1,
 *             s in the lower half  [VeltoCryptoError: badInput, signFailed]
 *
 * Ids 7-9, 11, 12, 20-30, 32 and 40 are free. Function id 0 is reserved: the
 * dispatcher frees the buffer and posts nothing (a way to abandon a buffer).
 *
 * ---------------------------------------------------------------------------
 * End-to-end sessions
 *   A session object holds one local identity (Curve25519, X3DH + double
 *   ratchet), its registration id, its prekeys and the sessions with remote
 *   devices, addressed by (name, device number). A bundle with a KEM prekey
 *   gives a hybrid set-up: the initiator encapsulates to the ML-KEM-1024
 *   prekey and the shared secret joins the X3DH key material under its own
 *   HKDF label; the KEM ciphertext travels with the prekey messages until
 *   the peer answers (ciphertext format 2). A device that once offered a KEM
 *   prekey (or set up a hybrid session) never gets a classic set-up again:
 *   such a bundle or prekey message fails with protocol. The ciphertext of
 *   sessionEncrypt carries a small header with the sender's name, registration
 *   id and identity public key, so the receiver finds the session of the
 *   sending device by itself: the sender device number given to
 *   sessionDecrypt is only a hint, and any device of an account (also the
 *   receiver's own other devices) decrypts correctly. A ciphertext whose
 *   header names another sender than the given sender name fails with
 *   protocol, so a caller may try a second name.
 *
 * Prekey bundle blob (u32 and byte counts little-endian, no padding):
 *   u32 registrationId, u32 deviceId, u32 oneTimePreKeyId,
 *   bytes oneTimePreKeyPublic (33), u32 signedPreKeyId,
 *   bytes signedPreKeyPublic (33), bytes signedPreKeySignature (64),
 *   u32 kemPreKeyId, bytes kemPreKeyPublic (1568, ML-KEM-1024),
 *   bytes kemPreKeySignature (64), bytes identityPublicKey (33).
 *   Both signatures are made by the identity key. A one-time or KEM part
 *   with id 0 or an all-zero public key counts as absent. Bytes after the
 *   last field are ignored.
 */
#ifndef VELTO_CRYPTO_FFI_H
#define VELTO_CRYPTO_FFI_H

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VELTO_CRYPTO_FFI_BUILD)
#define VELTO_FFI_EXPORT __declspec(dllexport)
#else
#define VELTO_FFI_EXPORT __declspec(dllimport)
#endif
#else
#define VELTO_FFI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Build constant shared by program and library. Change it whenever the
 * function table, a codec or the reply format changes. */
#define VELTO_CRYPTO_FFI_CONTENT_HASH ((int32_t)0x5E17C0E6)

/* Bounds of one aeadOpenAadMany call (function 6). */
#define VELTO_AEAD_OPEN_MANY_MAX_ITEMS 4096
#define VELTO_AEAD_OPEN_MANY_MAX_BYTES (16 * 1024 * 1024)

/* Reply actions (first byte of every reply message). */
enum VeltoReplyAction {
  VELTO_REPLY_SUCCESS = 0,
  VELTO_REPLY_ERROR = 1,
  VELTO_REPLY_STREAM_CLOSED = 2,
  VELTO_REPLY_PANIC = 3
};

/* Error indices. */
enum VeltoCryptoErrorIndex {
  VELTO_CRYPTO_ERROR_BAD_INPUT = 0,
  VELTO_CRYPTO_ERROR_VERIFY_FAILED = 1,
  VELTO_CRYPTO_ERROR_SIGN_FAILED = 2,
  VELTO_CRYPTO_ERROR_INSUFFICIENT_FUNDS = 3
};
enum VeltoSessionErrorIndex {
  VELTO_SESSION_ERROR_BAD_INPUT = 0,
  VELTO_SESSION_ERROR_PROTOCOL = 1,
  VELTO_SESSION_ERROR_INTERNAL = 2
};

/* Function ids. */
enum VeltoFunctionId {
  VELTO_FN_RELEASE_BUFFER = 0,
  VELTO_FN_AEAD_OPEN = 1,
  VELTO_FN_AEAD_OPEN_AAD = 2,
  VELTO_FN_AEAD_SEAL = 3,
  VELTO_FN_AEAD_SEAL_AAD = 4,
  VELTO_FN_BTC_ADDRESS_FROM_SECRET = 5,
  VELTO_FN_AEAD_OPEN_AAD_MANY = 6,
  VELTO_FN_FRANK_COMMIT = 10,
  VELTO_FN_GENERATE_IDENTITY = 13,
  VELTO_FN_GENERATE_MEDIA_KEY = 14,
  VELTO_FN_GENERATE_MEDIA_NONCE = 15,
  VELTO_FN_SESSION_DECRYPT_PROVEN = 16,
  VELTO_FN_SESSION_PEER_DEVICES = 17,
  VELTO_FN_SESSION_REPLACE_PEER_DEVICE = 18,
  VELTO_FN_SESSION_RETIRE_PREKEYS = 19,
  VELTO_FN_PUBLIC_FROM_SECRET = 31,
  VELTO_FN_SESSION_CREATE = 33,
  VELTO_FN_SESSION_CREATE_FROM_IDENTITY = 34,
  VELTO_FN_SESSION_DECRYPT = 35,
  VELTO_FN_SESSION_ENCRYPT = 36,
  VELTO_FN_SESSION_EXPORT_IDENTITY = 37,
  VELTO_FN_SESSION_EXPORT_STATE = 38,
  VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE = 39,
  VELTO_FN_SESSION_IMPORT_STATE = 41,
  VELTO_FN_SESSION_PROCESS_PEER_BUNDLE = 42,
  VELTO_FN_SESSION_REGISTRATION_ID = 43,
  VELTO_FN_SIGN = 44,
  VELTO_FN_VERIFY = 45,
  VELTO_FN_WALLET_ADDRESS_FROM_SECRET = 46,
  VELTO_FN_WALLET_GENERATE = 47,
  VELTO_FN_WALLET_KECCAK256 = 48,
  VELTO_FN_WALLET_SIGN_DIGEST = 49
};

/* Host posting function. Called from a library worker thread with the reply
 * port given to velto_ffi_dispatch and the reply bytes. The bytes are valid
 * only during the call: the host copies them. Returns whether the message was
 * delivered; the library does not retry. Must be safe to call from any
 * thread. */
typedef bool (*VeltoPostFn)(int64_t port, const uint8_t* data, int32_t len);

/* Returned by velto_ffi_shutdown_callback(). The argument is unused (may be
 * NULL). It waits for every queued and running call to post its reply and
 * joins the worker threads. A later dispatch starts the workers again. */
typedef void (*VeltoShutdownFn)(void* unused);

/* Dispatcher: runs `function_id` with the arguments in buf[0, len) on a
 * library worker thread and posts one reply to `port`. Takes ownership of
 * `buf` (allocated by velto_ffi_buffer_alloc/resize, or NULL when len is 0)
 * and frees it. len < 0 or len > capacity gives an error reply (index 0). */
VELTO_FFI_EXPORT void velto_ffi_dispatch(int32_t function_id, int64_t port, uint8_t* buf, int32_t capacity,
                                         int32_t len);

/* Allocates an argument buffer of `capacity` bytes in the library's memory.
 * Returns NULL when capacity is negative or memory runs out. */
VELTO_FFI_EXPORT uint8_t* velto_ffi_buffer_alloc(int32_t capacity);

/* Grows a buffer from velto_ffi_buffer_alloc, keeping its first
 * min(old, new) bytes. Returns the new buffer, or NULL on failure, in which
 * case `buf` is unchanged and still the host's (abandon it with function id
 * 0). */
VELTO_FFI_EXPORT uint8_t* velto_ffi_buffer_resize(uint8_t* buf, int32_t old_capacity, int32_t new_capacity);

/* Returns VELTO_CRYPTO_FFI_CONTENT_HASH of the library's build. */
VELTO_FFI_EXPORT int32_t velto_ffi_content_hash(void);

/* Registers the host's posting function (replaces an earlier one; NULL
 * drops replies). */
VELTO_FFI_EXPORT void velto_ffi_register_poster(VeltoPostFn post);

/* Keeps the host's interface data (opaque to the library, may be NULL).
 * Returns 0 on success. */
VELTO_FFI_EXPORT intptr_t velto_ffi_init_host_api(void* host_data);

/* Returns the function the host calls once when its runtime shuts down. */
VELTO_FFI_EXPORT VeltoShutdownFn velto_ffi_shutdown_callback(void);

/* Reference counts of a session object (a pointer from an owned-handle
 * reply). Increment before passing the pointer to a call; decrement when
 * the host's handle is discarded. Pointers the library does not know are
 * ignored. */
VELTO_FFI_EXPORT void velto_ffi_session_retain(void* session);
VELTO_FFI_EXPORT void velto_ffi_session_release(void* session);

#ifdef __cplusplus
}
#endif

#endif /* VELTO_CRYPTO_FFI_H */
