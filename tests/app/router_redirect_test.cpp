#include "router/redirect.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velto;

namespace {

AsyncValue<bool> loadingBool() { return AsyncValue<bool>::loading(); }
AsyncValue<bool> yes() { return AsyncValue<bool>::data(true); }
AsyncValue<bool> no() { return AsyncValue<bool>::data(false); }
template <class T>
AsyncValue<T> failed()
{
    return AsyncValue<T>::failure(std::make_exception_ptr(std::runtime_error("read failed")));
}
// A reload after invalidation: still loading, answering with the previous value.
template <class T>
AsyncValue<T> reloading(T previous)
{
    AsyncValue<T> v;
    v.value = std::move(previous);
    return v;
}
AsyncValue<QString> status(const char *s) { return AsyncValue<QString>::data(QString::fromLatin1(s)); }

// A known user with a session and an active account.
RedirectInput knownUser(const char *location)
{
    RedirectInput in;
    in.location = QString::fromUtf8(location);
    in.firstLaunch = no();
    in.hasSession = yes();
    in.accountStatus = status("active");
    in.onboardingStep = 0;
    return in;
}
RedirectInput knownUserWithoutSession(const char *location)
{
    RedirectInput in = knownUser(location);
    in.hasSession = no();
    in.accountStatus = AsyncValue<QString>::loading();
    return in;
}
RedirectInput firstLaunch(const char *location, int step, bool session = false)
{
    RedirectInput in = knownUser(location);
    in.firstLaunch = yes();
    in.hasSession = session ? yes() : no();
    in.onboardingStep = step;
    return in;
}

enum Step { welcome, legalConsent, passkeyCreate, recoverySetup, profileSetup, firstContact };

struct Case {
    const char *what;
    RedirectInput input;
    const char *expected; // null: the location stays
};

RedirectInput with(RedirectInput in, const std::function<void(RedirectInput &)> &change)
{
    change(in);
    return in;
}

} // namespace

