// The transfer code, both link signatures and the device-link client against the
// fake service's link endpoints.
#include "foundation/codec.h"
#include "onboarding/device_link_api_service.h"

#include "fake_devices.h"
#include "link_test_support.h"
#include "sodium_keypair.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Wraps base64UrlNoPad so the hand-written JSON bodies below can be given to tryDecode as transfer
// codes, including objects that encode() could never produce.
QString b64(const QByteArray &json) { return base64UrlNoPad(json); }

} // namespace

// Checks that encode() writes compact JSON with the keys in the order l, n, k, s, as unpadded
// base64url. It also checks that tryDecode accepts only restored padding and white space around
// the code, and returns nullopt for every other defect.
TEST(LinkTransferPayload, EncodesCompactJsonAsUnpaddedBase64UrlAndDecodesLeniently)
{
    // The nonce holds '/', '+' and a non-ASCII letter, so the checks below show that such payload
    // characters never leak into the code's alphabet and that the text is carried as UTF-8.
    const LinkTransferPayload full{u("0f8fad5b-d9cb-469f-a165-70867728950e"), u("nonce/+é"), u("a-_b"), u("sig")};
    const QString code = full.encode();
    EXPECT_EQ(utf8Decode(base64UrlDecode(code)),
              u(R"({"l":"0f8fad5b-d9cb-469f-a165-70867728950e","n":"nonce/+é","k":"a-_b","s":"sig"})"));
    // Each character must be a letter, digit, '-' or '_', so no '+', '/' or '=' appears. The
    // streamed code point names the offending character when this fails.
    for (QChar ch : code)
        EXPECT_TRUE(ch.isLetterOrNumber() || ch == u'-' || ch == u'_') << int(ch.unicode());

    // Without a signature the "s" key is left out entirely rather than written as null.
    LinkTransferPayload unsigned_ = full;
    unsigned_.s.reset();
    EXPECT_FALSE(utf8Decode(base64UrlDecode(unsigned_.encode())).contains(u("\"s\"")));

    // Pads to a multiple of four, the way standard base64 would. For example, a code of length 86
    // has 86 % 4 = 2 and gets "==", then stops at 88.
    QString padded = code;
    while (padded.size() % 4)
        padded += u'=';
    struct Case {
        const char *name;
        QString code;
        std::optional<LinkTransferPayload> expected;
    };
    // A null "s" and unknown keys both decode to an unsigned payload. l, n and k must be present
    // strings, and "s", when present, must be a string or null. Removing a character or adding
    // inner white space corrupts the code and is not repaired.
    const std::vector<Case> cases = {
        {"as encoded", code, full},
        {"padding restored", padded, full},
        {"white space around", u(" \n\t") + code + u("\r\n "), full},
        {"no s", unsigned_.encode(), unsigned_},
        {"s null", b64(R"({"l":"x","n":"y","k":"z","s":null})"), LinkTransferPayload{u("x"), u("y"), u("z"), {}}},
        {"extra keys ignored", b64(R"({"l":"x","n":"y","k":"z","v":2})"),
         LinkTransferPayload{u("x"), u("y"), u("z"), {}}},
        {"character removed in the middle", code.left(10) + code.mid(11), std::nullopt},
        {"white space inside", code.left(10) + u(" ") + code.mid(10), std::nullopt},
        {"standard alphabet", u("+/+/"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"bad UTF-8", base64UrlNoPad(QByteArray("\xff\xfe{}")), std::nullopt},
        {"not JSON", b64("l=x"), std::nullopt},
        {"not an object", b64(R"(["x","y","z"])"), std::nullopt},
        {"no l", b64(R"({"n":"y","k":"z"})"), std::nullopt},
        {"l null", b64(R"({"l":null,"n":"y","k":"z"})"), std::nullopt},
        {"n a number", b64(R"({"l":"x","n":7,"k":"z"})"), std::nullopt},
        {"k an object", b64(R"({"l":"x","n":"y","k":{}})"), std::nullopt},
        {"s a number", b64(R"({"l":"x","n":"y","k":"z","s":1})"), std::nullopt},
    };
    // tryDecode reports every failure as nullopt rather than throwing. The case name identifies
    // which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(LinkTransferPayload::tryDecode(c.code), c.expected) << c.name;
}

// The device signature bytes are the two prefix bytes, the 16 raw bytes of the link id, the nonce
// as UTF-8 and the key, joined with no length prefixes. The account signature shares only the
// first prefix byte and has no link id.
TEST(LinkSignatures, ByteLayoutsOfTheDeviceAndTheAccountSignature)
{
    const QByteArray key = QByteArray::fromHex("a1a2a3");
    const QByteArray linkBytes = QByteArray::fromHex("0f8fad5bd9cb469fa16570867728950e");
    // "n\xc3\xa9" is "né" in UTF-8: the nonce is appended as encoded text, not as a
    // length-prefixed field.
    const QByteArray expected = QByteArray::fromHex("0601") + linkBytes + QByteArray("n\xc3\xa9") + key;
    // All these give the same 16 bytes. Hex case does not matter, dashes are skipped wherever they
    // stand, and whatever follows the 32nd hex digit ("-ffff", "ZZ") is ignored.
    for (const char *linkId : {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E",
                               "0f8fad5bd9cb469fa16570867728950e", "-0f-8fad5bd9cb469fa16570867728950e-ffff",
                               "0f8fad5bd9cb469fa16570867728950eZZ"})
        EXPECT_EQ(deviceSignatureBytes(u(linkId), u("né"), key).toHex(), expected.toHex()) << linkId;
    // Only 31 hex digits, a non-hex character before 32 digits are collected, or an empty id,
    // throws FormatError instead of producing short bytes.
    for (const char *bad : {"0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-7086772895zz", ""})
        EXPECT_THROW(deviceSignatureBytes(u(bad), u("n"), key), FormatError) << bad;

    // The account form omits the link id, so a signature over one layout can never equal the bytes
    // of the other for the same nonce and key.
    EXPECT_EQ(accountSignatureBytes(u("né"), key).toHex(), (QByteArray::fromHex("06") + "n\xc3\xa9" + key).toHex());
}

// LinkStatus needs "status" and "expires_at" as strings, and a token field that is present must be
// a string. StartLinkResult needs link_id, nonce and expires_at, with the nonce as text. A JSON
// array is rejected too.
TEST(LinkRecords, StatusAndStartResultRequireTheirKeys)
{
    const LinkStatus approved = LinkStatus::fromJson(parseJson(
        R"({"status":"approved","expires_at":"t","platform":"linux","space_type":"work","space_id":"s","access_token":"a","refresh_token":"r"})"));
    EXPECT_TRUE(approved.isApproved());
    EXPECT_EQ(approved.spaceType, u("work"));
    EXPECT_EQ(approved.refreshToken, u("r"));
    // The status text is kept as sent, but the predicates match it exactly, so "Pending" counts as
    // neither pending, approved nor expired.
    const LinkStatus other = LinkStatus::fromJson(parseJson(R"({"status":"Pending","expires_at":"t"})"));
    EXPECT_FALSE(other.isPending() || other.isApproved() || other.isExpired());
    EXPECT_EQ(other.status, u("Pending"));

    for (const char *bad : {R"({"expires_at":"t"})", R"({"status":"pending"})", R"({"status":1,"expires_at":"t"})",
                            R"({"status":"approved","expires_at":"t","access_token":5})", R"([])"})
        EXPECT_THROW(LinkStatus::fromJson(parseJson(bad)), FormatError) << bad;
    for (const char *bad : {R"({"link_id":"l","nonce":"n"})", R"({"link_id":"l","nonce":2,"expires_at":"e"})"})
        EXPECT_THROW(StartLinkResult::fromJson(parseJson(bad)), FormatError) << bad;

    // A body that is not JSON fails without quoting it: it may carry tokens.
    try {
        // A truncated body that contains a token must throw FormatError whose message leaves the
        // body out; ADD_FAILURE marks the test failed if no exception comes.
        parseSecretBearingJson(QByteArray(R"({"access_token":"tok-secret)"), "LinkStatus");
        ADD_FAILURE();
    } catch (const FormatError &e) {
        EXPECT_FALSE(e.message().contains(u("secret"))) << e.message().toStdString();
    }
}

namespace {

// The fixture gives each test a running fake service, a signed-in phone container, a link client
// with no bearer aimed at the service's API base, and a device keypair held in memory.
struct LinkServiceTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<AppContainer> phone;
    std::unique_ptr<DeviceLinkApiService> api;
    // The keypair lives in its own in-memory store, so no other container's keys are shared with
    // it.
    std::shared_ptr<SodiumKeypairService> deviceKey =
        std::make_shared<SodiumKeypairService>(std::make_shared<InMemorySecretStore>());

    void SetUp() override
    {
        // The service must be started before apiBase() and signedInClient read from it, and the
        // keypair must be generated before any helper reads publicKeyBytes().
        ASSERT_TRUE(service.start());
        phone = signedInClient(service);
        api = std::make_unique<DeviceLinkApiService>(standardRestOptions(service.apiBase()));
        runTask(deviceKey->generateKeypair());
    }

    // The same unpadded base64url public key is sent as both ephemeral_pub and ik_desktop_pub in
    // these tests.
    QString deviceKeyText() const { return base64UrlNoPad(deviceKey->publicKeyBytes()); }
    StartLinkResult start() { return runTask(api->startLink(deviceKeyText(), deviceKeyText(), u("linux"))); }
    // Signs accountSignatureBytes(nonce from the start result, device public key) with the given
    // keypair. A caller that passes another account's key gets a signature the service should not
    // accept.
    QString accountSig(const StartLinkResult &link, IdentityKeypairService &key)
    {
        return base64UrlNoPad(runTask(key.sign(accountSignatureBytes(link.nonce, deviceKey->publicKeyBytes()))));
    }
    // Turns the completion outcome into an HTTP code: 200 on success, the exception's status
    // otherwise, and -1 when the ApiException carries no status.
    int completeStatus(const QString &token, const QString &sig, const QString &key, const QString &linkId)
    {
        try {
            runTask(api->completeLink(token, sig, key, linkId));
            return 200;
        } catch (const ApiException &e) {
            return e.status().value_or(-1);
        }
    }
};

} // namespace

// Covers the whole flow. Start without a bearer, poll pending, complete with the phone's token and
// account signature, then poll approved and find a new device registered under the phone's
// account.
TEST_F(LinkServiceTest, AStartedLinkIsApprovedByTheAccountKeyAndHandsOverANewDevice)
{
    const StartLinkResult link = start();
    const FakeRequest sent = service.requestsTo("POST", u("/v1/devices/link/start")).last();
    // The start body is compared byte for byte. It shows the key order and a "space_hint" of
    // "life" that the client adds although start() never passes it.
    EXPECT_EQ(sent.body, QByteArray(R"({"ephemeral_pub":")") + deviceKeyText().toUtf8() + R"(","ik_desktop_pub":")" +
                             deviceKeyText().toUtf8() + R"(","platform":"linux","space_hint":"life"})");
    EXPECT_TRUE(sent.bearer().isEmpty());

    const std::optional<LinkStatus> pending = runTask(api->getLink(link.linkId));
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->isPending());
    EXPECT_EQ(pending->platform, u("linux"));
    // A pending status carries no access token; tokens appear only after approval.
    EXPECT_FALSE(pending->accessToken);

    const QString sig = accountSig(link, *ffiKeypairServiceProvider(*phone));
    // completeLink returns the new device's id, which is matched against the token's device below.
    // The completion body carries link_id, ik_desktop_pub and account_sig.
    const QString linked = runTask(api->completeLink(tokenOf(*phone), sig, deviceKeyText(), link.linkId));
    const FakeRequest completion = service.requestsTo("POST", u("/v1/devices/link/complete")).last();
    EXPECT_EQ(completion.bearer(), tokenOf(*phone));
    EXPECT_EQ(completion.body, QByteArray(R"({"link_id":")") + link.linkId.toUtf8() + R"(","ik_desktop_pub":")" +
                                   deviceKeyText().toUtf8() + R"(","account_sig":")" + sig.toUtf8() + "\"}");

    const std::optional<LinkStatus> approved = runTask(api->getLink(link.linkId));
    // ASSERT ends the test here if any of these is missing, before the dereferences below.
    ASSERT_TRUE(approved && approved->isApproved());
    ASSERT_TRUE(approved->accessToken && approved->refreshToken && approved->spaceId);
    auto &accounts = service.state<FakeAccounts>();
    // The issued access token belongs to the new device, under the phone's account, and the device
    // keeps the platform given at start.
    EXPECT_EQ(accounts.deviceByToken(*approved->accessToken)->deviceId, linked);
    EXPECT_EQ(accounts.byToken(*approved->accessToken)->accountId, accountIdOf(*phone));
    EXPECT_EQ(accounts.device(accountIdOf(*phone), linked)->platform, u("linux"));

    // Completing again: the link is no longer pending.
    EXPECT_EQ(completeStatus(tokenOf(*phone), sig, deviceKeyText(), link.linkId), 409);
}

