/*
 * Runs one peer-to-peer call at a time over signals relayed by CallEvents: placing and answering
 * calls, feeding ICE candidates to the peer connection and driving the caller seal shown on
 * screen. Each call takes a ticket from m_generation; new calls and teardown advance it, and every
 * coroutine re-checks its ticket and a QPointer after each await, so work of an ended call or a
 * destroyed service stops. An incoming offer must pass a media check and a membership check before
 * it rings, while early candidates wait in m_pendingCandidates until a remote description is set.
 * The seal shows the service's verdict but is green only once the transparency log's leaf carries
 * the expected peer key; a mismatch pins it red for the rest of the call.
 */
#include "calls/call_service.h"

#include "calls/call_candidate.h"
#include "calls/call_media.h"
#include "calls/call_events.h"
#include "calls/voice_verification_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "platform/media/sdp_check.h"

#include <QDebug>

namespace velto {

namespace {

QStringList mediaOfCall(const QString &type)
{
    // Only "video" asks for both media; "voice", or any other type, requires audio alone.
    return type == QLatin1String("video") ? QStringList{QStringLiteral("audio"), QStringLiteral("video")}
                                          : QStringList{QStringLiteral("audio")};
}

} // namespace

CallService::CallService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    CallEvents *events = m_deps.events.get();
    // Each connection is kept in m_subscriptions so dispose can cut it.
    m_subscriptions << connect(events, &CallEvents::callSignalStream, this, &CallService::onSignal);
    m_subscriptions << connect(events, &CallEvents::callVerifiedStream, this, &CallService::onVerified);
    m_subscriptions << connect(events, &CallEvents::callVerifyStream, this, &CallService::onCallVerify);
    // The camera list follows plugging once it was first asked for (asking starts the media layer).
    m_subscriptions << connect(m_deps.media.get(), &MediaEngine::devicesChanged, this, [this] {
        // Plugging events are ignored until enumerateVideoDevices has run once, so they never
        // start the media layer on their own.
        if (m_devicesListed && !m_disposed)
            detach(enumerateVideoDevices(), QStringLiteral("call.devices"));
    });
}

CallService::~CallService() { dispose(); }

void CallService::report(std::exception_ptr error, const QString &tag)
{
    // Always logged; forwarded to the failure reporter only when one was given.
    qDebug().noquote() << "[CallService]" << tag << errorText(error);
    if (m_deps.reporter)
        m_deps.reporter->report(error, {}, tag);
}

bool CallService::send(const QString &signalType, const std::optional<QString> &sdp,
                       const std::optional<QString> &candidate, const std::optional<QString> &callType)
{
    const CallState &s = current();
    // Callers such as placeCall and accept treat false as a reason to tear the call down.
    if (!s.hasCall())
        return false;
    try {
        m_deps.events->sendCallSignal(*s.callId, *s.chatId, signalType, sdp, candidate, callType);
        return true;
    } catch (...) {
        qDebug().noquote() << "[CallService]" << signalType << "not sent:" << errorText(std::current_exception());
        return false;
    }
}

void CallService::ensureRenderers()
{
    // Initialized lazily at the first media open and once per service; dispose releases the
    // renderers only when this flag is set.
    if (m_renderersReady)
        return;
    m_localRenderer.initialize();
    m_remoteRenderer.initialize();
    m_renderersReady = true;
}

