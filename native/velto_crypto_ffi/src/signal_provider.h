// Crypto provider of the end-to-end protocol library over OpenSSL 3 EVP
// interfaces, with libsodium as the random source.
#pragma once

struct signal_crypto_provider;

namespace velto::ffi {
const signal_crypto_provider& opensslCryptoProvider();
}