TEST_F(LinkServiceTest, TheServiceRefusesWhatItCannotCheck)
{
    const StartLinkResult link = start();
    const QString sig = accountSig(link, *ffiKeypairServiceProvider(*phone));
    // Another account's key signs: the signature does not verify under the bearer's key.
    SodiumKeypairService stranger(std::make_shared<InMemorySecretStore>());
    runTask(stranger.generateKeypair());

    // Each refusal has its own status: 401 for an unknown bearer, 404 for an unknown link, and 403
    // for any signature that does not verify.
    EXPECT_EQ(completeStatus(u("tok-unknown"), sig, deviceKeyText(), link.linkId), 401);
    EXPECT_EQ(completeStatus(tokenOf(*phone), sig, deviceKeyText(), u("no-such-link")), 404);
    EXPECT_EQ(completeStatus(tokenOf(*phone), accountSig(link, stranger), deviceKeyText(), link.linkId), 403);
    // The signature is valid for the real device key, but a different ik_desktop_pub is sent, so
    // the bytes the service verifies differ and it answers 403.
    EXPECT_EQ(completeStatus(tokenOf(*phone), sig, base64UrlNoPad(stranger.publicKeyBytes()), link.linkId), 403);
    // An undecodable signature is treated as one that fails to verify, answering 403 rather than
    // 422.
    EXPECT_EQ(completeStatus(tokenOf(*phone), u("%%%"), deviceKeyText(), link.linkId), 403);

    // Keys that are not unpadded base64url of 32 bytes, and a platform that is not text.
    for (const auto &[eph, dev, platform] :
         std::vector<std::tuple<QString, QString, Json>>{{deviceKeyText() + u("="), deviceKeyText(), "linux"},
                                                         {deviceKeyText(), deviceKeyText().left(40), "linux"},
                                                         {deviceKeyText(), deviceKeyText(), 7},
                                                         {deviceKeyText(), deviceKeyText(), ""}}) {
        // A raw client is used so the malformed bodies reach the service as written. A key of 40
        // characters decodes to only 30 bytes, not the 43 characters needed for 32.
        RestClient raw(standardRestOptions(service.apiBase()));
        Json body{{"ephemeral_pub", ss(eph)}, {"ik_desktop_pub", ss(dev)}, {"platform", platform}};
        try {
            runTask(raw.post(u("/devices/link/start"), body));
            ADD_FAILURE() << body.dump();
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status(), 422);
        }
    }

    // Expiry: the lifetime passes, the poll says so and completing answers 410.
    service.state<FakeAccounts>().clockShiftMs += 301 * 1000;
    // Moving the fake clock forward 301 s is enough to pass the link lifetime. After that the poll
    // reports expired and completion answers 410, not 409.
    EXPECT_TRUE(runTask(api->getLink(link.linkId))->isExpired());
    EXPECT_EQ(completeStatus(tokenOf(*phone), sig, deviceKeyText(), link.linkId), 410);

    // An unknown link is no status at all; its id travels as one path segment.
    EXPECT_FALSE(runTask(api->getLink(u("a/b?c"))));
    // The unknown id "a/b?c" made getLink return no status without throwing. Its '/' and '?' were
    // percent-encoded as %2F and %3F, keeping the id in a single segment.
    EXPECT_EQ(service.requests().last().rawPath, u("/v1/devices/link/a%2Fb%3Fc"));
    // Unlike an unknown link, a server error on the poll is thrown as ApiException.
    service.failNext("GET", u("/v1/devices/link/:id"), 500);
    EXPECT_THROW(runTask(api->getLink(link.linkId)), ApiException);
}

