#include "fake_care.h"
#include "fake_account.h"
#include "fake_service.h"

#include <QDateTime>
#include <algorithm>

namespace velto::test {

FakeCareEvent *FakeCare::event(const QString &id)
{
    for (FakeCareEvent &e : events)
        if (qs(e.record.value("id", std::string())) == id)
            return &e;
    return nullptr;
}

void FakeCare::moveLabel(const QString &fromId, const QString &toId)
{
    FakeCareEvent *from = event(fromId);
    FakeCareEvent *to = event(toId);
    if (!from || !to)
        return;
    for (const char *key : {"label", "label_enc_hex"}) {
        if (from->record.contains(key))
            to->record[key] = from->record[key];
        else
            to->record.erase(key);
    }
}

namespace {

int daysUntil(const Json &record, QDate today)
{
    const Json month = record.value("month", Json());
    const Json day = record.value("day", Json());
    if (!month.is_number() || !day.is_number())
        return -1;
    for (int year = today.year(); year < today.year() + 8; ++year) {
        const QDate next(year, month.get<int>(), day.get<int>());
        if (next.isValid() && next >= today)
            return int(today.daysTo(next));
    }
    return -1;
}

// What `account` sees: its own events and those shared to it and accepted.
QList<Json> visibleEvents(FakeCare &care, const QString &account)
{
    const QDate today = care.today.isValid() ? care.today : QDate::currentDate();
    QList<Json> out;
    for (const FakeCareEvent &e : care.events) {
        Json record = e.record;
        if (e.owner != account) {
            const QString id = qs(record.value("id", std::string()));
            const bool shared = std::any_of(care.shares.begin(), care.shares.end(), [&](const FakeCareShare &s) {
                return s.eventId == id && s.to == account && s.status == QLatin1String("accepted");
            });
            if (!shared)
                continue;
            record["source"] = "shared";
        }
        const int days = daysUntil(record, today);
        if (days >= 0)
            record["days_until"] = days;
        out.append(std::move(record));
    }
    return out;
}

Json listOf(const QList<Json> &records)
{
    Json out = Json::array();
    for (const Json &r : records)
        out.push_back(r);
    return out;
}

Json pactJson(const FakePact &p, const QString &account)
{
    Json out = Json::object();
    out["pact_id"] = ss(p.pactId);
    out["status"] = ss(p.status);
    out["pact_type"] = p.body.value("pact_type", Json());
    out["partner_account_id"] = ss(account == p.proposer ? p.partner : p.proposer);
    out["created_at"] = ss(p.createdAt);
    out["can_accept"] = account == p.partner && p.status == QLatin1String("pending");
    return out;
}

QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

} // namespace

void installCareFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // The signed-in account of a request, or empty.
    const auto who = [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        return a ? a->accountId : QString();
    };

    service.route("GET", QStringLiteral("/v1/care/events"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        QList<Json> records = visibleEvents(svc->state<FakeCare>(), account);
        if (req.query.hasQueryItem(QStringLiteral("space"))) {
            const std::string space = ss(req.query.queryItemValue(QStringLiteral("space"), QUrl::FullyDecoded));
            records.removeIf([&](const Json &r) { return r.value("space", std::string("life")) != space; });
        }
        return FakeResponse::json(listOf(records));
    });
    service.route("GET", QStringLiteral("/v1/care/upcoming"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        bool ok = false;
        const int window = req.query.queryItemValue(QStringLiteral("window_days")).toInt(&ok);
        if (!ok)
            return FakeResponse::error(422, QStringLiteral("window_days"));
        QList<Json> records = visibleEvents(svc->state<FakeCare>(), account);
        records.removeIf(
            [&](const Json &r) { return !r.contains("days_until") || r["days_until"].get<int>() > window; });
        std::stable_sort(records.begin(), records.end(), [](const Json &a, const Json &b) {
            return a["days_until"].get<int>() < b["days_until"].get<int>();
        });
        return FakeResponse::json(listOf(records));
    });
    service.route("POST", QStringLiteral("/v1/care/events"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        const Json body = req.json();
        if (!body.is_object() || !body.value("month", Json()).is_number() || !body.value("day", Json()).is_number())
            return FakeResponse::error(422, QStringLiteral("invalid_event"));
        FakeCare &care = svc->state<FakeCare>();
        Json record = Json::object();
        record["id"] = ss(QStringLiteral("ev-%1").arg(care.nextId++));
        for (const auto &[key, value] : body.items())
            record[key] = value;
        record["source"] = nullptr;
        care.events.append({account, record});
        return FakeResponse::json(record, 201);
    });
    service.route("PATCH", QStringLiteral("/v1/care/events/:id"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        FakeCareEvent *e = svc->state<FakeCare>().event(req.params.value(QStringLiteral("id")));
        if (!e || e->owner != account)
            return FakeResponse::error(404, QStringLiteral("event_not_found"));
        const Json body = req.json();
        if (!body.is_object())
            return FakeResponse::error(422, QStringLiteral("invalid_event"));
        for (const auto &[key, value] : body.items())
            if (key != "id" && key != "source")
                e->record[key] = value;
        if (!body.contains("label_enc_hex"))
            e->record.erase("label_enc_hex");
        return FakeResponse::json(e->record);
    });
    service.route("DELETE", QStringLiteral("/v1/care/events/:id"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        FakeCare &care = svc->state<FakeCare>();
        const QString id = req.params.value(QStringLiteral("id"));
        FakeCareEvent *e = care.event(id);
        if (!e || e->owner != account)
            return FakeResponse::error(404, QStringLiteral("event_not_found"));
        care.events.removeIf([&](const FakeCareEvent &x) { return &x == e; });
        care.shares.removeIf([&](const FakeCareShare &s) { return s.eventId == id; });
        return FakeResponse::empty();
    });
    service.route("POST", QStringLiteral("/v1/care/shares"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        const Json body = req.json();
        FakeCare &care = svc->state<FakeCare>();
        const QString eventId = qs(body.value("event_id", std::string()));
        const QString to = qs(body.value("recipient_account_id", std::string()));
        const FakeCareEvent *e = care.event(eventId);
        if (!e || e->owner != account)
            return FakeResponse::error(404, QStringLiteral("event_not_found"));
        if (to == account || !svc->state<FakeAccounts>().byId(to))
            return FakeResponse::error(404, QStringLiteral("recipient_not_found"));
        for (const FakeCareShare &s : care.shares)
            if (s.eventId == eventId && s.to == to && s.status != QLatin1String("rejected"))
                return FakeResponse::error(409, QStringLiteral("already_shared"));
        FakeCareShare share;
        share.shareId = QStringLiteral("sh-%1").arg(care.nextId++);
        share.eventId = eventId;
        share.from = account;
        share.to = to;
        care.shares.append(share);
        Json out = Json::object();
        out["share_id"] = ss(share.shareId);
        out["status"] = ss(share.status);
        return FakeResponse::json(out, 201);
    });
    service.route("POST", QStringLiteral("/v1/care/shares/:id/respond"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        FakeCare &care = svc->state<FakeCare>();
        const QString id = req.params.value(QStringLiteral("id"));
        auto it = std::find_if(care.shares.begin(), care.shares.end(),
                               [&](const FakeCareShare &s) { return s.shareId == id && s.to == account; });
        if (it == care.shares.end())
            return FakeResponse::error(404, QStringLiteral("share_not_found"));
        if (it->status != QLatin1String("pending"))
            return FakeResponse::error(409, QStringLiteral("share_not_pending"));
        const Json body = req.json();
        const std::string action = body.value("action", std::string());
        if (action != "accept" && action != "reject")
            return FakeResponse::error(422, QStringLiteral("invalid_action"));
        it->status = action == "accept" ? QStringLiteral("accepted") : QStringLiteral("rejected");
        if (body.contains("mutual") && body["mutual"].is_boolean())
            it->mutual = body["mutual"].get<bool>();
        Json out = Json::object();
        out["share_id"] = ss(it->shareId);
        out["status"] = ss(it->status);
        return FakeResponse::json(out);
    });

