#pragma once
// What the benchmarks of two clients meeting by video share: both signed in on one
// fake service on 127.0.0.1, each with its own in-process camera, microphone and
// audio output, and the waits and measures they take. Only for benchmarks built
// with the tests' support (the fake service and the test media devices).
#include "calls/call_events.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "foundation/ws_client.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"

#include "bench_support.h"
#include "fake_account.h"
#include "fake_service.h"
#include "gst_test_media.h"
#include "test_container.h"

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace velto::bench {

inline void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline QString testDeviceId(const QString &label)
{
    for (const MediaDeviceInfo &d : test::testDeviceMonitor()->devices())
        if (d.label == label)
            return d.deviceId;
    return {};
}

// Alice and Bob: "alice cam" red and "bob cam" blue, "alice mic" at 440 Hz and
// "bob mic" at 880 Hz.
struct TwoClients {
    test::FakeService service;
    std::unique_ptr<AppContainer> alice;
    std::unique_ptr<AppContainer> bob;
    bool ready = false;

    // Plugs the four devices and starts the service; false when either failed.
    bool startDevicesAndService()
    {
        test::TestMediaDevices::install();
        test::TestMediaDevices::plugCamera(QStringLiteral("alice cam"), QColor(220, 30, 30));
        test::TestMediaDevices::plugCamera(QStringLiteral("bob cam"), QColor(30, 30, 220));
        test::TestMediaDevices::plugMicrophone(QStringLiteral("alice mic"), 440);
        test::TestMediaDevices::plugMicrophone(QStringLiteral("bob mic"), 880);
        awaitVoid(test::testDeviceMonitor()->start());
        return service.start() && waitFor([] { return test::testDeviceMonitor()->devices().size() == 4; }, 5000);
    }

    // The account `name` signed in on a container of its own, its microphone chosen
    // and its websocket connected; `prepare` adjusts the session before it is stored.
    // Null when the socket did not connect.
    std::unique_ptr<AppContainer> client(const QString &name, const std::function<void(AuthSession &)> &prepare = {})
    {
        const QString token = test::addAccountWithToken(service, name);
        AuthSession session = *test::loginWithToken(name, token);
        if (prepare)
            prepare(session);
        auto credentials = std::make_shared<InMemoryCredentialStore>();
        awaitVoid(credentials->write(kLifeSessionKey, session.toJsonText()));
        test::TestContainerParts parts;
        parts.credentials = credentials;
        auto c = test::makeTestContainer(service, parts);
        auto settings = std::make_shared<MediaSettings>();
        settings->audioOutput = test::TestAudioOutputs::description(name);
        settings->localAddresses = {QStringLiteral("127.0.0.1")};
        settings->preferredAudioInput = testDeviceId(name + QStringLiteral(" mic"));
        c->override(mediaSettingsProviderKey, settings);
        const auto ws = wsClientProvider(*c);
        (void)callEventsProvider(*c);
        if (!waitFor([&] { return ws->isConnected() && !service.socketsOfAccount(name).isEmpty(); }, 5000))
            return nullptr;
        return c;
    }
};

} // namespace velto::bench
