/*
 * Fakes the matching service for tests: routes for TURN credentials, entering and leaving the
 * waiting pool, report, block and filters, a nonce-bound signed age verdict, and a WebSocket relay
 * of match_signal frames. All state lives in FakeMatch, reached through
 * service.state<FakeMatch>(): the pool of waiting accounts, the matches by id, issued nonces,
 * recorded verdicts, and the relayed and dropped signal frames. enter pairs the caller with the
 * first compatible waiter and pushes match_found to both, whose match id the clients must then
 * quote in match_signal. A verdict needs a nonce fetched beforehand by the same account.
 */
#include "fake_match.h"

#include "fake_account.h"
#include "foundation/codec.h"

#include <QWebSocket>
#include <sodium.h>

namespace velto::test {

// Reasons of the dropped signal frames in the order they were dropped, for assertions.
QStringList FakeMatch::droppedReasons() const
{
    QStringList out;
    for (const Dropped &d : dropped)
        out << d.reason;
    return out;
}

// Returns the first open match in hash order that has the account as either party, or null when it
// has none.
const FakeMatch::Match *FakeMatch::matchOf(const QString &account) const
{
    for (const Match &m : matches)
        if (m.open && (m.offerer == account || m.answerer == account))
            return &m;
    return nullptr;
}

namespace {

// Maps the bearer token to an account through FakeAccounts; null means the request is not
// authorised.
FakeAccount *matchCaller(FakeService &service, const FakeRequest &req)
{
    return service.state<FakeAccounts>().byToken(req.bearer());
}

bool verdictSignatureValid(const FakeAccount &account, const Json &body)
{
    // A missing or non-string field reads as an empty string, so the message is still built and
    // the check simply fails.
    const auto text = [&body](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
    };
    // The bucket must be a JSON integer; anything else rejects the verdict before any decoding.
    const auto bucket = body.find("confidence_bucket");
    if (bucket == body.end() || !bucket->is_number_integer())
        return false;
    // The signed text joins the fields with '|', e.g. nonce "abc", band "18+", bucket 3 and model
    // "m1" give "velto-age-verdict-v1|abc|18+|3|m1".
    const QByteArray message =
        (QStringLiteral("velto-age-verdict-v1|") + text("nonce") + QLatin1Char('|') + text("band") + QLatin1Char('|') +
         QString::number(bucket->get<qint64>()) + QLatin1Char('|') + text("model_version"))
            .toUtf8();
    QByteArray signature;
    QByteArray key;
    // A decode that throws on malformed base64url counts as an invalid signature instead of
    // escaping the route.
    try {
        signature = base64UrlDecode(text("signature"));
        key = base64UrlDecode(account.identityKey);
    } catch (...) {
        return false;
    }
    // Ed25519 sizes as libsodium defines them: 64 signature bytes and a 32-byte public key.
    if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Verified against the account's registered identity key, so a verdict signed by any other key
    // fails.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

// Ends the caller's open match; the other party hears of it as `frameType` (if any).
void closeMatchOf(FakeService &service, const QString &account, const char *frameType)
{
    auto &state = service.state<FakeMatch>();
    // Every open match of the account is closed, not only the first; closed matches stay in the
    // hash with open set to false.
    for (FakeMatch::Match &m : state.matches) {
        if (!m.open || (m.offerer != account && m.answerer != account))
            continue;
        m.open = false;
        const QString peer = m.offerer == account ? m.answerer : m.offerer;
        if (frameType)
            service.pushToAccount(peer, service.wsFrame(QString::fromLatin1(frameType),
                                                        Json{{"match_id", ss(m.id)}, {"reason", "skipped"}}));
    }
    // Also takes the account out of the waiting pool, so after this call it is neither matched nor
    // waiting.
    state.pool.removeIf([&account](const FakeMatch::Waiting &w) { return w.account == account; });
}

} // namespace

void installMatchFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // Wraps a handler so that an unknown bearer gets 401 before the handler runs.
    const auto authed = [svc](FakeHandler handler) {
        return [svc, handler](const FakeRequest &req) {
            if (!matchCaller(*svc, req))
                return FakeResponse::unauthorized();
            return handler(req);
        };
    };

