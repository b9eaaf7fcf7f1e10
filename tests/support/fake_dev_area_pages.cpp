#include "fake_dev_area_pages.h"

#include "fake_account.h"
#include "fake_care.h"
#include "fake_commerce.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "fake_work.h"

#include <QUrlQuery>

namespace velto::test {

namespace {

QByteArray escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

FakeResponse areaPage(FakeService &service, int status, const QString &message)
{
    QByteArray html = "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                      "<title>Velto fake: areas</title></head><body><h1>영역 준비 (개발용)</h1>";
    if (!message.isEmpty())
        html += "<p role=\"status\">" + escaped(message) + "</p>";
    html += "<h2>계정</h2><table><tr><th>계정 ID</th><th>공간</th><th>이름</th><th>아이디</th><th>관리자</th></tr>";
    for (const FakeAccount &a : service.state<FakeAccounts>().accounts)
        html += "<tr><td>" + escaped(a.accountId) + "</td><td>" + escaped(a.spaceType) + "</td><td>" +
                escaped(a.displayName.value_or(QString())) + "</td><td>" + escaped(a.username.value_or(QString())) +
                "</td><td>" + escaped(service.state<FakeWork>().managerOf.value(a.accountId)) + "</td></tr>";
    html += "</table>";
    QByteArray roles;
    for (const QString &role : service.state<FakeStaff>().roles.keys())
        roles += "<option>" + escaped(role) + "</option>";
    html += "<h2>직원 역할</h2><form method=\"post\" action=\"/dev/areas/staff\">"
            "<label>계정 ID <input name=\"account\"></label> <label>역할 <select name=\"role\">" +
            roles +
            "</select></label> <label><input type=\"checkbox\" name=\"admin\" value=\"1\" checked> "
            "관리 콘솔</label> <button type=\"submit\">부여</button></form>"
            "<h2>매니저 (업무 계정)</h2><form method=\"post\" action=\"/dev/areas/manager\">"
            "<label>구성원 계정 ID <input name=\"member\"></label> "
            "<label>매니저 계정 ID <input name=\"manager\"></label> "
            "<label>매니저 이름 <input name=\"name\" value=\"매니저\"></label> "
            "<button type=\"submit\">지정</button></form>"
            "<h2>주문</h2><form method=\"post\" action=\"/dev/areas/order\">"
            "<label>구매자 계정 ID <input name=\"buyer\"></label> "
            "<label>판매자 계정 ID <input name=\"seller\"></label> "
            "<label>상품 <input name=\"title\" value=\"손뜨개 목도리\"></label> "
            "<label>가격 (원) <input name=\"price\" value=\"32000\"></label> "
            "<button type=\"submit\">주문 만들기</button></form>"
            "<h2>선물</h2><form method=\"post\" action=\"/dev/areas/gift\">"
            "<label>받는 계정 ID <input name=\"recipient\"></label> "
            "<label>상품 이름 <input name=\"product\" value=\"커피 교환권\"></label> "
            "<button type=\"submit\">선물하기</button></form>"
            "<h2>상품이 있는 기념일</h2><form method=\"post\" action=\"/dev/areas/care-day\">"
            "<label>계정 ID <input name=\"account\"></label> "
            "<label>이름 <input name=\"label\" value=\"엄마 생신\"></label> "
            "<label>월 <input name=\"month\" size=\"2\"></label> <label>일 <input name=\"day\" size=\"2\"></label> "
            "<label>상품 <input name=\"product\" value=\"카네이션 꽃바구니\"></label> "
            "<button type=\"submit\">만들기</button></form></body></html>";
    return FakeResponse::raw(status, html, "text/html; charset=utf-8");
}

using AreaForm = std::function<QString(const QString &)>;
// Applies one form: the page's message, or throws the refusal's text.
using AreaChange = std::function<QString(FakeService &, const AreaForm &)>;

QString knownAccount(FakeService &service, const QString &id)
{
    if (id.isEmpty() || !service.state<FakeAccounts>().byId(id))
        throw std::runtime_error(("no account " + id).toStdString());
    return id;
}

void routeAreaForm(FakeService &service, const QString &path, AreaChange change)
{
    FakeService *svc = &service;
    service.route("POST", path, [svc, change = std::move(change)](const FakeRequest &req) {
        const QUrlQuery form(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        const AreaForm field = [&form](const QString &name) {
            return form.queryItemValue(name, QUrl::FullyDecoded).trimmed();
        };
        try {
            return areaPage(*svc, 200, change(*svc, field));
        } catch (const std::exception &e) {
            return areaPage(*svc, 400, QString::fromStdString(e.what()));
        }
    });
}

} // namespace

void installAreaDevPages(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/dev/areas"), [svc](const FakeRequest &) { return areaPage(*svc, 200, {}); });
    routeAreaForm(service, QStringLiteral("/dev/areas/staff"), [](FakeService &s, const AreaForm &field) {
        const QString account = knownAccount(s, field(QStringLiteral("account")));
        const QString role = field(QStringLiteral("role"));
        if (!s.state<FakeStaff>().roles.contains(role))
            throw std::runtime_error(("no role " + role).toStdString());
        s.state<FakeStaff>().grant(account, role);
        if (field(QStringLiteral("admin")) == QLatin1String("1"))
            s.state<FakeAccounts>().byId(account)->isAdmin = true;
        return QStringLiteral("%1: %2").arg(account, role);
    });
    routeAreaForm(service, QStringLiteral("/dev/areas/manager"), [](FakeService &s, const AreaForm &field) {
        const QString member = knownAccount(s, field(QStringLiteral("member")));
        const QString manager = knownAccount(s, field(QStringLiteral("manager")));
        if (member == manager)
            throw std::runtime_error("a member does not manage themselves");
        FakeWork &work = s.state<FakeWork>();
        work.managerOf.insert(member, manager);
        const QString name = field(QStringLiteral("name"));
        if (!name.isEmpty())
            work.names.insert(manager, name);
        return QStringLiteral("%1 → %2").arg(member, manager);
    });
    routeAreaForm(service, QStringLiteral("/dev/areas/order"), [](FakeService &s, const AreaForm &field) {
        const QString buyer = knownAccount(s, field(QStringLiteral("buyer")));
        const QString seller = knownAccount(s, field(QStringLiteral("seller")));
        bool ok = false;
        const qint64 price = field(QStringLiteral("price")).toLongLong(&ok);
        const QString title = field(QStringLiteral("title"));
        if (!ok || price <= 0 || title.isEmpty())
            throw std::runtime_error("a title and a price above zero");
        Json items = Json::array();
        items.push_back(fakeOrderLine(title, 1, price));
        const FakeOrder &order = s.state<FakeCommerce>().addOrder(buyer, seller, std::move(items));
        return order.id;
    });
    routeAreaForm(service, QStringLiteral("/dev/areas/gift"), [](FakeService &s, const AreaForm &field) {
        const QString recipient = knownAccount(s, field(QStringLiteral("recipient")));
        const QString product = field(QStringLiteral("product"));
        if (product.isEmpty())
            throw std::runtime_error("a product name");
        giveGift(s, recipient, product);
        return QStringLiteral("%1: %2").arg(recipient, product);
    });
    routeAreaForm(service, QStringLiteral("/dev/areas/care-day"), [](FakeService &s, const AreaForm &field) {
        const QString account = knownAccount(s, field(QStringLiteral("account")));
        const int month = field(QStringLiteral("month")).toInt();
        const int day = field(QStringLiteral("day")).toInt();
        const QString label = field(QStringLiteral("label"));
        const QString product = field(QStringLiteral("product"));
        if (month < 1 || month > 12 || day < 1 || day > 31 || label.isEmpty() || product.isEmpty())
            throw std::runtime_error("a name, a month, a day and a product");
        FakeCare &care = s.state<FakeCare>();
        FakeCommerce &commerce = s.state<FakeCommerce>();
        const QString listing = QStringLiteral("lst-dev-%1").arg(commerce.nextId++);
        commerce.listings.insert(
            listing, Json{{"id", ss(listing)}, {"title", ss(product)}, {"price_krw", 32000}, {"status", "active"}});
        Json record = Json::object();
        record["id"] = ss(QStringLiteral("ev-%1").arg(care.nextId++));
        record["kind"] = "birthday";
        record["space"] = "life";
        record["reminder_pref"] = "quiet_card";
        record["label"] = ss(label);
        record["month"] = month;
        record["day"] = day;
        record["product_ref"] = ss(listing);
        record["source"] = nullptr;
        care.events.append({account, record});
        return QStringLiteral("%1: %2 (%3)").arg(account, label, listing);
    });
}

} // namespace velto::test
