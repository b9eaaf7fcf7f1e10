// The standalone fake's development pages, which set up from a browser what no client
// does for itself: each form changes what the fake answers the accounts it names,
// and a form naming an unknown account changes nothing.
#include "foundation/api_exception.h"
#include "foundation/rest_client.h"
#include "fake_account.h"
#include "fake_care.h"
#include "fake_commerce.h"
#include "fake_dev_area_pages.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "fake_work.h"
#include "run_task.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Returns a reference into the fake's vector, which stays valid only until the next push_back.
FakeAccount &seedDevAccount(FakeService &service, const QString &id)
{
    FakeAccounts &accounts = service.state<FakeAccounts>();
    FakeAccount a;
    a.accountId = id;
    // A space id derived from the account id, e.g. space-acc-a for acc-a.
    a.spaceId = QStringLiteral("space-") + id;
    accounts.accounts.push_back(a);
    return accounts.accounts.back();
}

} // namespace

TEST(DevAreaPages, EachFormSetsUpWhatItNames)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    installAreaDevPages(service);
    seedDevAccount(service, QStringLiteral("acc-a"));
    seedDevAccount(service, QStringLiteral("acc-b"));
    // Every request goes out form-encoded, as a browser posts the page's forms; both limits are
    // 2000.
    RestOptions options{service.origin(), 2000, 2000, {{"Content-Type", "application/x-www-form-urlencoded"}}};
    RestClient page(options);
    const auto post = [&](const char *path, const QByteArray &form) {
        return runTask(page.send("POST", QString::fromLatin1(path), form));
    };

    // The index page names each form's action path and the seeded accounts.
    const RestResponse shown = runTask(page.get(QStringLiteral("/dev/areas")));
    for (const char *form :
         {"/dev/areas/staff", "/dev/areas/manager", "/dev/areas/order", "/dev/areas/gift", "/dev/areas/care-day"})
        EXPECT_TRUE(shown.body.contains(form)) << form;
    EXPECT_TRUE(shown.body.contains("acc-a"));

    // rbac_admin grants rbac.manage, and admin=1 separately marks the account as an admin.
    post("/dev/areas/staff", "account=acc-a&role=rbac_admin&admin=1");
    EXPECT_TRUE(service.state<FakeStaff>()
                    .permissionsOf(QStringLiteral("acc-a"), QDateTime::currentDateTimeUtc())
                    .contains(QStringLiteral("rbac.manage")));
    EXPECT_TRUE(service.state<FakeAccounts>().byId(QStringLiteral("acc-a"))->isAdmin);

    // The Hangul name is percent-encoded to fit the form body.
    post("/dev/areas/manager", "member=acc-a&manager=acc-b&name=" + QUrl::toPercentEncoding(QStringLiteral("팀장")));
    EXPECT_EQ(service.state<FakeWork>().managerOf.value(QStringLiteral("acc-a")), QStringLiteral("acc-b"));
    EXPECT_EQ(service.state<FakeWork>().names.value(QStringLiteral("acc-b")), QStringLiteral("팀장"));

    post("/dev/areas/order", "buyer=acc-a&seller=acc-b&title=scarf&price=32000");
    ASSERT_EQ(service.state<FakeCommerce>().orders.size(), 1);
    EXPECT_EQ(service.state<FakeCommerce>().orders.first().buyer, QStringLiteral("acc-a"));

    post("/dev/areas/gift", "recipient=acc-b&product=coffee");
    ASSERT_EQ(service.state<FakeCommerce>().gifts.size(), 1);
    EXPECT_EQ(service.state<FakeCommerce>().gifts.first().recipient, QStringLiteral("acc-b"));

    // The care-day form creates a listing for the product and puts its id in the event's
    // product_ref, which the check follows back to the listing's title.
    post("/dev/areas/care-day", "account=acc-a&label=mom&month=5&day=8&product=flowers");
    ASSERT_EQ(service.state<FakeCare>().events.size(), 1);
    const Json &record = service.state<FakeCare>().events.first().record;
    const QString listing = QString::fromStdString(record["product_ref"].get<std::string>());
    EXPECT_EQ(service.state<FakeCommerce>().listings.value(listing)["title"], "flowers");

    // An unknown account, or one that would manage itself: refused, nothing set.
    EXPECT_THROW(post("/dev/areas/gift", "recipient=acc-x&product=coffee"), ApiException);
    EXPECT_THROW(post("/dev/areas/manager", "member=acc-a&manager=acc-a"), ApiException);
    // The earlier gift and manager are unchanged after both refusals.
    EXPECT_EQ(service.state<FakeCommerce>().gifts.size(), 1);
    EXPECT_EQ(service.state<FakeWork>().managerOf.value(QStringLiteral("acc-a")), QStringLiteral("acc-b"));
}