    service.route("POST", QStringLiteral("/v1/match/turn-credential"), authed([svc](const FakeRequest &) {
                      Json urls = Json::array();
                      for (const QString &u : svc->state<FakeMatch>().turnUrls)
                          urls.push_back(ss(u));
                      return FakeResponse::json(Json{
                          {"urls", urls}, {"username", "1700000000:fake"}, {"credential", "secret"}, {"ttl", 600}});
                  }));

    service.route("POST", QStringLiteral("/v1/match/enter"), [svc](const FakeRequest &req) {
        FakeAccount *caller = matchCaller(*svc, req);
        if (!caller)
            return FakeResponse::unauthorized();
        auto &state = svc->state<FakeMatch>();
        // A configured failure answers with its status and code before the body or the mode is
        // looked at.
        if (state.enterFailure)
            return FakeResponse::error(state.enterFailure->first, state.enterFailure->second);
        const Json body = req.json();
        const std::string mode = body.is_object() ? body.value("mode", std::string()) : std::string();
        if (mode != "video" && mode != "voice")
            return FakeResponse::error(422, QStringLiteral("invalid_mode"));
        // The adult gate is the service's own identity check, never a band the client sent.
        if (mode == "video" && !caller->ageVerified18)
            return FakeResponse::error(403, QStringLiteral("age_verification_required"));
        const QString me = caller->accountId;
        // Ends the caller's earlier match and pool entry silently first, so re-entering never
        // pairs with itself or leaves a stale entry.
        closeMatchOf(*svc, me, nullptr);
        for (qsizetype i = 0; i < state.pool.size(); ++i) {
            // Copied rather than referenced because removeAt below would invalidate a reference
            // into the pool.
            const FakeMatch::Waiting w = state.pool.at(i);
            if (w.mode != qs(mode) || w.account == me)
                continue;
            state.pool.removeAt(i);
            // The waiter becomes the offerer and the caller the answerer; ids run "match-1",
            // "match-2" and so on from nextMatch.
            FakeMatch::Match m{QStringLiteral("match-%1").arg(state.nextMatch++), qs(mode), w.account, me};
            state.matches.insert(m.id, m);
            const auto found = [&](const QString &to, const char *role) {
                svc->pushToAccount(to, svc->wsFrame(QStringLiteral("match_found"),
                                                    Json{{"match_id", ss(m.id)},
                                                         {"mode", mode},
                                                         {"role", role},
                                                         {"peer_trust_label", "@" + ss(to == me ? w.account : me)},
                                                         {"turn_hint_ttl", 600}}));
            };
            found(w.account, "offerer");
            found(me, "answerer");
            return FakeResponse::json(Json{{"status", "matched"}});
        }
        // No waiter of the same mode: the caller waits, and a later enter of that mode will pair
        // with it.
        state.pool.append({me, qs(mode)});
        return FakeResponse::json(Json{{"status", "waiting"}});
    });

    service.route("POST", QStringLiteral("/v1/match/skip"), [svc](const FakeRequest &req) {
        FakeAccount *caller = matchCaller(*svc, req);
        if (!caller)
            return FakeResponse::unauthorized();
        // Unlike leave, skip tells the other party with a match_skipped frame.
        closeMatchOf(*svc, caller->accountId, "match_skipped");
        return FakeResponse::json(Json{{"ok", true}});
    });
    service.route("POST", QStringLiteral("/v1/match/leave"), [svc](const FakeRequest &req) {
        FakeAccount *caller = matchCaller(*svc, req);
        if (!caller)
            return FakeResponse::unauthorized();
        closeMatchOf(*svc, caller->accountId, nullptr);
        return FakeResponse::json(Json{{"ok", true}});
    });
    // Report and block only check the bearer and answer ok; they record nothing.
    for (const char *path : {"/v1/match/report", "/v1/match/block"})
        service.route("POST", QString::fromLatin1(path), authed([](const FakeRequest &) {
                          return FakeResponse::json(Json{{"ok", true}});
                      }));
    service.route("PUT", QStringLiteral("/v1/match/filters"),
                  authed([](const FakeRequest &) { return FakeResponse::empty(); }));