QCoro::Task<std::shared_ptr<PeerConnection>> CallService::createPc(GenerationGuard::Ticket generation)
{
    QPointer<CallService> self(this);
    std::shared_ptr<PeerConnection> pc = co_await m_deps.media->createPeerConnection(m_deps.peerConnectionConfig);
    // The service may have been destroyed or the call replaced while the connection was made; the
    // new connection is then closed and a null pointer returned, which callers take as a stop.
    if (!self || !self->isCurrent(generation)) {
        pc->close();
        co_return std::shared_ptr<PeerConnection>();
    }
    PeerConnection *raw = pc.get();
    // Each handler captures the raw pointer so events from a replaced connection can be told apart
    // from m_pc and ignored.
    connect(raw, &PeerConnection::iceCandidate, this, [this, raw](const IceCandidate &c) { onLocalCandidate(raw, c); });
    connect(raw, &PeerConnection::connectionStateChanged, this,
            [this, raw](PeerConnectionState s) { onPcState(raw, s); });
    connect(raw, &PeerConnection::remoteTrack, this, [this, raw](const QString &) {
        // A remote track arriving before the renderers exist is not shown.
        if (m_pc.get() == raw && m_renderersReady)
            m_remoteRenderer.setSource(raw->remoteVideo());
    });
    // m_pc is set only after the ticket check, so a late creation never replaces the current
    // call's connection.
    m_pc = pc;
    co_return pc;
}

void CallService::onLocalCandidate(PeerConnection *pc, const IceCandidate &candidate)
{
    if (pc != m_pc.get() || !current().hasCall())
        return; // a candidate that cannot be sent is dropped
    send(QStringLiteral("ice_candidate"), std::nullopt, candidateJson(candidate));
}

void CallService::onPcState(PeerConnection *pc, PeerConnectionState state)
{
    if (pc != m_pc.get())
        return;
    switch (state) {
    case PeerConnectionState::Connected:
        // Connected moves to the connected phase from whatever phase the call had.
        setState(current().copyWith(CallPhase::connected));
        break;
    case PeerConnectionState::Failed:
    case PeerConnectionState::Disconnected:
    // A lost connection ends the call locally only: unlike hangUp, teardown sends no signal to the
    // peer.
    case PeerConnectionState::Closed:
        qDebug().noquote() << "[CallService] the connection to the peer is lost";
        teardown(CallPhase::ended);
        break;
    default:
        break;
    }
}

