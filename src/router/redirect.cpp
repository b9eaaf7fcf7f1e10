#include "router/redirect.h"

#include "router/route_matcher.h"

#include <algorithm>

namespace velto {

namespace {

const QString kUpdateRequired = QStringLiteral("/update-required");
const QString kSplash = QStringLiteral("/splash");
const QString kWelcome = QStringLiteral("/onboarding/welcome");
const QString kMessages = QStringLiteral("/messages");
const QString kReauth = QStringLiteral("/reauth");
const QString kSuspended = QStringLiteral("/account/suspended");

bool isAt(const ParsedLocation &loc, const QString &path)
{
    return loc.absolute && QLatin1Char('/') + loc.segments.join(QLatin1Char('/')) == path;
}

// The value a provider answers with: a first load answers nothing yet, a reload
// keeps its previous value, a failure answers nothing.
template <class T>
std::optional<T> answer(const AsyncValue<T> &v)
{
    if (v.hasError())
        return std::nullopt;
    return v.value;
}

std::optional<QString> go(const QString &target) { return target; }

} // namespace

const QStringList &onboardingStepRoutes()
{
    static const QStringList routes{
        QStringLiteral("/onboarding/welcome"), QStringLiteral("/onboarding/consent"),
        QStringLiteral("/onboarding/passkey"), QStringLiteral("/onboarding/recovery"),
        QStringLiteral("/onboarding/profile"), QStringLiteral("/onboarding/first-contact"),
    };
    return routes;
}

std::optional<QString> redirect(const RedirectInput &in)
{
    const ParsedLocation loc = parseLocation(in.location);

    // 1. A forced update holds every location on the update notice, the splash too.
    if (in.updateForced)
        return isAt(loc, kUpdateRequired) ? std::nullopt : go(kUpdateRequired);

    // 2. The splash always finishes its own timer.
    if (isAt(loc, kSplash))
        return std::nullopt;

    // 3. Wait for the first reads; a failed session read keeps the user where they
    //    are, a failed first-launch read counts as a first launch.
    if (in.hasSession.hasError())
        return std::nullopt;
    const std::optional<bool> session = answer(in.hasSession);
    if (!session)
        return std::nullopt;
    bool firstLaunch = true;
    if (!in.firstLaunch.hasError()) {
        const std::optional<bool> flag = answer(in.firstLaunch);
        if (!flag)
            return std::nullopt;
        firstLaunch = *flag;
    }

    // 4. Suspension; a status that is loading or failed never suspends.
    if (*session && !isAt(loc, kReauth)) {
        const bool suspended = in.accountStatus.hasValue() && in.accountStatus.value == QStringLiteral("suspended");
        if (isAt(loc, kSuspended)) {
            if (suspended)
                return std::nullopt;
        } else if (suspended) {
            return go(kSuspended);
        }
    }

    const bool inOnboarding = isUnderPath(loc, {QStringLiteral("onboarding")});

    // 5. First launch: stay inside onboarding, never past the current step.
    if (firstLaunch) {
        if (!inOnboarding)
            return go(kWelcome);
        const QStringList &steps = onboardingStepRoutes();
        const qsizetype stepPos = std::clamp<qsizetype>(in.onboardingStep, 0, steps.size() - 1);
        qsizetype requestedPos = -1;
        for (qsizetype i = 0; i < steps.size(); ++i)
            if (isAt(loc, steps[i]))
                requestedPos = i;
        if (requestedPos > stepPos)
            return go(steps[stepPos]);
        return std::nullopt;
    }

    // 6. A known user. Re-verification holds the user until its own screen moves
    //    on, so a move there waits for a settled "no session": a reload after a
    //    login still answers with the "no session" read before it.
    const std::optional<QString> reauth = in.hasSession.isLoading() ? std::nullopt : go(kReauth);
    if (isAt(loc, kWelcome))
        return *session ? go(kMessages) : reauth;
    if (inOnboarding)
        return *session ? go(kMessages) : std::nullopt;
    if (*session || isAt(loc, kReauth))
        return std::nullopt;
    return reauth;
}

} // namespace velto
