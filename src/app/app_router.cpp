/*
 * Feeds the navigator model's redirect from four container providers. The constructor installs a
 * redirect that builds a RedirectInput through currentInput, and re-runs the model whenever any
 * provider changes. currentInput turns the session and account-status providers into AsyncValues
 * of bool and QString and passes them through LastKnown holders, so a reload still answers with
 * the previous value. start sends the model to "/splash".
 */
#include "app/app_router.h"

#include "core/app_update.h"
#include "core/core_providers.h"

namespace velto {

AppRouter::AppRouter(AppContainer &container, Options options, QObject *parent)
    : QObject(parent), m_c(container), m_options(std::move(options))
{
    // Each redirect call rebuilds its input from the providers as they stand at that call.
    m_model.setRedirect([this](const QString &location) { return redirect(currentInput(location)); });
    // Any change of state (loading, value, failure) re-runs the redirect. The
    // subscriptions also bring these providers to life with the router.
    auto refresh = [this] { m_model.refresh(); };
    connect(&sessionProvider(m_c), &ChangeNotifier::changed, this, refresh);
    connect(&firstLaunchProvider(m_c), &ChangeNotifier::changed, this, refresh);
    connect(&appUpdateProvider(m_c), &AppUpdateNotifier::changed, this, refresh);
    connect(&accountStatusProvider(m_c), &ChangeNotifier::changed, this, refresh);
    sessionProvider(m_c).value();
    firstLaunchProvider(m_c).value();
    accountStatusProvider(m_c).value();
}

RedirectInput AppRouter::currentInput(const QString &location)
{
    RedirectInput in;
    in.location = location;
    // The forced-update flag is read straight from the update state, without a LastKnown holder.
    in.updateForced = appUpdateProvider(m_c).state().status == AppUpdateStatus::Force;
    in.firstLaunch = m_firstLaunch.read(firstLaunchProvider(m_c).value());

    const auto &session = sessionProvider(m_c).value();
    AsyncValue<bool> hasSession;
    // Data maps to Data; otherwise the state is Error when the session has an error, else Loading.
    // The value is whether a session is present, so a loaded "no session" is Data with false.
    hasSession.state = session.state == AsyncValue<std::optional<AuthSession>>::State::Data
                           ? AsyncValue<bool>::State::Data
                           : (session.hasError() ? AsyncValue<bool>::State::Error : AsyncValue<bool>::State::Loading);
    if (session.value)
        hasSession.value = session.value->has_value();
    hasSession.error = session.error;
    in.hasSession = m_session.read(hasSession);

    const auto &status = accountStatusProvider(m_c).value();
    AsyncValue<QString> st;
    st.state = status.hasValue()
                   ? AsyncValue<QString>::State::Data
                   : (status.hasError() ? AsyncValue<QString>::State::Error : AsyncValue<QString>::State::Loading);
    // st.value is set only when both the outer and the inner optional hold a value; a loaded
    // status whose inner optional is empty leaves it unset.
    if (status.value && *status.value)
        st.value = **status.value;
    else if (status.hasValue())
        st.state = AsyncValue<QString>::State::Error; // no status: counts as none
    st.error = status.error;
    in.accountStatus = m_status.read(st);

    // Without an onboardingStep callback, step 0 is used.
    in.onboardingStep = m_options.onboardingStep ? m_options.onboardingStep() : 0;
    return in;
}

void AppRouter::start() { m_model.start(QStringLiteral("/splash")); }

} // namespace velto