TEST(Redirect, RulesInOrder)
{
    const auto forced = [](RedirectInput &in) { in.updateForced = true; };
    const auto suspended = [](RedirectInput &in) { in.accountStatus = status("suspended"); };
    const std::vector<Case> cases = {
        // 1. forced update
        {"forced update moves a conversation", with(knownUser("/messages/chat/c1"), forced), "/update-required"},
        {"forced update moves the splash", with(knownUser("/splash"), forced), "/update-required"},
        {"forced update keeps its notice", with(knownUser("/update-required"), forced), nullptr},
        {"the notice's query is ignored", with(knownUser("/update-required?from=banner"), forced), nullptr},
        {"forced notice stays without a session on first launch",
         with(firstLaunch("/update-required", welcome), forced), nullptr},
        {"forced update beats onboarding", with(firstLaunch("/onboarding/welcome", welcome), forced),
         "/update-required"},
        {"forced update beats loading providers",
         with(knownUser("/messages"),
              [](RedirectInput &in) {
                  in.updateForced = true;
                  in.hasSession = loadingBool();
              }),
         "/update-required"},
        {"forced update beats suspension", with(with(knownUser("/account/suspended"), forced), suspended),
         "/update-required"},
        // 2. splash
        {"splash stays while loading",
         with(knownUser("/splash"),
              [](RedirectInput &in) {
                  in.hasSession = loadingBool();
                  in.firstLaunch = loadingBool();
              }),
         nullptr},
        {"splash stays on first launch", firstLaunch("/splash", welcome), nullptr},
        {"splash stays without a session", knownUserWithoutSession("/splash"), nullptr},
        // 3. first reads
        {"session loading for the first time",
         with(knownUser("/messages"), [](RedirectInput &in) { in.hasSession = loadingBool(); }), nullptr},
        {"first-launch flag loading for the first time",
         with(knownUser("/onboarding/welcome"), [](RedirectInput &in) { in.firstLaunch = loadingBool(); }), nullptr},
        {"a reloading session answers with its previous value",
         with(knownUser("/onboarding/welcome"), [](RedirectInput &in) { in.hasSession = reloading(true); }),
         "/messages"},
        {"a reloading \"no session\" does not send a known user to reauth",
         with(knownUser("/onboarding/welcome"), [](RedirectInput &in) { in.hasSession = reloading(false); }), nullptr},
        {"nor away from a conversation",
         with(knownUser("/messages"), [](RedirectInput &in) { in.hasSession = reloading(false); }), nullptr},
        {"a reloading first-launch flag answers with its previous value",
         with(knownUser("/messages"), [](RedirectInput &in) { in.firstLaunch = reloading(true); }),
         "/onboarding/welcome"},
        {"failed session read keeps the user in place",
         with(knownUser("/messages"), [](RedirectInput &in) { in.hasSession = failed<bool>(); }), nullptr},
        {"failed session read even on first launch",
         with(firstLaunch("/messages", welcome), [](RedirectInput &in) { in.hasSession = failed<bool>(); }), nullptr},
        {"failed first-launch read counts as a first launch",
         with(knownUser("/messages"), [](RedirectInput &in) { in.firstLaunch = failed<bool>(); }),
         "/onboarding/welcome"},
        // 4. suspension
        {"suspended account leaves the messages", with(knownUser("/messages"), suspended), "/account/suspended"},
        {"suspended notice stays", with(knownUser("/account/suspended"), suspended), nullptr},
        {"reauth is not moved by the suspension", with(knownUser("/reauth"), suspended), nullptr},
        {"suspension comes before the onboarding guard",
         with(firstLaunch("/onboarding/consent", firstContact, true), suspended), "/account/suspended"},
        {"suspension needs a session", with(knownUserWithoutSession("/messages"), suspended), "/reauth"},
        {"a loading status never suspends",
         with(knownUser("/messages"),
              [](RedirectInput &in) { in.accountStatus = reloading(QStringLiteral("suspended")); }),
         nullptr},
        {"a failed status never suspends",
         with(knownUser("/messages"), [](RedirectInput &in) { in.accountStatus = failed<QString>(); }), nullptr},
        {"the suspended notice is ordinary when not suspended", knownUser("/account/suspended"), nullptr},
        {"the suspended notice on first launch when not suspended", firstLaunch("/account/suspended", welcome, true),
         "/onboarding/welcome"},
        // 5. first launch
        {"first launch, no session: welcome stays", firstLaunch("/onboarding/welcome", welcome), nullptr},
        {"first launch leaves non-onboarding locations", firstLaunch("/messages", legalConsent), "/onboarding/welcome"},
        {"first launch with a session still onboards", firstLaunch("/messages", profileSetup, true),
         "/onboarding/welcome"},
        {"a path that only starts with the same letters is not onboarding", firstLaunch("/onboardingx", firstContact),
         "/onboarding/welcome"},
        {"a later step goes back to the current one", firstLaunch("/onboarding/profile", legalConsent),
         "/onboarding/consent"},
        {"the query does not hide the step", firstLaunch("/onboarding/profile?x=1", legalConsent),
         "/onboarding/consent"},
        {"an earlier step stays", firstLaunch("/onboarding/welcome", legalConsent), nullptr},
        {"the current step stays", firstLaunch("/onboarding/consent", legalConsent), nullptr},
        {"recovery step: profile goes back", firstLaunch("/onboarding/profile", recoverySetup), "/onboarding/recovery"},
        {"recovery step: first contact goes back", firstLaunch("/onboarding/first-contact", recoverySetup),
         "/onboarding/recovery"},
        {"recovery step: consent stays", firstLaunch("/onboarding/consent", recoverySetup), nullptr},
        {"recovery step: passkey stays", firstLaunch("/onboarding/passkey", recoverySetup), nullptr},
        {"restore is outside the step list", firstLaunch("/onboarding/restore", welcome), nullptr},
        {"verify is outside the step list", firstLaunch("/onboarding/verify", welcome), nullptr},
        {"welcome step: first contact goes back", firstLaunch("/onboarding/first-contact", welcome),
         "/onboarding/welcome"},
        // 6. not a first launch
        {"welcome with a session goes to the messages", knownUser("/onboarding/welcome"), "/messages"},
        {"welcome without a session goes to reauth", knownUserWithoutSession("/onboarding/welcome"), "/reauth"},
        {"other onboarding with a session goes to the messages", knownUser("/onboarding/restore"), "/messages"},
        {"other onboarding without a session stays", knownUserWithoutSession("/onboarding/restore"), nullptr},
        {"onboarding step routes without a session stay", knownUserWithoutSession("/onboarding/profile"), nullptr},
        {"any location stays with a session", knownUser("/call/c1?type=video"), nullptr},
        {"reauth stays with a session", knownUser("/reauth"), nullptr},
        {"any location goes to reauth without a session", knownUserWithoutSession("/work/todos/t1"), "/reauth"},
        {"reauth stays without a session", knownUserWithoutSession("/reauth"), nullptr},
        {"the update notice is ordinary when not forced", knownUserWithoutSession("/update-required"), "/reauth"},
        {"the update notice stays for a known user when not forced", knownUser("/update-required"), nullptr},
        {"unknown locations follow the same rules", knownUserWithoutSession("/no/such/place"), "/reauth"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> got = redirect(c.input);
        if (c.expected)
            EXPECT_EQ(got.value_or(QStringLiteral("<stays>")), QString::fromUtf8(c.expected));
        else
            EXPECT_EQ(got.value_or(QStringLiteral("<stays>")), QStringLiteral("<stays>"));
    }
}

TEST(Redirect, EveryStepGuardsTheLaterSteps)
{
    const QStringList &routes = onboardingStepRoutes();
    ASSERT_EQ(routes.size(), 6);
    for (int step = 0; step < routes.size(); ++step) {
        for (int requested = 0; requested < routes.size(); ++requested) {
            SCOPED_TRACE(QStringLiteral("step %1, requested %2").arg(step).arg(routes[requested]).toStdString());
            RedirectInput in = firstLaunch("", step);
            in.location = routes[requested];
            const std::optional<QString> got = redirect(in);
            if (requested > step)
                EXPECT_EQ(got, routes[step]);
            else
                EXPECT_EQ(got, std::nullopt);
        }
    }
    // An out-of-range step is held to the list's ends rather than read past it.
    RedirectInput in = firstLaunch("/onboarding/first-contact", 42);
    EXPECT_EQ(redirect(in), std::nullopt);
    in = firstLaunch("/onboarding/consent", -3);
    EXPECT_EQ(redirect(in), QStringLiteral("/onboarding/welcome"));
}
