/*
 * Serves three features of anonymous exchange between accounts, all held in one FakeLetters state:
 * glass letters, voice letters and daily thoughts. Each feature has a pool of other people's items
 * plus routes to post, reply, report and list one's own. Every /v1 route goes through
 * `letterRoute`, which resolves the bearer to an account and applies the test failure switch
 * first. Replies find or create a direct conversation in FakeConversations and push a websocket
 * frame to the author. Voice letters require an uploaded media object and are played back through
 * a token route.
 */
#include "fake_letters.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_media.h"
#include "fake_service.h"

#include "foundation/codec.h"

#include <QUuid>

namespace velto::test {

// A linear scan that returns the first letter with the id, as a pointer into `glass`, or null when
// there is none.
FakeGlassLetter *FakeLetters::glassById(const QString &id)
{
    for (auto &l : glass)
        if (l.id == id)
            return &l;
    return nullptr;
}

// The same linear scan over `voice`.
FakeVoiceLetter *FakeLetters::voiceById(const QString &id)
{
    for (auto &l : voice)
        if (l.id == id)
            return &l;
    return nullptr;
}

// The same linear scan over `thoughts`.
FakeThought *FakeLetters::thoughtById(const QString &id)
{
    for (auto &t : thoughts)
        if (t.id == id)
            return &t;
    return nullptr;
}

namespace {

// The anonymous handle of an account: stable, and naming nothing of it.
QString lettersHandleOf(const QString &prefix, const QString &accountId)
{
    // The last two decimal digits of the id's hash are zero-padded. A hash whose value modulo 100
    // is 7 gives the prefix followed by "-07", so different accounts can share a handle.
    return prefix + QStringLiteral("-%1").arg(qHash(accountId) % 100, 2, 10, QLatin1Char('0'));
}

Json lettersTextList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(ss(s));
    return out;
}

// The body of a letter route: an object whose listed keys are texts (or, for
// `lists`, lists of texts) and which has no other key.
std::optional<Json> lettersBody(const FakeRequest &req, std::initializer_list<const char *> required,
                                std::initializer_list<const char *> optional = {},
                                std::initializer_list<const char *> lists = {})
{
    Json body;
    try {
        // A body that fails to parse is treated the same as a malformed one, giving nullopt rather
        // than an exception.
        body = req.json();
    } catch (const VeltoError &) {
        return std::nullopt;
    }
    if (!body.is_object())
        return std::nullopt;
    // Every required key must be present and text before the remaining keys are examined.
    for (const char *k : required)
        if (!isText(body, k))
            return std::nullopt;
    // Each key of the body must be named in one of the three lists. Optional keys must be strings,
    // and list keys must be arrays whose elements are all strings. For example, {"body": "hi",
    // "extra": 1} is rejected because of "extra".
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string &k = it.key();
        const auto named = [&](std::initializer_list<const char *> keys) {
            for (const char *n : keys)
                if (k == n)
                    return true;
            return false;
        };
        if (named(required))
            continue;
        if (named(optional) && it->is_string())
            continue;
        if (named(lists) && it->is_array()) {
            for (const Json &e : *it)
                if (!e.is_string())
                    return std::nullopt;
            continue;
        }
        return std::nullopt;
    }
    return body;
}

QStringList lettersTexts(const Json &body, const char *key)
{
    QStringList out;
    // An absent key gives an empty list. The elements are read as strings without a check, so the
    // body must already have passed validation.
    if (body.contains(key))
        for (const Json &e : body[key])
            out << qs(e.get<std::string>());
    return out;
}

// The key must exist and hold a string, as the validation above ensures, since `get` throws
// otherwise.
QString lettersText(const Json &body, const char *key) { return qs(body[key].get<std::string>()); }

Json glassPoolJson(const FakeGlassLetter &l, const QString &viewer)
{
    Json j = Json::object();
    j["id"] = ss(l.id);
    j["body"] = ss(l.body);
    j["tags"] = lettersTextList(l.tags);
    j["sender_handle"] = ss(lettersHandleOf(QStringLiteral("별빛"), l.authorId));
    // "is_read" depends on the viewer, so the same letter can read differently for different
    // accounts. "expires_at" is always null here.
    j["is_read"] = l.readBy.contains(viewer);
    j["expires_at"] = nullptr;
    return j;
}

