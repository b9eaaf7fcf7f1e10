#include "fake_stickers.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "fake_store.h"

#include <QWebSocket>

namespace velto::test {

namespace {

void relayTyping(FakeService &service, QWebSocket *from, const QString &text)
{
    Json frame;
    try {
        frame = parseJson(text.toUtf8());
    } catch (const VeltoError &) {
        return;
    }
    if (!frame.is_object() || frame.value("type", Json()) != Json("typing") || !frame.contains("payload") ||
        !frame["payload"].is_object())
        return;
    const Json &payload = frame["payload"];
    if (!payload.contains("conversation_id") || !payload["conversation_id"].is_string())
        return;
    const QString account = service.accountOfSocket(from);
    FakeConversation *c = service.state<FakeConversations>().byId(qs(payload["conversation_id"].get<std::string>()));
    if (account.isEmpty() || !c || !c->members.contains(account))
        return;
    const QString token = service.tokenOfSocket(from);
    Json out = Json::object();
    out["conversation_id"] = payload["conversation_id"];
    out["is_typing"] = payload.value("is_typing", Json(false)).is_boolean() ? payload["is_typing"] : Json(false);
    const FakeDevice *device = service.state<FakeAccounts>().deviceByToken(token);
    out["device_id"] = ss(device ? device->deviceId : QString());
    const QString relayed = service.wsFrame(QStringLiteral("typing"), out);
    for (const QString &member : c->members)
        if (member != account)
            service.pushToAccount(member, relayed);
}

} // namespace

void installStickersFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    QObject::connect(svc, &FakeService::wsTextReceived, svc,
                     [svc](QWebSocket *socket, const QString &text) { relayTyping(*svc, socket, text); });
    service.route("GET", QStringLiteral("/v1/stickers/owned"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        Json owned = svc->state<FakeStickers>().owned;
        // The packs this caller took in the store follow the catalogue's own.
        const Json acquired = fakeAcquiredStickerPacks(*svc, account->accountId);
        if (owned.is_array())
            for (const Json &pack : acquired)
                owned.push_back(pack);
        return FakeResponse::json(owned);
    });
    service.route("GET", QStringLiteral("/v1/stickers/items/:id"), [svc](const FakeRequest &req) {
        if (!svc->state<FakeAccounts>().byToken(req.bearer()))
            return FakeResponse::unauthorized();
        const auto &items = svc->state<FakeStickers>().items;
        const auto it = items.constFind(req.params.value(QStringLiteral("id")));
        if (it == items.constEnd())
            return FakeResponse::error(404, QStringLiteral("sticker_not_found"));
        return FakeResponse::json(*it);
    });
}

} // namespace velto::test
