#include "fake_numbers.h"

#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

Json FakeNumber::toJson() const
{
    return Json{{"number_id", ss(numberId)},
                {"number", ss(number)},
                {"number_type", ss(numberType)},
                {"status", ss(status)},
                {"provisioned_at", ss(provisionedAt)}};
}

void installNumbersFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;

    service.route("GET", QStringLiteral("/v1/numbers"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        auto &st = svc->state<FakeNumbers>();
        Json list = Json::array();
        for (const FakeNumber &n : st.numbers)
            if (n.accountId == account->accountId)
                list.push_back(n.toJson());
        return FakeResponse::edited(st.editList, list);
    });

    service.route("POST", QStringLiteral("/v1/numbers"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *account = accounts.byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        const Json body = req.json();
        const auto it = body.is_object() ? body.find("number_type") : body.end();
        if (!body.is_object() || it == body.end() || !it->is_string())
            return FakeResponse::error(422, QStringLiteral("invalid_number_type"));
        const QString type = qs(it->get<std::string>());
        if (type != QLatin1String("070") && type != QLatin1String("050") && type != QLatin1String("010"))
            return FakeResponse::error(422, QStringLiteral("invalid_number_type"));
        auto &st = svc->state<FakeNumbers>();
        FakeNumber n;
        const int serial = st.next++;
        n.numberId = QStringLiteral("num-%1").arg(serial);
        n.accountId = account->accountId;
        n.numberType = type;
        n.number =
            QStringLiteral("%1-%2-%3").arg(type).arg(1000 + serial % 9000).arg(serial % 10000, 4, 10, QLatin1Char('0'));
        n.provisionedAt = accounts.nowIso();
        st.numbers.push_back(n);
        return FakeResponse::json(n.toJson(), 201);
    });

    service.route("DELETE", QStringLiteral("/v1/numbers/:numberId"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        auto &numbers = svc->state<FakeNumbers>().numbers;
        const QString id = req.params.value(QStringLiteral("numberId"));
        for (auto it = numbers.begin(); it != numbers.end(); ++it) {
            if (it->numberId == id && it->accountId == account->accountId) {
                numbers.erase(it);
                return FakeResponse::empty(204);
            }
        }
        return FakeResponse::error(404, QStringLiteral("number_not_found"));
    });
}

} // namespace velto::test
