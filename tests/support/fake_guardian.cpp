/*
 * Acts as a guardian-verification vendor kept in one FakeGuardianVendor state. Starting a
 * verification stores a pending record under the id "gv-N" and appends that id to `order`. The
 * status route reports the record. Tests settle it through `confirm`, `refuse` or `expire`, and
 * the HTML page's buttons do the same. Every outcome goes through `set`, which changes only a
 * pending record, so the first outcome wins. DELETE alone overrides any status.
 */
#include "fake_guardian.h"

#include "fake_service.h"

namespace velto::test {

// The last id in `order` is looked up in the hash. If it is missing there, the result is null, the
// same as for an empty log.
FakeGuardianVerification *FakeGuardianVendor::latest()
{
    if (order.isEmpty())
        return nullptr;
    auto it = verifications.find(order.constLast());
    return it == verifications.end() ? nullptr : &*it;
}

void FakeGuardianVendor::set(const QString &id, const QString &status)
{
    auto it = verifications.find(id);
    if (it != verifications.end() && it->status == QLatin1String("pending"))
        it->status = status;
}

namespace {

Json statusJson(const FakeGuardianVerification &v) { return Json{{"id", ss(v.id)}, {"status", ss(v.status)}}; }

// The id is HTML-escaped before it goes into the text and both form actions, so an odd id cannot
// break the markup.
QByteArray pageFor(const QString &id)
{
    const QString escaped = id.toHtmlEscaped();
    return QStringLiteral("<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                          "<title>보호자 인증</title></head><body>"
                          "<h1>보호자 인증 (로컬 시험용)</h1><p>인증 번호 %1</p>"
                          "<form method=\"post\" action=\"/guardian/v1/verify/%1/confirm\">"
                          "<button type=\"submit\">동의합니다</button></form>"
                          "<form method=\"post\" action=\"/guardian/v1/verify/%1/refuse\">"
                          "<button type=\"submit\">거부합니다</button></form></body></html>")
        .arg(escaped)
        .toUtf8();
}

} // namespace

void installGuardianFakeRoutes(FakeService &service)
{
    // The handlers keep a raw pointer to the service, so the service must outlive every route
    // installed here.
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/guardian/v1/verifications"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeGuardianVendor>();
        const Json body = req.json();
        // `method` must be a JSON string equal to "sms" or "card". A missing key, a non-string or
        // a body that is not an object all end in the same 422.
        const auto method = body.is_object() && body.contains("method") && body["method"].is_string()
                                ? std::optional<std::string>(body["method"].get<std::string>())
                                : std::nullopt;
        if (!method || (*method != "sms" && *method != "card"))
            return FakeResponse::error(422, QStringLiteral("invalid_method"));
        FakeGuardianVerification v;
        // Ids come from a counter that only grows: the first start is "gv-1", the next "gv-2", and
        // ids are never reused after a DELETE.
        v.id = QStringLiteral("gv-%1").arg(st.nextId++);
        v.method = qs(*method);
        st.verifications.insert(v.id, v);
        st.order.append(v.id);
        Json answer{{"id", ss(v.id)},
                    {"verify_url", ss(req.origin + QStringLiteral("/guardian/v1/verify/") + v.id)},
                    {"status", "pending"}};
        // The rewrite runs after the record is stored, so a malformed start answer still leaves a
        // pending verification behind.
        if (st.startAnswer)
            answer = (*st.startAnswer)(answer);
        return FakeResponse::json(answer, 201);
    });

    service.route("GET", QStringLiteral("/guardian/v1/verifications/:id"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeGuardianVendor>();
        const auto it = st.verifications.constFind(req.params.value(QStringLiteral("id")));
        if (it == st.verifications.constEnd())
            return FakeResponse::error(404, QStringLiteral("not_found"));
        Json answer = statusJson(*it);
        if (st.statusAnswer)
            answer = (*st.statusAnswer)(answer);
        return FakeResponse::json(answer);
    });

    service.route("DELETE", QStringLiteral("/guardian/v1/verifications/:id"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeGuardianVendor>();
        auto it = st.verifications.find(req.params.value(QStringLiteral("id")));
        if (it == st.verifications.end())
            return FakeResponse::error(404, QStringLiteral("not_found"));
        // Cancelling overwrites the status whatever it was, unlike `set`. A later confirm or
        // refuse therefore cannot change a cancelled record.
        it->status = QStringLiteral("cancelled");
        return FakeResponse::empty(204);
    });

    service.route("GET", QStringLiteral("/guardian/v1/verify/:id"), [svc](const FakeRequest &req) {
        const QString id = req.params.value(QStringLiteral("id"));
        if (!svc->state<FakeGuardianVendor>().verifications.contains(id))
            return FakeResponse::error(404, QStringLiteral("not_found"));
        return FakeResponse::raw(200, pageFor(id), "text/html; charset=utf-8");
    });

    // Two routes are registered from one lambda, with `confirm` captured by value to choose the
    // outcome.
    for (const char *action : {"confirm", "refuse"}) {
        const bool confirm = QByteArray(action) == "confirm";
        service.route("POST", QStringLiteral("/guardian/v1/verify/:id/") + QLatin1String(action),
                      [svc, confirm](const FakeRequest &req) {
                          auto &st = svc->state<FakeGuardianVendor>();
                          const QString id = req.params.value(QStringLiteral("id"));
                          if (!st.verifications.contains(id))
                              return FakeResponse::error(404, QStringLiteral("not_found"));
                          // The page answers 200 even when `set` left the status unchanged because
                          // the record was no longer pending.
                          confirm ? st.confirm(id) : st.refuse(id);
                          return FakeResponse::raw(200,
                                                   QStringLiteral("<!doctype html><meta charset=\"utf-8\"><p>%1</p>")
                                                       .arg(confirm ? QStringLiteral("동의가 확인되었습니다.")
                                                                    : QStringLiteral("동의를 거부했습니다."))
                                                       .toUtf8(),
                                                   "text/html; charset=utf-8");
                      });
    }
}

} // namespace velto::test
