/*
 * Builds each conversation and message request for the REST client and turns the reply into
 * records. Every method follows the same steps: take the headers and the client handle, build a
 * path from the conversation id (plus a message seq or message id) with an optional query and a
 * JSON body from the record helpers, await one call, then parse. Calls whose reply carries nothing
 * return once the await completes. markRead, setPin and setDisappearing accept a reply without an
 * object and fall back to a default. The factory at the end builds a new service over the active
 * space's session.
 */
#include "messaging/conversations_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "messaging/record_reading.h"

#include <QUrlQuery>

namespace velto {

// Each call takes its bearer and its client handle before the first wait: no token,
// no request, and a request in flight never reaches back into a rebuilt service.

QString ConversationsApiService::conversationPath(const QString &conversationId)
{
    // No trailing slash: callers append "/messages", "/read", "/pin" and so on directly.
    return QStringLiteral("/conversations/") + pathSegment(conversationId);
}

namespace {

// The seq is a decimal number, so it needs no encoding. For seq 42 this is conversationPath(id) +
// "/messages/42".
QString messagePath(const QString &conversationId, qint64 seq)
{
    return ConversationsApiService::conversationPath(conversationId) + QStringLiteral("/messages/") +
           QString::number(seq);
}

// Always adds "?", even for an empty query. Every caller here adds at least "limit", so the query
// is never empty.
QString withQuery(QString path, const QUrlQuery &query)
{
    return path + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// A query value that keeps "&", "=", "+" and "#" inside the value.
QString queryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

QCoro::Task<QList<ConversationListItem>> ConversationsApiService::listConversations() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    QUrlQuery query;
    // One fixed page with no cursor: the list holds at most what the service returns for limit 50.
    query.addQueryItem(QStringLiteral("limit"), QString::number(kListLimit));
    const RestResponse response = co_await http->get(withQuery(QStringLiteral("/conversations"), query), auth);
    // The list is read from the raw body rather than through jsonObject, because the reply is a
    // list and not an object.
    co_return ConversationListItem::listFromBody(response.body);
}

QCoro::Task<ConversationCreated> ConversationsApiService::createDirectConversation(QString recipientAccountId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    // Only "type" and the recipient are sent. The reply carries just the new conversation's id.
    body["type"] = "direct";
    body["recipient_account_id"] = ss(recipientAccountId);
    const RestResponse response = co_await http->post(QStringLiteral("/conversations"), std::move(body), auth);
    co_return ConversationCreated::fromJson(response.jsonObject("ConversationCreated"));
}

QCoro::Task<ConversationCreated> ConversationsApiService::getOrCreateSelfConversation() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // Sent without a body: the self conversation needs no parameters.
    const RestResponse response = co_await http->post(QStringLiteral("/conversations/self"), std::nullopt, auth);
    co_return ConversationCreated::fromJson(response.jsonObject("ConversationCreated"));
}

QCoro::Task<QList<MessageEnvelopeItem>> ConversationsApiService::fetchMessages(QString conversationId,
                                                                               std::optional<qint64> cursor,
                                                                               QString direction, int limit) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    QUrlQuery query;
    // Query order is limit, direction, then cursor when one is given. For example, no cursor with
    // the defaults gives "?limit=50&direction=before". Only direction is free text; limit and
    // cursor are numbers.
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    query.addQueryItem(QStringLiteral("direction"), queryValue(direction));
    if (cursor)
        query.addQueryItem(QStringLiteral("cursor"), QString::number(*cursor));
    const RestResponse response =
        co_await http->get(withQuery(conversationPath(conversationId) + QStringLiteral("/messages"), query), auth);
    co_return MessageEnvelopeItem::listFromBody(response.body);
}

QCoro::Task<SendMessageResult> ConversationsApiService::sendEncryptedMessage(QString clientMessageId,
                                                                             QString conversationId,
                                                                             QList<EncryptedEnvelope> envelopes,
                                                                             std::optional<QString> frankTag) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->post(conversationPath(conversationId) + QStringLiteral("/messages"),
                                                      sendMessageBody(clientMessageId, envelopes, frankTag), auth);
    // The reply is read strictly, so a missing "message_id" or "seq" fails the send even after the
    // service has stored the message.
    co_return SendMessageResult::fromJson(response.jsonObject("SendMessageResult"));
}

QCoro::Task<> ConversationsApiService::editMessage(QString conversationId, QList<EncryptedEnvelope> envelopes,
                                                   qint64 seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // The reply body is never read; returning at all is the only result.
    co_await http->patch(messagePath(conversationId, seq), editMessageBody(envelopes), auth);
}

