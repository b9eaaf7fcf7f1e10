#pragma once
// Contact endpoints of the fake service:
//   GET    /v1/contacts                  the bearer's contacts in the order they were added
//   POST   /v1/contacts/search           {"q", "limit"}: accounts with discovery on whose user
//                                        name holds the query (ignoring case), not the bearer
//   POST   /v1/contacts/invite           {} -> a new invite with an expiry and a use count
//   POST   /v1/contacts/invite/redeem    {"token"}: makes both accounts contacts; refused with
//                                        404 "invite_not_found" (unknown or expired), 410
//                                        "invite_exhausted", 422 "self_invite", 409 "already_contacts"
//   POST   /v1/contacts/:account/block   blocks (a stranger becomes a blocked entry)
//   DELETE /v1/contacts/:account/block   unblocks
// Tests reach the state through `service.state<FakeContacts>()`.
#include "foundation/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velto::test {

struct FakeContact {
    QString accountId;
    QString addedAt;
    bool blocked = false;
};

struct FakeInvite {
    QString inviteId;
    QString token;
    QString code;
    QString ownerAccountId;
    QDateTime createdAt;
    QDateTime expiresAt;
    int maxUses = 1;
    int uses = 0;
};

struct FakeContacts {
    QHash<QString, QList<FakeContact>> byAccount; // owner -> contacts
    QList<FakeInvite> invites;
    int inviteMaxUses = 1;
    qint64 inviteLifetimeSeconds = 7 * 24 * 3600;
    int nextId = 1;

    FakeContact *contact(const QString &owner, const QString &accountId);
    // Makes each account a contact of the other.
    void connect(const QString &a, const QString &b);
};

} // namespace velto::test
