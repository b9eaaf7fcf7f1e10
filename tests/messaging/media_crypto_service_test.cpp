// Media sealed end to end through the real native library and the fake service, and
// the media reference as it travels inside a message.
#include "foundation/codec.h"
#include "crypto/bridge/native_errors.h"
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/media_ref.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets a started fake service holding one account, a media API client signed in with a
// token issued for that account, and a crypto service that uploads and downloads through that
// client.
class MediaCryptoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        // started is initialised where it is declared, after service, so service.start() has
        // already run when SetUp begins; asserting it here stops the test before an account is
        // added to a service that never started.
        ASSERT_TRUE(started);
        FakeAccount account;
        account.accountId = QStringLiteral("acc-1");
        service.state<FakeAccounts>().accounts.push_back(account);
        const QString token = service.state<FakeAccounts>().issueToken(account.accountId);
        api = std::make_shared<MediaApiService>(token, mediaRestOptions(service.apiBase()));
        crypto = std::make_unique<MediaCryptoService>(api);
    }
    // Tests use this reference into the fake's stored objects to read, or in the tamper test to
    // change, the ciphertext the service holds for a media id.
    FakeMediaObject &stored(const QString &mediaId) { return service.state<FakeMedia>().objects[mediaId]; }

    FakeService service;
    bool started = service.start();
    std::shared_ptr<MediaApiService> api;
    std::unique_ptr<MediaCryptoService> crypto;
};

// Builds a reference for the JSON tests, which need no upload: the media id is always "m", and
// durationMs and viewOnce keep their defaults, so the optional keys stay unset.
MediaRef makeRef(const char *mime, QByteArray key, QByteArray nonce, qint64 size)
{
    MediaRef ref;
    ref.mediaId = QStringLiteral("m");
    ref.mime = QString::fromLatin1(mime);
    ref.key = std::move(key);
    ref.nonce = std::move(nonce);
    ref.size = size;
    return ref;
}

} // namespace

TEST_F(MediaCryptoTest, SealedUploadOpensAgainThroughItsReference)
{
    // 18 bytes repeated 500 times gives a 9,000-byte body; the empty plaintext that follows checks
    // that sealing and opening also hold at zero length.
    const QByteArray photo = QByteArray("\xff\xd8\xff\xe0 jpeg body \x00\x01", 18).repeated(500);
    for (const QByteArray &plaintext : {photo, QByteArray()}) {
        SCOPED_TRACE(plaintext.size());
        const MediaRef ref = runTask(crypto->encryptAndUpload(plaintext, QStringLiteral("image/jpeg")));
        EXPECT_EQ(ref.mime, QStringLiteral("image/jpeg"));
        EXPECT_EQ(ref.size, plaintext.size());
        EXPECT_EQ(ref.key.size(), 32);
        EXPECT_EQ(ref.nonce.size(), 12);
        EXPECT_FALSE(ref.durationMs.has_value());
        EXPECT_FALSE(ref.viewOnce);

        // The service holds only ciphertext, told its length and the plaintext's type.
        const FakeMediaObject &object = stored(ref.mediaId);
        EXPECT_TRUE(object.isE2e);
        EXPECT_EQ(object.mime, QStringLiteral("image/jpeg"));
        ASSERT_TRUE(object.bytes.has_value());
        // The ciphertext is strictly longer than the plaintext, so even an empty upload stores
        // some bytes.
        EXPECT_GT(object.bytes->size(), plaintext.size());
        EXPECT_EQ(object.sizeBytes, object.bytes->size());
        // An empty prefix is contained in anything, so the leak check only means something when
        // there is plaintext.
        if (!plaintext.isEmpty()) {
            EXPECT_FALSE(object.bytes->contains(plaintext.left(64)));
        }

        // The receiver has only the reference from the message plaintext.
        const MediaRef received = MediaRef::fromJson(parseJson(dumpJson(ref.toJson())));
        EXPECT_EQ(received, ref);
        EXPECT_EQ(runTask(crypto->downloadAndDecrypt(received)), plaintext);
    }
}

