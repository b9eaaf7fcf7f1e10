#include "fake_calls.h"

#include "fake_account.h"
#include "fake_conversations.h"

#include <QWebSocket>

namespace velto::test {

QStringList FakeCalls::droppedReasons() const
{
    QStringList out;
    for (const Dropped &d : dropped)
        out << d.reason;
    return out;
}

QList<Json> FakeCalls::relayedOfType(const QString &signalType) const
{
    QList<Json> out;
    for (const Json &p : relayed)
        if (p.value("signal_type", std::string()) == ss(signalType))
            out << p;
    return out;
}

void addCallConversation(FakeService &service, const QString &conversationId, const QStringList &members)
{
    FakeConversation c;
    c.conversationId = conversationId;
    c.type = QStringLiteral("direct");
    c.createdAt = c.lastActivityAt = QStringLiteral("2024-01-01T00:00:00Z");
    c.members = members;
    service.state<FakeConversations>().conversations.push_back(c);
}

void pushToAccount(FakeService &service, const QString &accountId, const QString &type, const Json &payload)
{
    service.pushToAccount(accountId, service.wsFrame(type, payload));
}

void pushCallVerified(FakeService &service, const QString &accountId, const Json &payload)
{
    pushToAccount(service, accountId, QStringLiteral("call_verified"), payload);
}

void pushCallVerify(FakeService &service, const QString &accountId, bool proof, const QString &callId)
{
    pushToAccount(service, accountId,
                  proof ? QStringLiteral("call_verify_proof") : QStringLiteral("call_verify_challenge"),
                  Json{{"call_id", ss(callId)}, {"seal_state", "PENDING"}});
}

void installCallsFakeRoutes(FakeService &service)
{
    service.onWsFrame(QStringLiteral("call_signal"), [&service](QWebSocket *socket, const Json &frame) {
        auto &calls = service.state<FakeCalls>();
        const auto drop = [&calls, &frame](const char *reason) {
            calls.dropped.append({QString::fromLatin1(reason), frame});
        };
        const QString sender = service.accountOfSocket(socket);
        if (sender.isEmpty())
            return drop("the socket belongs to no account");
        const auto payload = frame.find("payload");
        if (payload == frame.end() || !payload->is_object())
            return drop("no payload");
        const auto conversation = payload->find("conversation_id");
        if (conversation == payload->end() || !conversation->is_string())
            return drop("no conversation");
        const QString conversationId = qs(conversation->get<std::string>());
        const FakeConversation *known = service.state<FakeConversations>().byId(conversationId);
        const QStringList members = known ? known->members : QStringList();
        if (!members.contains(sender))
            return drop("the sender is not a member of the conversation");
        Json out = *payload;
        const FakeAccount *account = service.state<FakeAccounts>().byId(sender);
        out["caller_device_id"] = account ? ss(account->deviceId) : std::string();
        calls.relayed << out;
        for (const QString &member : members)
            if (member != sender)
                pushToAccount(service, member, QStringLiteral("call_signal"), out);
    });

    service.route("GET", QStringLiteral("/v1/calls/:id/seal-state"), [&service](const FakeRequest &req) {
        if (!service.state<FakeAccounts>().byToken(req.bearer()))
            return FakeResponse::unauthorized();
        const auto &calls = service.state<FakeCalls>();
        const auto it = calls.sealStates.constFind(req.params.value(QStringLiteral("id")));
        if (it == calls.sealStates.constEnd())
            return FakeResponse::error(404, QStringLiteral("call_not_found"));
        return FakeResponse::json(Json{{"seal_state", *it}});
    });
}

} // namespace velto::test
