#include "functions.h"

#include <sodium.h>

#include <array>
#include <new>
#include <vector>

#include "keccak.h"
#include "session.h"
#include "velto_crypto_ffi.h"
#include "wallet.h"

namespace velto::ffi {
namespace {

constexpr int32_t kBadInput = 0, kVerifyFailed = 1, kSignFailed = 2;

void aeadSeal(Reader& in, Writer& out, bool withAad) {
  auto key = in.bytes();
  auto nonce = in.bytes();
  auto plain = in.bytes();
  ByteView aad = withAad ? in.bytes() : ByteView();
  in.end();
  if (key.size() != crypto_aead_chacha20poly1305_ietf_KEYBYTES) fail(kBadInput, "key must be 32 bytes");
  if (nonce.size() != crypto_aead_chacha20poly1305_ietf_NPUBBYTES) fail(kBadInput, "nonce must be 12 bytes");
  Bytes ct(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned long long len = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(ct.data(), &len, plain.data(), plain.size(), aad.data(),
                                            aad.size(), nullptr, nonce.data(), key.data());
  ct.resize(len);
  out.bytes(ct);
}

void aeadOpen(Reader& in, Writer& out, bool withAad) {
  auto key = in.bytes();
  auto nonce = in.bytes();
  auto ct = in.bytes();
  ByteView aad = withAad ? in.bytes() : ByteView();
  in.end();
  if (key.size() != crypto_aead_chacha20poly1305_ietf_KEYBYTES) fail(kBadInput, "key must be 32 bytes");
  if (nonce.size() != crypto_aead_chacha20poly1305_ietf_NPUBBYTES) fail(kBadInput, "nonce must be 12 bytes");
  if (ct.size() < crypto_aead_chacha20poly1305_ietf_ABYTES) fail(kVerifyFailed, "ciphertext too short");
  Bytes plain(ct.size() - crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned long long len = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &len, nullptr, ct.data(), ct.size(), aad.data(),
                                                aad.size(), nonce.data(), key.data()) != 0)
    fail(kVerifyFailed, "ciphertext does not authenticate");
  plain.resize(len);
  out.bytes(plain);
}

// Many texts sealed under one key, opened in one call: a list of thousands of
// short texts would otherwise pay a hand-over to a worker and back per text.
// Every length is read and checked before anything is opened, so malformed
// framing fails the call as a whole; after that, an item that does not open
// fails alone and keeps its place.
void aeadOpenMany(Reader& in, Writer& out, size_t argBytes) {
  if (argBytes > size_t(VELTO_AEAD_OPEN_MANY_MAX_BYTES)) fail(kBadInput, "arguments exceed the batch bound");
  auto key = in.bytes();
  const uint32_t count = in.u32();
  if (count > VELTO_AEAD_OPEN_MANY_MAX_ITEMS) fail(kBadInput, "too many items in one batch");
  struct Item {
    ByteView nonce, ct, aad;
  };
  std::vector<Item> items;
  items.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Item item;
    item.nonce = in.bytes();
    item.ct = in.bytes();
    item.aad = in.bytes();
    items.push_back(item);
  }
  in.end();
  if (key.size() != crypto_aead_chacha20poly1305_ietf_KEYBYTES) fail(kBadInput, "key must be 32 bytes");
  out.u32(count);
  Bytes plain;
  for (const Item& item : items) {
    if (item.nonce.size() != crypto_aead_chacha20poly1305_ietf_NPUBBYTES) {
      out.boolean(false).u32(uint32_t(kBadInput));
      continue;
    }
    if (item.ct.size() < crypto_aead_chacha20poly1305_ietf_ABYTES) {
      out.boolean(false).u32(uint32_t(kVerifyFailed));
      continue;
    }
    plain.resize(item.ct.size() - crypto_aead_chacha20poly1305_ietf_ABYTES);
    unsigned long long len = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &len, nullptr, item.ct.data(), item.ct.size(),
                                                  item.aad.data(), item.aad.size(), item.nonce.data(),
                                                  key.data()) != 0) {
      out.boolean(false).u32(uint32_t(kVerifyFailed));
      continue;
    }
    out.boolean(true).bytes(ByteView(plain.data(), size_t(len)));
  }
  // The last plaintexts stay in the buffer's spare room as well: wipe all of it.
  plain.resize(plain.capacity());
  if (!plain.empty()) sodium_memzero(plain.data(), plain.size());
}

// An Ed25519 secret key is the 32-byte seed followed by its public key; a key
// whose halves do not belong together is refused rather than used.
std::array<uint8_t, 64> identitySecret(ByteView sk) {
  if (sk.size() != crypto_sign_SECRETKEYBYTES) fail(kBadInput, "secret key must be 64 bytes");
  std::array<uint8_t, 32> pk;
  std::array<uint8_t, 64> again;
  crypto_sign_seed_keypair(pk.data(), again.data(), sk.data());
  if (sodium_memcmp(again.data(), sk.data(), 64) != 0) {
    sodium_memzero(again.data(), again.size());
    fail(kBadInput, "secret key is inconsistent");
  }
  return again;
}