TEST_F(MediaCryptoTest, EveryUploadDrawsItsOwnKeyAndNonce)
{
    const QByteArray voice = QByteArrayLiteral("the same voice message");
    // The same voice bytes are uploaded twice with a duration of 4200 and the view-once flag, as
    // the checks below confirm; the ciphertexts differ because each upload draws a fresh key and
    // nonce.
    const MediaRef a = runTask(crypto->encryptAndUpload(voice, QStringLiteral("audio/mp4"), 4200, true));
    const MediaRef b = runTask(crypto->encryptAndUpload(voice, QStringLiteral("audio/mp4"), 4200, true));
    EXPECT_NE(a.mediaId, b.mediaId);
    EXPECT_NE(a.key, b.key);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(stored(a.mediaId).bytes, stored(b.mediaId).bytes);
    EXPECT_EQ(a.durationMs, 4200);
    EXPECT_TRUE(a.viewOnce);
    EXPECT_TRUE(a.isVoice());
}

TEST_F(MediaCryptoTest, TamperedOrWrongKeyFailsAndUnfinishedObjectIsNotUploadedYet)
{
    const MediaRef ref =
        runTask(crypto->encryptAndUpload(QByteArrayLiteral("secret picture"), QStringLiteral("image/png")));

    MediaRef wrongKey = ref;
    // Flipping the lowest bit of the first key byte is enough for opening to fail.
    wrongKey.key[0] = char(wrongKey.key[0] ^ 0x01);
    EXPECT_THROW(runTask(crypto->downloadAndDecrypt(wrongKey)), VeltoCryptoError);

    QByteArray &bytes = *stored(ref.mediaId).bytes;
    // Flipping the top bit of one middle ciphertext byte must make verification fail, and the
    // error must be verifyFailed, not some other failure.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x80);
    try {
        runTask(crypto->downloadAndDecrypt(ref));
        FAIL() << "a tampered ciphertext must not open";
    } catch (const VeltoCryptoError &e) {
        EXPECT_EQ(e.value(), VeltoCryptoError::verifyFailed);
    }

    // Created but never finished: no download URL, and no storage request is made.
    const MediaCreated created = runTask(api->createMedia(true, QStringLiteral("image/png"), 30));
    MediaRef pending = ref;
    pending.mediaId = created.mediaId;
    // Requests are cleared so the count at the end covers only this download attempt; one request
    // means it stopped after the media lookup.
    service.clearRequests();
    try {
        runTask(crypto->downloadAndDecrypt(pending));
        FAIL() << "an object without a download URL must fail";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("media ") + created.mediaId + QStringLiteral(" not uploaded yet"));
    }
    EXPECT_EQ(service.requests().size(), 1);
}

TEST(MediaRefJson, KeysInOrderAndOnlyWhenSet)
{
    // A 32-byte key and a 12-byte nonce: in unpadded base64url they take 43 and 16 characters.
    MediaRef ref = makeRef("image/jpeg", QByteArray(32, '\xfb'), QByteArray(12, '\x01'), 1234);
    const QString ck = base64UrlNoPad(ref.key);
    EXPECT_FALSE(ck.contains(QLatin1Char('=')));
    EXPECT_TRUE(ck.contains(QLatin1Char('-')) || ck.contains(QLatin1Char('_')));
    // The exact text fixes the key order and shows that dur_ms and once are left out while unset.
    EXPECT_EQ(dumpJson(ref.toJson()), QByteArray(R"({"t":"media","media_id":"m","mime":"image/jpeg","ck":")") +
                                          ck.toLatin1() + R"(","nonce":"AQEBAQEBAQEBAQEB","size":1234})");

    ref.durationMs = 1500;
    ref.viewOnce = true;
    std::vector<std::string> keys;
    const Json full = ref.toJson();
    // Iterating the keys checks that, once set, dur_ms and once come after size and in that order.
    for (const auto &[k, v] : full.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "media_id", "mime", "ck", "nonce", "size", "dur_ms", "once"}));
    EXPECT_EQ(ref.toJson()["once"], true);
    EXPECT_EQ(MediaRef::fromJson(ref.toJson()), ref);
}