    service.route("GET", QStringLiteral("/v1/match/age-verdict/nonce"), [svc](const FakeRequest &req) {
        FakeAccount *caller = matchCaller(*svc, req);
        if (!caller)
            return FakeResponse::unauthorized();
        // 16 random bytes from libsodium give a 22-character unpadded base64url nonce, remembered
        // with the account that asked for it.
        QByteArray raw(16, Qt::Uninitialized);
        randombytes_buf(raw.data(), size_t(raw.size()));
        const QString nonce = base64UrlNoPad(raw);
        svc->state<FakeMatch>().nonces.insert(nonce, caller->accountId);
        return FakeResponse::json(Json{{"nonce", ss(nonce)}});
    });
    service.route("POST", QStringLiteral("/v1/match/age-verdict"), [svc](const FakeRequest &req) {
        FakeAccount *caller = matchCaller(*svc, req);
        if (!caller)
            return FakeResponse::unauthorized();
        auto &state = svc->state<FakeMatch>();
        const Json body = req.json();
        if (!body.is_object() || !body.contains("nonce") || !body["nonce"].is_string())
            return FakeResponse::error(422, QStringLiteral("invalid_verdict"));
        const QString nonce = qs(body["nonce"].get<std::string>());
        // A nonce belongs to the account that asked for it and is good once.
        if (state.nonces.value(nonce) != caller->accountId)
            return FakeResponse::error(409, QStringLiteral("nonce_invalid"));
        // The nonce is spent before the signature is checked, so a failed signature also uses it
        // up.
        state.nonces.remove(nonce);
        const bool valid = verdictSignatureValid(*caller, body);
        // Every checked attempt is kept with its validity, so a verdict id counts all of them: a
        // valid third attempt gets "verdict-3".
        state.verdicts.append({caller->accountId, body, valid});
        if (!valid)
            return FakeResponse::error(401, QStringLiteral("signature_invalid"));
        // Band and escalation come from the test-set state, not from the body the client sent.
        return FakeResponse::json(Json{{"verdict_id", "verdict-" + std::to_string(state.verdicts.size())},
                                       {"band", ss(state.verdictBand)},
                                       {"escalate_t2", state.escalate},
                                       {"valid_until", "2099-01-01T00:00:00Z"}});
    });

    service.onWsFrame(QStringLiteral("match_signal"), [svc](QWebSocket *socket, const Json &frame) {
        auto &state = svc->state<FakeMatch>();
        // A dropped frame is kept with its reason; the early returns below hand back drop()'s void
        // result.
        const auto drop = [&state, &frame](const char *reason) {
            state.dropped.append({QString::fromLatin1(reason), frame});
        };
        const QString sender = svc->accountOfSocket(socket);
        if (sender.isEmpty())
            return drop("the socket belongs to no account");
        const auto payload = frame.find("payload");
        if (payload == frame.end() || !payload->is_object())
            return drop("no payload");
        const auto id = payload->find("match_id");
        if (id == payload->end() || !id->is_string())
            return drop("no match");
        const auto it = state.matches.constFind(qs(id->get<std::string>()));
        if (it == state.matches.constEnd())
            return drop("an unknown match");
        // Closed matches stay in the hash, so their two parties still pass this check.
        if (it->offerer != sender && it->answerer != sender)
            return drop("the sender is not a party of the match");
        const QString peer = it->offerer == sender ? it->answerer : it->offerer;
        state.relayed << *payload;
        // Only the payload is relayed, rewrapped as a new match_signal frame to the other party
        // alone.
        svc->pushToAccount(peer, svc->wsFrame(QStringLiteral("match_signal"), *payload));
    });
}

} // namespace velto::test
