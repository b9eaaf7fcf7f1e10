#pragma once
// One person's device in a conversation test: its own credentials, data folder
// and container against the fake service, with an encryption bundle published.
#include "conversation/ui/conversation_screen.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/clock.h"
#include "foundation/local_database.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"

#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace velto::test {

struct Device {
    QString name{};
    QString accountId{};
    QString deviceId{};
    QString token{};
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<Clock> clock{}; // null: the system clock
    std::unique_ptr<AppContainer> container{};
};

// (Re)starts the device's container over its own database (kept across restarts).
inline void launchDevice(FakeService &service, Device &d)
{
    d.container.reset();
    auto database = std::make_shared<LocalDatabase>(
        localDatabaseOptions(d.dir->filePath(QStringLiteral("local.sqlite3"))), d.credentials);
    d.container = makeTestContainer(service, {.clock = d.clock,
                                              .credentials = d.credentials,
                                              .localDatabase = database,
                                              .reporter = d.reporter,
                                              .sodiumKeypairs = false,
                                              .dataDir = d.dir->path()});
    installCryptoProviders(*d.container);
}

// Publishes the device's encryption bundle for the life space.
inline void publishBundle(FakeService &service, Device &d)
{
    auto prekeys = std::make_shared<PreKeysApiService>(d.token, standardRestOptions(service.apiBase()));
    auto manager = runTask(e2eSessionManagersProvider(*d.container)->open(d.accountId, VeltoSpace::Life));
    runTask(manager->generateAndUploadBundle(prekeys));
}

// A new account on a new device, ready to take part in conversations.
inline void registerDevice(FakeService &service, Device &d)
{
    launchDevice(service, d);
    runTask(ffiKeypairServiceProvider(*d.container)->generateKeypair());
    const AuthSession session = runTask(authServiceProvider(*d.container)->registerAccount());
    d.accountId = session.accountId;
    d.deviceId = session.deviceId;
    d.token = session.accessToken;
    publishBundle(service, d);
}

// Two new accounts with a direct conversation that `first` opened with `second`,
// both websockets up; answers the conversation's id.
inline QString registerPair(FakeService &service, Device &first, Device &second)
{
    registerDevice(service, first);
    registerDevice(service, second);
    const QString conv =
        runTask(conversationsApiServiceProvider(*first.container)->createDirectConversation(second.accountId))
            .conversationId;
    for (Device *d : {&first, &second})
        EXPECT_TRUE(runUntil([&] { return wsClientProvider(*d->container)->isConnected(); }, 5000))
            << d->name.toStdString();
    return conv;
}

// The screen of conversation `conv` in `container`, filling `window` at `size`, shown.
inline ConversationScreen *showConversationScreen(QWidget &window, QSize size, AppContainer &container,
                                                  NavigatorModel &nav, const QString &conv)
{
    window.resize(size);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new ConversationScreen(container, nav, conv, std::nullopt);
    layout->addWidget(screen);
    window.show();
    return screen;
}

} // namespace velto::test
