/*
 * Runs one random match at a time, from entering the pool to tearing the connection down. The
 * public actions call the REST service. Websocket match events reach onMatchEvent, which detaches
 * a handler for found, signal and skipped events. A found match drops whatever the earlier match
 * held, takes a generation ticket, builds a peer connection from the current ICE configuration and
 * opens local media. The offerer then sends an offer, while the other side answers the offer when
 * it arrives. Every coroutine checks its QPointer and ticket after each await. teardownPc advances
 * the generation, so any step that resumes into a replaced match, or into a disposed service,
 * releases what it made and stops. Connected video matches start a periodic presence check, and
 * its signed verdict can end the call and pause matching.
 */
#include "calls/match_service.h"

#include "calls/call_candidate.h"
#include "calls/call_media.h"
#include "calls/call_events.h"
#include "calls/match_api_service.h"
#include "core/identity_keypair.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"

#include <QDebug>

namespace velto {

namespace {

// Compared against the mode and the signal's callType. Any other value opens audio only.
const QString kVideo = QStringLiteral("video");

// Leaves the pool without waiting for, or minding, the answer.
QCoro::Task<> leaveQuietly(std::shared_ptr<MatchApiService> api, std::optional<QString> matchId)
{
    // The api is held by value, so the coroutine frame owns it and the request can finish even
    // after the service is gone. Every exception is swallowed because nobody awaits this task.
    try {
        co_await api->leave(std::move(matchId));
    } catch (...) {
    }
}

} // namespace

// Starts as the configured base (STUN only). refreshTurnCredentials later replaces it with the
// base plus TURN entries.
MatchService::MatchService(Deps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_iceConfig(m_deps.peerConnectionConfig)
{
    // The connection is stored so that dispose can cut it. Events that still arrive after dispose
    // are dropped by the m_disposed check in onMatchEvent.
    m_subscriptions << connect(m_deps.events.get(), &CallEvents::matchEventStream, this, &MatchService::onMatchEvent);
}

// dispose returns at once when it already ran, so an earlier explicit dispose makes this a no-op.
MatchService::~MatchService() { dispose(); }

// The clock gives UTC. endedAt and connectedAt are stored in local time.
QDateTime MatchService::now() const { return m_deps.clock->nowUtc().toLocalTime(); }

bool MatchService::inPool() const
{
    // Active phases count only while no leave or presence pause is under way. Idle and ended never
    // count.
    switch (current().phase) {
    case MatchPhase::entering:
    case MatchPhase::searching:
    case MatchPhase::waiting:
    case MatchPhase::matched:
    case MatchPhase::connected:
        return !m_leaving;
    case MatchPhase::idle:
    case MatchPhase::ended:
        return false;
    }
    // Reached only for a value outside the enum.
    return false;
}

// A match counts as live when an id is held and either media is still open or the phase is matched
// or connected. After leave, for example, the id is reset, so the result is nullopt.
std::optional<QString> MatchService::liveMatchId() const
{
    if (!m_matchId)
        return std::nullopt;
    const MatchPhase phase = current().phase;
    if (holdsMedia() || phase == MatchPhase::matched || phase == MatchPhase::connected)
        return m_matchId;
    return std::nullopt;
}

void MatchService::report(std::exception_ptr error, const QString &tag)
{
    qDebug().noquote() << "[MatchService]" << tag << errorText(error);
    // The reporter is an optional dependency. Without it the failure is only logged.
    if (m_deps.reporter)
        m_deps.reporter->report(error, {}, tag);
}

void MatchService::sendSignal(const QString &matchId, const QString &signalType, std::optional<QString> sdp,
                              std::optional<QString> candidate, std::optional<QString> callType)
{
    const MatchSignalEvent signal{matchId, signalType, std::move(sdp), std::move(candidate), std::move(callType)};
    // A lost signal is only logged, because callers send from event handlers and catch blocks
    // where a throw would escape.
    try {
        m_deps.events->sendMatchSignal(signal.toJson());
    } catch (...) {
        qDebug().noquote() << "[MatchService]" << signalType << "not sent:" << errorText(std::current_exception());
    }
}

// Renderers are initialized once for the service's lifetime. Teardowns only clear their sources,
// and dispose releases them only if they were initialized.
void MatchService::ensureRenderers()
{
    if (m_renderersReady)
        return;
    m_localRenderer.initialize();
    m_remoteRenderer.initialize();
    m_renderersReady = true;
}

void MatchService::teardownPc()
{
    // Advancing first makes every pending ticket stale, so awaiting steps of this match stop when
    // they resume instead of touching the next one.
    m_generation.advance();
    m_recheck.cancel();
    // The member is cleared before the stream stops, so holdsMedia is already false.
    stopLocalStream(std::exchange(m_localStream, nullptr));
    if (m_renderersReady) {
        m_localRenderer.setSource(nullptr);
        m_remoteRenderer.setSource(nullptr);
    }
    if (const auto pc = std::exchange(m_pc, nullptr)) {
        // Disconnecting before close keeps the Closed state change and late candidates away from
        // this service. onPcState would ignore them anyway, since m_pc no longer points at this
        // connection.
        disconnect(pc.get(), nullptr, this, nullptr);
        pc->close();
    }
    m_remoteDescriptionSet = false;
    // Candidates queued for the old connection must not be applied to the next one.
    m_pendingCandidates.clear();
}

// --- entry -------------------------------------------------------------------------

QCoro::Task<> MatchService::refreshTurnCredentials()
{
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    try {
        const TurnCredential turn = co_await api->turnCredential();
        // If the service was destroyed during the request, no member is touched.
        if (!self)
            co_return;
        // Each refresh starts from the base config so TURN entries never pile up. A base of 1
        // server and a TURN answer with 2 urls gives 3 servers, and a second refresh gives 3
        // again, not 5.
        PeerConnectionConfig config = m_deps.peerConnectionConfig;
        for (const QString &url : turn.urls)
            config.iceServers << IceServer{{url}, turn.username, turn.credential};
        // Assigned only after a full success, so a failed request keeps the previous
        // configuration.
        m_iceConfig = config;
    } catch (...) {
        // The earlier configuration (STUN only at first) stays.
    }
}

QCoro::Task<> MatchService::enter(QString mode, std::optional<MatchFilters> filters)
{
    if (m_disposed)
        co_return;
    // Without filters, the earlier m_filters are reused.
    if (filters)
        m_filters = *filters;
    m_mode = mode;
    // Clears a leave or presence pause so that inPool becomes true again.
    m_leaving = false;
    // The camera and microphone of a match still live stop before the pool hears of
    // this entry, and its later signals no longer reach this state.
    const std::optional<QString> live = liveMatchId();
    // Tearing down before the state changes closes the camera and microphone at once. Resetting
    // the id makes handleMatchSignal drop the old match's signals.
    if (live) {
        teardownPc();
        m_matchId.reset();
    }
    // The entering phase is the marker checked after each await below. A match_found or a leave
    // meanwhile changes it.
    setState({.phase = MatchPhase::entering, .mode = mode});
    QPointer<MatchService> self(this);
    if (live) {
        co_await endLiveMatch(*live);
        if (!self || self->m_disposed || self->current().phase != MatchPhase::entering)
            co_return; // left, or matched, while the old match was ended
    }
    // Failures are swallowed inside, so the entry goes on with the older ICE configuration.
    co_await refreshTurnCredentials();
    if (!self || self->m_disposed)
        co_return;
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    // Copied before awaiting so that a filter change during the request does not alter what is
    // sent.
    const MatchFilters kept = m_filters;
    std::optional<QString> status;
    try {
        status = co_await api->enter(mode, kept);
    } catch (...) {
        // The phase goes back to idle only while still entering. A match found meanwhile keeps its
        // phase, and the error is rethrown to the caller.
        if (self && !self->m_disposed && self->current().phase == MatchPhase::entering)
            self->setState({.phase = MatchPhase::idle});
        throw;
    }
    if (!self || self->m_disposed || self->current().phase != MatchPhase::entering)
        co_return; // a match was found, or the user left, while the entry was answered
    // A status of "waiting" gives the waiting phase. Anything else, including no status, gives
    // searching.
    self->setState({.phase = status == QLatin1String("waiting") ? MatchPhase::waiting : MatchPhase::searching});
}

QCoro::Task<> MatchService::endLiveMatch(QString matchId)
{
    // As a skip ends it: the service closes the match and tells the peer; the peer's
    // client hears "ended" as well. A failure is only logged: the media is closed.
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    try {
        // The peer is told "ended" only after the service accepted the skip. A failure skips the
        // signal and is only logged.
        co_await api->skip(matchId);
        if (self && !self->m_disposed)
            self->sendSignal(matchId, QStringLiteral("ended"));
    } catch (...) {
        qDebug().noquote() << "[MatchService] the earlier match was not ended at the service:"
                           << errorText(std::current_exception());
    }
}

QCoro::Task<> MatchService::saveFilters(MatchFilters filters)
{
    // Stored before the request, so later entries use the filters even if the PUT fails.
    m_filters = filters;
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    try {
        // Only ApiException is caught and reported. Other exceptions reach the caller.
        co_await api->putFilters(filters);
    } catch (const ApiException &) {
        // The filters still go with every entry; the failure is only reported.
        if (self)
            self->report(std::current_exception(), QStringLiteral("match.filters"));
    }
}

// --- events ------------------------------------------------------------------------

void MatchService::onMatchEvent(const Json &event)
{
    // After dispose, or for a non-object payload, nothing happens.
    if (m_disposed || !event.is_object())
        return;
    // A missing type gives an empty string, which matches no branch, so the event is ignored like
    // any unknown type.
    const std::string type = event.value("type", std::string());
    try {
        // fromJson runs before the handler is detached, so a malformed payload throws FormatError
        // here and is logged and dropped.
        if (type == "match_found")
            detach(handleMatchFound(MatchFoundEvent::fromJson(event)), QStringLiteral("match.found"));
        else if (type == "match_signal")
            detach(handleMatchSignal(MatchSignalEvent::fromJson(event)), QStringLiteral("match.signal"));
        else if (type == "match_skipped")
            detach(handleMatchSkipped(MatchSkippedEvent::fromJson(event)), QStringLiteral("match.skipped"));
    } catch (const FormatError &e) {
        qDebug().noquote() << "[MatchService] a malformed" << qs(type) << "event is dropped:" << e.what();
    }
}

std::shared_ptr<PeerConnection> MatchService::installPc(std::shared_ptr<PeerConnection> pc, QString matchId)
{
    // The lambdas capture the raw pointer rather than the shared_ptr, so they do not keep the
    // connection alive. Each one compares it with m_pc, so events from a replaced connection are
    // ignored.
    PeerConnection *raw = pc.get();
    connect(raw, &PeerConnection::iceCandidate, this, [this, raw, matchId](const IceCandidate &c) {
        // An empty candidate is not forwarded to the peer.
        if (raw == m_pc.get() && c.candidate && !c.candidate->isEmpty())
            sendSignal(matchId, QStringLiteral("ice_candidate"), std::nullopt, candidateJson(c));
    });
    connect(raw, &PeerConnection::connectionStateChanged, this,
            [this, raw](PeerConnectionState s) { onPcState(raw, s); });
    connect(raw, &PeerConnection::remoteTrack, this, [this, raw](const QString &) {
        // Remote video is attached only once the renderers exist.
        if (m_pc.get() == raw && m_renderersReady)
            m_remoteRenderer.setSource(raw->remoteVideo());
    });
    m_pc = pc;
    return pc;
}

QCoro::Task<> MatchService::handleMatchFound(MatchFoundEvent event)
{
    // Nobody asked for this match, so no camera or microphone opens. The peer is told "ended"
    // right away.
    if (!inPool()) {
        // Nobody asked for this match: no camera or microphone opens for it.
        qDebug().noquote() << "[MatchService] a match while not in the pool: refused";
        sendSignal(event.matchId, QStringLiteral("ended"));
        co_return;
    }
    // Whatever the earlier match held goes first.
    teardownPc();
    // Taken after teardownPc advanced the generation, so this ticket belongs to this match alone.
    const GenerationGuard::Ticket generation = m_generation.ticket();
    m_matchId = event.matchId;
    m_mode = event.mode;
    // Without a trust label the handle falls back to a fixed placeholder and the label stays
    // empty.
    setState({.phase = MatchPhase::matched,
              .matchId = event.matchId,
              .mode = event.mode,
              .peerHandle = event.peerTrustLabel.value_or(QStringLiteral("@익명")),
              .peerTrustLabel = event.peerTrustLabel.value_or(QString())});
    ensureRenderers();
    QPointer<MatchService> self(this);
    const std::shared_ptr<MediaEngine> media = m_deps.media;
    // Copied so that a TURN refresh during creation cannot change the configuration mid-use.
    PeerConnectionConfig config = m_iceConfig;
    std::shared_ptr<PeerConnection> pc;
    try {
        pc = co_await media->createPeerConnection(std::move(config));
    } catch (...) {
        // Only the current match reports the failure and resets to idle. A stale failure is
        // silent.
        if (self && self->isCurrent(generation)) {
            self->report(std::current_exception(), QStringLiteral("match.media"));
            self->teardownPc();
            self->setState({.phase = MatchPhase::idle});
        }
        co_return;
    }
    // This connection was never installed, so nothing else would close it.
    if (!self || !self->isCurrent(generation)) {
        pc->close();
        co_return;
    }
    installPc(pc, event.matchId);
    // A false result means the match went, or openMedia already tore down and set idle.
    if (!co_await openMedia(event.mode == kVideo, generation))
        co_return;
    // Only the offerer goes on. The other side answers once the offer arrives in
    // handleMatchSignal.
    if (!self || !self->isCurrent(generation) || !event.isOfferer())
        co_return;
    try {
        const SessionDescription offer = co_await pc->createOffer();
        if (!self || !self->isCurrent(generation))
            co_return;
        // setLocalDescription consumes its argument, so a copy is passed and offer.sdp stays
        // available for the signal.
        SessionDescription local = offer;
        co_await pc->setLocalDescription(std::move(local));
        if (!self || !self->isCurrent(generation))
            co_return;
        // The mode goes along as callType, so the answerer opens video only for a video match.
        sendSignal(event.matchId, QStringLiteral("offer"), offer.sdp, std::nullopt, event.mode);
    } catch (...) {
        if (self && self->isCurrent(generation))
            self->report(std::current_exception(), QStringLiteral("match.signal"));
    }
}

QCoro::Task<bool> MatchService::openMedia(bool video, GenerationGuard::Ticket generation)
{
    MediaConstraints constraints;
    constraints.audio = true;
    constraints.video = video;
    // A chosen camera applies only to video.
    if (video)
        constraints.videoDeviceId = m_selectedDeviceId;
    // Kept for lastConstraints().
    m_lastConstraints = constraints;
    QPointer<MatchService> self(this);
    // An offer that comes while the media opens waits for this opening instead of
    // opening a second camera and microphone for the same connection.
    m_mediaOpening = generation;
    // The destructor runs on every exit of the coroutine, including early returns and throws. It
    // clears m_mediaOpening only while this generation is current, since a later match may have
    // set its own. It always emits localMediaSettled, so a waiting answerer wakes.
    struct Settled {
        QPointer<MatchService> service;
        GenerationGuard::Ticket generation;
        ~Settled()
        {
            if (!service)
                return;
            if (generation.isCurrent())
                service->m_mediaOpening = {};
            emit service->localMediaSettled();
        }
    } settled{self, generation};
    const std::shared_ptr<MediaEngine> media = m_deps.media;
    std::shared_ptr<MediaStream> stream;
    std::exception_ptr failure;
    try {
        stream = co_await media->getUserMedia(constraints);
    } catch (...) {
        // The failure is kept, not rethrown, so the staleness check comes first and a stale
        // failure is never shown.
        failure = std::current_exception();
    }
    // Without m_pc, or in a later generation, the match went meanwhile.
    if (!self || !self->isCurrent(generation) || !self->m_pc) {
        if (stream)
            stream->stop(); // the match went meanwhile: nothing of it stays open
        co_return false;
    }
    if (failure) {
        qDebug().noquote() << "[MatchService] local media did not open:" << errorText(failure);
        // mediaFailed goes out before the phase returns to idle.
        emit mediaFailed(classifyMediaError(errorText(failure)));
        teardownPc();
        setState({.phase = MatchPhase::idle});
        co_return false;
    }
    // Stored before the tracks are added, so teardownPc stops this stream if adding fails.
    m_localStream = stream;
    if (m_renderersReady)
        m_localRenderer.setSource(stream);
    try {
        for (const auto &track : stream->tracks())
            m_pc->addTrack(track, stream);
    } catch (...) {
        report(std::current_exception(), QStringLiteral("match.media"));
        teardownPc();
        setState({.phase = MatchPhase::idle});
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MatchService::handleMatchSignal(MatchSignalEvent event)
{
    // Signals for another match id, or arriving with no connection, are dropped.
    if (!m_matchId || event.matchId != *m_matchId || !m_pc)
        co_return;
    // The ticket is taken without advancing the generation. It stays valid until teardownPc.
    const GenerationGuard::Ticket generation = m_generation.ticket();
    const std::shared_ptr<PeerConnection> pc = m_pc;
    QPointer<MatchService> self(this);
    const QString &type = event.signalType;
    if (type == QLatin1String("offer") || type == QLatin1String("answer")) {
        const bool offer = type == QLatin1String("offer");
        // Reset before the await, so candidates that arrive meanwhile are queued and not applied
        // early.
        m_remoteDescriptionSet = false;
        SessionDescription remote{offer ? SessionDescription::Type::Offer : SessionDescription::Type::Answer,
                                  event.sdp.value_or(QString())};
        try {
            co_await pc->setRemoteDescription(std::move(remote));
        } catch (...) {
            if (self && self->isCurrent(generation))
                self->report(std::current_exception(), QStringLiteral("match.signal"));
            co_return;
        }
        if (!self || !self->isCurrent(generation))
            co_return;
        // Only now do queued candidates go in, in the order they arrived.
        m_remoteDescriptionSet = true;
        co_await flushCandidates(generation);
        // An answer needs nothing more after the remote description is set.
        if (!offer || !self || !self->isCurrent(generation))
            co_return;
        // If an offer arrives while the found handler's getUserMedia is still pending, this waits
        // and reuses that stream. The loop rechecks because localMediaSettled is emitted by every
        // opening, stale ones too.
        while (!m_localStream && m_mediaOpening.isCurrent()) {
            // The match's own handler is opening them: wait rather than open twice.
            auto opened = nextEmission(this, &MatchService::localMediaSettled);
            co_await std::move(opened);
            if (!self || !self->isCurrent(generation))
                co_return;
        }
        // Media opens here only when no stream exists and none is opening, for example after a
        // failed opening.
        if (!m_localStream && !co_await openMedia(event.callType == kVideo, generation))
            co_return;
        if (!self || !self->isCurrent(generation))
            co_return;
        try {
            const SessionDescription answer = co_await pc->createAnswer();
            if (!self || !self->isCurrent(generation))
                co_return;
            SessionDescription local = answer;
            co_await pc->setLocalDescription(std::move(local));
            if (!self || !self->isCurrent(generation))
                co_return;
            sendSignal(event.matchId, QStringLiteral("answer"), answer.sdp);
        } catch (...) {
            if (self && self->isCurrent(generation))
                self->report(std::current_exception(), QStringLiteral("match.signal"));
        }
    } else if (type == QLatin1String("ice_candidate")) {
        // A candidate that cannot be parsed is dropped.
        const std::optional<IceCandidate> candidate = parseCandidate(event.iceCandidate);
        if (!candidate)
            co_return;
        // Candidates before the remote description are queued for flushCandidates.
        if (!m_remoteDescriptionSet) {
            m_pendingCandidates << *candidate;
            co_return;
        }
        try {
            co_await pc->addIceCandidate(*candidate);
        } catch (...) {
            qDebug().noquote() << "[MatchService] candidate refused:" << errorText(std::current_exception());
        }
    } else if (type == QLatin1String("ended") || type == QLatin1String("rejected")) {
        // The id stays set, so report and block can still name the ended match.
        teardownPc();
        setState({.phase = MatchPhase::ended, .endedAt = now()});
    }
}

QCoro::Task<> MatchService::flushCandidates(GenerationGuard::Ticket generation)
{
    QPointer<MatchService> self(this);
    // Every pass rereads m_pc and the ticket, because each addIceCandidate awaits and the match
    // may go meanwhile.
    while (self && self->isCurrent(generation) && self->m_pc && !self->m_pendingCandidates.isEmpty()) {
        // Taken off the queue before the await, so each candidate is tried once. A refusal is only
        // logged.
        const IceCandidate next = self->m_pendingCandidates.takeFirst();
        const std::shared_ptr<PeerConnection> pc = self->m_pc;
        try {
            co_await pc->addIceCandidate(next);
        } catch (...) {
            qDebug().noquote() << "[MatchService] candidate refused:" << errorText(std::current_exception());
        }
    }
}

QCoro::Task<> MatchService::handleMatchSkipped(MatchSkippedEvent event)
{
    // Skips of an earlier or unknown match are ignored.
    if (!m_matchId || event.matchId != *m_matchId)
        co_return;
    teardownPc();
    m_matchId.reset();
    // Without a mode there is nothing to re-enter, so the phase goes to idle.
    if (!m_mode) {
        setState({.phase = MatchPhase::idle});
        co_return;
    }
    setState({.phase = MatchPhase::searching});
    const QString mode = *m_mode;
    try {
        const std::optional<MatchFilters> kept = m_filters;
        // enter already returned to idle on failure, so the error is only logged.
        co_await enter(mode, kept);
    } catch (...) {
        qDebug().noquote() << "[MatchService] re-entry after a skip failed:" << errorText(std::current_exception());
    }
}

void MatchService::onPcState(PeerConnection *pc, PeerConnectionState state)
{
    // State changes from a replaced connection are ignored.
    if (pc != m_pc.get())
        return;
    switch (state) {
    case PeerConnectionState::Connected:
        setState({.phase = MatchPhase::connected, .connectedAt = now()});
        // Starts only in video mode. See startPresenceRecheck.
        startPresenceRecheck();
        break;
    case PeerConnectionState::Failed:
    case PeerConnectionState::Disconnected:
    case PeerConnectionState::Closed:
        // On a drop, a leave or a missing mode ends the match. Otherwise re-entry runs detached.
        teardownPc();
        m_matchId.reset();
        if (m_leaving || !m_mode)
            setState({.phase = MatchPhase::ended, .endedAt = now()});
        else
            detach(reenterAfterDrop(), QStringLiteral("match.enter"));
        break;
    default:
        break;
    }
}

QCoro::Task<> MatchService::reenterAfterDrop()
{
    setState({.phase = MatchPhase::searching});
    QPointer<MatchService> self(this);
    // onPcState calls this only when m_mode is set.
    const QString mode = *m_mode;
    try {
        const std::optional<MatchFilters> kept = m_filters;
        co_await enter(mode, kept);
    } catch (...) {
        // A failed re-entry shows ended instead of the idle phase enter left behind.
        if (self && !self->m_disposed)
            self->setState({.phase = MatchPhase::ended, .endedAt = self->now()});
    }
}

// --- the user's actions ---------------------------------------------------------------

QCoro::Task<> MatchService::skip()
{
    const std::optional<QString> previous = m_matchId;
    // Media closes at once, before the service is told.
    teardownPc();
    setState({.phase = MatchPhase::searching});
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    if (previous) {
        try {
            // "ended" goes to the peer only after the service recorded the skip.
            co_await api->skip(*previous);
            if (self)
                self->sendSignal(*previous, QStringLiteral("ended"));
        } catch (...) {
            qDebug().noquote() << "[MatchService] skip not recorded:" << errorText(std::current_exception());
        }
    }
    if (!self || self->m_disposed)
        co_return;
    m_matchId.reset();
    // Without a mode no re-entry happens.
    if (m_mode) {
        const QString mode = *m_mode;
        const std::optional<MatchFilters> kept = m_filters;
        co_await enter(mode, kept);
    }
}

QCoro::Task<> MatchService::report(QString reason, std::optional<QString> evidence)
{
    // A report from the ended view names the match that ended (the state keeps its id).
    const std::optional<QString> id = m_matchId ? m_matchId : current().matchId;
    if (!id)
        co_return;
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    std::exception_ptr failure;
    try {
        co_await api->report(*id, reason, evidence);
    } catch (...) {
        // Kept so that the skip below runs even when the report failed.
        failure = std::current_exception();
    }
    // The user moves on from the peer either way; a report that was not recorded is
    // passed on so that the screen does not confirm it.
    if (self && !self->m_disposed && self->m_matchId)
        co_await self->skip();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MatchService::block()
{
    // Falls back to the state's id as report does.
    const std::optional<QString> id = m_matchId ? m_matchId : current().matchId;
    if (!id)
        co_return;
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    std::exception_ptr failure;
    try {
        co_await api->block(*id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_disposed)
        co_return;
    teardownPc();
    m_matchId.reset();
    // A block returns to the initial state and does not re-enter.
    toInitial();
    if (failure)
        std::rethrow_exception(failure); // the screen confirms only a block that was recorded
}

QCoro::Task<> MatchService::leave()
{
    const std::optional<QString> previous = m_matchId;
    // With this set, inPool is false, so a match_found arriving during the request is refused.
    m_leaving = true;
    teardownPc();
    m_matchId.reset();
    // Ended shows at once. The request follows.
    setState({.phase = MatchPhase::ended, .endedAt = now()});
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    QPointer<MatchService> self(this);
    try {
        co_await api->leave(previous);
        // Only a recorded leave with a known match tells the peer.
        if (self && previous)
            self->sendSignal(*previous, QStringLiteral("ended"));
    } catch (...) {
        qDebug().noquote() << "[MatchService] leave not recorded:" << errorText(std::current_exception());
    }
}

void MatchService::resetToIdle()
{
    teardownPc();
    m_matchId.reset();
    m_leaving = false;
    // The whole state is replaced, including presencePaused.
    toInitial();
}

// copyWith keeps every other field.
void MatchService::dismissPresencePause() { setState({.presencePaused = false}); }

void MatchService::toggleCamera()
{
    if (!m_localStream)
        return;
    // Decided once for all tracks. If any video track is enabled, every one is disabled, otherwise
    // every one is enabled. With two video tracks and one enabled, both end up disabled.
    const bool on = isCameraOn();
    for (const auto &t : m_localStream->tracks())
        if (t->kind() == QLatin1String("video"))
            t->setEnabled(!on);
}

void MatchService::toggleMute()
{
    if (!m_localStream)
        return;
    // If any audio track is disabled, every one is enabled, otherwise every one is disabled.
    const bool muted = isMuted();
    for (const auto &t : m_localStream->tracks())
        if (t->kind() == QLatin1String("audio"))
            t->setEnabled(muted);
}

bool MatchService::isCameraOn() const
{
    if (!m_localStream)
        return false;
    for (const auto &t : m_localStream->tracks())
        if (t->kind() == QLatin1String("video") && t->enabled())
            return true;
    return false;
}

bool MatchService::isMuted() const
{
    // With no stream, the service reports not muted.
    if (!m_localStream)
        return false;
    for (const auto &t : m_localStream->tracks())
        if (t->kind() == QLatin1String("audio") && !t->enabled())
            return true;
    return false;
}

QCoro::Task<> MatchService::enumerateVideoDevices()
{
    if (m_disposed)
        co_return;
    QPointer<MatchService> self(this);
    const std::shared_ptr<MediaEngine> media = m_deps.media;
    QList<MediaDeviceInfo> devices;
    try {
        devices = co_await media->enumerateDevices();
    } catch (...) {
        // On failure, the device list keeps its earlier value.
        co_return; // the list stays as it was
    }
    if (!self || self->m_disposed)
        co_return;
    // Only cameras go into the list.
    self->m_videoDevices.set(camerasOf(devices));
}

// --- presence -------------------------------------------------------------------------

void MatchService::startPresenceRecheck()
{
    // Voice matches never start the recheck.
    if (current().mode != kVideo)
        return;
    // Cancelling first keeps a single timer running.
    m_recheck.cancel();
    // Every kPresenceRecheckMs (90 000 ms) a tick is detached.
    m_recheck = m_deps.clock->periodic(kPresenceRecheckMs, this,
                                       [this] { detach(presenceRecheckTick(), QStringLiteral("match.presence")); });
}

QCoro::Task<> MatchService::presenceRecheckTick()
{
    // Skips when not connected, when paused, or while a check still runs, so overlapping ticks
    // never run two checks.
    if (current().phase != MatchPhase::connected || current().presencePaused || m_checking)
        co_return;
    const GenerationGuard::Ticket generation = m_generation.ticket();
    m_checking = true;
    QPointer<MatchService> self(this);
    std::optional<AgeVerdictResult> verdict;
    try {
        // A failure is reported and leaves no verdict.
        verdict = co_await submitAgeVerdict();
    } catch (...) {
        if (self)
            self->report(std::current_exception(), QStringLiteral("match.presence"));
    }
    if (!self)
        co_return;
    m_checking = false;
    // A returned band of "C" pauses only if the same match is still current and connected.
    if (verdict && verdict->band == QLatin1String("C") && isCurrent(generation) &&
        current().phase == MatchPhase::connected)
        pausePresenceInCall();
}

QCoro::Task<std::optional<AgeVerdictResult>> MatchService::submitAgeVerdict()
{
    const std::shared_ptr<MediaStream> stream = m_localStream;
    // With no stream or no presence check, no verdict is made.
    if (!stream || !m_deps.presence)
        co_return std::nullopt;
    bool hasVideo = false;
    for (const auto &t : stream->tracks())
        hasVideo = hasVideo || t->kind() == QLatin1String("video");
    if (!hasVideo)
        co_return std::nullopt;
    // Only a verdict of a check that ran now is signed: never a default or an earlier one.
    const std::shared_ptr<PresenceCheck> presence = m_deps.presence;
    QPointer<MatchService> self(this);
    // The still frames are the local preview's newest pictures; they stay in memory.
    const FrameCapture capture = [self]() -> QImage {
        if (!self || self->m_disposed || !self->m_localStream)
            throw StateError(QStringLiteral("the camera is gone"));
        return self->m_localRenderer.frame();
    };
    const std::optional<PresenceVerdict> check = co_await presence->evaluate(capture);
    // A check that gave no result, or a service gone meanwhile, yields none.
    if (!check || !self || self->m_disposed)
        co_return std::nullopt;
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    const std::shared_ptr<IdentityKeypairService> keypair = m_deps.keypair;
    // A fresh nonce is fetched for every verdict and is part of the signed text.
    const QString nonce = co_await api->ageVerdictNonce();
    const QByteArray text = ageVerdictSigningText(nonce, check->band, check->confidenceBucket, check->modelVersion);
    // The keypair is loaded lazily when no public key is held yet.
    if (keypair->publicKeyBytes().isEmpty())
        co_await keypair->load();
    const QByteArray signature = co_await keypair->sign(text);
    const QString encoded = base64UrlNoPad(signature);
    const AgeVerdictResult result =
        co_await api->postAgeVerdict(nonce, check->band, check->confidenceBucket, check->modelVersion, encoded);
    // Counters change only while the service lives. The escalation flag never goes back to false.
    if (self) {
        if (result.escalateT2)
            self->m_escalated = true;
        if (result.band == QLatin1String("C"))
            ++self->m_presenceDenyCount;
    }
    co_return result;
}

void MatchService::pausePresenceInCall()
{
    const std::optional<QString> previous = m_matchId;
    m_leaving = true;
    // The peer is told before teardown, while the id is still held.
    if (previous)
        sendSignal(*previous, QStringLiteral("ended"));
    teardownPc();
    m_matchId.reset();
    // The ended state carries presencePaused until dismissPresencePause or a reset.
    setState({.phase = MatchPhase::ended, .endedAt = now(), .presencePaused = true});
    const std::shared_ptr<MatchApiService> api = m_deps.api;
    // The leave runs detached and its outcome is ignored.
    detach(leaveQuietly(api, previous), QStringLiteral("match.leave"));
}

void MatchService::dispose()
{
    // A second call does nothing.
    if (m_disposed)
        return;
    // The event stream is cut first, so no handler starts during teardown.
    for (const auto &c : std::exchange(m_subscriptions, {}))
        disconnect(c);
    teardownPc();
    m_disposed = true;
    // The presence check is an optional dependency.
    if (m_deps.presence)
        m_deps.presence->dispose();
    if (m_renderersReady) {
        m_localRenderer.dispose();
        m_remoteRenderer.dispose();
    }
}

} // namespace velto
