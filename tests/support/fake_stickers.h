#pragma once
// Sticker endpoints of the fake service, over a catalogue that tests set:
//   GET /v1/stickers/owned          the owned packs (`owned`, answered as it is)
//   GET /v1/stickers/items/:id      one sticker of `items`, else 404 "sticker_not_found"
// And the live relay of conversations: a "typing" frame from a member's socket goes
// to the other members' sockets as {"conversation_id", "is_typing", "device_id"}.
#include "foundation/json.h"

#include <QHash>
#include <QString>

namespace velto::test {

struct FakeStickers {
    Json owned = Json::array();
    QHash<QString, Json> items; // by sticker id
};

} // namespace velto::test