QCoro::Task<> ConversationsApiService::deleteMessage(QString conversationId, qint64 seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->del(messagePath(conversationId, seq), std::nullopt, auth);
}

QCoro::Task<> ConversationsApiService::reportMessage(QString conversationId, QString messageId, QString reason,
                                                     std::optional<QString> reportedAccountId,
                                                     std::optional<QString> evidence,
                                                     std::optional<FrankingProof> franking) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // A report names the message by its id, encoded as its own segment. Edit, delete and reactions
    // name it by seq instead.
    co_await http->post(conversationPath(conversationId) + QStringLiteral("/messages/") + pathSegment(messageId) +
                            QStringLiteral("/report"),
                        reportMessageBody(reason, reportedAccountId, evidence, franking), auth);
}

QCoro::Task<> ConversationsApiService::addReaction(QString conversationId, QString emoji, qint64 seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    // The body holds only the emoji; removeReaction sends no body and names no emoji.
    body["emoji"] = ss(emoji);
    co_await http->post(messagePath(conversationId, seq) + QStringLiteral("/reactions"), std::move(body), auth);
}

QCoro::Task<> ConversationsApiService::removeReaction(QString conversationId, qint64 seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->del(messagePath(conversationId, seq) + QStringLiteral("/reactions"), std::nullopt, auth);
}

QCoro::Task<QList<ReadStateItem>> ConversationsApiService::fetchReadState(QString conversationId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // Unlike the other list reads, this one sends no limit or direction.
    const RestResponse response =
        co_await http->get(conversationPath(conversationId) + QStringLiteral("/read-state"), auth);
    co_return ReadStateItem::listFromBody(response.body);
}

QCoro::Task<qint64> ConversationsApiService::markRead(QString conversationId, qint64 seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["seq"] = seq;
    const RestResponse response =
        co_await http->post(conversationPath(conversationId) + QStringLiteral("/read"), std::move(body), auth);
    // With a reply object, markRead(c, 10) against {"last_read_seq": 12} returns 12. With no
    // object, or no such key, it returns the requested 10.
    const std::optional<Json> reply = optionalJsonObject(response.body, "read");
    if (!reply)
        co_return seq;
    co_return JsonReader(*reply, "read").optNumberAsInt("last_read_seq").value_or(seq);
}

QCoro::Task<std::optional<qint64>> ConversationsApiService::setPin(QString conversationId,
                                                                   std::optional<qint64> seq) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    // An absent seq is sent as an explicit JSON null, so the body always holds the "seq" key.
    body["seq"] = seq ? Json(*seq) : Json(nullptr);
    const RestResponse response =
        co_await http->put(conversationPath(conversationId) + QStringLiteral("/pin"), std::move(body), auth);
    const std::optional<Json> reply = optionalJsonObject(response.body, "pin");
    // With no reply object the result is nullopt, the same value as a reply that reports no pin.
    if (!reply)
        co_return std::nullopt;
    co_return JsonReader(*reply, "pin").optNumberAsInt("pinned_seq");
}

QCoro::Task<std::optional<qint64>> ConversationsApiService::setDisappearing(QString conversationId,
                                                                            std::optional<qint64> ttlSeconds) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    // As with setPin, an absent TTL is sent as an explicit null rather than leaving the key out.
    body["ttl_seconds"] = ttlSeconds ? Json(*ttlSeconds) : Json(nullptr);
    const RestResponse response =
        co_await http->put(conversationPath(conversationId) + QStringLiteral("/disappearing"), std::move(body), auth);
    const std::optional<Json> reply = optionalJsonObject(response.body, "disappearing");
    if (!reply)
        co_return std::nullopt;
    co_return JsonReader(*reply, "disappearing").optNumberAsInt("disappearing_ttl_seconds");
}

QCoro::Task<QList<QString>> ConversationsApiService::fetchMemberAccountIds(QString conversationId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response =
        co_await http->get(conversationPath(conversationId) + QStringLiteral("/members"), auth);
    co_return memberAccountIdsFromBody(response.body);
}

std::shared_ptr<ConversationsApiService> buildConversationsApiService(VeltoSpace activeSpace,
                                                                      const SpaceSessionService &spaces,
                                                                      RestOptions options)
{
    // Each call makes a new instance bound to that space's session at build time.
    return std::make_shared<ConversationsApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)),
                                                     std::move(options));
}

} // namespace velto
