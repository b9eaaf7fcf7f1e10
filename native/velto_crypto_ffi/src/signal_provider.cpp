/*
 * Supplies the protocol library's crypto callbacks: random bytes from libsodium, and HMAC-SHA256,
 * SHA-512 and AES-CBC/CTR through libcrypto functions looked up at run time. openLibCrypto
 * resolves every needed symbol into one LibCrypto table, which crypto() builds once and hands out
 * only when every symbol was found. Each init callback creates an OpenSSL context that the
 * matching update, final and cleanup callbacks reuse, so those later callbacks run only after an
 * init succeeded. opensslCryptoProvider gathers all the callbacks into one static provider.
 */
#include "signal_provider.h"

#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <signal_protocol.h>
#include <sodium.h>

namespace velto::ffi {
namespace {

// libcrypto is opened when a session first needs a digest or a cipher, not linked:
// a link would map and relocate it at every start, while a desktop that is not
// linked yet (or only shows its link code) never asks for it.
struct LibCrypto {
  // Set only when every pointer below was resolved; crypto() hides the table otherwise.
  bool ok = false;
  decltype(&::EVP_MAC_fetch) macFetch = nullptr;
  decltype(&::EVP_MAC_CTX_new) macNew = nullptr;
  decltype(&::EVP_MAC_CTX_free) macFree = nullptr;
  decltype(&::EVP_MAC_init) macInit = nullptr;
  decltype(&::EVP_MAC_update) macUpdate = nullptr;
  decltype(&::EVP_MAC_final) macFinal = nullptr;
  decltype(&::OSSL_PARAM_construct_utf8_string) paramUtf8 = nullptr;
  decltype(&::OSSL_PARAM_construct_end) paramEnd = nullptr;
  decltype(&::EVP_MD_CTX_new) mdNew = nullptr;
  decltype(&::EVP_MD_CTX_free) mdFree = nullptr;
  decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
  decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
  decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;
  decltype(&::EVP_sha512) sha512 = nullptr;
  decltype(&::EVP_aes_128_cbc) aes128Cbc = nullptr;
  decltype(&::EVP_aes_192_cbc) aes192Cbc = nullptr;
  decltype(&::EVP_aes_256_cbc) aes256Cbc = nullptr;
  decltype(&::EVP_aes_128_ctr) aes128Ctr = nullptr;
  decltype(&::EVP_aes_192_ctr) aes192Ctr = nullptr;
  decltype(&::EVP_aes_256_ctr) aes256Ctr = nullptr;
  decltype(&::EVP_CIPHER_CTX_new) cipherNew = nullptr;
  decltype(&::EVP_CIPHER_CTX_free) cipherFree = nullptr;
  decltype(&::EVP_CipherInit_ex2) cipherInit = nullptr;
  decltype(&::EVP_CipherUpdate) cipherUpdate = nullptr;
  decltype(&::EVP_CipherFinal_ex) cipherFinal = nullptr;
};

// Resolves one symbol into out, cast to the pointer type the field was declared with; returns
// false when the library lacks that symbol.
template <class Fn>
bool take(void* handle, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  return out != nullptr;
}

LibCrypto openLibCrypto() {
  LibCrypto c;
  // Never closed: digests and ciphers are in use until the process ends.
  void* h = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!h) return c;
  // The && chain stops at the first missing symbol, leaving ok false and the later pointers null,
  // so a libcrypto lacking any one of these functions is rejected as a whole.
  c.ok = take(h, "EVP_MAC_fetch", c.macFetch) && take(h, "EVP_MAC_CTX_new", c.macNew) &&
         take(h, "EVP_MAC_CTX_free", c.macFree) && take(h, "EVP_MAC_init", c.macInit) &&
         take(h, "EVP_MAC_update", c.macUpdate) && take(h, "EVP_MAC_final", c.macFinal) &&
         take(h, "OSSL_PARAM_construct_utf8_string", c.paramUtf8) &&
         take(h, "OSSL_PARAM_construct_end", c.paramEnd) && take(h, "EVP_MD_CTX_new", c.mdNew) &&
         take(h, "EVP_MD_CTX_free", c.mdFree) && take(h, "EVP_DigestInit_ex", c.digestInit) &&
         take(h, "EVP_DigestUpdate", c.digestUpdate) && take(h, "EVP_DigestFinal_ex", c.digestFinal) &&
         take(h, "EVP_sha512", c.sha512) && take(h, "EVP_aes_128_cbc", c.aes128Cbc) &&
         take(h, "EVP_aes_192_cbc", c.aes192Cbc) && take(h, "EVP_aes_256_cbc", c.aes256Cbc) &&
         take(h, "EVP_aes_128_ctr", c.aes128Ctr) && take(h, "EVP_aes_192_ctr", c.aes192Ctr) &&
         take(h, "EVP_aes_256_ctr", c.aes256Ctr) && take(h, "EVP_CIPHER_CTX_new", c.cipherNew) &&
         take(h, "EVP_CIPHER_CTX_free", c.cipherFree) && take(h, "EVP_CipherInit_ex2", c.cipherInit) &&
         take(h, "EVP_CipherUpdate", c.cipherUpdate) && take(h, "EVP_CipherFinal_ex", c.cipherFinal);
  return c;
}

// Null when libcrypto cannot be opened: every operation then fails as unknown.
const LibCrypto* crypto() {
  // A function-local static, so the library is opened and resolved once, on the first call, even
  // when several threads call at once; a failure is remembered too and never retried.
  static const LibCrypto c = openLibCrypto();
  return c.ok ? &c : nullptr;
}

EVP_MAC* hmacAlgorithm(const LibCrypto& c) {
  // Fetched once and cached; if the fetch fails the null is cached as well, so every later
  // hmacInit fails as unknown.
  static EVP_MAC* mac = c.macFetch(nullptr, "HMAC", nullptr);
  return mac;
}

// libsodium's generator has no failure return, so this always reports success.
int randomBytes(uint8_t* data, size_t len, void*) {
  randombytes_buf(data, len);
  return SG_SUCCESS;
}

int hmacInit(void** context, const uint8_t* key, size_t keyLen, void*) {
  const LibCrypto* c = crypto();
  EVP_MAC* mac = c ? hmacAlgorithm(*c) : nullptr;
  if (!mac) return SG_ERR_UNKNOWN;
  EVP_MAC_CTX* ctx = c->macNew(mac);
  if (!ctx) return SG_ERR_NOMEM;
  char digest[] = "SHA256";
  // A size of 0 lets OpenSSL take the string's own length; the array ends with the terminator that
  // paramEnd builds.
  OSSL_PARAM params[] = {c->paramUtf8(OSSL_MAC_PARAM_DIGEST, digest, 0), c->paramEnd()};
  static const uint8_t kEmpty = 0;  // an empty key must still count as "set"
  // On failure the fresh context is freed before returning, so a failed init leaves no context
  // behind.
  if (!c->macInit(ctx, keyLen ? key : &kEmpty, keyLen, params)) {
    c->macFree(ctx);
    return SG_ERR_UNKNOWN;
  }
  *context = ctx;
  return SG_SUCCESS;
}

// Reached only with a context from a successful hmacInit, so crypto() is non-null here and in
// hmacFinal and hmacCleanup as well.
int hmacUpdate(void* context, const uint8_t* data, size_t len, void*) {
  return crypto()->macUpdate(static_cast<EVP_MAC_CTX*>(context), data, len) ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int hmacFinal(void* context, signal_buffer** output, void*) {
  uint8_t md[EVP_MAX_MD_SIZE];
  size_t len = 0;
  // EVP_MAX_MD_SIZE bounds any digest; for SHA-256, len comes back as 32.
  if (!crypto()->macFinal(static_cast<EVP_MAC_CTX*>(context), md, &len, sizeof md)) return SG_ERR_UNKNOWN;
  signal_buffer* out = signal_buffer_create(md, len);
  if (!out) return SG_ERR_NOMEM;
  *output = out;
  return SG_SUCCESS;
}

void hmacCleanup(void* context, void*) { crypto()->macFree(static_cast<EVP_MAC_CTX*>(context)); }

int sha512Init(void** context, void*) {
  const LibCrypto* c = crypto();
  if (!c) return SG_ERR_UNKNOWN;
  EVP_MD_CTX* ctx = c->mdNew();
  if (!ctx) return SG_ERR_NOMEM;
  if (!c->digestInit(ctx, c->sha512(), nullptr)) {
    c->mdFree(ctx);
    return SG_ERR_UNKNOWN;
  }
  *context = ctx;
  return SG_SUCCESS;
}

int sha512Update(void* context, const uint8_t* data, size_t len, void*) {
  return crypto()->digestUpdate(static_cast<EVP_MD_CTX*>(context), data, len) ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int sha512Final(void* context, signal_buffer** output, void*) {
  const LibCrypto* c = crypto();
  auto* ctx = static_cast<EVP_MD_CTX*>(context);
  uint8_t md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // For SHA-512, len comes back as 64.
  if (!c->digestFinal(ctx, md, &len)) return SG_ERR_UNKNOWN;
  // The protocol library reuses the context for the next digest.
  if (!c->digestInit(ctx, c->sha512(), nullptr)) return SG_ERR_UNKNOWN;
  // The digest is copied out only after the re-init succeeded; if re-init fails, nothing is
  // returned and the context remains for sha512Cleanup.
  signal_buffer* out = signal_buffer_create(md, len);
  if (!out) return SG_ERR_NOMEM;
  *output = out;
  return SG_SUCCESS;
}

void sha512Cleanup(void* context, void*) { crypto()->mdFree(static_cast<EVP_MD_CTX*>(context)); }

// Picks the EVP cipher from mode and key length: 16, 24 or 32 bytes select AES-128, AES-192 or
// AES-256. Any other length or mode gives null, which aes reports as SG_ERR_INVAL.
const EVP_CIPHER* aesCipher(const LibCrypto& c, int cipher, size_t keyLen) {
  if (cipher == SG_CIPHER_AES_CBC_PKCS5) {
    switch (keyLen) {
      case 16:
        return c.aes128Cbc();
      case 24:
        return c.aes192Cbc();
      case 32:
        return c.aes256Cbc();
    }
  } else if (cipher == SG_CIPHER_AES_CTR_NOPADDING) {
    switch (keyLen) {
      case 16:
        return c.aes128Ctr();
      case 24:
        return c.aes192Ctr();
      case 32:
        return c.aes256Ctr();
    }
  }
  return nullptr;
}

int aes(int enc, signal_buffer** output, int cipher, const uint8_t* key, size_t keyLen, const uint8_t* iv,
        size_t ivLen, const uint8_t* in, size_t inLen) {
  const LibCrypto* lib = crypto();
  if (!lib) return SG_ERR_UNKNOWN;
  const EVP_CIPHER* c = aesCipher(*lib, cipher, keyLen);
  // Both modes take a 16-byte IV. The cap keeps inLen + 32 and the int casts below within int
  // range.
  if (!c || ivLen != 16 || inLen > size_t(INT32_MAX) - 32) return SG_ERR_INVAL;
  EVP_CIPHER_CTX* ctx = lib->cipherNew();
  if (!ctx) return SG_ERR_NOMEM;
  int result = SG_ERR_UNKNOWN;
  // The 32 spare bytes cover the padding block that CBC encryption may add: 20 bytes of plaintext
  // encrypt to 32 bytes, written into a 52-byte buffer.
  uint8_t* buf = static_cast<uint8_t*>(malloc(inLen + 32));
  int n1 = 0, n2 = 0;
  // enc is 1 to encrypt and 0 to decrypt. Final writes after the n1 bytes that Update produced;
  // for CBC decryption it also checks and strips the padding, failing on bad padding.
  if (buf && lib->cipherInit(ctx, c, key, iv, enc, nullptr) &&
      lib->cipherUpdate(ctx, buf, &n1, in, int(inLen)) && lib->cipherFinal(ctx, buf + n1, &n2)) {
    signal_buffer* out = signal_buffer_create(buf, size_t(n1 + n2));
    if (out) {
      *output = out;
      result = SG_SUCCESS;
    } else {
      result = SG_ERR_NOMEM;
    }
  }
  if (buf) {
    // The buffer may hold plaintext, so it is wiped over its whole allocated size before being
    // freed, on success and on failure alike.
    sodium_memzero(buf, inLen + 32);
    free(buf);
  }
  lib->cipherFree(ctx);
  return result;
}

// encryptFn and decryptFn only fix the direction for aes; the trailing user-data pointer is
// ignored.
int encryptFn(signal_buffer** output, int cipher, const uint8_t* key, size_t keyLen, const uint8_t* iv,
              size_t ivLen, const uint8_t* plaintext, size_t len, void*) {
  return aes(1, output, cipher, key, keyLen, iv, ivLen, plaintext, len);
}

int decryptFn(signal_buffer** output, int cipher, const uint8_t* key, size_t keyLen, const uint8_t* iv,
              size_t ivLen, const uint8_t* ciphertext, size_t len, void*) {
  return aes(0, output, cipher, key, keyLen, iv, ivLen, ciphertext, len);
}

}  // namespace

const signal_crypto_provider& opensslCryptoProvider() {
  // Built once by the lambda on the first call, so the returned reference stays valid for the life
  // of the process. user_data is null because no callback reads it.
  static const signal_crypto_provider provider = [] {
    signal_crypto_provider p{};
    p.random_func = randomBytes;
    p.hmac_sha256_init_func = hmacInit;
    p.hmac_sha256_update_func = hmacUpdate;
    p.hmac_sha256_final_func = hmacFinal;
    p.hmac_sha256_cleanup_func = hmacCleanup;
    p.sha512_digest_init_func = sha512Init;
    p.sha512_digest_update_func = sha512Update;
    p.sha512_digest_final_func = sha512Final;
    p.sha512_digest_cleanup_func = sha512Cleanup;
    p.encrypt_func = encryptFn;
    p.decrypt_func = decryptFn;
    p.user_data = nullptr;
    return p;
  }();
  return provider;
}

}  // namespace velto::ffi
