#pragma once
// The moderation queues of the fake staff service and the sticker-pack review:
//   GET  /admin/moderation/sticker-packs?status=pending_review   packs waiting for review
//   GET  /admin/moderation/sticker-reports?status=open
//   GET  /admin/moderation/message-reports?status=pending
//   GET  /admin/moderation/room-reports?resolved=false
//   GET  /admin/moderation/match-reports?status=pending
//   POST /admin/moderation/{kind}/:id/resolve (sticker-packs: /:id/decision)
//   GET  /v1/stickers/admin/reviews, POST /v1/stickers/admin/reviews/:id
// Each queue answers only the items still open, in the order tests added them;
// a decision closes its item (404 "not_found" for an unknown or closed one) and
// appends to the staff audit log. The packs under review are the store's sticker
// packs (fake_store.h) whose "status" is "pending_review"; an approved pack turns
// "official" and is offered in everyone's store, a rejected one turns "rejected".
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velto::test {

struct FakeModeration {
    // Objects as the service sends them; decisions edit them in place ("status",
    // "reviewed", "action_taken") and the queues leave closed ones out.
    Json stickerReports = Json::array();
    Json messageReports = Json::array();
    Json roomReports = Json::array();
    Json matchReports = Json::array();

    struct Decision {
        QString path;
        Json body;
        QByteArray elevation; // the elevation header as it came, empty without one
    };
    QList<Decision> decisions;
};

} // namespace velto::test
