#include "router/navigator_model.h"
#include "router/redirect.h"
#include "utf8.h"
#include "router_test_records.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::s;

namespace {

QStringList locations(const std::vector<NavPage> &stack)
{
    QStringList out;
    for (const NavPage &p : stack)
        out << p.location;
    return out;
}

QStringList rootLocations(const NavigatorModel &nav)
{
    QStringList out;
    for (const RootEntry &e : nav.rootStack())
        out << (e.shell ? (*e.shell == ShellId::Life ? s("<life shell>") : s("<work shell>")) : e.page.location);
    return out;
}

// The state the app frame feeds the redirect from its providers.
struct World {
    RedirectInput in;
    World()
    {
        in.firstLaunch = AsyncValue<bool>::data(false);
        in.hasSession = AsyncValue<bool>::data(true);
        in.accountStatus = AsyncValue<QString>::data(s("active"));
    }
    void attach(NavigatorModel &nav)
    {
        nav.setRedirect([this](const QString &location) {
            RedirectInput copy = in;
            copy.location = location;
            return redirect(copy);
        });
    }
};

} // namespace

TEST(NavigatorModel, GoBuildsTheMatchedStack)
{
    NavigatorModel nav;
    EXPECT_EQ(nav.currentLocation(), QString());
    nav.start();
    EXPECT_EQ(nav.currentLocation(), s("/splash"));
    EXPECT_FALSE(nav.currentShell());

    nav.go(s("/wallet/send?amount=1"));
    EXPECT_EQ(rootLocations(nav), (QStringList{"/wallet", "/wallet/send?amount=1"}));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::WalletSendScreen);
    ASSERT_TRUE(nav.pop());
    EXPECT_EQ(nav.currentLocation(), s("/wallet"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::WalletScreen);
    EXPECT_FALSE(nav.canPop());
    EXPECT_FALSE(nav.pop());

    nav.go(s("/messages/chat/c1"));
    EXPECT_EQ(nav.currentShell(), ShellId::Life);
    EXPECT_EQ(nav.currentBranchIndex(), 0);
    EXPECT_EQ(rootLocations(nav), QStringList{"<life shell>"});
    EXPECT_EQ(locations(nav.branchStack(0)), (QStringList{"/messages", "/messages/chat/c1"}));
    EXPECT_TRUE(nav.branchStack(1).empty());
    EXPECT_EQ(nav.currentPage()->match.leaf().text(s("conversationId")), s("c1"));

    nav.go(s("/nowhere"));
    EXPECT_FALSE(nav.currentShell());
    EXPECT_EQ(nav.currentLocation(), s("/nowhere"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::RouterErrorPage);
}

TEST(NavigatorModel, BranchStacksSurviveSwitchingAndTabsResetTheirOwnBranch)
{
    NavigatorModel nav;
    nav.start(s("/messages"));
    const quint64 listKey = nav.branchStack(0).front().key;
    nav.push(s("/messages/chat/c1"));
    EXPECT_EQ(locations(nav.branchStack(0)), (QStringList{"/messages", "/messages/chat/c1"}));

    // Another tab, then back: the conversation is still open.
    nav.selectBranch(1);
    EXPECT_EQ(nav.currentBranchIndex(), 1);
    EXPECT_EQ(nav.currentLocation(), s("/openchat"));
    nav.push(s("/openchat/letter/inbox"));
    nav.selectBranch(0);
    EXPECT_EQ(nav.currentLocation(), s("/messages/chat/c1"));
    EXPECT_EQ(locations(nav.branchStack(1)), (QStringList{"/openchat", "/openchat/letter/inbox"}));

    // The tab of the branch on screen returns it to its root, keeping the root page.
    nav.selectBranch(0);
    EXPECT_EQ(locations(nav.branchStack(0)), QStringList{"/messages"});
    EXPECT_EQ(nav.branchStack(0).front().key, listKey);
    EXPECT_EQ(nav.currentLocation(), s("/messages"));

    // A go within the shell replaces only the target branch's stack.
    nav.go(s("/profile/settings/devices"));
    EXPECT_EQ(nav.currentBranchIndex(), 4);
    EXPECT_EQ(locations(nav.branchStack(4)),
              (QStringList{"/profile", "/profile/settings", "/profile/settings/devices"}));
    EXPECT_EQ(locations(nav.branchStack(1)), (QStringList{"/openchat", "/openchat/letter/inbox"}));

    // goBranch with reset, and bad indexes do nothing.
    nav.goBranch(1, true);
    EXPECT_EQ(locations(nav.branchStack(1)), QStringList{"/openchat"});
    nav.goBranch(5);
    nav.goBranch(-1);
    EXPECT_EQ(nav.currentBranchIndex(), 1);

    // Leaving the shell drops it; coming back starts its branches afresh.
    nav.go(s("/notes"));
    EXPECT_FALSE(nav.currentShell());
    EXPECT_EQ(nav.currentBranchIndex(), -1);
    nav.go(s("/work/todos/import"));
    EXPECT_EQ(nav.currentShell(), ShellId::Work);
    EXPECT_EQ(nav.currentBranchIndex(), 2);
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::TodoImportWizardScreen);
    nav.go(s("/messages"));
    EXPECT_TRUE(nav.branchStack(1).empty());
}