TEST(MediaRefJson, ReadsLeniencyThatIsAllowed)
{
    const Json base = makeRef("audio/mp4", QByteArray(32, 'k'), QByteArray(12, 'n'), 7).toJson();

    Json j = base;
    j["once"] = false;
    // An explicit false is read as not view-once, and writing it out drops the once key instead of
    // writing false.
    const MediaRef notOnce = MediaRef::fromJson(j);
    EXPECT_FALSE(notOnce.viewOnce);
    EXPECT_FALSE(notOnce.toJson().contains("once"));

    j = base;
    // Whole-valued doubles are accepted for size; a fractional duration becomes its integer part,
    // 1500.9 giving 1500, and size is written back as an integer.
    j["size"] = 1234.0;
    j["dur_ms"] = 1500.9;
    const MediaRef fractional = MediaRef::fromJson(j);
    EXPECT_EQ(fractional.size, 1234);
    EXPECT_EQ(fractional.durationMs, 1500);
    EXPECT_EQ(fractional.toJson()["size"].dump(), "1234");

    j = base;
    // A null optional counts as unset.
    j["dur_ms"] = nullptr;
    j["once"] = nullptr;
    j.erase("t"); // the message reader checks "t", not the reference
    const MediaRef nulls = MediaRef::fromJson(j);
    EXPECT_FALSE(nulls.durationMs.has_value());
    EXPECT_FALSE(nulls.viewOnce);

    j = base;
    j["ck"] = ss(base64UrlNoPad(QByteArray(32, 'k')) + QStringLiteral("=")); // 43 characters + its one "="
    EXPECT_EQ(MediaRef::fromJson(j).key, QByteArray(32, 'k'));
}

TEST(MediaRefJson, BadInputIsAFormatError)
{
    const Json base = makeRef("image/png", QByteArray(32, 'k'), QByteArray(12, 'n'), 7).toJson();
    struct Edit {
        const char *what;
        std::function<void(Json &)> edit;
    };
    // Each edit is applied to a fresh copy of a valid reference, so every row checks exactly one
    // fault; "abcde" has five characters, a length no base64 text can have.
    const Edit edits[] = {
        {"no media_id", [](Json &j) { j.erase("media_id"); }},
        {"mime a number", [](Json &j) { j["mime"] = 3; }},
        {"no ck", [](Json &j) { j.erase("ck"); }},
        {"ck an array", [](Json &j) { j["ck"] = Json::array(); }},
        {"ck of impossible length", [](Json &j) { j["ck"] = "abcde"; }},
        {"ck in the standard alphabet", [](Json &j) { j["ck"] = "ab+/"; }},
        {"nonce with a blank", [](Json &j) { j["nonce"] = "AQEB AQEB"; }},
        {"no size", [](Json &j) { j.erase("size"); }},
        {"size as text", [](Json &j) { j["size"] = "7"; }},
        {"dur_ms as text", [](Json &j) { j["dur_ms"] = "1500"; }},
        {"once as text", [](Json &j) { j["once"] = "true"; }},
        {"not an object", [](Json &j) { j = "media"; }},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        Json j = base;
        e.edit(j);
        EXPECT_THROW(MediaRef::fromJson(j), FormatError);
    }
}

TEST(MediaRefJson, VoiceIsAudioInLowerCaseOnly)
{
    // Only a lower-case "audio/" prefix makes a voice message; a different case, or "audio" with
    // no slash, does not.
    const std::pair<const char *, bool> cases[] = {
        {"audio/mp4", true},  {"audio/aac", true},  {"image/jpeg", false},
        {"Audio/mp4", false}, {"AUDIO/AAC", false}, {"audio", false},
    };
    for (const auto &[mime, voice] : cases) {
        MediaRef ref;
        ref.mime = QString::fromLatin1(mime);
        EXPECT_EQ(ref.isVoice(), voice) << mime;
    }
}
