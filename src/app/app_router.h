#pragma once
// The router of the root view: the navigator model with the redirect fed from the
// container's providers, re-run whenever one of them changes.
#include "router/navigator_model.h"
#include "router/redirect.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "onboarding/onboarding_providers.h"

#include <QObject>
#include <functional>

namespace velto {

// Remembers the last value of an asynchronous provider, so that a reload keeps
// answering with it until the new value arrives.
template <class T>
class LastKnown {
public:
    AsyncValue<T> read(const AsyncValue<T> &now)
    {
        if (now.hasValue())
            m_last = now.value;
        if (now.isLoading() && m_last) {
            AsyncValue<T> v = AsyncValue<T>::loading();
            v.value = m_last;
            return v;
        }
        return now;
    }

private:
    std::optional<T> m_last;
};

class AppRouter : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The current onboarding step as an index into onboardingStepRoutes();
        // the welcome step when no onboarding state is wired in.
        std::function<int()> onboardingStep;
    };

    explicit AppRouter(AppContainer &container, Options options = {}, QObject *parent = nullptr);

    NavigatorModel &model() { return m_model; }
    // The redirect's view of the providers at this moment.
    RedirectInput currentInput(const QString &location);
    // Starts at "/splash".
    void start();

private:
    AppContainer &m_c;
    Options m_options;
    NavigatorModel m_model;
    LastKnown<bool> m_firstLaunch;
    LastKnown<bool> m_session;
    LastKnown<QString> m_status;
};

} // namespace velto
