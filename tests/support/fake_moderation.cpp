#include "fake_moderation.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "fake_store.h"

#include <optional>

namespace velto::test {

namespace {

struct ModQueueRoute {
    const char *path; // under /admin/moderation/
    Json FakeModeration::*items;
    const char *idKey;
    const char *permission;
    const char *decisionPath; // "resolve" or "decision"
};

const ModQueueRoute kModQueueRoutes[] = {
    {"sticker-packs", nullptr, "pack_id", "moderation.ugc", "decision"},
    {"sticker-reports", &FakeModeration::stickerReports, "report_id", "moderation.ugc", "resolve"},
    {"message-reports", &FakeModeration::messageReports, "report_id", "moderation.openchat", "resolve"},
    {"room-reports", &FakeModeration::roomReports, "report_id", "moderation.openchat", "resolve"},
    {"match-reports", &FakeModeration::matchReports, "report_id", "moderation.openchat", "resolve"},
};

// Still waiting for a decision.
bool modIsOpen(const ModQueueRoute &route, const Json &item)
{
    if (std::string(route.path) == "room-reports")
        return !item.value("reviewed", false);
    const std::string status = item.value("status", std::string());
    if (std::string(route.path) == "sticker-packs")
        return status == "pending_review";
    return status.empty() || status == "open" || status == "pending";
}

// The packs creators submitted are the store's own packs; a pack waits for review
// while its status is "pending_review". Answered with the creator's account.
Json modPackItem(const FakeStickerPack &p)
{
    Json item = p.pack;
    if (!p.creatorAccountId.isEmpty() && !item.contains("creator_account_id"))
        item["creator_account_id"] = p.creatorAccountId.toStdString();
    return item;
}

Json modOpenItems(FakeService &svc, const ModQueueRoute &route)
{
    Json out = Json::array();
    if (!route.items) {
        for (const FakeStickerPack &p : svc.state<FakeStickerShop>().packs)
            if (p.pack.value("status", std::string()) == "pending_review")
                out.push_back(modPackItem(p));
        return out;
    }
    for (const Json &item : svc.state<FakeModeration>().*(route.items))
        if (modIsOpen(route, item))
            out.push_back(item);
    return out;
}

Json *modFind(Json &items, const char *idKey, const QString &id)
{
    for (Json &item : items)
        if (item.is_object() && item.value(idKey, std::string()) == id.toStdString())
            return &item;
    return nullptr;
}

// What a decision's body must hold, and how it closes the item. Empty: refused.
QString modApply(const ModQueueRoute &route, Json &item, const Json &body)
{
    const std::string path = route.path;
    if (path == "sticker-packs") {
        const std::string decision = body.value("decision", std::string());
        if (decision != "approved" && decision != "rejected")
            return {};
        item["status"] = decision == "approved" ? "official" : "rejected";
        if (body.contains("note"))
            item["review_note"] = body["note"];
        return QString::fromStdString("sticker_pack." + decision);
    }
    if (path == "room-reports") {
        if (!body.contains("action_taken") || !body["action_taken"].is_string())
            return {};
        item["reviewed"] = true;
        item["action_taken"] = body["action_taken"];
        return QStringLiteral("room_report.resolved");
    }
    const std::string status = body.value("status", std::string());
    if (status.empty())
        return {};
    if (path == "match-reports" && body.contains("suspend_hours") && !body["suspend_hours"].is_number_integer())
        return {};
    item["status"] = status;
    if (body.contains("suspend_hours"))
        item["suspend_hours"] = body["suspend_hours"];
    return QString::fromStdString(path.substr(0, path.size() - 1) + "." + status);
}

FakeResponse modDecide(FakeService &svc, const FakeRequest &req, const ModQueueRoute &route, const QString &id,
                       const StaffCheck &check)
{
    FakeModeration &mod = svc.state<FakeModeration>();
    Json body;
    try {
        body = req.json();
    } catch (const std::exception &) {
        return FakeResponse::error(422, QStringLiteral("invalid_body"));
    }
    FakeStickerPack *pack = route.items ? nullptr : svc.state<FakeStickerShop>().byId(id);
    Json *item = route.items ? modFind(mod.*(route.items), route.idKey, id) : pack ? &pack->pack : nullptr;
    if (!item || !modIsOpen(route, *item))
        return FakeResponse::error(404, QStringLiteral("not_found"));
    const QString action = modApply(route, *item, body.is_object() ? body : Json::object());
    if (action.isEmpty())
        return FakeResponse::error(422, QStringLiteral("invalid_body"));
    // An approved pack is offered in everyone's store from now on.
    if (pack && pack->pack.value("status", std::string()) == "official")
        pack->offered = true;
    mod.decisions.append({req.path, body, req.header("X-Velto-Elevation")});
    svc.state<FakeStaff>().append(check.accountId, check.roleUsed, QStringLiteral("moderation.") + action,
                                  QLatin1String(route.idKey) + QLatin1Char(':') + id,
                                  QString::fromStdString(body.value("note", std::string())));
    return FakeResponse::empty(204);
}

} // namespace

void installModerationFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    for (const ModQueueRoute &route : kModQueueRoutes) {
        const QString base = QStringLiteral("/admin/moderation/") + QLatin1String(route.path);
        service.route("GET", base, [svc, &route](const FakeRequest &req) {
            const StaffCheck check = checkStaff(*svc, req, QLatin1String(route.permission), false);
            if (check.refusal)
                return *check.refusal;
            return FakeResponse::json(modOpenItems(*svc, route));
        });
        service.route("POST", base + QStringLiteral("/:id/") + QLatin1String(route.decisionPath),
                      [svc, &route](const FakeRequest &req) {
                          const StaffCheck check = checkStaff(*svc, req, QLatin1String(route.permission), true);
                          if (check.refusal)
                              return *check.refusal;
                          return modDecide(*svc, req, route, req.params.value(QStringLiteral("id")), check);
                      });
    }

    // The review console reads the same packs under "/v1", as the active login.
    static const ModQueueRoute &packs = kModQueueRoutes[0];
    service.route("GET", QStringLiteral("/v1/stickers/admin/reviews"), [svc](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, QLatin1String(packs.permission), false);
        if (check.refusal)
            return *check.refusal;
        return FakeResponse::json(modOpenItems(*svc, packs));
    });
    service.route("POST", QStringLiteral("/v1/stickers/admin/reviews/:id"), [svc](const FakeRequest &req) {
        const StaffCheck check = checkStaff(*svc, req, QLatin1String(packs.permission), true);
        if (check.refusal)
            return *check.refusal;
        const QString id = req.params.value(QStringLiteral("id"));
        FakeResponse answer = modDecide(*svc, req, packs, id, check);
        if (answer.status != 204)
            return answer;
        Json out = Json::object();
        out["pack_id"] = id.toStdString();
        out["status"] = svc->state<FakeStickerShop>().byId(id)->pack["status"];
        return FakeResponse::json(out);
    });
}

} // namespace velto::test
