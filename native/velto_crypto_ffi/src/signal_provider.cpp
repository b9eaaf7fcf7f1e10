#include "signal_provider.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <signal_protocol.h>
#include <sodium.h>

namespace velto::ffi {
namespace {

EVP_MAC* hmacAlgorithm() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

int randomBytes(uint8_t* data, size_t len, void*) {
  randombytes_buf(data, len);
  return SG_SUCCESS;
}

int hmacInit(void** context, const uint8_t* key, size_t keyLen, void*) {
  EVP_MAC* mac = hmacAlgorithm();
  if (!mac) return SG_ERR_UNKNOWN;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  if (!ctx) return SG_ERR_NOMEM;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  static const uint8_t kEmpty = 0;  // an empty key must still count as "set"
  if (!EVP_MAC_init(ctx, keyLen ? key : &kEmpty, keyLen, params)) {
    EVP_MAC_CTX_free(ctx);
    return SG_ERR_UNKNOWN;
  }
  *context = ctx;
  return SG_SUCCESS;
}

int hmacUpdate(void* context, const uint8_t* data, size_t len, void*) {
  return EVP_MAC_update(static_cast<EVP_MAC_CTX*>(context), data, len) ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int hmacFinal(void* context, signal_buffer** output, void*) {
  uint8_t md[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (!EVP_MAC_final(static_cast<EVP_MAC_CTX*>(context), md, &len, sizeof md)) return SG_ERR_UNKNOWN;
  signal_buffer* out = signal_buffer_create(md, len);
  if (!out) return SG_ERR_NOMEM;
  *output = out;
  return SG_SUCCESS;
}

void hmacCleanup(void* context, void*) { EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(context)); }

int sha512Init(void** context, void*) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return SG_ERR_NOMEM;
  if (!EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr)) {
    EVP_MD_CTX_free(ctx);
    return SG_ERR_UNKNOWN;
  }
  *context = ctx;
  return SG_SUCCESS;
}

int sha512Update(void* context, const uint8_t* data, size_t len, void*) {
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), data, len) ? SG_SUCCESS : SG_ERR_UNKNOWN;
}

int sha512Final(void* context, signal_buffer** output, void*) {
  auto* ctx = static_cast<EVP_MD_CTX*>(context);
  uint8_t md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!EVP_DigestFinal_ex(ctx, md, &len)) return SG_ERR_UNKNOWN;
  // The protocol library reuses the context for the next digest.
  if (!EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr)) return SG_ERR_UNKNOWN;
  signal_buffer* out = signal_buffer_create(md, len);
  if (!out) return SG_ERR_NOMEM;
  *output = out;
  return SG_SUCCESS;
}

void sha512Cleanup(void* context, void*) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context)); }

const EVP_CIPHER* aesCipher(int cipher, size_t keyLen) {
  if (cipher == SG_CIPHER_AES_CBC_PKCS5) {
    switch (keyLen) {
      case 16:
        return EVP_aes_128_cbc();
      case 24:
        return EVP_aes_192_cbc();
      case 32:
        return EVP_aes_256_cbc();
    }
  } else if (cipher == SG_CIPHER_AES_CTR_NOPADDING) {
    switch (keyLen) {
      case 16:
        return EVP_aes_128_ctr();
      case 24:
        return EVP_aes_192_ctr();
      case 32:
        return EVP_aes_256_ctr();
    }
  }
  return nullptr;
}

int aes(int enc, signal_buffer** output, int cipher, const uint8_t* key, size_t keyLen, const uint8_t* iv,
        size_t ivLen, const uint8_t* in, size_t inLen) {
  const EVP_CIPHER* c = aesCipher(cipher, keyLen);
  if (!c || ivLen != 16 || inLen > size_t(INT32_MAX) - 32) return SG_ERR_INVAL;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return SG_ERR_NOMEM;
  int result = SG_ERR_UNKNOWN;
  uint8_t* buf = static_cast<uint8_t*>(malloc(inLen + 32));
  int n1 = 0, n2 = 0;
  if (buf && EVP_CipherInit_ex2(ctx, c, key, iv, enc, nullptr) &&
      EVP_CipherUpdate(ctx, buf, &n1, in, int(inLen)) && EVP_CipherFinal_ex(ctx, buf + n1, &n2)) {
    signal_buffer* out = signal_buffer_create(buf, size_t(n1 + n2));
    if (out) {
      *output = out;
      result = SG_SUCCESS;
    } else {
      result = SG_ERR_NOMEM;
    }
  }
  if (buf) {
    sodium_memzero(buf, inLen + 32);
    free(buf);
  }
  EVP_CIPHER_CTX_free(ctx);
  return result;
}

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
