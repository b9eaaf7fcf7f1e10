#pragma once
// The one-to-one calls of the app: at most one call at a time, in one conversation,
// peer to peer over a WebRTC connection whose offer, answer, candidates and end are
// relayed as "call_signal" messages over the websocket. The service keeps the call's
// state for the call screen and the incoming-call listener, renders local and remote
// video, lists cameras, and keeps the caller seal of the call.
//
// Every step that waits may find its call gone when it resumes (hung up, rejected,
// ended by the peer, replaced by another call): each call has a generation, and a
// step that resumes into a later generation releases what it made and stops.
#include "calls/call_state.h"
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "foundation/generation_guard.h"
#include "platform/media/candidate_intake.h"
#include "platform/media/media_engine.h"
#include "platform/media/video_renderer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class CallEvents;
class FailureReporter;
class KtGossipService;
class VoiceVerificationApiService;
struct CallSignalEvent;
struct CallVerifiedEvent;
struct CallVerifyEvent;

class CallService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRingTimeoutMs = 45'000;

    struct Deps {
        std::shared_ptr<CallEvents> events;
        std::shared_ptr<KtGossipService> kt;
        std::shared_ptr<VoiceVerificationApiService> verification; // optional
        std::shared_ptr<MediaEngine> media;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<FailureReporter> reporter; // optional
        PeerConnectionConfig peerConnectionConfig;
        // Whether the signed-in user belongs to a conversation. An offer rings only in
        // a conversation of the user's own: anything else (no check given, a failed
        // check) is refused without a word to the caller.
        std::function<QCoro::Task<bool>(QString conversationId)> isMember;
    };

    explicit CallService(Deps deps, QObject *parent = nullptr);
    ~CallService() override;

    // Starts an outgoing call. A call still in progress is ended first, as a hang-up does.
    QCoro::Task<> placeCall(QString type, QString chatId);
    // Answers the ringing incoming call; nothing in any other phase.
    QCoro::Task<> accept();
    void reject();
    void hangUp();
    QCoro::Task<> toggleMute();
    QCoro::Task<> enumerateVideoDevices();
    // Ends everything without a signal; the service does nothing afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    StateHolder<CallState> &state() { return m_state; }
    const CallState &current() const { return m_state.value(); }
    VideoRenderer &localRenderer() { return m_localRenderer; }
    VideoRenderer &remoteRenderer() { return m_remoteRenderer; }
    StateHolder<QList<MediaDeviceItem>> &videoDevices() { return m_videoDevices; }

    const std::optional<QString> &selectedDeviceId() const { return m_selectedDeviceId; }
    void setSelectedDeviceId(std::optional<QString> id) { m_selectedDeviceId = std::move(id); }
    const std::optional<QString> &expectedPeerIk() const { return m_expectedPeerIk; }
    void setExpectedPeerIk(std::optional<QString> ik) { m_expectedPeerIk = std::move(ik); }
    void setOnMediaError(std::function<void(MediaErrorKind)> handler) { m_onMediaError = std::move(handler); }

    // What was asked of the platform when media was last opened (for the camera choice).
    const std::optional<MediaConstraints> &lastConstraints() const { return m_lastConstraints; }
    // Whether the current call holds a peer connection or local media.
    bool holdsMedia() const { return m_pc || m_localStream; }
    // Remote candidates of the current call waiting for its description.
    qsizetype pendingCandidateCount() const { return m_pendingCandidates.size(); }
    // The call id of an offer whose conversation is being checked before it may ring.
    const std::optional<QString> &offerInCheck() const { return m_offerInCheck; }

signals:
    // The incoming offer was applied, or the call ended (what a waiting accept needs to know).
    void offerSettled();

public:
    // The websocket's streams (public for the hub's connections and for tests).
    void onSignal(const CallSignalEvent &event);
    void onVerified(const CallVerifiedEvent &event);
    void onCallVerify(const CallVerifyEvent &event);

private:
    bool isCurrent(const GenerationGuard::Ticket &generation) const { return !m_disposed && generation.isCurrent(); }
    void setState(CallState state) { m_state.set(std::move(state)); }
    void teardown(CallPhase phase);
    void ensureRenderers();
    // Sends a signal of the current call; false when it could not be sent.
    bool send(const QString &signalType, const std::optional<QString> &sdp = std::nullopt,
              const std::optional<QString> &candidate = std::nullopt,
              const std::optional<QString> &callType = std::nullopt);
    void report(std::exception_ptr error, const QString &tag);

    QCoro::Task<std::shared_ptr<PeerConnection>> createPc(GenerationGuard::Ticket generation);
    QCoro::Task<bool> openMedia(bool video, GenerationGuard::Ticket generation);
    QCoro::Task<> flushPendingCandidates(GenerationGuard::Ticket generation);
    QCoro::Task<> handleOffer(CallSignalEvent event);
    QCoro::Task<> handleAnswer(CallSignalEvent event);
    QCoro::Task<> handleCandidate(IceCandidate candidate, GenerationGuard::Ticket generation);
    void takeRemoteCandidate(const std::optional<QString> &text);
    // Starts the bookkeeping of a new call (or of an offer that may become one).
    void beginCall();
    void onPcState(PeerConnection *pc, PeerConnectionState state);
    void onLocalCandidate(PeerConnection *pc, const IceCandidate &candidate);

    void setSeal(CallSealState seal);
    // The service's verdict as shown: green only once a leaf proof showed the expected key.
    CallSealState shownVerdict(CallSealState verdict) const;
    QCoro::Task<> verifyKtSeal(qint64 leaf, CallSealState seal);
    QCoro::Task<> querySealState(QString callId);

    Deps m_deps;
    QList<QMetaObject::Connection> m_subscriptions;
    std::optional<QString> m_expectedPeerIk;
    StateHolder<CallState> m_state{CallState::initial()};
    VideoRenderer m_localRenderer;
    VideoRenderer m_remoteRenderer;
    std::shared_ptr<PeerConnection> m_pc;
    std::shared_ptr<MediaStream> m_localStream;
    QList<IceCandidate> m_pendingCandidates;
    CandidateBudget m_candidateBudget;
    std::optional<QString> m_offerInCheck;
    bool m_remoteDescriptionSet = false;
    bool m_renderersReady = false;
    qint64 m_callCounter = 0;
    ClockTimer m_ringTimer;
    std::function<void(MediaErrorKind)> m_onMediaError;
    StateHolder<QList<MediaDeviceItem>> m_videoDevices;
    std::optional<QString> m_selectedDeviceId;
    std::optional<MediaConstraints> m_lastConstraints;
    GenerationGuard m_generation;
    GenerationGuard::Ticket m_accepting; // of the generation whose accept runs
    bool m_offerRefused = false;         // the incoming offer of the current call was refused
    bool m_sealPinnedRed = false;        // a leaf key that differed: nothing lifts the seal of this call
    bool m_leafProven = false;           // the latest leaf proof of this call showed the expected key
    bool m_devicesListed = false;
    bool m_disposed = false;
};

} // namespace velto
