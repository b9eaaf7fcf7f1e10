#include "fake_creator.h"
#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

namespace {

qint64 creatorWonIn(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<qint64>() : 0;
}

} // namespace

void installCreatorFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/v1/creator/earnings"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        return FakeResponse::json(svc->state<FakeCreator>().earnings.value(account->accountId, Json::object()));
    });
    service.route("GET", QStringLiteral("/v1/creator/sales"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        return FakeResponse::json(svc->state<FakeCreator>().sales.value(account->accountId, Json::array()));
    });
    service.route("POST", QStringLiteral("/v1/creator/payout-request"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeCreator &creator = svc->state<FakeCreator>();
        Json earnings = creator.earnings.value(account->accountId, Json::object());
        if (!earnings.is_object())
            earnings = Json::object();
        const qint64 amount = creatorWonIn(earnings, "available_krw");
        earnings["available_krw"] = 0;
        earnings["paid_krw"] = creatorWonIn(earnings, "paid_krw") + amount;
        creator.earnings.insert(account->accountId, earnings);
        creator.payoutsBy << account->accountId;
        Json out = Json::object();
        out["payout_request_id"] = ss(QStringLiteral("payout-%1").arg(creator.nextPayout++));
        out["amount_krw"] = amount;
        out["status"] = "requested";
        return FakeResponse::json(out);
    });
}

} // namespace velto::test
