/*
 * Backs the profile, consent, export, match-filter and canary routes of the fake service. Handlers
 * read accounts and tokens from FakeAccounts and keep their own state in FakeProfile: open-profile
 * cards by account id, the raw paths of public-card requests, the last match filters and the
 * canary settings. canaryJson rebuilds the canary from those settings on each request. It signs
 * the canary with an Ed25519 key that libsodium derives from a fixed seed, so tests can check the
 * signature against canaryPublicKey.
 */
#include "fake_profile.h"

#include "fake_account.h"
#include "fake_service.h"
#include "foundation/codec.h"

#include <sodium.h>

namespace velto::test {

namespace {

// Derives the same key pair from the same seed on each call. The seed must hold
// crypto_sign_SEEDBYTES bytes, since that many are read. Returns an empty key when libsodium
// cannot start.
QByteArray seedKeypair(const QByteArray &seed, QByteArray *secret)
{
    if (sodium_init() < 0)
        return {};
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
    if (secret)
        *secret = sk;
    return pk;
}

// Re-derives the secret key from the seed for each signature and signs detached, which gives
// crypto_sign_BYTES bytes.
QByteArray signWith(const QByteArray &seed, const QByteArray &message)
{
    QByteArray sk;
    seedKeypair(seed, &sk);
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char *>(sk.constData()));
    return sig;
}

} // namespace

FakeProfile::FakeProfile()
{
    // GET /v1/kt/transparency serves this report as is, and tests may replace it.
    transparency = Json{{"published", true},
                        {"period", "2026 상반기"},
                        {"government_requests", 3},
                        {"data_disclosures", 0},
                        {"accounts_affected", 1},
                        {"source", "velto"},
                        {"generated_at", "2026-07-01T00:00:00Z"}};
}

// Always the key of kFakeCanarySeed, even while otherKeySeed is set, so a canary signed with
// another seed fails against it.
QByteArray FakeProfile::canaryPublicKey() const { return seedKeypair(kFakeCanarySeed, nullptr); }

QString FakeProfile::canaryPublicKeyText() const { return base64UrlNoPad(canaryPublicKey()); }

Json FakeProfile::canaryJson() const
{
    // An unpublished canary carries no statement, stamps or signature.
    if (canaryMode == CanaryMode::Unpublished)
        return Json{{"published", false}, {"note", "첫 캐너리는 곧 발행됩니다."}};
    Json canonical = Json::object();
    canonical["statement"] = ss(statement);
    canonical["effective_at"] = ss(effectiveAt);
    if (expiryAt)
        canonical["expiry_at"] = ss(*expiryAt);
    // Only the statement and stamps enter the signed text, so keys added later by editCanary stay
    // outside the signature.
    const QByteArray canonicalText = dumpJson(canonical);
    const QByteArray seed = otherKeySeed.value_or(kFakeCanarySeed);
    Json j = Json::object();
    j["published"] = true;
    j["statement"] = ss(statement);
    j["effective_at"] = ss(effectiveAt);
    if (expiryAt)
        j["expiry_at"] = ss(*expiryAt);
    j["canonical"] = canonicalText.toStdString();
    j["signature"] = ss(base64UrlNoPad(signWith(seed, canonicalText)));
    // The key sent belongs to the signing seed. With otherKeySeed set, the answer agrees with
    // itself but differs from canaryPublicKey().
    j["public_key"] = ss(base64UrlNoPad(seedKeypair(seed, nullptr)));
    // Tampering happens after signing: one appended space makes the sent canonical text no longer
    // match the signature.
    if (canaryMode == CanaryMode::Tampered)
        j["canonical"] = (canonicalText + " ").toStdString();
    // The edit sees the final answer, after any tampering.
    if (editCanary)
        editCanary(j);
    return j;
}

