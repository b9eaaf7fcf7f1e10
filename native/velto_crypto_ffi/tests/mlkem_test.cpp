// ML-KEM-1024 against vectors of an independent implementation.
#include <sodium.h>

#include "data/mlkem1024_vectors.h"
#include "keccak.h"
#include "mlkem1024.h"
#include "test_util.h"

using namespace velto::ffi;
using namespace velto_test;

namespace {

std::string sha3Hex(ByteView b) {
  uint8_t h[32];
  sha3_256(b, h);
  return toHex(ByteView(h, 32));
}

TEST(MlKem1024, KnownAnswers) {
  for (const auto& v : kMlKem1024Vectors) {
    SCOPED_TRACE(v.d);
    const Bytes d = fromHex(v.d), z = fromHex(v.z), m = fromHex(v.m);
    mlkem::EncapsKey ek;
    mlkem::DecapsKey dk;
    mlkem::keygen(d.data(), z.data(), ek, dk);
    EXPECT_EQ(sha3Hex(ek), v.ek_sha3_256);
    EXPECT_EQ(sha3Hex(dk), v.dk_sha3_256);

    mlkem::Ciphertext ct;
    mlkem::SharedSecret ss, back;
    ASSERT_TRUE(mlkem::encaps(ek, m.data(), ct, ss));
    EXPECT_EQ(sha3Hex(ct), v.ct_sha3_256);
    EXPECT_EQ(toHex(ss), v.ss);
    ASSERT_TRUE(mlkem::decaps(dk, ct, back));
    EXPECT_EQ(toHex(back), v.ss);

    // Implicit rejection: a changed ciphertext gives the pseudo-random secret.
    ct[v.tampered_index] ^= uint8_t(v.tampered_xor);
    ASSERT_TRUE(mlkem::decaps(dk, ct, back));
    EXPECT_EQ(toHex(back), v.ss_rejected);
  }
}

TEST(MlKem1024, InputChecks) {
  uint8_t seeds[64];
  randombytes_buf(seeds, sizeof seeds);
  mlkem::EncapsKey ek;
  mlkem::DecapsKey dk;
  mlkem::keygen(seeds, seeds + 32, ek, dk);
  EXPECT_TRUE(mlkem::encapsKeyValid(ek));
  EXPECT_TRUE(mlkem::decapsKeyValid(dk));

  mlkem::Ciphertext ct;
  mlkem::SharedSecret ss;
  const uint8_t m[32] = {1};
  // A coefficient of q or more fails the modulus check: 0xFFF in the first 12 bits.
  mlkem::EncapsKey badEk = ek;
  badEk[0] = 0xFF;
  badEk[1] |= 0x0F;
  EXPECT_FALSE(mlkem::encapsKeyValid(badEk));
  EXPECT_FALSE(mlkem::encaps(badEk, m, ct, ss));
  EXPECT_FALSE(mlkem::encaps(ByteView(ek).first(1567), m, ct, ss));
  EXPECT_FALSE(mlkem::encapsKeyValid(Bytes(1568, 0xFF)));
  EXPECT_TRUE(mlkem::encapsKeyValid(Bytes(1568, 0)));

  ASSERT_TRUE(mlkem::encaps(ek, m, ct, ss));
  mlkem::DecapsKey badDk = dk;
  badDk[2000] ^= 1;  // inside the embedded ek: its hash no longer matches
  EXPECT_FALSE(mlkem::decaps(badDk, ct, ss));
  EXPECT_FALSE(mlkem::decaps(dk, ByteView(ct).first(1567), ss));
}

}  // namespace
