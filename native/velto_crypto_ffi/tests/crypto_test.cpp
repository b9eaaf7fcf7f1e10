// AEAD, identity keys and signatures, franking commitments, random values.
#include <openssl/evp.h>

#include "test_util.h"

using namespace velto::ffi;
using namespace velto_test;

namespace {

Reply seal(const Bytes& key, const Bytes& nonce, const Bytes& plain, const Bytes* aad = nullptr) {
  Writer w;
  w.bytes(key).bytes(nonce).bytes(plain);
  if (aad) w.bytes(*aad);
  return call(aad ? VELTO_FN_AEAD_SEAL_AAD : VELTO_FN_AEAD_SEAL, w);
}

Reply open(const Bytes& key, const Bytes& nonce, const Bytes& ct, const Bytes* aad = nullptr) {
  Writer w;
  w.bytes(key).bytes(nonce).bytes(ct);
  if (aad) w.bytes(*aad);
  return call(aad ? VELTO_FN_AEAD_OPEN_AAD : VELTO_FN_AEAD_OPEN, w);
}

TEST(Aead, MatchesTheChaCha20Poly1305ReferenceVector) {
  // ChaCha20-Poly1305 AEAD example of RFC 8439, section 2.8.2.
  const Bytes key = fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const Bytes nonce = fromHex("070000004041424344454647");
  const Bytes aad = fromHex("50515253c0c1c2c3c4c5c6c7");
  const Bytes plain = ascii(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
      "would be it.");
  Reply r = seal(key, nonce, plain, &aad);
  ASSERT_TRUE(r.ok());
  Bytes ct = r.bytes();
  ASSERT_EQ(ct.size(), plain.size() + 16);
  EXPECT_EQ(toHex(ByteView(ct).first(16)), "d31a8d34648e60db7b86afbc53ef7ec2");
  EXPECT_EQ(toHex(ByteView(ct).last(16)), "1ae10b594f09e26a7e902ecbd0600691");
  Reply back = open(key, nonce, ct, &aad);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.bytes(), plain);
}

