/*
 * Fetches a conversation's members with the session's bearer token and parses them strictly,
 * keeping only space id and role from each entry. buildMlsApiService binds the service to the
 * session that spaces hold for the active space.
 */
#include "crypto/mls_api_service.h"

#include "foundation/codec.h"
#include "foundation/json_list.h"
#include "core/space_session_service.h"

namespace velto {

ConversationMember ConversationMember::fromJson(const Json &json)
{
    const JsonReader r(json, "ConversationMember");
    ConversationMember member{r.reqString("space_id"), r.reqString("role")};
    // joined_at, last_read_seq and muted are only validated, never kept; a wrong type in any of
    // them still fails the whole list.
    r.reqString("joined_at");
    if (const Json *seq = r.has("last_read_seq") ? &r.raw().at("last_read_seq") : nullptr; seq && !seq->is_number())
        r.fail("last_read_seq", "a number or null");
    r.optBool("muted");
    return member;
}

QList<ConversationMember> MlsApiService::parseMembers(const QByteArray &body)
{
    // JsonNullList::Empty makes a null body an empty list instead of a failure.
    return readJsonList<ConversationMember>(body, "conversation members", &ConversationMember::fromJson,
                                            JsonNullList::Empty, JsonLimits::document());
}

QCoro::Task<QList<ConversationMember>> MlsApiService::listMembers(QString conversationId) const
{
    const HttpHeaders headers = bearer(); // before any request: no token, no call
    const auto http = client();
    const RestResponse response = co_await http->get(
        QStringLiteral("/conversations/") + pathSegment(conversationId) + QStringLiteral("/members"), headers);
    co_return parseMembers(response.body);
}

std::shared_ptr<MlsApiService> buildMlsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                  RestOptions options)
{
    return std::make_shared<MlsApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options));
}

} // namespace velto