    service.route("GET", QStringLiteral("/v1/pacts"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        Json out = Json::array();
        for (const FakePact &p : svc->state<FakeCare>().pacts)
            if (p.proposer == account || p.partner == account)
                out.push_back(pactJson(p, account));
        return FakeResponse::json(out);
    });
    service.route("POST", QStringLiteral("/v1/pacts"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        const Json body = req.json();
        const QString partner = qs(body.value("partner_account_id", std::string()));
        if (partner == account || !svc->state<FakeAccounts>().byId(partner))
            return FakeResponse::error(404, QStringLiteral("partner_not_found"));
        FakeCare &care = svc->state<FakeCare>();
        FakePact pact;
        pact.pactId = QStringLiteral("pact-%1").arg(care.nextId++);
        pact.proposer = account;
        pact.partner = partner;
        pact.body = body;
        pact.createdAt = now();
        care.pacts.append(pact);
        return FakeResponse::json(pactJson(pact, account), 201);
    });
    service.route("POST", QStringLiteral("/v1/pacts/:id/accept"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        for (FakePact &p : svc->state<FakeCare>().pacts) {
            if (p.pactId != req.params.value(QStringLiteral("id")) || (p.partner != account && p.proposer != account))
                continue;
            if (p.partner != account || p.status != QLatin1String("pending"))
                return FakeResponse::error(409, QStringLiteral("pact_not_pending"));
            p.status = QStringLiteral("active");
            return FakeResponse::json(pactJson(p, account));
        }
        return FakeResponse::error(404, QStringLiteral("pact_not_found"));
    });
    service.route("DELETE", QStringLiteral("/v1/pacts/:id"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        const QString id = req.params.value(QStringLiteral("id"));
        const qsizetype removed = svc->state<FakeCare>().pacts.removeIf(
            [&](const FakePact &p) { return p.pactId == id && (p.proposer == account || p.partner == account); });
        return removed ? FakeResponse::empty() : FakeResponse::error(404, QStringLiteral("pact_not_found"));
    });
    service.route("POST", QStringLiteral("/v1/pacts/:id/sos"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        FakeCare &care = svc->state<FakeCare>();
        for (const FakePact &p : care.pacts) {
            if (p.pactId != req.params.value(QStringLiteral("id")) || (p.partner != account && p.proposer != account))
                continue;
            if (p.status != QLatin1String("active"))
                return FakeResponse::error(409, QStringLiteral("pact_not_active"));
            Json out = Json::object();
            out["sos_id"] = ss(QStringLiteral("sos-%1").arg(care.nextId++));
            out["pact_id"] = ss(p.pactId);
            out["sent_at"] = ss(now());
            out["recipients_notified"] = 1; // the other side
            Json log = out;
            log["from"] = ss(account);
            log["body"] = req.json();
            care.soses.append(log);
            return FakeResponse::json(out, 201);
        }
        return FakeResponse::error(404, QStringLiteral("pact_not_found"));
    });
}

} // namespace velto::test