TEST(NavigatorModel, PushAndPopAcrossRootAndBranches)
{
    NavigatorModel nav;
    nav.start(s("/messages"));
    EXPECT_FALSE(nav.canPop());

    // A top-level route stacks above the shell; popping returns to the shell.
    nav.push(s("/call/c1?type=video&incoming=1"));
    EXPECT_EQ(rootLocations(nav), (QStringList{"<life shell>", "/call/c1?type=video&incoming=1"}));
    EXPECT_TRUE(nav.currentPage()->match.leaf().flag(s("incoming")));
    EXPECT_EQ(nav.currentBranchIndex(), 0); // the shell keeps its branch underneath

    // A shell route pushed while a page covers the shell goes on the root stack.
    nav.push(s("/messages/chat/c2"));
    EXPECT_EQ(nav.rootStack().size(), 3u);
    EXPECT_EQ(locations(nav.branchStack(0)), QStringList{"/messages"});
    ASSERT_TRUE(nav.pop());
    ASSERT_TRUE(nav.pop());
    EXPECT_EQ(nav.currentLocation(), s("/messages"));
    EXPECT_FALSE(nav.pop());

    // Pushing into a branch never shown before puts its root underneath and shows it.
    nav.push(s("/openchat/letter/view/l1"), QVariant::fromValue(test_records::PoolLetter{"l1"}));
    EXPECT_EQ(nav.currentBranchIndex(), 1);
    EXPECT_EQ(locations(nav.branchStack(1)), (QStringList{"/openchat", "/openchat/letter/view/l1"}));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::GlassLetterViewScreen);
    nav.push(s("/openchat/letter/view/l2"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::GlassLetterInboxScreen);
    ASSERT_TRUE(nav.pop());
    ASSERT_TRUE(nav.pop());
    EXPECT_FALSE(nav.canPop());
    EXPECT_EQ(nav.currentLocation(), s("/openchat"));

    // An unknown location pushed shows the error page, which can be popped.
    nav.push(s("/no/such"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::RouterErrorPage);
    ASSERT_TRUE(nav.pop());
    EXPECT_EQ(nav.currentLocation(), s("/openchat"));
}

TEST(NavigatorModel, ReplaceSwapsTheTopPageOnly)
{
    NavigatorModel nav;
    QSignalSpy location(&nav, &NavigatorModel::locationChanged);
    nav.start(s("/openchat"));
    nav.push(s("/openchat/letter/compose"));
    const quint64 rootKey = nav.branchStack(1).front().key;

    // Within a branch: the composer gives way to the waiting page over the same root.
    nav.replace(s("/openchat/letter/waiting"), QVariant::fromValue(test_records::GlassLetter{"g1"}));
    EXPECT_EQ(locations(nav.branchStack(1)), (QStringList{"/openchat", "/openchat/letter/waiting"}));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::GlassLetterWaitingScreen);
    EXPECT_EQ(nav.branchStack(1).front().key, rootKey);
    EXPECT_EQ(location.count(), 3); // start, push, and one for the replace

    // Into another branch: the waiting page leaves its branch, the target lands
    // where a push would put it.
    nav.replace(s("/messages/chat/c9"));
    EXPECT_EQ(nav.currentBranchIndex(), 0);
    EXPECT_EQ(locations(nav.branchStack(0)), (QStringList{"/messages", "/messages/chat/c9"}));
    EXPECT_EQ(locations(nav.branchStack(1)), QStringList{"/openchat"});
    EXPECT_EQ(location.count(), 4);

    // Above the shell, on the root stack.
    nav.push(s("/call/c1?type=video"));
    nav.replace(s("/wallet"));
    EXPECT_EQ(rootLocations(nav), (QStringList{"<life shell>", "/wallet"}));

    // A single page is replaced by a go.
    NavigatorModel single;
    single.start(s("/splash"));
    single.replace(s("/wallet"));
    EXPECT_EQ(rootLocations(single), QStringList{"/wallet"});
    EXPECT_FALSE(single.canPop());
}