TEST_F(LinkServiceTest, TheDevelopmentPageApprovesAPastedCodeAsTheDemoAccount)
{
    // The development page is served from the service origin, not the API base. It approves a
    // pasted transfer code as the demo account once the code's device signature verifies.
    installDevLinkPage(service);
    const StartLinkResult link = start();
    // The device signs deviceSignatureBytes(link id, nonce, its own public key); the page checks
    // that against the key "k" carried in the same code.
    const QByteArray deviceSig =
        runTask(deviceKey->sign(deviceSignatureBytes(link.linkId, link.nonce, deviceKey->publicKeyBytes())));
    const QString code =
        LinkTransferPayload{link.linkId, link.nonce, deviceKeyText(), base64UrlNoPad(deviceSig)}.encode();

    // Form posts need their own client, with the urlencoded Content-Type header set on every
    // request.
    RestOptions form{service.origin(), 2000, 2000, {{"Content-Type", "application/x-www-form-urlencoded"}}};
    RestClient page(form);
    const RestResponse shown = runTask(page.get(u("/dev/link")));
    EXPECT_TRUE(shown.body.contains("<form"));
    // A code whose signature is not the device's is refused.
    const QString forged = LinkTransferPayload{link.linkId, link.nonce, deviceKeyText(), u("AAAA")}.encode();
    // A code whose signature is not the device's is refused, and the link stays pending.
    EXPECT_THROW(runTask(page.send("POST", u("/dev/link"), "code=" + forged.toUtf8())), ApiException);
    EXPECT_TRUE(runTask(api->getLink(link.linkId))->isPending());

    // The code is surrounded by a space and a newline and then percent-encoded. The page still
    // accepts it, so it trims the way tryDecode does.
    runTask(page.send("POST", u("/dev/link"), "code=" + QUrl::toPercentEncoding(u(" ") + code + u("\n"))));
    const std::optional<LinkStatus> approved = runTask(api->getLink(link.linkId));
    ASSERT_TRUE(approved && approved->isApproved());
    EXPECT_EQ(service.state<FakeAccounts>().byToken(*approved->accessToken)->accountId, u("acc-demo"));
}
