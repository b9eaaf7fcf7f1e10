/*
 * Gives the call service tests a media engine whose every asynchronous step can be paused, failed
 * or inspected. One ScriptGates object is shared by the engine and every peer connection it makes,
 * so a test holds a step by name before the service reaches it and releases it later. Each held
 * step parks a settlement in the gates until `release` resolves it or `cancelAll` rejects it,
 * which the engine's destructor does so no coroutine waits forever. The engine keeps every
 * connection and stream it made, and `anythingOpen` walks them to see that the service closed or
 * stopped each one.
 */
#pragma once
// A scripted media engine for the races of the call service: every asynchronous step
// (connection creation, opening media, descriptions, candidates) can be held until
// the test releases it, and everything it made can be inspected afterwards (closed
// connections, stopped streams). Real media runs in the end-to-end tests.
#include "platform/media/media_engine.h"
#include "platform/media/media_threads.h"

#include <QCoroFuture>
#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>

namespace velto::test {

// Steps a test can hold: "createPeerConnection", "getUserMedia", "createOffer",
// "createAnswer", "setLocalDescription", "setRemoteDescription", "addIceCandidate".
class ScriptGates {
public:
    void hold(const QString &step) { m_held.insert(step); }
    // Removing the hold first means waiters resumed here, and later passes of the step, go
    // straight through.
    void release(const QString &step)
    {
        m_held.remove(step);
        for (const auto &s : m_waiting.take(step))
            s->resolve();
    }
    bool isWaiting(const QString &step) const { return !m_waiting.value(step).isEmpty(); }
    // Waits while the step is held; fails with StateError when `cancel` runs first.
    QCoro::Task<> pass(QString step)
    {
        if (!m_held.contains(step))
            co_return;
        // The settlement is kept in the waiting table so `release` or `cancelAll` can settle it
        // later.
        auto s = std::make_shared<Settlement<void>>();
        m_waiting[step] << s;
        QFuture<void> f = s->future();
        co_await f;
    }
    void cancelAll()
    {
        // `std::exchange` empties the table before rejecting, so a waiter added while rejecting
        // goes into the fresh table; holds remain in place.
        for (const auto &list : std::exchange(m_waiting, {}))
            for (const auto &s : list)
                s->reject(std::make_exception_ptr(StateError(QStringLiteral("closed"))));
    }

private:
    QSet<QString> m_held;
    QHash<QString, QList<std::shared_ptr<Settlement<void>>>> m_waiting;
};

class ScriptedTrack final : public MediaTrack {
public:
    explicit ScriptedTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    // The id is made from the kind: "audio-track" or "video-track".
    QString id() const override { return m_kind + QStringLiteral("-track"); }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    // Stopping only records the fact for the test to check.
    void stop() override { stopped = true; }
    bool stopped = false;

private:
    QString m_kind;
    bool m_enabled = true;
};

class ScriptedStream final : public MediaStream {
public:
    // Audio is always present; video is added only when asked for.
    explicit ScriptedStream(bool video)
    {
        m_tracks << std::make_shared<ScriptedTrack>(QStringLiteral("audio"));
        if (video)
            m_tracks << std::make_shared<ScriptedTrack>(QStringLiteral("video"));
    }
    QList<std::shared_ptr<MediaTrack>> tracks() const override { return m_tracks; }
    void stop() override { stopped = true; }
    // The attached slot is kept so a test can reach what the service gave the stream.
    void attachFrameSlot(std::shared_ptr<FrameSlot> slot) override { this->slot = std::move(slot); }
    bool stopped = false;
    std::shared_ptr<FrameSlot> slot;

private:
    QList<std::shared_ptr<MediaTrack>> m_tracks;
};

// No Q_OBJECT: the signals are the interface's.
class ScriptedPeerConnection final : public PeerConnection {
public:
    explicit ScriptedPeerConnection(std::shared_ptr<ScriptGates> gates) : m_gates(std::move(gates)) {}

