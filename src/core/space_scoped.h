#pragma once
// One rule for the REST services of the active space: a service is bound to the
// login of the space that is active when it is built, and built again when the
// active space changes or that space's login changes (appears, is replaced or
// goes). Between those changes every read returns the same instance.
#include "core/auth_session.h"
#include "core/core_providers.h"

#include <memory>
#include <optional>

namespace velto {

template <class T>
struct SpaceScoped {
    std::optional<VeltoSpace> space;
    std::weak_ptr<SpaceSessionService> spaces;
    std::optional<AuthSession> session;
    std::shared_ptr<T> service;
};

// `build(space, spaces)` makes the service; when it throws, nothing is kept and
// the next read tries again.
template <class T, class Build>
std::shared_ptr<T> spaceScoped(AppContainer &c, const ProviderKey<SpaceScoped<T>> &key, Build &&build)
{
    auto slot = c.get(key, [] { return std::make_shared<SpaceScoped<T>>(); });
    const VeltoSpace space = activeSpaceProvider(c).value();
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
    std::optional<AuthSession> session = spaces->sessionFor(space);
    if (!slot->service || slot->space != space || slot->spaces.lock() != spaces || slot->session != session) {
        slot->service.reset();
        slot->space = space;
        slot->spaces = spaces;
        slot->session = std::move(session);
        slot->service = build(space, *spaces);
    }
    return slot->service;
}

// The same rule for the services that always act as the life login, whichever
// space is active: built again only when the life login appears, is replaced or
// goes (or the space-session service itself is replaced), never on a space switch.
template <class T, class Build>
std::shared_ptr<T> lifeScoped(AppContainer &c, const ProviderKey<SpaceScoped<T>> &key, Build &&build)
{
    auto slot = c.get(key, [] { return std::make_shared<SpaceScoped<T>>(); });
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
    std::optional<AuthSession> session = spaces->lifeSession();
    if (!slot->service || slot->spaces.lock() != spaces || slot->session != session) {
        slot->service.reset();
        slot->space = VeltoSpace::Life;
        slot->spaces = spaces;
        slot->service = build(AuthSessionFacade(session));
        slot->session = std::move(session);
    }
    return slot->service;
}

} // namespace velto