Bytes randomBytes(size_t n) {
  Bytes b(n);
  randombytes_buf(b.data(), n);
  return b;
}

void returnSession(Writer& out, SessionObject* s) {
  out.u64(reinterpret_cast<uintptr_t>(s)).u32(uint32_t(s->externalSize()));
}

}  // namespace

bool runFunction(int32_t id, ByteView args, Writer& out) {
  Reader in(args);
  switch (id) {
    case VELTO_FN_AEAD_OPEN:
      aeadOpen(in, out, false);
      return true;
    case VELTO_FN_AEAD_OPEN_AAD:
      aeadOpen(in, out, true);
      return true;
    case VELTO_FN_AEAD_OPEN_AAD_MANY:
      aeadOpenMany(in, out, args.size());
      return true;
    case VELTO_FN_AEAD_SEAL:
      aeadSeal(in, out, false);
      return true;
    case VELTO_FN_AEAD_SEAL_AAD:
      aeadSeal(in, out, true);
      return true;
    case VELTO_FN_BTC_ADDRESS_FROM_SECRET: {
      auto sk = in.bytes();
      in.end();
      out.text(btcAddress(sk));
      return true;
    }
    case VELTO_FN_FRANK_COMMIT: {
      auto key = in.bytes();
      auto msg = in.bytes();
      in.end();
      if (key.size() != crypto_auth_hmacsha256_KEYBYTES) fail(kBadInput, "opening key must be 32 bytes");
      std::array<uint8_t, crypto_auth_hmacsha256_BYTES> tag;
      crypto_auth_hmacsha256_state st;
      crypto_auth_hmacsha256_init(&st, key.data(), key.size());
      crypto_auth_hmacsha256_update(&st, msg.data(), msg.size());
      crypto_auth_hmacsha256_final(&st, tag.data());
      out.bytes(tag);
      return true;
    }
    case VELTO_FN_GENERATE_IDENTITY: {
      in.end();
      std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk;
      std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk;
      crypto_sign_keypair(pk.data(), sk.data());
      out.bytes(pk).bytes(sk);
      sodium_memzero(sk.data(), sk.size());
      return true;
    }
    case VELTO_FN_GENERATE_MEDIA_KEY:
      in.end();
      out.bytes(randomBytes(32));
      return true;
    case VELTO_FN_GENERATE_MEDIA_NONCE:
      in.end();
      out.bytes(randomBytes(12));
      return true;
    case VELTO_FN_PUBLIC_FROM_SECRET: {
      auto sk = in.bytes();
      in.end();
      auto full = identitySecret(sk);
      out.bytes(ByteView(full.data() + 32, 32));
      sodium_memzero(full.data(), full.size());
      return true;
    }
    case VELTO_FN_SIGN: {
      auto sk = in.bytes();
      auto msg = in.bytes();
      in.end();
      auto full = identitySecret(sk);
      std::array<uint8_t, crypto_sign_BYTES> sig;
      const int rc = crypto_sign_detached(sig.data(), nullptr, msg.data(), msg.size(), full.data());
      sodium_memzero(full.data(), full.size());
      if (rc != 0) fail(kSignFailed, "signing failed");
      out.bytes(sig);
      return true;
    }
    case VELTO_FN_VERIFY: {
      auto pk = in.bytes();
      auto msg = in.bytes();
      auto sig = in.bytes();
      in.end();
      if (pk.size() != crypto_sign_PUBLICKEYBYTES) fail(kBadInput, "public key must be 32 bytes");
      if (sig.size() != crypto_sign_BYTES) fail(kBadInput, "signature must be 64 bytes");
      out.boolean(crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()) == 0);
      return true;
    }
    case VELTO_FN_WALLET_ADDRESS_FROM_SECRET: {
      auto sk = in.bytes();
      in.end();
      out.text(walletAddress(sk));
      return true;
    }
    case VELTO_FN_WALLET_GENERATE: {
      in.end();
      auto sk = walletNewSecret();
      out.bytes(sk).text(walletAddress(sk));
      sodium_memzero(sk.data(), sk.size());
      return true;
    }
    case VELTO_FN_WALLET_KECCAK256: {
      auto data = in.bytes();
      in.end();
      std::array<uint8_t, 32> h;
      keccak256(data, h.data());
      out.bytes(h);
      return true;
    }
    case VELTO_FN_WALLET_SIGN_DIGEST: {
      auto sk = in.bytes();
      auto digest = in.bytes();
      in.end();
      out.bytes(walletSign(sk, digest));
      return true;
    }

    // ---- end-to-end sessions ----
    case VELTO_FN_SESSION_CREATE: {
      auto name = in.text();
      auto device = in.u32();
      in.end();
      returnSession(out, SessionObject::create(name, device));
      return true;
    }
    case VELTO_FN_SESSION_CREATE_FROM_IDENTITY: {
      auto identity = in.bytes();
      auto regId = in.u32();
      auto name = in.text();
      auto device = in.u32();
      in.end();
      returnSession(out, SessionObject::fromIdentity(identity, regId, name, device));
      return true;
    }
    case VELTO_FN_SESSION_IMPORT_STATE: {
      auto identity = in.bytes();
      auto regId = in.u32();
      auto name = in.text();
      auto device = in.u32();
      auto state = in.bytes();
      in.end();
      returnSession(out, SessionObject::fromState(identity, regId, name, device, state));
      return true;
    }
    case VELTO_FN_SESSION_DECRYPT: {
      auto s = in.session();
      auto name = in.text();
      auto device = in.u32();
      auto flag = in.boolean();
      auto ct = in.bytes();
      in.end();
      out.bytes(s->decrypt(name, device, flag, ct));
      return true;
    }
    case VELTO_FN_SESSION_ENCRYPT: {
      auto s = in.session();
      auto name = in.text();
      auto device = in.u32();
      auto plain = in.bytes();
      in.end();
      auto [prekey, ct] = s->encrypt(name, device, plain);
      out.boolean(prekey).bytes(ct);
      return true;
    }
    case VELTO_FN_SESSION_EXPORT_IDENTITY: {
      auto s = in.session();
      in.end();
      Bytes id = s->exportIdentity();
      out.bytes(id);
      sodium_memzero(id.data(), id.size());
      return true;
    }
    case VELTO_FN_SESSION_EXPORT_STATE: {
      auto s = in.session();
      in.end();
      out.bytes(s->exportState());
      return true;
    }
    case VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE: {
      auto s = in.session();
      auto oneTime = in.u32();
      auto signedId = in.u32();
      auto kem = in.u32();
      in.end();
      out.bytes(s->generatePrekeyBundle(oneTime, signedId, kem));
      return true;
    }
    case VELTO_FN_SESSION_PROCESS_PEER_BUNDLE: {
      auto s = in.session();
      auto name = in.text();
      auto device = in.u32();
      auto blob = in.bytes();
      in.end();
      s->processPeerBundle(name, device, blob);
      return true;
    }
    case VELTO_FN_SESSION_DECRYPT_PROVEN: {
      auto s = in.session();
      auto name = in.text();
      auto device = in.u32();
      auto flag = in.boolean();
      auto ct = in.bytes();
      auto commitDevice = in.u32();
      in.end();
      DecryptOutcome o = s->decryptProven(name, device, flag, ct, commitDevice);
      out.u32(o.known ? 0 : 1).bytes(o.plaintext).bytes(o.identity).u32(uint32_t(o.device));
      sodium_memzero(o.plaintext.data(), o.plaintext.size());
      return true;
    }
    case VELTO_FN_SESSION_PEER_DEVICES: {
      auto s = in.session();
      auto name = in.text();
      in.end();
      const auto devices = s->peerDevices(name);
      out.u32(uint32_t(devices.size()));
      for (const PeerDeviceView& d : devices) out.u32(uint32_t(d.device)).bytes(d.identity).u32(d.flags);
      return true;
    }
    case VELTO_FN_SESSION_REPLACE_PEER_DEVICE: {
      auto s = in.session();
      auto name = in.text();
      auto device = in.u32();
      auto blob = in.bytes();
      in.end();
      s->replacePeerDevice(name, device, blob);
      return true;
    }
    case VELTO_FN_SESSION_RETIRE_PREKEYS: {
      auto s = in.session();
      auto signedFrom = in.u32();
      auto kemFrom = in.u32();
      in.end();
      out.u32(s->retirePrekeys(signedFrom, kemFrom));
      return true;
    }
    case VELTO_FN_SESSION_REGISTRATION_ID: {
      auto s = in.session();
      in.end();
      out.u32(s->registrationId());
      return true;
    }
    default:
      return false;
  }
}

