#include "core/login_scope.h"

#include "core/core_providers.h"

namespace velto {

ActiveLoginNotifier::ActiveLoginNotifier(std::function<ActiveLogin()> read) : m_read(std::move(read))
{
    m_value = m_read();
}

void ActiveLoginNotifier::refresh()
{
    ActiveLogin now = m_read();
    if (now == m_value)
        return;
    m_value = std::move(now);
    emit changed();
}

ActiveLoginNotifier &activeLoginProvider(AppContainer &c)
{
    return *c.get(activeLoginProviderKey, [&c] {
        StateHolder<VeltoSpace> *space = &activeSpaceProvider(c);
        const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
        // The logins themselves are held by the session services, which change them
        // without a signal of their own; the providers that load them are reloaded
        // after each change, and the active space is set after a switch succeeded.
        auto notifier = std::make_shared<ActiveLoginNotifier>([space, weak = std::weak_ptr(spaces)] {
            ActiveLogin login{space->value(), {}};
            if (const std::shared_ptr<SpaceSessionService> s = weak.lock())
                if (const std::optional<AuthSession> session = s->sessionFor(login.space))
                    login.accountId = session->accountId;
            return login;
        });
        ActiveLoginNotifier *raw = notifier.get();
        const auto refresh = [raw] { raw->refresh(); };
        QObject::connect(space, &ChangeNotifier::changed, raw, refresh);
        QObject::connect(&sessionProvider(c), &ChangeNotifier::changed, raw, refresh);
        QObject::connect(&activeAuthSessionProvider(c), &ChangeNotifier::changed, raw, refresh);
        return notifier;
    });
}

LoginFollower::LoginFollower(AppContainer &c, std::function<void()> onChange)
    : m_watch(QObject::connect(&activeLoginProvider(c), &ChangeNotifier::changed, std::move(onChange)))
{}

LoginFollower::~LoginFollower() { QObject::disconnect(m_watch); }

} // namespace velto
