#pragma once
// Calls in the fake service:
//   websocket "call_signal"        relayed, with "caller_device_id", to the sockets of the
//                                  conversation's other members; only from a socket bound to
//                                  an account, only for a conversation of the service's that
//                                  the sender belongs to, never back; everything else is
//                                  dropped and recorded with its reason
//   GET /v1/calls/:id/seal-state   {"seal_state": the test's value for the call} (bearer
//                                  checked; 404 for a call without a value)
// and pushes of the verification events to one account's sockets.
// Tests reach the state through `service.state<FakeCalls>()`.
#include "fake_service.h"
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velto::test {

struct FakeCalls {
    QHash<QString, Json> sealStates; // call id -> the "seal_state" value sent
    struct Dropped {
        QString reason;
        Json frame;
    };
    QList<Dropped> dropped;
    QList<Json> relayed; // payloads as forwarded

    QStringList droppedReasons() const;
    // Relayed payloads of one signal type.
    QList<Json> relayedOfType(const QString &signalType) const;
};

// A direct conversation of the service under a name of the test's choosing, whose
// members may call each other (and read its member list).
void addCallConversation(FakeService &service, const QString &conversationId, const QStringList &members);
// An envelope of `type` around `payload` to every socket of `accountId`.
void pushToAccount(FakeService &service, const QString &accountId, const QString &type, const Json &payload);
// "call_verified" with the payload as given.
void pushCallVerified(FakeService &service, const QString &accountId, const Json &payload);
// "call_verify_proof" (proof) or "call_verify_challenge" for a call.
void pushCallVerify(FakeService &service, const QString &accountId, bool proof, const QString &callId);

} // namespace velto::test