TEST(NavigatorModel, SignalsAndPageKeys)
{
    NavigatorModel nav;
    QSignalSpy location(&nav, &NavigatorModel::locationChanged);
    QSignalSpy stacks(&nav, &NavigatorModel::stacksChanged);
    nav.start(s("/messages"));
    nav.push(s("/messages/chat/c1"));
    const quint64 chatKey = nav.currentPage()->key;
    nav.push(s("/messages/chat/c1")); // same location again: a new page, the same location
    EXPECT_NE(nav.currentPage()->key, chatKey);
    EXPECT_EQ(location.count(), 2);
    EXPECT_EQ(stacks.count(), 3);
    EXPECT_EQ(location.last().at(0).toString(), s("/messages/chat/c1"));
    nav.pop();
    EXPECT_EQ(location.count(), 2);
    nav.pop();
    EXPECT_EQ(location.count(), 3);
    EXPECT_EQ(location.last().at(0).toString(), s("/messages"));

    // A go to a deeper location keeps the pages it shares with the old stack.
    const quint64 listKey = nav.currentPage()->key;
    nav.go(s("/messages/chat/c3"));
    EXPECT_EQ(nav.branchStack(0).front().key, listKey);
}

// The edge cases of start-up and refresh, driven by the real redirect.
TEST(NavigatorModel, RedirectAppliesToGoPushSwitchAndRefresh)
{
    World world;
    NavigatorModel nav;
    world.attach(nav);

    // Session and onboarding complete: the splash, then welcome leads to the messages.
    nav.start();
    EXPECT_EQ(nav.currentLocation(), s("/splash"));
    nav.go(s("/onboarding/welcome"));
    EXPECT_EQ(nav.currentLocation(), s("/messages"));

    // No session: everything ends at reauth, restore stays.
    world.in.hasSession = AsyncValue<bool>::data(false);
    nav.refresh();
    EXPECT_EQ(nav.currentLocation(), s("/reauth"));
    EXPECT_FALSE(nav.currentShell());
    nav.go(s("/onboarding/restore"));
    EXPECT_EQ(nav.currentLocation(), s("/onboarding/restore"));

    // A redirected push becomes a go: the gate cannot be popped to reach what it guards.
    world.in.hasSession = AsyncValue<bool>::data(true);
    nav.go(s("/messages/chat/c1"));
    world.in.updateForced = true;
    nav.push(s("/notes"));
    EXPECT_EQ(nav.currentLocation(), s("/update-required"));
    EXPECT_FALSE(nav.canPop());

    // The update turns forced while a conversation is read: refresh moves it, then the notice stays.
    world.in.updateForced = false;
    nav.go(s("/messages/chat/c1"));
    world.in.updateForced = true;
    QSignalSpy location(&nav, &NavigatorModel::locationChanged);
    nav.refresh();
    EXPECT_EQ(nav.currentLocation(), s("/update-required"));
    world.in.firstLaunch = AsyncValue<bool>::data(true);
    world.in.hasSession = AsyncValue<bool>::data(false);
    nav.refresh();
    nav.go(s("/messages"));
    EXPECT_EQ(nav.currentLocation(), s("/update-required"));
    EXPECT_EQ(location.count(), 1);

    // First launch at step legalConsent.
    world.in.updateForced = false;
    world.in.onboardingStep = 1;
    nav.go(s("/onboarding/profile"));
    EXPECT_EQ(nav.currentLocation(), s("/onboarding/consent"));
    nav.go(s("/messages"));
    EXPECT_EQ(nav.currentLocation(), s("/onboarding/welcome"));

    // Completing onboarding with a session: the refresh takes the user to the messages.
    world.in.firstLaunch = AsyncValue<bool>::data(false);
    world.in.hasSession = AsyncValue<bool>::data(true);
    nav.refresh();
    EXPECT_EQ(nav.currentLocation(), s("/messages"));

    // A tab switch is a navigation too: a suspended account cannot browse on.
    world.in.accountStatus = AsyncValue<QString>::data(s("suspended"));
    nav.selectBranch(3);
    EXPECT_EQ(nav.currentLocation(), s("/account/suspended"));
}

TEST(NavigatorModel, RedirectLoopEndsOnTheErrorPage)
{
    NavigatorModel nav;
    nav.setRedirect([](const QString &location) -> std::optional<QString> {
        return location == s("/notes") ? s("/orders") : s("/notes");
    });
    nav.go(s("/gift-box"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::RouterErrorPage);
    EXPECT_EQ(nav.currentLocation(), s("/gift-box"));
}