    // After `close` adding a track throws, as every scripted step does.
    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>) override
    {
        if (closed)
            throw StateError(QStringLiteral("closed"));
        log << QStringLiteral("addTrack:") + track->kind();
    }
    QCoro::Task<SessionDescription> createOffer() override
    {
        co_await step(QStringLiteral("createOffer"));
        co_return SessionDescription{SessionDescription::Type::Offer, offerSdp};
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        co_await step(QStringLiteral("createAnswer"));
        // The answer reuses the offer's SDP text; only the type differs.
        co_return SessionDescription{SessionDescription::Type::Answer, offerSdp};
    }
    QCoro::Task<> setLocalDescription(SessionDescription d) override
    {
        co_await step(QStringLiteral("setLocalDescription"));
    }
    QCoro::Task<> setRemoteDescription(SessionDescription d, QStringList required) override
    {
        // Logged before the gate, so the log shows the call even while the step is held.
        log << QStringLiteral("setRemoteDescription:") +
                   (d.type == SessionDescription::Type::Offer ? "offer" : "answer");
        co_await step(QStringLiteral("setRemoteDescription"));
        // Refusal is checked after the gate, so a held step fails only when released.
        if (refuseRemote)
            throw FormatError(QStringLiteral("refused"));
    }
    QCoro::Task<> addIceCandidate(IceCandidate c) override
    {
        // A candidate without text is logged with an empty value.
        log << QStringLiteral("addIceCandidate:") + c.candidate.value_or(QString());
        co_await step(QStringLiteral("addIceCandidate"));
    }
    void close() override
    {
        closed = true;
        log << QStringLiteral("close");
    }
    bool isClosed() const override { return closed; }
    PeerConnectionState connectionState() const override { return state; }
    std::shared_ptr<VideoSource> remoteVideo() const override { return nullptr; }

    // The state is set before the signal so listeners reading `connectionState` see the new value.
    void setState(PeerConnectionState s)
    {
        state = s;
        emit connectionStateChanged(s);
    }
    void emitCandidate(const IceCandidate &c) { emit iceCandidate(c); }

    static inline const QString offerSdp = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                                          "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
    QStringList log;
    bool closed = false;
    bool refuseRemote = false;
    PeerConnectionState state = PeerConnectionState::New;

private:
    // Closed is checked before and after waiting, so a connection closed while its step is held
    // fails with `StateError` on release.
    QCoro::Task<> step(QString name)
    {
        if (closed)
            throw StateError(QStringLiteral("closed"));
        co_await m_gates->pass(name);
        if (closed)
            throw StateError(QStringLiteral("closed"));
    }
    std::shared_ptr<ScriptGates> m_gates;
};

class ScriptedMediaEngine final : public MediaEngine {
public:
    ScriptedMediaEngine() : gates(std::make_shared<ScriptGates>()) {}
    // Rejecting every waiter ends any coroutine still held instead of leaving it suspended.
    ~ScriptedMediaEngine() override { gates->cancelAll(); }

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override
    {
        // Constraints are recorded before the gate and before any failure, so refused requests
        // show up too.
        asked << constraints;
        co_await gates->pass(QStringLiteral("getUserMedia"));
        if (mediaFailure)
            throw MediaOpenError(*mediaFailure);
        auto s = std::make_shared<ScriptedStream>(constraints.video);
        streams << s;
        co_return s;
    }
    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(PeerConnectionConfig) override
    {
        co_await gates->pass(QStringLiteral("createPeerConnection"));
        // The deleter defers deletion to the event loop when the last reference drops, so the
        // connection is never deleted while a signal or call on it is still running.
        auto pc = std::shared_ptr<ScriptedPeerConnection>(new ScriptedPeerConnection(gates),
                                                          [](ScriptedPeerConnection *p) { p->deleteLater(); });
        pcs << pc;
        co_return pc;
    }
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override
    {
        if (devicesFail)
            throw StateError(QStringLiteral("no devices"));
        co_return QList<MediaDeviceInfo>(devices); // a copy: returning the member would move from it
    }
    void plug(const MediaDeviceInfo &d)
    {
        devices << d;
        emit devicesChanged();
    }

    // Whether anything made for calls is still open.
    bool anythingOpen() const
    {
        for (const auto &pc : pcs)
            if (!pc->closed)
                return true;
        for (const auto &s : streams)
            if (!s->stopped)
                return true;
        return false;
    }
    std::shared_ptr<ScriptedPeerConnection> lastPc() const { return pcs.isEmpty() ? nullptr : pcs.back(); }

    std::shared_ptr<ScriptGates> gates;
    QList<MediaConstraints> asked;
    std::optional<QString> mediaFailure;
    QList<std::shared_ptr<ScriptedPeerConnection>> pcs;
    QList<std::shared_ptr<ScriptedStream>> streams;
    QList<MediaDeviceInfo> devices;
    bool devicesFail = false;
};

} // namespace velto::test