TEST(Aead, OpensOnlyWithExactlyTheSealingInputs) {
  const Bytes key(32, 7), nonce(12, 9), aad = ascii("work|title|42");
  for (size_t n : {0, 1, 1024}) {
    Bytes plain(n, 0x5A);
    Reply r = seal(key, nonce, plain);
    ASSERT_TRUE(r.ok());
    Bytes ct = r.bytes();
    EXPECT_EQ(ct.size(), n + 16);  // never empty
    Reply back = open(key, nonce, ct);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.bytes(), plain);

    for (size_t i = 0; i < ct.size(); i += std::max<size_t>(1, ct.size() / 7)) {
      Bytes bad = ct;
      bad[i] ^= 0x01;
      EXPECT_EQ(open(key, nonce, bad).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED) << "byte " << i;
    }
    Bytes otherKey = key, otherNonce = nonce;
    otherKey[31] ^= 0x80;
    otherNonce[0] ^= 0x01;
    EXPECT_EQ(open(otherKey, nonce, ct).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
    EXPECT_EQ(open(key, otherNonce, ct).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
  }

  Reply withAad = seal(key, nonce, ascii("todo"), &aad);
  Bytes ct = withAad.bytes();
  Bytes otherAad = ascii("work|title|43");
  EXPECT_TRUE(open(key, nonce, ct, &aad).ok());
  EXPECT_EQ(open(key, nonce, ct, &otherAad).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
  EXPECT_EQ(open(key, nonce, ct).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
}

TEST(Aead, MalformedKeysNoncesAndCiphertexts) {
  EXPECT_EQ(seal(Bytes(31), Bytes(12), {}).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(seal(Bytes(33), Bytes(12), {}).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(seal(Bytes(32), Bytes(11), {}).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(seal(Bytes(32), Bytes(24), {}).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(open(Bytes(32), Bytes(12), Bytes(15)).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
  EXPECT_EQ(open(Bytes(32), Bytes(12), {}).errorIndex(), VELTO_CRYPTO_ERROR_VERIFY_FAILED);
}

struct SealedItem {
  Bytes nonce, ct, aad;
};

Writer openManyArgs(const Bytes& key, const std::vector<SealedItem>& items) {
  Writer w;
  w.bytes(key).u32(uint32_t(items.size()));
  for (const SealedItem& item : items) w.bytes(item.nonce).bytes(item.ct).bytes(item.aad);
  return w;
}

// Per item: (true, plaintext), or (false, {error index}).
std::vector<std::pair<bool, Bytes>> openMany(const Bytes& key, const std::vector<SealedItem>& items) {
  Reply r = call(VELTO_FN_AEAD_OPEN_AAD_MANY, openManyArgs(key, items));
  EXPECT_TRUE(r.ok());
  std::vector<std::pair<bool, Bytes>> out;
  if (!r.ok()) return out;
  const uint32_t n = r.u32();
  for (uint32_t i = 0; i < n; ++i) {
    const bool opened = r.boolean();
    out.emplace_back(opened, opened ? r.bytes() : Bytes{uint8_t(r.u32())});
  }
  EXPECT_EQ(r.pos, r.raw.size()) << "bytes after the last item";
  return out;
}

TEST(AeadMany, EachItemOpensOrFailsInItsOwnPlace) {
  const Bytes key(32, 7);
  const auto item = [&](int i) {
    const Bytes nonce(12, uint8_t(i)), aad = ascii("work|title|" + std::to_string(i));
    Bytes plain = ascii("title " + std::to_string(i));
    return SealedItem{nonce, seal(key, nonce, plain, &aad).bytes(), aad};
  };
  const auto good = [](int i) { return std::pair(true, ascii("title " + std::to_string(i))); };
  const auto failed = [](uint8_t index) { return std::pair(false, Bytes{index}); };
  SealedItem forged = item(2), moved = item(3), shortNonce = item(4);
  forged.ct[0] ^= 1;
  moved.aad = ascii("work|title|99");
  shortNonce.nonce.pop_back();
  const SealedItem empty{Bytes(12, 5), seal(key, Bytes(12, 5), {}, nullptr).bytes(), {}};
  const SealedItem stub{Bytes(12, 6), Bytes(15, 0), {}};

  const struct {
    const char* name;
    std::vector<SealedItem> items;
    std::vector<std::pair<bool, Bytes>> want;
  } cases[] = {
      {"empty batch", {}, {}},
      {"one", {item(1)}, {good(1)}},
      {"many", {item(1), item(2), item(3), empty}, {good(1), good(2), good(3), std::pair(true, Bytes{})}},
      {"failures among good ones",
       {item(1), forged, moved, item(5), shortNonce, stub, item(6)},
       {good(1), failed(VELTO_CRYPTO_ERROR_VERIFY_FAILED), failed(VELTO_CRYPTO_ERROR_VERIFY_FAILED), good(5),
        failed(VELTO_CRYPTO_ERROR_BAD_INPUT), failed(VELTO_CRYPTO_ERROR_VERIFY_FAILED), good(6)}},
  };
  for (const auto& c : cases) EXPECT_EQ(openMany(key, c.items), c.want) << c.name;

  std::vector<SealedItem> full(VELTO_AEAD_OPEN_MANY_MAX_ITEMS, item(7));
  const auto opened = openMany(key, full);
  ASSERT_EQ(opened.size(), full.size());
  EXPECT_EQ(opened.back(), good(7));
}

TEST(AeadMany, MalformedFramingFailsTheWholeCall) {
  const Bytes key(32, 7);
  const SealedItem item{Bytes(12, 1), seal(key, Bytes(12, 1), ascii("t")).bytes(), {}};
  const Bytes whole = openManyArgs(key, {item, item}).data();

  const auto badInput = [](const Bytes& args) {
    Reply r{callToReply(VELTO_FN_AEAD_OPEN_AAD_MANY, args)};
    return r.action() == VELTO_REPLY_ERROR && r.errorIndex() == VELTO_CRYPTO_ERROR_BAD_INPUT;
  };
  for (size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_TRUE(badInput(Bytes(whole.begin(), whole.begin() + long(cut)))) << "cut at " << cut;
  Bytes extra = whole;
  extra.push_back(0);
  EXPECT_TRUE(badInput(extra));

  // A count beyond the items that follow, and one beyond the bound.
  Writer more;
  more.bytes(key).u32(3).bytes(item.nonce).bytes(item.ct).bytes(item.aad);
  EXPECT_TRUE(badInput(more.data()));
  EXPECT_TRUE(badInput(Writer().bytes(key).u32(VELTO_AEAD_OPEN_MANY_MAX_ITEMS + 1).data()));
  EXPECT_TRUE(badInput(Writer().bytes(key).u32(0xFFFFFFFFu).data()));
  EXPECT_TRUE(badInput(openManyArgs(Bytes(31, 7), {item}).data()));

  // More argument bytes than one batch may carry, even though well framed.
  const SealedItem big{Bytes(12, 1), Bytes(VELTO_AEAD_OPEN_MANY_MAX_BYTES, 0), {}};
  EXPECT_TRUE(badInput(openManyArgs(key, {big}).data()));
}

TEST(Identity, Ed25519ReferenceVector) {
  // RFC 8032, section 7.1, test 1 (empty message).
  const Bytes seed = fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Bytes pk = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  Bytes sk = seed;
  sk.insert(sk.end(), pk.begin(), pk.end());
  Reply derived = call(VELTO_FN_PUBLIC_FROM_SECRET, Writer().bytes(sk));
  ASSERT_TRUE(derived.ok());
  EXPECT_EQ(derived.bytes(), pk);
  Reply sig = call(VELTO_FN_SIGN, Writer().bytes(sk).bytes({}));
  ASSERT_TRUE(sig.ok());
  EXPECT_EQ(
      toHex(sig.bytes()),
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
      "24655141438e7a100b");
}

TEST(Identity, GenerateSignVerify) {
  Reply gen = call(VELTO_FN_GENERATE_IDENTITY);
  ASSERT_TRUE(gen.ok());
  Bytes pk = gen.bytes(), sk = gen.bytes();
  ASSERT_EQ(pk.size(), 32u);
  ASSERT_EQ(sk.size(), 64u);
  EXPECT_EQ(call(VELTO_FN_PUBLIC_FROM_SECRET, Writer().bytes(sk)).bytes(), pk);

  const Bytes msg = ascii("device approval");
  Bytes sig = call(VELTO_FN_SIGN, Writer().bytes(sk).bytes(msg)).bytes();
  auto verify = [&](const Bytes& k, const Bytes& m, const Bytes& s) {
    return call(VELTO_FN_VERIFY, Writer().bytes(k).bytes(m).bytes(s));
  };
  EXPECT_TRUE(verify(pk, msg, sig).boolean());
  Bytes otherMsg = msg, otherSig = sig, otherPk = call(VELTO_FN_GENERATE_IDENTITY).bytes();
  otherMsg[0] ^= 1;
  otherSig[10] ^= 1;
  EXPECT_FALSE(verify(pk, otherMsg, sig).boolean());
  EXPECT_FALSE(verify(pk, msg, otherSig).boolean());
  EXPECT_FALSE(verify(otherPk, msg, sig).boolean());
  EXPECT_EQ(verify(Bytes(31), msg, sig).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  EXPECT_EQ(verify(pk, msg, Bytes(63)).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
}

TEST(Identity, UnusableSecretKeysAreRefused) {
  Reply gen = call(VELTO_FN_GENERATE_IDENTITY);
  gen.bytes();
  Bytes good = gen.bytes();
  Bytes mismatched = good;
  mismatched[40] ^= 1;  // public half no longer belongs to the seed
  for (const Bytes& bad : {Bytes{}, Bytes(32, 1), Bytes(63, 1), Bytes(65, 1), mismatched}) {
    EXPECT_EQ(call(VELTO_FN_PUBLIC_FROM_SECRET, Writer().bytes(bad)).errorIndex(),
              VELTO_CRYPTO_ERROR_BAD_INPUT);
    EXPECT_EQ(call(VELTO_FN_SIGN, Writer().bytes(bad).bytes({})).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  }
}

TEST(Franking, CommitmentIsHmacSha256UnderTheOpeningKey) {
  const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const Bytes msg = ascii("{\"t\":\"text\",\"body\":\"hello\"}");
  Reply r = call(VELTO_FN_FRANK_COMMIT, Writer().bytes(key).bytes(msg));
  ASSERT_TRUE(r.ok());
  // Independent HMAC from OpenSSL.
  uint8_t expect[32];
  size_t len = 0;
  ASSERT_NE(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), msg.data(),
                      msg.size(), expect, sizeof expect, &len),
            nullptr);
  EXPECT_EQ(r.bytes(), Bytes(expect, expect + 32));

  Bytes otherKey = key;
  otherKey[0] ^= 1;
  EXPECT_NE(call(VELTO_FN_FRANK_COMMIT, Writer().bytes(otherKey).bytes(msg)).bytes(),
            Bytes(expect, expect + 32));
  EXPECT_EQ(call(VELTO_FN_FRANK_COMMIT, Writer().bytes(Bytes(31)).bytes(msg)).errorIndex(), 0);
  EXPECT_EQ(call(VELTO_FN_FRANK_COMMIT, Writer().bytes(Bytes(64)).bytes(msg)).errorIndex(), 0);
}

TEST(RandomValues, MediaKeysAndNonces) {
  Bytes k1 = call(VELTO_FN_GENERATE_MEDIA_KEY).bytes(), k2 = call(VELTO_FN_GENERATE_MEDIA_KEY).bytes();
  Bytes n1 = call(VELTO_FN_GENERATE_MEDIA_NONCE).bytes(), n2 = call(VELTO_FN_GENERATE_MEDIA_NONCE).bytes();
  EXPECT_EQ(k1.size(), 32u);
  EXPECT_EQ(n1.size(), 12u);
  EXPECT_NE(k1, k2);
  EXPECT_NE(n1, n2);
}

}  // namespace