Json glassOwnJson(const FakeGlassLetter &l)
{
    Json j = Json::object();
    j["id"] = ss(l.id);
    j["body"] = ss(l.body);
    j["status"] = ss(l.status);
    j["created_at"] = ss(l.createdAt);
    // Optional fields that are unset go out as JSON null rather than being left out.
    j["conversation_id"] = l.conversationId ? Json(ss(*l.conversationId)) : Json();
    j["tags"] = lettersTextList(l.tags);
    j["filter_gender"] = l.filterGender ? Json(ss(*l.filterGender)) : Json();
    j["filter_age_range"] = l.filterAgeRange ? Json(ss(*l.filterAgeRange)) : Json();
    return j;
}

Json voicePoolJson(const FakeVoiceLetter &l)
{
    Json j = Json::object();
    j["letter_id"] = ss(l.id);
    j["sender_handle"] = ss(lettersHandleOf(QStringLiteral("별빛"), l.authorId));
    j["duration_ms"] = l.durationMs;
    j["interest_tags"] = lettersTextList(l.tags);
    return j;
}

Json voiceOwnJson(const FakeVoiceLetter &l)
{
    Json j = Json::object();
    j["letter_id"] = ss(l.id);
    j["status"] = ss(l.status);
    j["created_at"] = ss(l.createdAt);
    j["reply_conv_id"] = l.replyConvId ? Json(ss(*l.replyConvId)) : Json();
    j["listened"] = l.listened;
    return j;
}

Json thoughtPoolJson(const FakeThought &t, const QString &viewer)
{
    Json j = Json::object();
    j["id"] = ss(t.id);
    j["body"] = ss(t.body);
    j["tag"] = ss(t.tag);
    j["sender_handle"] = ss(lettersHandleOf(QStringLiteral("달빛"), t.authorId));
    // "did_resonate" is per viewer and is taken from the set filled by the resonate route.
    j["did_resonate"] = t.resonatedBy.contains(viewer);
    return j;
}

// The direct conversation of two accounts, made when they have none.
QString lettersDirectConversation(FakeService &service, const QString &a, const QString &b)
{
    auto &st = service.state<FakeConversations>();
    // An existing direct conversation that contains both accounts is reused. Otherwise a new one
    // with exactly these two members is created, using the conversation module's id counter.
    for (const auto &c : st.conversations)
        if (c.type == QLatin1String("direct") && c.members.contains(a) && c.members.contains(b))
            return c.conversationId;
    FakeConversation c;
    c.conversationId = QStringLiteral("conv-%1").arg(st.nextId++);
    c.type = QStringLiteral("direct");
    c.createdAt = c.lastActivityAt = nowIso();
    c.members = {a, b};
    st.conversations.push_back(c);
    return c.conversationId;
}

void pushReplyArrived(FakeService &service, const QString &authorId, const QString &letterId,
                      const QString &conversationId, const QString &replierId)
{
    Json p = Json::object();
    p["letter_id"] = ss(letterId);
    p["conversation_id"] = ss(conversationId);
    // The author receives the replier's handle, never the replier's account id.
    p["peer_handle"] = ss(lettersHandleOf(QStringLiteral("별빛"), replierId));
    service.pushToAccount(authorId, service.wsFrame(QStringLiteral("letter_reply_arrived"), p));
}

FakeResponse invalidLetterRequest() { return FakeResponse::error(422, QStringLiteral("invalid_request")); }
FakeResponse letterNotFound() { return FakeResponse::error(404, QStringLiteral("not_found")); }

// Every /v1 route of this module: the bearer must name an account, and the test
// hook that fails everything answers first.
void letterRoute(FakeService &service, const QByteArray &method, const QString &pattern,
                 std::function<FakeResponse(const FakeRequest &, const QString &account)> handler)
{
    FakeService *svc = &service;
    service.route(method, pattern, [svc, handler = std::move(handler)](const FakeRequest &req) {
        // The order matters: an unknown bearer always gets 401, even while `failAll` is set. For
        // example, with `failAll` at 503 only authenticated requests get 503.
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        if (const int status = svc->state<FakeLetters>().failAll)
            return FakeResponse::error(status, QStringLiteral("failure"));
        return handler(req, account->accountId);
    });
}

