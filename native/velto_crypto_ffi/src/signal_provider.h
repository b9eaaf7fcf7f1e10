// Crypto provider of the end-to-end protocol library over OpenSSL 3 EVP
// interfaces, with libsodium as the random source. libcrypto is opened on the first
// digest or cipher; if it cannot be, those operations fail.
#pragma once

struct signal_crypto_provider;

namespace velto::ffi {
const signal_crypto_provider& opensslCryptoProvider();
}
