#pragma once
// The second scope rule, for state that belongs to one login rather than to one
// REST client (see space_scoped.h for those): the active login is the account the
// active space is signed in as, and it changes when the user switches spaces or
// when that space's login appears, goes or is taken over by another account. A
// new access token for the same account is the same login.
//
// - `activeLoginProvider` says which login is active and tells once per change.
// - `LoginFollower` runs a reload each time it changes (lists and values that were
//   read as the previous login).
// - `loginScoped` keeps a service for as long as one login lasts: the moment the
//   login changes the service is disposed and a new one is built for the new login.
#include "core/auth_session.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velto {

struct ActiveLogin {
    VeltoSpace space = VeltoSpace::Life;
    QString accountId; // empty while the active space has no login

    bool signedIn() const { return !accountId.isEmpty(); }
    bool operator==(const ActiveLogin &) const = default;
};

// Holds the active login; emits changed() after each change, never for a reload
// of the session providers that leaves it as it was.
class ActiveLoginNotifier : public ChangeNotifier {
public:
    explicit ActiveLoginNotifier(std::function<ActiveLogin()> read);

    const ActiveLogin &value() const { return m_value; }
    // Reads the login again and tells when it differs.
    void refresh();

private:
    std::function<ActiveLogin()> m_read;
    ActiveLogin m_value;
};

VELTO_PROVIDER_KEY(activeLoginProvider, ActiveLoginNotifier);
ActiveLoginNotifier &activeLoginProvider(AppContainer &c);

// Calls `onChange` after each change of the active login until it is destroyed.
class LoginFollower {
public:
    LoginFollower(AppContainer &c, std::function<void()> onChange);
    ~LoginFollower();
    LoginFollower(const LoginFollower &) = delete;
    LoginFollower &operator=(const LoginFollower &) = delete;

private:
    QMetaObject::Connection m_watch;
};

// The slot of a service that lives as long as one login (and, where it has one,
// as long as the one object it is bound to besides, such as a websocket's hub).
template <class T>
struct LoginScoped {
    std::shared_ptr<T> service;
    ActiveLogin login;
    std::weak_ptr<const void> boundTo;
    std::function<void(T &)> dispose;
    ChangeNotifier replaced; // after a new service took the place of another
    std::unique_ptr<LoginFollower> follower;

    ~LoginScoped()
    {
        follower.reset();
        if (service && dispose)
            dispose(*service);
    }
};

// The slot of `key`, made on first use; `accessor` is the provider that reads it.
template <class T>
std::shared_ptr<LoginScoped<T>> loginScopeSlot(AppContainer &c, const ProviderKey<LoginScoped<T>> &key,
                                               std::shared_ptr<T> (*accessor)(AppContainer &))
{
    return c.get(key, [&c, accessor] {
        auto made = std::make_shared<LoginScoped<T>>();
        LoginScoped<T> *raw = made.get();
        AppContainer *container = &c;
        made->follower = std::make_unique<LoginFollower>(c, [raw, container, accessor] {
            if (!raw->service)
                return;
            try {
                (void)accessor(*container);
            } catch (...) {
                // Nothing is kept: the next read builds again and meets the failure itself.
            }
        });
        return made;
    });
}

// The service of the active login, read through its provider `accessor`:
// `build()` makes it, `dispose(service)` ends it (a call in progress ends without a
// signal, subscriptions go). A change of login, or another `boundTo` than the
// service was built with, disposes it and builds the next one at once (not when
// someone next reads it), so that whoever listens to `replaced` picks it up. When
// `build` throws, nothing is kept and the next read tries again.
template <class T, class Build>
std::shared_ptr<T> loginScoped(AppContainer &c, const ProviderKey<LoginScoped<T>> &key,
                               std::shared_ptr<T> (*accessor)(AppContainer &), Build &&build,
                               std::type_identity_t<std::function<void(T &)>> dispose,
                               std::shared_ptr<const void> boundTo = nullptr)
{
    const std::shared_ptr<LoginScoped<T>> slot = loginScopeSlot(c, key, accessor);
    const ActiveLogin login = activeLoginProvider(c).value();
    if (slot->service && slot->login == login && slot->boundTo.lock() == boundTo)
        return slot->service;
    const bool replacing = bool(slot->service);
    if (slot->service && slot->dispose)
        slot->dispose(*slot->service);
    slot->service.reset();
    slot->dispose = std::move(dispose);
    slot->service = build();
    slot->login = login;
    slot->boundTo = boundTo;
    if (replacing)
        emit slot->replaced.changed();
    return slot->service;
}

} // namespace velto