void installGlassLetterRoutes(FakeService &service)
{
    FakeService *svc = &service;
    auto &st = service.state<FakeLetters>();
    FakeLetters *letters = &st;
    letterRoute(service, "GET", QStringLiteral("/v1/glass-letters/pool"),
                [letters](const FakeRequest &, const QString &me) {
                    Json out = Json::array();
                    // The pool holds other accounts' letters that are still "sent". Replied and
                    // expired letters leave it.
                    for (const auto &l : letters->glass)
                        if (l.authorId != me && l.status == QLatin1String("sent"))
                            out.push_back(glassPoolJson(l, me));
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/glass-letters"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    // "body" is required. The two filters are optional strings, and "tags" is an
                    // optional list of strings.
                    const auto body = lettersBody(req, {"body"}, {"filter_gender", "filter_age_range"}, {"tags"});
                    // The length limit counts QString UTF-16 units: 140 passes and 141 gives 422.
                    // A body of only whitespace is rejected as well.
                    if (!body || lettersText(*body, "body").trimmed().isEmpty() ||
                        lettersText(*body, "body").size() > 140)
                        return invalidLetterRequest();
                    FakeGlassLetter l;
                    // `nextId` is shared by glass letters, voice letters and thoughts, so their
                    // numbers interleave: "gl-1", then "vl-2", then "th-3".
                    l.id = QStringLiteral("gl-%1").arg(letters->nextId++);
                    l.authorId = me;
                    l.body = lettersText(*body, "body");
                    l.tags = lettersTexts(*body, "tags");
                    if (body->contains("filter_gender"))
                        l.filterGender = lettersText(*body, "filter_gender");
                    if (body->contains("filter_age_range"))
                        l.filterAgeRange = lettersText(*body, "filter_age_range");
                    l.createdAt = svc->state<FakeAccounts>().nowIso();
                    // New letters go to the front, so both the pool and "/me" list the newest
                    // first.
                    letters->glass.push_front(l);
                    return FakeResponse::json(glassOwnJson(l), 201);
                });
    letterRoute(service, "DELETE", QStringLiteral("/v1/glass-letters/:id"),
                [letters](const FakeRequest &req, const QString &me) {
                    const QString id = req.params.value(QStringLiteral("id"));
                    // Only the author can delete. Another account's letter answers the same 404 as
                    // an unknown id.
                    for (auto it = letters->glass.begin(); it != letters->glass.end(); ++it)
                        if (it->id == id && it->authorId == me) {
                            letters->glass.erase(it);
                            return FakeResponse::empty();
                        }
                    return letterNotFound();
                });
    letterRoute(service, "POST", QStringLiteral("/v1/glass-letters/:id/reply"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    FakeGlassLetter *l = letters->glassById(req.params.value(QStringLiteral("id")));
                    // The order of checks is 404, then 422, then 410, so an unknown letter or
                    // one's own letter is reported before a malformed body.
                    if (!l || l->authorId == me)
                        return letterNotFound();
                    const auto body = lettersBody(req, {"body"});
                    if (!body)
                        return invalidLetterRequest();
                    if (l->status != QLatin1String("sent"))
                        return FakeResponse::error(410, QStringLiteral("letter_closed"));
                    l->replies << *body;
                    // Moving the status to "replied" closes the letter: a second reply gets 410
                    // and the letter leaves the pool.
                    l->status = QStringLiteral("replied");
                    l->conversationId = lettersDirectConversation(*svc, me, l->authorId);
                    pushReplyArrived(*svc, l->authorId, l->id, *l->conversationId, me);
                    Json out = Json::object();
                    out["conversation_id"] = ss(*l->conversationId);
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/glass-letters/:id/report"),
                [letters](const FakeRequest &req, const QString &me) {
                    const QString id = req.params.value(QStringLiteral("id"));
                    const auto body = lettersBody(req, {"reason"});
                    // The body is parsed first, but the missing letter is reported before a bad
                    // body. Any account may report, including the letter's author.
                    if (!letters->glassById(id))
                        return letterNotFound();
                    if (!body)
                        return invalidLetterRequest();
                    letters->reports << FakeLetterReport{QStringLiteral("glass"), id, me, lettersText(*body, "reason")};
                    return FakeResponse::empty();
                });
    letterRoute(service, "GET", QStringLiteral("/v1/glass-letters/me"),
                [letters](const FakeRequest &, const QString &me) {
                    Json out = Json::array();
                    for (const auto &l : letters->glass)
                        if (l.authorId == me)
                            out.push_back(glassOwnJson(l));
                    return FakeResponse::json(out);
                });
}

void installVoiceLetterRoutes(FakeService &service)
{
    FakeService *svc = &service;
    FakeLetters *letters = &service.state<FakeLetters>();
    letterRoute(service, "GET", QStringLiteral("/v1/voice-letters/pool"),
                [letters](const FakeRequest &, const QString &me) {
                    Json out = Json::object();
                    out["letter"] = nullptr;
                    for (const auto &l : letters->voice)
                        if (l.authorId != me && l.status == QLatin1String("floating") && !l.skippedBy.contains(me)) {
                            out["letter"] = voicePoolJson(l);
                            break;
                        }
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/voice-letters"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    // This body is checked by hand rather than by `lettersBody`, so unknown keys
                    // are accepted here and "duration_ms" must be a JSON integer.
                    Json body;
                    try {
                        body = req.json();
                    } catch (const VeltoError &) {
                        return invalidLetterRequest();
                    }
                    if (!body.is_object() || !isText(body, "media_object_id") || !body.contains("duration_ms") ||
                        !body["duration_ms"].is_number_integer())
                        return invalidLetterRequest();
                    const FakeMediaObject *media =
                        svc->state<FakeMedia>().objects.contains(lettersText(body, "media_object_id"))
                            ? &svc->state<FakeMedia>().objects[lettersText(body, "media_object_id")]
                            : nullptr;
                    // A missing object, another account's object, an upload that is not finished
                    // and an object that is not finalized all give the same 422.
                    if (!media || media->ownerAccountId != me || !media->uploaded() || !media->finalized)
                        return FakeResponse::error(422, QStringLiteral("media_not_owned"));
                    FakeVoiceLetter l;
                    l.id = QStringLiteral("vl-%1").arg(letters->nextId++);
                    l.authorId = me;
                    l.mediaId = media->mediaId;
                    l.durationMs = body["duration_ms"].get<qint64>();
                    // "interest_tags" is ignored unless it is an array, and a non-text
                    // "transcript" is ignored rather than rejected.
                    if (body.contains("interest_tags") && body["interest_tags"].is_array())
                        l.tags = lettersTexts(body, "interest_tags");
                    if (isText(body, "transcript"))
                        l.transcript = lettersText(body, "transcript");
                    l.createdAt = svc->state<FakeAccounts>().nowIso();
                    // Voice letters are appended, unlike glass letters. "/me" therefore walks this
                    // list backwards to put the newest first.
                    letters->voice.push_back(l);
                    Json payload = Json::object();
                    payload["letter_id"] = ss(l.id);
                    const QString frame = svc->wsFrame(QStringLiteral("voice_letter_delivered"), payload);
                    // The delivery frame goes to every other registered account, not only to those
                    // looking at the pool.
                    for (const auto &a : svc->state<FakeAccounts>().accounts)
                        if (a.accountId != me)
                            svc->pushToAccount(a.accountId, frame);
                    return FakeResponse::json(voiceOwnJson(l), 201);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/voice-letters/:id/listen"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    FakeVoiceLetter *l = letters->voiceById(req.params.value(QStringLiteral("id")));
                    if (!l || l->authorId == me)
                        return letterNotFound();
                    // A letter can be listened to once. After that, and after expiry or
                    // withdrawal, the answer is 410.
                    if (l->listened || l->status == QLatin1String("expired") || l->status == QLatin1String("withdrawn"))
                        return FakeResponse::error(410, QStringLiteral("already_listened"));
                    l->listened = true;
                    l->status = QStringLiteral("delivered");
                    // The random token maps to the letter in `playback`, and the URL reaches the
                    // token route below on this service's own origin.
                    const QString token = QUuid::createUuid().toString(QUuid::Id128);
                    letters->playback.insert(token, l->id);
                    Json out = Json::object();
                    out["playback_url"] = ss(svc->origin() + QStringLiteral("/fake-audio/") + token);
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/voice-letters/:id/reply"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    FakeVoiceLetter *l = letters->voiceById(req.params.value(QStringLiteral("id")));
                    if (!l || l->authorId == me)
                        return letterNotFound();
                    if (!lettersBody(req, {"client_message_id"}))
                        return invalidLetterRequest();
                    // Only expiry and withdrawal close a voice letter to replies. Repeated replies
                    // are accepted and reuse the same direct conversation.
                    if (l->status == QLatin1String("expired") || l->status == QLatin1String("withdrawn"))
                        return FakeResponse::error(410, QStringLiteral("letter_closed"));
                    l->status = QStringLiteral("replied");
                    l->replyConvId = lettersDirectConversation(*svc, me, l->authorId);
                    pushReplyArrived(*svc, l->authorId, l->id, *l->replyConvId, me);
                    Json out = Json::object();
                    out["conversation_id"] = ss(*l->replyConvId);
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/voice-letters/:id/skip"),
                [letters](const FakeRequest &req, const QString &me) {
                    FakeVoiceLetter *l = letters->voiceById(req.params.value(QStringLiteral("id")));
                    if (!l)
                        return letterNotFound();
                    // Skipping is recorded in a set, so skipping twice changes nothing, and any
                    // account may skip, including the author.
                    l->skippedBy.insert(me);
                    return FakeResponse::empty();
                });
    letterRoute(service, "POST", QStringLiteral("/v1/voice-letters/:id/report"),
                [letters](const FakeRequest &req, const QString &me) {
                    const QString id = req.params.value(QStringLiteral("id"));
                    const auto body = lettersBody(req, {"reason"});
                    if (!letters->voiceById(id))
                        return letterNotFound();
                    if (!body)
                        return invalidLetterRequest();
                    letters->reports << FakeLetterReport{QStringLiteral("voice"), id, me, lettersText(*body, "reason")};
                    return FakeResponse::empty();
                });
    letterRoute(service, "DELETE", QStringLiteral("/v1/voice-letters/:id"),
                [letters](const FakeRequest &req, const QString &me) {
                    FakeVoiceLetter *l = letters->voiceById(req.params.value(QStringLiteral("id")));
                    if (!l || l->authorId != me)
                        return letterNotFound();
                    // Withdrawal keeps the record with a new status rather than erasing it, so
                    // listen and reply then answer 410.
                    l->status = QStringLiteral("withdrawn");
                    return FakeResponse::empty();
                });
    letterRoute(service, "GET", QStringLiteral("/v1/voice-letters/me"),
                [letters](const FakeRequest &, const QString &me) {
                    Json out = Json::array();
                    for (auto it = letters->voice.rbegin(); it != letters->voice.rend(); ++it)
                        if (it->authorId == me)
                            out.push_back(voiceOwnJson(*it));
                    return FakeResponse::json(out);
                });
    // The recording itself, as a storage service would stream it: no bearer.
    service.route("GET", QStringLiteral("/fake-audio/:token"), [svc, letters](const FakeRequest &req) {
        const FakeVoiceLetter *l =
            letters->voiceById(letters->playback.value(req.params.value(QStringLiteral("token"))));
        if (!l)
            return letterNotFound();
        const auto &objects = svc->state<FakeMedia>().objects;
        const auto it = objects.constFind(l->mediaId);
        // The letter's media object must still exist and hold bytes. The reply carries that
        // object's stored MIME type.
        if (it == objects.constEnd() || !it->bytes)
            return letterNotFound();
        return FakeResponse::raw(200, *it->bytes, it->mime.toUtf8());
    });
}

void installThoughtRoutes(FakeService &service)
{
    FakeService *svc = &service;
    FakeLetters *letters = &service.state<FakeLetters>();
    // "Today" comes from the account module's clock, so shifting that clock moves thoughts in and
    // out of the pool and resets the daily limit.
    const auto today = [svc] { return svc->state<FakeAccounts>().now().date().toString(Qt::ISODate); };
    letterRoute(service, "GET", QStringLiteral("/v1/daily-thoughts/pool"),
                [letters, today](const FakeRequest &, const QString &me) {
                    Json out = Json::array();
                    // Only thoughts written on the current day by other accounts are offered.
                    for (const auto &t : letters->thoughts)
                        if (t.authorId != me && t.day == today())
                            out.push_back(thoughtPoolJson(t, me));
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/daily-thoughts"),
                [svc, letters, today](const FakeRequest &req, const QString &me) {
                    const auto body = lettersBody(req, {"body", "tag"});
                    if (!body || lettersText(*body, "body").trimmed().isEmpty() ||
                        lettersText(*body, "body").size() > 140)
                        return invalidLetterRequest();
                    // Each account may write one thought per day. A second thought on the same
                    // date gets 429, and this check runs only after the body has passed
                    // validation.
                    for (const auto &t : letters->thoughts)
                        if (t.authorId == me && t.day == today())
                            return FakeResponse::error(429, QStringLiteral("daily_limit"));
                    FakeThought t;
                    t.id = QStringLiteral("th-%1").arg(letters->nextId++);
                    t.authorId = me;
                    t.body = lettersText(*body, "body");
                    t.tag = lettersText(*body, "tag");
                    t.day = today();
                    t.createdAt = svc->state<FakeAccounts>().nowIso();
                    letters->thoughts.push_back(t);
                    // The answer reuses the pool shape but drops the handle and adds the creation
                    // time and a zero resonance count.
                    Json out = thoughtPoolJson(t, me);
                    out.erase("sender_handle");
                    out["created_at"] = ss(t.createdAt);
                    out["resonance_count"] = 0;
                    return FakeResponse::json(out, 201);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/daily-thoughts/:id/reply"),
                [svc, letters](const FakeRequest &req, const QString &me) {
                    FakeThought *t = letters->thoughtById(req.params.value(QStringLiteral("id")));
                    if (!t || t->authorId == me)
                        return letterNotFound();
                    const auto body = lettersBody(req, {"body"});
                    if (!body)
                        return invalidLetterRequest();
                    // Thoughts have no status, so every valid reply is recorded and leads to the
                    // same direct conversation.
                    t->replies << *body;
                    Json out = Json::object();
                    out["conversation_id"] = ss(lettersDirectConversation(*svc, me, t->authorId));
                    return FakeResponse::json(out);
                });
    letterRoute(service, "POST", QStringLiteral("/v1/daily-thoughts/:id/resonate"),
                [letters](const FakeRequest &req, const QString &me) {
                    FakeThought *t = letters->thoughtById(req.params.value(QStringLiteral("id")));
                    if (!t)
                        return letterNotFound();
                    // Resonance is kept in a set: repeating it is harmless, and the author may
                    // resonate with their own thought.
                    t->resonatedBy.insert(me);
                    return FakeResponse::empty();
                });
    letterRoute(
        service, "POST", QStringLiteral("/v1/daily-thoughts/:id/report"),
        [letters](const FakeRequest &req, const QString &me) {
            const QString id = req.params.value(QStringLiteral("id"));
            const auto body = lettersBody(req, {"reason"});
            if (!letters->thoughtById(id))
                return letterNotFound();
            if (!body)
                return invalidLetterRequest();
            letters->reports << FakeLetterReport{QStringLiteral("thought"), id, me, lettersText(*body, "reason")};
            return FakeResponse::empty();
        });
}

} // namespace

void expireFakeGlassLetter(FakeService &service, const QString &letterId)
{
    FakeGlassLetter *l = service.state<FakeLetters>().glassById(letterId);
    // An unknown id is ignored. A known letter is set to "expired" whatever its status was, and
    // its author is notified.
    if (!l)
        return;
    l->status = QStringLiteral("expired");
    Json p = Json::object();
    p["letter_id"] = ss(letterId);
    service.pushToAccount(l->authorId, service.wsFrame(QStringLiteral("letter_expired"), p));
}

void expireFakeVoiceLetter(FakeService &service, const QString &letterId)
{
    FakeVoiceLetter *l = service.state<FakeLetters>().voiceById(letterId);
    // The same as for glass letters, but with the voice frame type. An expired voice letter then
    // refuses listen and reply with 410.
    if (!l)
        return;
    l->status = QStringLiteral("expired");
    Json p = Json::object();
    p["letter_id"] = ss(letterId);
    service.pushToAccount(l->authorId, service.wsFrame(QStringLiteral("voice_letter_expired"), p));
}

void installLettersFakeRoutes(FakeService &service)
{
    // All three groups share the one FakeLetters state and its id counter.
    installGlassLetterRoutes(service);
    installVoiceLetterRoutes(service);
    installThoughtRoutes(service);
}

} // namespace velto::test