Bytes panicReply(std::string_view text) {
  std::string safe(text);
  if (!isValidUtf8(ByteView(reinterpret_cast<const uint8_t*>(safe.data()), safe.size())))
    for (char& c : safe)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  Writer w;
  w.u8(VELTO_REPLY_PANIC).text(safe);
  return std::move(w.data());
}

Bytes callToReply(int32_t id, ByteView args) {
  try {
    Writer w;
    w.u8(VELTO_REPLY_SUCCESS);
    if (!runFunction(id, args, w)) return panicReply("unknown function id " + std::to_string(id));
    return std::move(w.data());
  } catch (const CallError& e) {
    Writer w;
    w.u8(VELTO_REPLY_ERROR).u32(uint32_t(e.index));
    return std::move(w.data());
  } catch (const std::exception& e) {
    try {
      return panicReply(std::string("function ") + std::to_string(id) + " failed: " + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      return panicReply("function " + std::to_string(id) + " failed with an unknown exception");
    } catch (...) {
    }
  }
  // Out of memory while building the panic text: a fixed reply.
  static const uint8_t kPanic[] = {
      VELTO_REPLY_PANIC, 13, 0, 0, 0, 'o', 'u', 't', ' ', 'o', 'f', ' ', 'm', 'e', 'm', 'o', 'r', 'y'};
  return Bytes(std::begin(kPanic), std::end(kPanic));
}

}  // namespace velto::ffi
