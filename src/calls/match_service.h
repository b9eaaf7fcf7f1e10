#pragma once
// Random one-to-one matching: the user enters a pool in mode "video" or "voice", the
// service pairs two users, and the two clients talk over a WebRTC connection whose
// offer, answer and candidates travel as "match_signal" messages. The service keeps
// the observable state the match screens render, makes the pool's REST calls, owns
// the local media and both renderers, and in video rechecks every 90 s that the
// person on camera is an adult.
//
// Every step that waits may find its match gone when it resumes (skipped, ended,
// replaced by another match): each match has a generation, and a step that resumes
// into a later one releases what it made and stops. Media is opened only for a match
// the user is in the pool for.
#include "calls/match_filters.h"
#include "calls/match_records.h"
#include "calls/presence_check.h"
#include "calls/call_state.h"
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "foundation/generation_guard.h"
#include "platform/media/media_engine.h"
#include "platform/media/video_renderer.h"

#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <array>
#include <optional>

namespace velto {

class CallEvents;
class FailureReporter;
class IdentityKeypairService;
class MatchApiService;

// What one presence check concluded, ready to be signed.
using PresenceVerdict = PresenceCheckResult;

class MatchService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPresenceRecheckMs = 90'000;

    struct Deps {
        std::shared_ptr<CallEvents> events;
        std::shared_ptr<MatchApiService> api;
        std::shared_ptr<MediaEngine> media;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<IdentityKeypairService> keypair;
        std::shared_ptr<FailureReporter> reporter; // optional
        PeerConnectionConfig peerConnectionConfig; // STUN and local addresses; TURN entries are added
        std::shared_ptr<PresenceCheck> presence;   // optional: without it no check runs
    };

    explicit MatchService(Deps deps, QObject *parent = nullptr);
    ~MatchService() override;

    // Errors (a refusal with its detail, a missing token) reach the caller after the
    // phase went back to idle. A match still live when the user enters again ends
    // first: its camera and microphone close, and the service and the peer are told.
    QCoro::Task<> enter(QString mode, std::optional<MatchFilters> filters = std::nullopt);
    QCoro::Task<> skip();
    QCoro::Task<> report(QString reason, std::optional<QString> evidence);
    QCoro::Task<> block();
    QCoro::Task<> leave();
    void resetToIdle();
    void dismissPresencePause();
    void toggleCamera();
    void toggleMute();
    bool isCameraOn() const;
    bool isMuted() const;
    QCoro::Task<> enumerateVideoDevices();
    // Keeps the filters for every later entry and sends them; an HTTP failure is
    // reported, not passed on.
    QCoro::Task<> saveFilters(MatchFilters filters);
    // Keeps the filters for every later entry without sending them (they were saved
    // by whoever chose them).
    void useFilters(MatchFilters filters) { m_filters = std::move(filters); }
    // One presence check and its signed verdict; none when no check ran.
    QCoro::Task<std::optional<AgeVerdictResult>> submitAgeVerdict();
    void dispose();
    bool isDisposed() const { return m_disposed; }

    StateHolder<MatchState> &state() { return m_state; }
    const MatchState &current() const { return m_state.value(); }
    VideoRenderer &localRenderer() { return m_localRenderer; }
    VideoRenderer &remoteRenderer() { return m_remoteRenderer; }
    StateHolder<QList<MediaDeviceItem>> &videoDevices() { return m_videoDevices; }
    const std::optional<QString> &selectedDeviceId() const { return m_selectedDeviceId; }
    void setSelectedDeviceId(std::optional<QString> id) { m_selectedDeviceId = std::move(id); }

    int presenceDenyCount() const { return m_presenceDenyCount; }
    bool escalated() const { return m_escalated; }
    const std::optional<QString> &matchId() const { return m_matchId; }
    const std::optional<QString> &mode() const { return m_mode; }
    const MatchFilters &filters() const { return m_filters; }
    const PeerConnectionConfig &iceConfig() const { return m_iceConfig; }
    bool holdsMedia() const { return m_pc || m_localStream; }
    bool recheckRunning() const { return m_recheck.isActive(); }
    const std::optional<MediaConstraints> &lastConstraints() const { return m_lastConstraints; }

