#pragma once
// A member with a life and a work login, the work space active and its websocket
// open, over the fake service's agent bridge; the agent screens built by their routes.
#include "ai/ai_module.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_account.h"
#include "fake_agent.h"
#include "fake_service.h"
#include "foundation/ws_client.h"
#include "platform_doubles.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "run_task.h"
#include "test_container.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace velto::test {

inline Json agentFixtureJson(const char *text) { return Json::parse(text); }

class AgentScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        registerAiScreens(registry);
    }
    // A client of a new work account over `credentials`, or with `existing`, another
    // device of the member whose logins `credentials` keep.
    std::unique_ptr<AppContainer> client(std::shared_ptr<InMemoryCredentialStore> credentials = nullptr,
                                         bool existing = false)
    {
        if (!credentials)
            credentials = std::make_shared<InMemoryCredentialStore>();
        auto c = makeTestContainer(service, {.credentials = credentials, .authenticator = authenticator});
        if (!existing) {
            runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
            runTask(authServiceProvider(*c)->registerAccount());
            runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
        } else {
            // Another device of the same member: the logins kept in the same store.
            runTask(authServiceProvider(*c)->loadSession());
            runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
        }
        activeSpaceProvider(*c).set(VeltoSpace::Work);
        const AuthSession work = *spaceSessionServiceProvider(*c)->workSession();
        wsClientProvider(*c)->connect(QStringLiteral("work"), work.accessToken);
        const int before = int(service.socketsOfAccount(work.accountId).size());
        EXPECT_TRUE(runUntil([&] { return int(service.socketsOfAccount(work.accountId).size()) > before; }));
        return c;
    }
    static QString workAccount(AppContainer &c) { return spaceSessionServiceProvider(c)->workSession()->accountId; }
    FakeAgent &agent() { return service.state<FakeAgent>(); }

    // The screen that `location` routes to, shown at 480 × 800.
    template <class Screen>
    std::unique_ptr<Screen> open(AppContainer &c, NavigatorModel &nav, const QString &location)
    {
        nav.push(location);
        std::unique_ptr<QWidget> made(registry.create(c, nav, nav.currentPage()->match));
        auto *screen = qobject_cast<Screen *>(made.get());
        EXPECT_NE(screen, nullptr) << location.toStdString();
        if (!screen)
            return nullptr;
        std::unique_ptr<Screen> out(static_cast<Screen *>(made.release()));
        out->resize(480, 800);
        out->show();
        return out;
    }

    FakeService service;
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    ScreenRegistry registry;
};

} // namespace velto::test