// Static and independent of the service state, it makes one consent per device. For i = 0 the
// device is android with a granted analytics consent. For i = 1 it is windows with a marketing
// consent that is not granted. A consent is granted when i is a multiple of 3.
QByteArray FakeProfile::largeExport(int contacts, int devices)
{
    Json out = Json::object();
    out["account"] = Json{{"account_id", "acc-large"}, {"created_at", "2025-01-01T00:00:00Z"}};
    Json consents = Json::array();
    Json devs = Json::array();
    for (int i = 0; i < devices; ++i) {
        devs.push_back(Json{{"device_id", ss(QStringLiteral("device-%1").arg(i))},
                            {"platform", i % 2 ? "windows" : "android"},
                            {"created_at", "2026-01-01T00:00:00Z"}});
        consents.push_back(Json{{"consent_type", i % 2 ? "marketing" : "analytics"},
                                {"policy_version", "2026-06-19"},
                                {"granted", i % 3 == 0},
                                {"recorded_at", "2026-01-01T00:00:00Z"}});
    }
    Json people = Json::array();
    // Contact account ids are zero-padded to six digits, so i = 7 gives contact-account-000007.
    for (int i = 0; i < contacts; ++i)
        people.push_back(Json{{"account_id", ss(QStringLiteral("contact-account-%1").arg(i, 6, 10, QLatin1Char('0')))},
                              {"username", ss(QStringLiteral("friend_%1").arg(i))},
                              {"alias", ss(QStringLiteral("친구 %1").arg(i))},
                              {"blocked", false},
                              {"added_at", "2026-02-03T04:05:06Z"}});
    out["consents"] = consents;
    out["devices"] = devs;
    out["contacts"] = people;
    out["room_memberships"] = Json::array();
    return dumpJson(out);
}

void installProfileFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;

    // operator[] stores a default card for an account seen for the first time, so that card reads
    // bio null, show_verified true and is_public false. public_url appears only on a public card
    // of an account with a username.
    auto openCard = [svc](const FakeAccount &a) {
        const FakeOpenProfile &p = svc->state<FakeProfile>().openProfiles[a.accountId];
        Json j = Json::object();
        j["bio"] = p.bio ? Json(ss(*p.bio)) : Json(nullptr);
        j["show_verified"] = p.showVerified;
        j["is_public"] = p.isPublic;
        if (p.isPublic && a.username)
            j["public_url"] = ss(svc->state<FakeProfile>().publicUrlBase + *a.username);
        return j;
    };

    service.route("GET", QStringLiteral("/v1/open-profiles/me"), [svc, openCard](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        return a ? FakeResponse::json(openCard(*a)) : FakeResponse::unauthorized();
    });

    service.route("PATCH", QStringLiteral("/v1/open-profiles/me"), [svc, openCard](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        const Json body = req.json();
        // bio is required as text, and an empty text clears the stored bio to null.
        if (!body.is_object() || !isText(body, "bio") || !body.contains("show_verified") ||
            !body["show_verified"].is_boolean() || !body.contains("is_public") || !body["is_public"].is_boolean())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        const bool wantsPublic = body["is_public"].get<bool>();
        // Checked before any change, so a 409 leaves the stored card as it was.
        if (wantsPublic && (!a->username || a->username->isEmpty()))
            return FakeResponse::error(409, QStringLiteral("username_required_for_public_profile"));
        FakeOpenProfile &p = svc->state<FakeProfile>().openProfiles[a->accountId];
        const QString bio = qs(body["bio"].get<std::string>());
        p.bio = bio.isEmpty() ? std::nullopt : std::optional<QString>(bio);
        p.showVerified = body["show_verified"].get<bool>();
        p.isPublic = wantsPublic;
        return FakeResponse::json(openCard(*a));
    });

    service.route("GET", QStringLiteral("/v1/open-profiles/:handle"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeProfile>();
        // The path is recorded before the login check, so refused requests are kept too.
        st.publicRawPaths << req.rawPath;
        // Any bearer token or Authorization header makes the request a 400, even a valid login.
        if (!req.bearer().isEmpty() || !req.header("Authorization").isEmpty())
            return FakeResponse::error(400, QStringLiteral("public_cards_take_no_login"));
        const QString handle = req.params.value(QStringLiteral("handle"));
        for (const FakeAccount &a : svc->state<FakeAccounts>().accounts) {
            // Accounts without a username never match. The first account with that username
            // decides: if its card is not public, the search ends and the answer is 404.
            if (a.username != handle)
                continue;
            const FakeOpenProfile p = st.openProfiles.value(a.accountId);
            if (!p.isPublic)
                break;
            Json j = Json::object();
            j["username"] = ss(*a.username);
            j["bio"] = p.bio ? Json(ss(*p.bio)) : Json(nullptr);
            // Needs both the card's choice to show it and a verified tier other than "none".
            j["verified"] = p.showVerified && a.verifiedTier != QLatin1String("none");
            j["joined_year"] = QDateTime::fromString(a.createdAt, Qt::ISODate).date().year();
            return FakeResponse::json(j);
        }
        return FakeResponse::error(404, QStringLiteral("not_found"));
    });

    service.route("GET", QStringLiteral("/v1/accounts/me/consents"), [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        Json out = Json::array();
        // Walks the consent bodies from the last recorded back, and each body's records backwards.
        // Bodies [A: a1, a2] then [B: b1] give b1, a2, a1.
        for (qsizetype i = a->consents.size() - 1; i >= 0; --i) {
            const Json &records = a->consents[i]["consents"];
            for (auto it = records.rbegin(); it != records.rend(); ++it)
                out.push_back(*it);
        }
        return FakeResponse::json(out);
    });

    service.route("GET", QStringLiteral("/v1/accounts/me/export"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *a = accounts.byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        const auto &st = svc->state<FakeProfile>();
        // A set exportBody wins over everything else and goes out unchanged, even when it is
        // empty.
        if (st.exportBody)
            return FakeResponse::raw(200, *st.exportBody, "application/json");
        Json consents = Json::array();
        for (const Json &body : a->consents)
            for (const Json &r : body["consents"])
                consents.push_back(r);
        Json devices = Json::array();
        // Only devices registered in FakeAccounts under this account appear, and contacts stay
        // empty.
        for (const FakeDevice &d : accounts.devices)
            if (d.accountId == a->accountId)
                devices.push_back(Json{{"device_id", ss(d.deviceId)}, {"platform", ss(d.platform)}});
        Json out = Json::object();
        out["account"] = accounts.profileJson(*a);
        out["consents"] = consents;
        out["devices"] = devices;
        out["contacts"] = Json::array();
        return FakeResponse::json(out);
    });

    service.route("PUT", QStringLiteral("/v1/match/filters"), [svc](const FakeRequest &req) {
        if (!svc->state<FakeAccounts>().byToken(req.bearer()))
            return FakeResponse::unauthorized();
        Json body;
        try {
            // Any parse error or non-object body gets 422. An object is stored and echoed whole,
            // replacing the previous filters.
            body = req.json();
        } catch (const std::exception &) {
            return FakeResponse::error(422, QStringLiteral("invalid_body"));
        }
        if (!body.is_object())
            return FakeResponse::error(422, QStringLiteral("invalid_body"));
        svc->state<FakeProfile>().matchFilters = body;
        return FakeResponse::json(body);
    });

    // Neither kt route needs a bearer.
    service.route("GET", QStringLiteral("/v1/kt/canary"),
                  [svc](const FakeRequest &) { return FakeResponse::json(svc->state<FakeProfile>().canaryJson()); });
    service.route("GET", QStringLiteral("/v1/kt/transparency"),
                  [svc](const FakeRequest &) { return FakeResponse::json(svc->state<FakeProfile>().transparency); });
}

} // namespace velto::test