QCoro::Task<bool> CallService::openMedia(bool video, GenerationGuard::Ticket generation)
{
    ensureRenderers();
    MediaConstraints constraints;
    constraints.audio = true;
    constraints.video = video;
    if (video)
        constraints.videoDeviceId = m_selectedDeviceId;
    m_lastConstraints = constraints;
    QPointer<CallService> self(this);
    std::shared_ptr<MediaStream> stream;
    std::exception_ptr failure;
    try {
        stream = co_await m_deps.media->getUserMedia(constraints);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure, so a failure for a call already gone is neither reported nor
    // allowed to tear down a newer call.
    if (!self || !self->isCurrent(generation)) {
        if (stream)
            stream->stop(); // the call ended meanwhile: nothing of it stays open
        co_return false;
    }
    if (failure) {
        // The error text is classified and handed to the screen's handler when one is set; the
        // call then ends either way.
        const MediaErrorKind kind = classifyMediaError(errorText(failure));
        qDebug().noquote() << "[CallService] local media did not open:" << errorText(failure);
        if (m_onMediaError)
            m_onMediaError(kind);
        teardown(CallPhase::ended);
        co_return false;
    }
    m_localStream = stream;
    m_localRenderer.setSource(stream);
    try {
        // Audio tracks are added before video ones; a throw from any addTrack reports under
        // call.media and ends the call.
        for (const auto &track : stream->audioTracks())
            m_pc->addTrack(track, stream);
        for (const auto &track : stream->videoTracks())
            m_pc->addTrack(track, stream);
    } catch (...) {
        report(std::current_exception(), QStringLiteral("call.media"));
        teardown(CallPhase::ended);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> CallService::placeCall(QString type, QString chatId)
{
    if (m_disposed)
        co_return;
    // A call already under way is hung up, sending "ended" to its peer, before the new one starts.
    if (current().phase != CallPhase::idle && current().phase != CallPhase::ended) {
        // The key the screen set for this new call survives the end of the earlier one.
        const std::optional<QString> expected = m_expectedPeerIk;
        hangUp();
        m_expectedPeerIk = expected;
    }
    // The id joins the clock's milliseconds times 1000 with a counter: at nowMs 1700 with
    // m_callCounter at 3 it is "call-1700000-3", and the counter keeps ids distinct within one
    // millisecond.
    const QString callId = QStringLiteral("call-%1-%2").arg(m_deps.clock->nowMs() * 1000).arg(m_callCounter++);
    // Advancing the ticket makes every coroutine of an earlier call stop at its next check.
    const GenerationGuard::Ticket generation = m_generation.advance();
    beginCall();
    CallState s = CallState::initial(CallPhase::outgoingRinging);
    s.callId = callId;
    s.chatId = chatId;
    s.type = type;
    setState(s);
    // The callee's candidates queue until its answer is applied.
    m_remoteDescriptionSet = false;
    QPointer<CallService> self(this);

    std::shared_ptr<PeerConnection> pc;
    try {
        pc = co_await createPc(generation);
    } catch (...) {
        if (self && self->isCurrent(generation)) {
            report(std::current_exception(), QStringLiteral("call.media"));
            teardown(CallPhase::ended);
        }
        co_return;
    }
    // A null connection means createPc saw a stale ticket and already closed it.
    if (!pc || !self || !self->isCurrent(generation))
        co_return;
    // openMedia tears the call down on its own failures, so returning here is enough.
    if (!co_await openMedia(type == QLatin1String("video"), generation))
        co_return;
    if (!self || !self->isCurrent(generation))
        co_return;
    SessionDescription offer;
    try {
        offer = co_await pc->createOffer();
        if (!self || !self->isCurrent(generation))
            co_return;
        co_await pc->setLocalDescription(offer);
    } catch (...) {
        if (self && self->isCurrent(generation)) {
            report(std::current_exception(), QStringLiteral("call.signal"));
            teardown(CallPhase::ended);
        }
        co_return;
    }
    if (!self || !self->isCurrent(generation))
        co_return;
    // Without the offer sent no answer can come, so the call ends.
    if (!send(QStringLiteral("offer"), offer.sdp, std::nullopt, type)) {
        teardown(CallPhase::ended);
        co_return;
    }
    // The timer carries the ticket: if the call was ended, replaced or answered it does nothing;
    // otherwise hangUp sends "ended".
    m_ringTimer = m_deps.clock->singleShot(kRingTimeoutMs, this, [this, generation] {
        if (isCurrent(generation) && current().phase == CallPhase::outgoingRinging) {
            qDebug().noquote() << "[CallService] no answer: the call ends";
            hangUp();
        }
    });
}

void CallService::onSignal(const CallSignalEvent &event)
{
    if (m_disposed)
        return;
    const QString &type = event.signalType;
    const CallState &s = current();
    // Apart from an offer, a signal counts only for the call it names (or for the
    // offer whose conversation is being checked).
    const bool ofThisCall = s.callId && !event.callId.isEmpty() && event.callId == *s.callId;
    const bool ofOfferInCheck = m_offerInCheck && !event.callId.isEmpty() && event.callId == *m_offerInCheck;
    if (type == QLatin1String("offer")) {
        // Offers are taken only while no call runs and no other offer is being checked; others are
        // ignored and nothing is sent back.
        if ((s.phase == CallPhase::idle || s.phase == CallPhase::ended) && !m_offerInCheck)
            detach(handleOffer(event), QStringLiteral("call.signal"));
    } else if (type == QLatin1String("answer")) {
        // An answer arriving with no connection is dropped.
        if (m_pc && ofThisCall)
            detach(handleAnswer(event), QStringLiteral("call.signal"));
    } else if (type == QLatin1String("ice_candidate")) {
        if (ofThisCall || ofOfferInCheck)
            takeRemoteCandidate(event.iceCandidate);
    } else if (type == QLatin1String("ended") || type == QLatin1String("rejected")) {
        if (ofThisCall) {
            teardown(CallPhase::ended);
        } else if (ofOfferInCheck) {
            // The caller gave up before the offer could ring: it never will.
            m_generation.advance();
            m_offerInCheck.reset();
            m_pendingCandidates.clear();
        }
    }
}

void CallService::takeRemoteCandidate(const std::optional<QString> &text)
{
    const std::optional<IceCandidate> candidate = parseCandidate(text);
    if (!candidate)
        return;
    // Only non-empty lines are checked; an empty one marks the end of the peer's candidates.
    if (candidate->candidate && !candidate->candidate->isEmpty()) {
        try {
            checkRemoteCandidateLine(*candidate->candidate);
        } catch (...) {
            return; // a name or a malformed line: never looked up, never queued
        }
    }
    // Empty ones (the end of the peer's candidates) count too: the queue holds no more than the budget.
    if (!m_candidateBudget.admit(m_deps.clock->nowMs())) {
        // Logged on the first drop of a call only.
        if (m_candidateBudget.dropped() == 1)
            qDebug().noquote()
                << "[CallService] the peer sends more candidates than a call takes: the rest are dropped";
        return;
    }
    // Queued candidates are applied later by flushPendingCandidates in the order they arrived.
    if (!m_pc || !m_remoteDescriptionSet)
        m_pendingCandidates << *candidate;
    else
        detach(handleCandidate(*candidate, m_generation.ticket()), QStringLiteral("call.signal"));
}

// Called at the start of each outgoing and incoming call and by teardown, so no seal verdict,
// queued candidate or budget use carries over from one call to the next.
void CallService::beginCall()
{
    m_sealPinnedRed = false;
    m_leafProven = false;
    m_offerInCheck.reset();
    m_pendingCandidates.clear();
    m_candidateBudget.reset();
}

QCoro::Task<> CallService::handleOffer(CallSignalEvent event)
{
    // An offer with no call type is treated as voice.
    const QString type = event.callType.value_or(QStringLiteral("voice"));
    // A description that is not one of this call's kind never rings.
    try {
        // An offer lacking the media of its type is reported and ignored before the ticket
        // advances, so nothing of this service's state changes.
        requireSdpMedia(parseSdpSummary(event.sdp.value_or(QString())), mediaOfCall(type));
    } catch (...) {
        report(std::current_exception(), QStringLiteral("call.signal"));
        co_return;
    }
    const GenerationGuard::Ticket generation = m_generation.advance();
    beginCall();
    m_offerRefused = false;
    // It rings only in a conversation of this user's own; meanwhile the caller's first
    // candidates wait with the offer, and another offer finds the line busy.
    m_offerInCheck = event.callId;
    QPointer<CallService> self(this);
    bool member = false;
    // Without an isMember check or a conversation id, member stays false and the offer is refused.
    if (m_deps.isMember && event.conversationId && !event.conversationId->isEmpty()) {
        try {
            QCoro::Task<bool> check = m_deps.isMember(*event.conversationId);
            member = co_await std::move(check);
        } catch (...) {
            // A failed check is logged and counts as not a member.
            if (self && self->isCurrent(generation))
                qDebug().noquote() << "[CallService] the conversation of an offer could not be checked:"
                                   << errorText(std::current_exception());
        }
    }
    if (!self || !self->isCurrent(generation))
        co_return; // the caller gave up, or another call began meanwhile
    // From here the offer's candidates match only through the call id set in the state below.
    m_offerInCheck.reset();
    if (!member) {
        qDebug().noquote() << "[CallService] an offer for a conversation this user is not in: refused";
        // A refused offer sends nothing to the caller; its queued candidates are dropped.
        m_pendingCandidates.clear();
        co_return;
    }
    CallState s = CallState::initial(CallPhase::incomingRinging);
    s.callId = event.callId;
    s.chatId = event.conversationId;
    s.type = type;
    setState(s);
    m_remoteDescriptionSet = false;
    // No temporaries inside an awaited expression: this compiler may destroy them twice.
    SessionDescription offer{SessionDescription::Type::Offer, *event.sdp};
    QStringList required = mediaOfCall(type);
    try {
        const std::shared_ptr<PeerConnection> pc = co_await createPc(generation);
        if (!pc || !self || !self->isCurrent(generation))
            co_return;
        co_await pc->setRemoteDescription(std::move(offer), std::move(required));
    } catch (...) {
        if (self && self->isCurrent(generation)) {
            report(std::current_exception(), QStringLiteral("call.signal"));
            // The phase stays incomingRinging; the flag lets an accept that waits stop, and accept
            // then ends the call.
            m_offerRefused = true;
            emit offerSettled(); // an accept that waits for it gives up
        }
        co_return;
    }
    if (!self || !self->isCurrent(generation))
        co_return;
    m_remoteDescriptionSet = true;
    // Wakes an accept that was waiting for the offer to be applied.
    emit offerSettled();
    co_await flushPendingCandidates(generation);
}

QCoro::Task<> CallService::handleAnswer(CallSignalEvent event)
{
    // The current ticket is used without advancing it; the ring timer is cancelled even if
    // applying the answer then fails.
    const GenerationGuard::Ticket generation = m_generation.ticket();
    m_ringTimer.cancel();
    QPointer<CallService> self(this);
    const std::shared_ptr<PeerConnection> pc = m_pc;
    SessionDescription answer{SessionDescription::Type::Answer, event.sdp.value_or(QString())};
    QStringList required = mediaOfCall(current().type);
    try {
        co_await pc->setRemoteDescription(std::move(answer), std::move(required));
    } catch (...) {
        if (self && self->isCurrent(generation))
            report(std::current_exception(), QStringLiteral("call.signal"));
        // A failed answer is reported only; the call is not torn down here.
        co_return;
    }
    if (!self || !self->isCurrent(generation))
        co_return;
    m_remoteDescriptionSet = true;
    co_await flushPendingCandidates(generation);
    if (!self || !self->isCurrent(generation))
        co_return;
    // Only outgoingRinging becomes connecting; if the connection already reported connected, the
    // phase is left as it is.
    if (current().phase == CallPhase::outgoingRinging)
        setState(current().copyWith(CallPhase::connecting));
}

QCoro::Task<> CallService::handleCandidate(IceCandidate candidate, GenerationGuard::Ticket generation)
{
    const std::shared_ptr<PeerConnection> pc = m_pc;
    if (!pc || !isCurrent(generation))
        co_return;
    QPointer<CallService> self(this);
    try {
        co_await pc->addIceCandidate(candidate);
    } catch (...) {
        if (self && self->isCurrent(generation))
            qDebug().noquote() << "[CallService] candidate refused:" << errorText(std::current_exception());
    }
}

QCoro::Task<> CallService::flushPendingCandidates(GenerationGuard::Ticket generation)
{
    QPointer<CallService> self(this);
    // Re-checked on every pass because each await may run teardown; candidates are applied one at
    // a time, in order.
    while (self && self->isCurrent(generation) && self->m_pc && !self->m_pendingCandidates.isEmpty()) {
        const IceCandidate next = self->m_pendingCandidates.takeFirst();
        co_await self->handleCandidate(next, generation);
    }
}

QCoro::Task<> CallService::accept()
{
    const CallState s = current();
    // m_accepting holds the ticket of the accept in progress, so a second accept for the same call
    // returns at once.
    if (s.phase != CallPhase::incomingRinging || m_accepting.isCurrent())
        co_return;
    const GenerationGuard::Ticket generation = m_generation.ticket();
    m_accepting = generation;
    QPointer<CallService> self(this);
    // Answered the moment it rang: the connection is still being made and the offer applied.
    while (self && self->isCurrent(generation) && !self->m_remoteDescriptionSet && !self->m_offerRefused)
        co_await nextEmission(self.data(), &CallService::offerSettled);
    if (!self || !self->isCurrent(generation))
        co_return;
    if (!m_remoteDescriptionSet || !m_pc) {
        // An offer the connection refused cannot be answered.
        teardown(CallPhase::ended);
        co_return;
    }
    // The kind of media comes from the state copied when accept began.
    if (!co_await openMedia(s.isVideo(), generation))
        co_return;
    if (!self || !self->isCurrent(generation))
        co_return;
    const std::shared_ptr<PeerConnection> pc = m_pc;
    SessionDescription answer;
    try {
        answer = co_await pc->createAnswer();
        if (!self || !self->isCurrent(generation))
            co_return;
        co_await pc->setLocalDescription(answer);
    } catch (...) {
        if (self && self->isCurrent(generation)) {
            report(std::current_exception(), QStringLiteral("call.signal"));
            teardown(CallPhase::ended);
        }
        co_return;
    }
    if (!self || !self->isCurrent(generation))
        co_return;
    if (!send(QStringLiteral("answer"), answer.sdp)) {
        teardown(CallPhase::ended);
        co_return;
    }
    // Only incomingRinging becomes connecting, as on the caller's side.
    if (current().phase == CallPhase::incomingRinging)
        setState(current().copyWith(CallPhase::connecting));
}

void CallService::hangUp()
{
    // Sent first, while the state still names the call; with no call nothing is sent and the local
    // teardown still runs. reject works the same way with "rejected".
    send(QStringLiteral("ended"));
    teardown(CallPhase::ended);
}

void CallService::reject()
{
    send(QStringLiteral("rejected"));
    teardown(CallPhase::ended);
}

QCoro::Task<> CallService::toggleMute()
{
    // Before media opened, or with no audio track, the mute state stays unchanged.
    if (!m_localStream)
        co_return;
    const auto audio = m_localStream->audioTracks();
    if (audio.isEmpty())
        co_return;
    // The new value is the opposite of the state's, and every audio track is enabled or disabled
    // to match.
    const bool muted = !current().muted;
    for (const auto &track : audio)
        track->setEnabled(!muted);
    setState(current().copyWith(std::nullopt, std::nullopt, std::nullopt, muted));
}

QCoro::Task<> CallService::enumerateVideoDevices()
{
    if (m_disposed)
        co_return;
    // Set before the await, so a device change during the first listing already triggers a fresh
    // one.
    m_devicesListed = true;
    QPointer<CallService> self(this);
    QList<MediaDeviceInfo> devices;
    try {
        devices = co_await m_deps.media->enumerateDevices();
    } catch (...) {
        co_return; // the list stays as it was
    }
    if (!self || self->m_disposed)
        co_return;
    self->m_videoDevices.set(camerasOf(devices));
}

void CallService::teardown(CallPhase phase)
{
    // Advanced first, so every coroutine of the call stops at its next check before its resources
    // go.
    m_generation.advance();
    m_ringTimer.cancel();
    stopLocalStream(std::exchange(m_localStream, nullptr));
    if (m_renderersReady) {
        m_localRenderer.setSource(nullptr);
        m_remoteRenderer.setSource(nullptr);
    }
    if (const auto pc = std::exchange(m_pc, nullptr)) {
        // The old connection's signals are cut before close, so closing it does not reach
        // onPcState and tear down again.
        disconnect(pc.get(), nullptr, this, nullptr);
        pc->close();
    }
    m_remoteDescriptionSet = false;
    // The expected peer key is cleared here; placeCall saves and restores it around the hangUp of
    // an earlier call.
    m_expectedPeerIk.reset();
    beginCall();
    setState(CallState::initial(phase));
    // Wakes any accept waiting on the offer; it sees the new ticket and returns.
    emit offerSettled();
}

void CallService::dispose()
{
    // Repeated calls, such as the destructor's after an explicit dispose, do nothing.
    if (m_disposed)
        return;
    for (const auto &c : std::exchange(m_subscriptions, {}))
        disconnect(c);
    // Ends with idle rather than ended; m_disposed is set only afterwards.
    teardown(CallPhase::idle);
    m_disposed = true;
    if (m_renderersReady) {
        m_localRenderer.dispose();
        m_remoteRenderer.dispose();
    }
    m_onMediaError = nullptr;
}

// --- caller seal --------------------------------------------------------------------

void CallService::setSeal(CallSealState seal)
{
    // Once pinned red, only red is taken; the pin lasts until beginCall clears it at the next
    // call.
    if (m_sealPinnedRed && seal != CallSealState::red)
        return;
    setState(current().copyWith(std::nullopt, seal));
}

CallSealState CallService::shownVerdict(CallSealState verdict) const
{
    // The service's green says its own check passed; the caller's key in the
    // transparency log, at the leaf the service named, is what makes it ours too.
    return verdict == CallSealState::green && !m_leafProven ? CallSealState::amber : verdict;
}

void CallService::onVerified(const CallVerifiedEvent &event)
{
    if (m_disposed || !current().callId || event.callId != *current().callId)
        return;
    // Any status other than "green" or "amber", unknown ones included, counts as red.
    const CallSealState seal = event.sealStatus == QLatin1String("green")   ? CallSealState::green
                               : event.sealStatus == QLatin1String("amber") ? CallSealState::amber
                                                                            : CallSealState::red;
    // Green waits for this event's own leaf proof: until it arrives the seal is amber,
    // and without a leaf to prove it stays so.
    const CallSealState shown = seal == CallSealState::green ? CallSealState::amber : seal;
    // While pinned red the seal stays, but an institution name still updates.
    if (!m_sealPinnedRed)
        setState(current().copyWith(std::nullopt, shown, event.institutionName));
    else if (event.institutionName)
        setState(current().copyWith(std::nullopt, std::nullopt, event.institutionName));
    // The verdict as given, not the shown amber, goes to the proof, so a proven leaf can raise the
    // seal to green.
    if (event.ktSeq)
        detach(verifyKtSeal(*event.ktSeq, seal), QStringLiteral("call.seal"));
}

QCoro::Task<> CallService::verifyKtSeal(qint64 leaf, CallSealState seal)
{
    // The call id is kept to notice a change of call during the fetch; onVerified ensured it is
    // set.
    const QString callId = *current().callId;
    const std::optional<QString> expected = m_expectedPeerIk;
    QPointer<CallService> self(this);
    std::optional<CheckedLeaf> checked;
    bool failed = false;
    try {
        // A leaf whose audit path does not lead to the signed root fails here: it never counts.
        checked = co_await m_deps.kt->fetchCheckedLeaf(leaf);
    } catch (...) {
        failed = true;
    }
    if (!self || self->m_disposed || self->current().callId != callId)
        co_return;
    // A failed fetch, no leaf or no expected key leaves the leaf unproven: green drops to amber,
    // while amber and red stay.
    if (failed || !checked || !expected) {
        self->m_leafProven = false;
        if (seal == CallSealState::green)
            self->setSeal(CallSealState::amber);
        co_return;
    }
    // A matching key shows the service's own verdict.
    if (checked->proof.ikPub == *expected) {
        self->m_leafProven = true;
        self->setSeal(seal);
    } else {
        qDebug().noquote() << "[CallService] the log's key for this caller is another one: red";
        self->m_leafProven = false;
        // Pinned so that no later green or amber, from an event or a query, lifts the seal during
        // this call.
        self->m_sealPinnedRed = true;
        self->setSeal(CallSealState::red);
    }
}

void CallService::onCallVerify(const CallVerifyEvent &event)
{
    if (m_disposed || event.kind != QLatin1String("proof"))
        return;
    // Only for the current call, and only when a verification service was given.
    if (!current().callId || event.callId != *current().callId || !m_deps.verification)
        return;
    detach(querySealState(event.callId), QStringLiteral("call.seal"));
}

QCoro::Task<> CallService::querySealState(QString callId)
{
    const std::shared_ptr<VoiceVerificationApiService> verification = m_deps.verification;
    QPointer<CallService> self(this);
    const CallSealResult result = co_await verification->fetchSealState(callId);
    if (!self || self->m_disposed || self->current().callId != callId)
        co_return;
    switch (result) {
    case CallSealResult::green:
        // The same proof as on the event path: green from the service alone is amber.
        self->setSeal(self->shownVerdict(CallSealState::green));
        break;
    case CallSealResult::amber:
        self->setSeal(CallSealState::amber);
        break;
    case CallSealResult::red:
        self->setSeal(CallSealState::red);
        break;
    // Pending leaves the seal as it is.
    case CallSealResult::pending:
        break;
    }
}

} // namespace velto
