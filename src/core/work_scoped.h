#pragma once
// The services that always act as the work login, whichever space is active: built
// again when the work login appears, is replaced or goes (or the space-session
// service itself is replaced), never on a space switch. A service first read before
// the work login exists is thus not stuck without a token for the rest of the run.
#include "core/space_scoped.h"

namespace velto {

template <class T, class Build>
std::shared_ptr<T> workScoped(AppContainer &c, const ProviderKey<SpaceScoped<T>> &key, Build &&build)
{
    auto slot = c.get(key, [] { return std::make_shared<SpaceScoped<T>>(); });
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
    std::optional<AuthSession> session = spaces->workSession();
    if (!slot->service || slot->spaces.lock() != spaces || slot->session != session) {
        slot->service.reset();
        slot->space = VeltoSpace::Work;
        slot->spaces = spaces;
        slot->service = build(AuthSessionFacade(session));
        slot->session = std::move(session);
    }
    return slot->service;
}

} // namespace velto