    // The websocket's match events (public for the hub's connection and for tests).
    void onMatchEvent(const Json &event);

    // How often a match screen of each kind (0 video, 1 voice) was told of a connected
    // match in this run: the swipe hint shows for the first three. Counted here, as long
    // as the run's container lives, not in a static that outlives it.
    int &connectedNotifications(int kind) { return m_connectedNotifications.at(size_t(kind)); }

signals:
    // The camera and microphone of the current match opened, or failed to.
    void localMediaSettled();
    // They could not be opened (told before the phase goes back to idle). A signal, not
    // one handler slot: each match screen hears it for as long as it lives, so a tab
    // that goes away cannot silence the one that stays.
    void mediaFailed(velto::MediaErrorKind kind);

private:
    bool isCurrent(const GenerationGuard::Ticket &generation) const { return !m_disposed && generation.isCurrent(); }
    void setState(const MatchState::Change &change) { m_state.set(current().copyWith(change)); }
    void toInitial() { m_state.set(MatchState{}); }
    QDateTime now() const;
    bool inPool() const;
    // The match whose connection or media is still up, if any.
    std::optional<QString> liveMatchId() const;
    QCoro::Task<> endLiveMatch(QString matchId);
    void sendSignal(const QString &matchId, const QString &signalType, std::optional<QString> sdp = std::nullopt,
                    std::optional<QString> candidate = std::nullopt, std::optional<QString> callType = std::nullopt);
    void report(std::exception_ptr error, const QString &tag);
    void ensureRenderers();
    void teardownPc();
    QCoro::Task<> refreshTurnCredentials();
    QCoro::Task<> handleMatchFound(MatchFoundEvent event);
    QCoro::Task<> handleMatchSignal(MatchSignalEvent event);
    QCoro::Task<> handleMatchSkipped(MatchSkippedEvent event);
    QCoro::Task<> reenterAfterDrop();
    std::shared_ptr<PeerConnection> installPc(std::shared_ptr<PeerConnection> pc, QString matchId);
    QCoro::Task<bool> openMedia(bool video, GenerationGuard::Ticket generation);
    QCoro::Task<> flushCandidates(GenerationGuard::Ticket generation);
    void onPcState(PeerConnection *pc, PeerConnectionState state);
    void startPresenceRecheck();
    QCoro::Task<> presenceRecheckTick();
    void pausePresenceInCall();

    Deps m_deps;
    QList<QMetaObject::Connection> m_subscriptions;
    StateHolder<MatchState> m_state;
    VideoRenderer m_localRenderer;
    VideoRenderer m_remoteRenderer;
    StateHolder<QList<MediaDeviceItem>> m_videoDevices;
    std::optional<QString> m_selectedDeviceId;
    int m_presenceDenyCount = 0;
    bool m_escalated = false;
    std::optional<QString> m_matchId;
    std::optional<QString> m_mode;
    MatchFilters m_filters;
    bool m_leaving = false;
    std::shared_ptr<PeerConnection> m_pc;
    std::shared_ptr<MediaStream> m_localStream;
    QList<IceCandidate> m_pendingCandidates;
    bool m_remoteDescriptionSet = false;
    bool m_renderersReady = false;
    ClockTimer m_recheck;
    PeerConnectionConfig m_iceConfig;
    std::optional<MediaConstraints> m_lastConstraints;
    GenerationGuard m_generation;
    GenerationGuard::Ticket m_mediaOpening; // of the match whose camera and microphone are opening
    bool m_checking = false;                // a presence check is under way
    bool m_disposed = false;
    std::array<int, 2> m_connectedNotifications{};
};

} // namespace velto
