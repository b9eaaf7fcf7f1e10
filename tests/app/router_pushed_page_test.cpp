// Pages that no route stands for: pushed by a screen, shown by the navigator view,
// closed with a result that the caller awaits.
#include "app/ui/navigator_view.h"
#include "router/navigator_model.h"
#include "router/redirect.h"

#include "run_task.h"
#include "test_container.h"
#include "utf8.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QCoro::Task<> waitInto(NavigatorModel *nav, quint64 key, std::shared_ptr<std::optional<QVariant>> out)
{
    const QVariant result = co_await nav->waitForPage(key);
    *out = result;
}

NavigatorModel::PageMaker labelPage(const QString &text)
{
    return [text](quint64) {
        auto *l = new QLabel(text);
        l->setObjectName(text);
        return l;
    };
}

} // namespace

TEST(PushedPage, SitsOnTheCurrentStackWithoutChangingTheLocation)
{
    NavigatorModel nav;
    nav.start(s("/onboarding/consent"));
    QSignalSpy locations(&nav, &NavigatorModel::locationChanged);
    const quint64 key = nav.pushPage(labelPage(s("guardian")));
    EXPECT_TRUE(nav.isPageOpen(key));
    EXPECT_EQ(nav.currentLocation(), s("/onboarding/consent"));
    EXPECT_EQ(locations.count(), 0);
    EXPECT_EQ(nav.currentPage()->key, key);
    EXPECT_TRUE(nav.currentPage()->pushedPage);
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::PushedPage);
    EXPECT_EQ(nav.rootStack().size(), 2u);

    // In a shell it goes onto the current branch.
    nav.go(s("/profile"));
    EXPECT_FALSE(nav.isPageOpen(key)); // replaced by the go
    const quint64 inBranch = nav.pushPage(labelPage(s("in branch")));
    EXPECT_EQ(nav.branchStack(4).size(), 2u);
    EXPECT_EQ(nav.branchStack(4).back().key, inBranch);
    EXPECT_EQ(nav.currentLocation(), s("/profile"));
    nav.goBranch(0);
    EXPECT_TRUE(nav.isPageOpen(inBranch)); // another tab keeps it on its own stack
    nav.goBranch(4, true);
    EXPECT_FALSE(nav.isPageOpen(inBranch));
}

TEST(PushedPage, ClosingAnswersTheResultAndEveryOtherWayOutAnswersNone)
{
    enum class Way { Close, CloseUnder, Pop, Go, Refresh, NavigatorGoes };
    for (Way way : {Way::Close, Way::CloseUnder, Way::Pop, Way::Go, Way::Refresh, Way::NavigatorGoes}) {
        SCOPED_TRACE(int(way));
        auto nav = std::make_unique<NavigatorModel>();
        bool firstLaunch = true;
        nav->setRedirect([&firstLaunch](const QString &location) -> std::optional<QString> {
            RedirectInput in;
            in.location = location;
            in.firstLaunch = AsyncValue<bool>::data(firstLaunch);
            in.hasSession = AsyncValue<bool>::data(true);
            in.onboardingStep = 1;
            return redirect(in);
        });
        nav->start(s("/onboarding/consent"));
        const quint64 key = nav->pushPage(labelPage(s("guardian")));
        auto result = std::make_shared<std::optional<QVariant>>();
        waitInto(nav.get(), key, result);
        EXPECT_FALSE(result->has_value());
        QSignalSpy closed(nav.get(), &NavigatorModel::pageClosed);
        switch (way) {
        case Way::Close:
            EXPECT_TRUE(nav->closePage(key, true));
            EXPECT_FALSE(nav->closePage(key, false)); // once
            break;
        case Way::CloseUnder: {
            const quint64 above = nav->pushPage(labelPage(s("above")));
            EXPECT_TRUE(nav->closePage(key, 7));
            EXPECT_FALSE(nav->isPageOpen(above)); // what stood on it goes too
            break;
        }
        case Way::Pop:
            EXPECT_TRUE(nav->pop());
            break;
        case Way::Go:
            nav->go(s("/onboarding/welcome"));
            break;
        case Way::Refresh:
            firstLaunch = false; // the redirect now moves the consent step to the messages
            nav->refresh();
            break;
        case Way::NavigatorGoes:
            nav.reset();
            break;
        }
        ASSERT_TRUE(result->has_value());
        const QVariant expected = way == Way::Close        ? QVariant(true)
                                  : way == Way::CloseUnder ? QVariant(7)
                                                           : QVariant();
        EXPECT_EQ(**result, expected);
        if (nav) {
            EXPECT_FALSE(nav->isPageOpen(key));
            EXPECT_GE(closed.count(), 1);
            EXPECT_EQ(nav->currentLocation(), way == Way::Go        ? s("/onboarding/welcome")
                                              : way == Way::Refresh ? s("/messages")
                                                                    : s("/onboarding/consent"));
        }
    }
}

TEST(PushedPage, TheViewShowsThePagesScreenAndDropsItWhenItCloses)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    auto container = makeTestContainer(service);
    NavigatorModel nav;
    NavigatorView view(*container, nav);
    view.resize(400, 600);
    view.show();
    nav.start(s("/onboarding/consent"));
    QWidget *consent = view.currentScreen();
    ASSERT_NE(consent, nullptr);
    QPointer<QWidget> page;
    const quint64 key = nav.pushPage([&page](quint64) {
        page = new QLabel(QStringLiteral("guardian"));
        return page.data();
    });
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(view.currentScreen(), page.data());
    EXPECT_TRUE(runUntil([&] { return page->isVisible(); }));
    nav.closePage(key);
    EXPECT_TRUE(runUntil([&] { return page.isNull(); }));
    EXPECT_EQ(view.currentScreen(), consent); // the screen under it is the same widget
}
