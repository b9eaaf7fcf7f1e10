#pragma once
// The members of a conversation, for the group settings screen.
#include "core/auth_session.h"
#include "foundation/json.h"
#include "core/rest_service.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class SpaceSessionService;

struct ConversationMember {
    QString spaceId;
    QString role;

    bool operator==(const ConversationMember &) const = default;

    // Requires "space_id", "role" and "joined_at" as text; "last_read_seq" may only be
    // a number or null and "muted" only a bool or null (neither is kept). Anything
    // else is a FormatError.
    static ConversationMember fromJson(const Json &json);
};

// Bound to one session; see RestService.
class MlsApiService : public RestService {
public:
    using RestService::RestService;

    // GET /conversations/{id}/members: the members in the order of the response; a
    // null or empty body is no members.
    QCoro::Task<QList<ConversationMember>> listMembers(QString conversationId) const;

    // Parses a members response body.
    static QList<ConversationMember> parseMembers(const QByteArray &body);
};

// What `mlsApiServiceProvider` builds for the active space: a service bound to the
// life session for life, else to the work login, each as held at this moment.
std::shared_ptr<MlsApiService> buildMlsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                  RestOptions options);

} // namespace velto
