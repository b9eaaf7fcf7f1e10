/*
 * Builds and caches the call-side services in the app container: the voice verification and match
 * REST clients, the match filters, the presence model loader, the call service and the match
 * service. The call service is handed to loginScoped together with the call events, which disposes
 * and rebuilds it per the header's rules. The match service lives in a MatchServiceSlot and is
 * rebuilt here whenever callEventsProvider returns a different events object. Asking for the match
 * service also builds the call service, so that a call leaving idle makes the match leave.
 */
#include "calls/call_providers.h"

#include "calls/call_events.h"
#include "calls/call_service.h"
#include "calls/match_filters.h"
#include "core/space_session_service.h"
#include "calls/call_state.h"
#include "calls/match_api_service.h"
#include "calls/match_service.h"
#include "calls/voice_verification_api_service.h"
#include "core/core_providers.h"
#include "core/login_scope.h"
#include "crypto/crypto_providers.h"
#include "crypto/mls_api_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "platform/media/media_engine.h"
#include "platform/inference/inference_module.h"
#include "platform/media/media_providers.h"

#include <QCoreApplication>

#include <algorithm>

namespace velto {

namespace {

// Whether the member list of the conversation, as the service gives it to this login,
// holds this login's own space.
QCoro::Task<bool> conversationHasMember(std::shared_ptr<MlsApiService> api, QString conversationId, QString spaceId)
{
    // An empty space id cannot match any member, so no request is made; this is also what happens
    // when no session was active when the offer arrived.
    if (spaceId.isEmpty())
        co_return false;
    const QList<ConversationMember> members = co_await api->listMembers(std::move(conversationId));
    // any_of over an empty list yields false, so a conversation reported with no members refuses
    // the offer.
    co_return std::any_of(members.begin(), members.end(),
                          [&spaceId](const ConversationMember &m) { return m.spaceId == spaceId; });
}

} // namespace

std::shared_ptr<VoiceVerificationApiService> voiceVerificationApiServiceProvider(AppContainer &c)
{
    // c.get caches under the key: the lambda runs only on the first request, and later requests
    // share that instance.
    return c.get(voiceVerificationApiServiceProviderKey, [&c] {
        return std::make_shared<VoiceVerificationApiService>(authServiceProvider(c), c.settings().apiBase());
    });
}

MatchFiltersNotifier &matchFiltersProvider(AppContainer &c)
{
    return *c.get(matchFiltersProviderKey, [&c] {
        // Held weakly so the notifier does not keep the session service alive; the token is read
        // afresh each time the notifier asks.
        std::weak_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(c);
        return std::make_shared<MatchFiltersNotifier>(c.settings().apiBase(), [spaces] {
            const std::shared_ptr<SpaceSessionService> s = spaces.lock();
            // With the session service gone or no life session, the token given is an empty
            // string.
            const std::optional<AuthSession> life = s ? s->lifeSession() : std::nullopt;
            return life ? life->accessToken : QString();
        });
    });
}

std::shared_ptr<CallService> callServiceProvider(AppContainer &c)
{
    const std::shared_ptr<CallEvents> events = callEventsProvider(c);
    const auto build = [&c, events] {
        CallService::Deps deps;
        deps.events = events;
        deps.kt = ktGossipServiceProvider(c);
        deps.verification = voiceVerificationApiServiceProvider(c);
        deps.media = mediaEngineProvider(c);
        deps.clock = clockProvider(c);
        deps.reporter = failureReporterProvider(c);
        deps.peerConnectionConfig = mediaSettingsProvider(c)->peerConnectionConfig();
        AppContainer *container = &c; // owns the service, so it outlives every check
        // The session is read when each offer is checked, not when the service is built, so the
        // check follows whichever session is active then.
        deps.isMember = [container](QString conversationId) {
            QString spaceId;
            const auto &session = activeAuthSessionProvider(*container).value();
            // Both the async value and the pointer inside it must be set; otherwise spaceId stays
            // empty and the check answers false without asking the MLS API.
            if (session.hasValue() && *session.value)
                spaceId = (*session.value)->spaceId;
            return conversationHasMember(mlsApiServiceProvider(*container), std::move(conversationId),
                                         std::move(spaceId));
        };
        return std::make_shared<CallService>(std::move(deps));
    };
    // Bound to the signed-in login and to the websocket's hub it listens on.
    return loginScoped(
        c, callServiceProviderKey, &callServiceProvider, build, [](CallService &s) { s.dispose(); }, events);
}

ChangeNotifier &callServiceReplacedNotifier(AppContainer &c)
{
    // The notifier belongs to the login scope slot kept under the call service's key, so it
    // outlives each service that slot builds.
    return loginScopeSlot(c, callServiceProviderKey, &callServiceProvider)->replaced;
}

// Holds the current match service, the events object it was built for and the connection that
// makes a call end matching; destroying the slot cuts that connection and disposes the service.
struct MatchServiceSlot {
    std::shared_ptr<MatchService> service;
    std::weak_ptr<CallEvents> events;
    QMetaObject::Connection callWatch;
    ~MatchServiceSlot()
    {
        QObject::disconnect(callWatch);
        if (service)
            service->dispose();
    }
};

std::shared_ptr<MatchApiService> matchApiServiceProvider(AppContainer &c)
{
    return c.get(matchApiServiceProviderKey,
                 [&c] { return std::make_shared<MatchApiService>(authServiceProvider(c), c.settings().apiBase()); });
}

std::shared_ptr<PresenceModels> presenceModelsProvider(AppContainer &c)
{
    // Only a loader is stored; nothing is read from disk until load is called.
    return c.get(presenceModelsProviderKey, [] {
        auto models = std::make_shared<PresenceModels>();
        models->load = [] {
            // No model ships with this build: the files are looked for beside the program,
            // and the inference module is opened only when they are there.
            InferenceModuleLoader loader;
            return PresenceFramePipeline::tryLoad(loader, QCoreApplication::applicationDirPath());
        };
        return models;
    });
}

std::shared_ptr<MatchService> matchServiceProvider(AppContainer &c)
{
    const auto slot = c.get(matchServiceProviderKey, [] { return std::make_shared<MatchServiceSlot>(); });
    const std::shared_ptr<CallEvents> events = callEventsProvider(c);
    // The same events object means the cached service still fits; any other events object forces a
    // new service.
    if (slot->service && slot->events.lock() == events)
        return slot->service;
    // The old service is disposed before being replaced, so anyone still holding it holds a
    // disposed service.
    if (slot->service)
        slot->service->dispose();
    MatchService::Deps deps;
    deps.events = events;
    deps.api = matchApiServiceProvider(c);
    deps.media = mediaEngineProvider(c);
    deps.clock = clockProvider(c);
    deps.keypair = ffiKeypairServiceProvider(c);
    deps.reporter = failureReporterProvider(c);
    deps.peerConnectionConfig = mediaSettingsProvider(c)->peerConnectionConfig();
    deps.presence = std::make_shared<PresenceCheckController>(PresenceCheckConfig{}, presenceModelsProvider(c)->load);
    slot->service = std::make_shared<MatchService>(std::move(deps));
    slot->events = events;
    // Every entry carries the filters the user chose (the sheet, the settings' adult
    // switch), also a service built after they were chosen.
    MatchFiltersNotifier *filters = &matchFiltersProvider(c);
    slot->service->useFilters(filters->value());
    MatchService *service = slot->service.get();
    // The service is the connection's context object, so Qt cuts it when that service is
    // destroyed; it is not kept in the slot.
    QObject::connect(filters, &ChangeNotifier::changed, service,
                     [service, filters] { service->useFilters(filters->value()); });
    // The watch of a replaced service is cut first, so at most one watch at a time reacts to call
    // state.
    QObject::disconnect(slot->callWatch);
    const std::shared_ptr<CallService> calls = callServiceProvider(c);
    std::weak_ptr<MatchService> match = slot->service;
    CallService *callsRaw = calls.get();
    slot->callWatch =
        QObject::connect(&calls->state(), &ChangeNotifier::changed, slot->service.get(), [match, callsRaw] {
            const CallPhase phase = callsRaw->current().phase;
            const auto m = match.lock();
            // The match is left only while a call is in a phase other than idle or ended and the
            // match holds media; leave runs detached, with failures tagged match.leave.
            if (m && phase != CallPhase::idle && phase != CallPhase::ended && m->holdsMedia())
                detach(m->leave(), QStringLiteral("match.leave"));
        });
    return slot->service;
}

} // namespace velto
