#pragma once
// What the staff console's tests share: a fake service with staff on it, a
// container signed in as one of them, and a window to show screens in.
#include "admin/admin_api_service.h"
#include "admin/passkey_assertion.h"
#include "admin/staff_elevation.h"
#include "foundation/codec.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "platform_doubles.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"

#include <QTimeZone>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {

// A passkey authenticator that signs whatever it is asked: its client data echoes
// the options' challenge, as a real authenticator's does.
inline PasskeyAssertion echoingAssertion()
{
    return [](Json options) -> QCoro::Task<std::optional<Json>> {
        const PasskeyRequest request = PasskeyRequest::fromOptions(options);
        Json clientData = Json::object();
        clientData["type"] = "webauthn.get";
        clientData["challenge"] = ss(request.challenge);
        clientData["origin"] = "https://velto.local";
        Json response = Json::object();
        response["clientDataJSON"] = ss(base64UrlNoPad(dumpJson(clientData)));
        response["authenticatorData"] = "AAAA";
        response["signature"] = "AAAA";
        Json credential = Json::object();
        credential["id"] = "Y3JlZC0x";
        credential["rawId"] = "Y3JlZC0x";
        credential["type"] = "public-key";
        credential["response"] = response;
        co_return credential;
    };
}

class AdminHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dates are shown in local time: every test runs in one known zone.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
        TestContainerParts parts;
        parts.clock = clock;
        parts.reporter = reporter;
        parts.authenticator = authenticator;
        container = makeTestContainer(service, parts);
        me = registerNewAccount(*container);
        runTask(sessionProvider(*container).future());
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override { qDeleteAll(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)); }

    FakeStaff &staff() { return service.state<FakeStaff>(); }
    FakeAccount &account(const QString &id) { return *service.state<FakeAccounts>().byId(id); }
    // Makes the signed-in account staff with `roles`.
    void makeStaff(const QStringList &roles)
    {
        account(me.accountId).isAdmin = true;
        for (const QString &role : roles)
            staff().grant(me.accountId, role);
    }
    // Another account on the service, with its own token.
    QString other(const QString &id)
    {
        addAccountWithToken(service, id);
        return id;
    }
    std::shared_ptr<AdminApiService> api() { return adminApiServiceProvider(*container); }
    // The staff client of the current life login with a receive time-out of `ms`.
    void useReceiveTimeout(int ms)
    {
        auto slot = std::make_shared<SpaceScoped<AdminApiService>>();
        const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(*container);
        slot->space = VeltoSpace::Life;
        slot->spaces = spaces;
        slot->session = spaces->lifeSession();
        RestOptions options = adminRestOptions(service.origin());
        options.receiveTimeoutMs = ms;
        slot->service = std::make_shared<AdminApiService>(AuthSessionFacade(slot->session), options,
                                                          staffElevationProvider(*container));
        container->override(adminApiServiceProviderKey, slot);
    }
    template <class W>
    W *host(W *widget)
    {
        widget->setParent(&window);
        widget->resize(window.size());
        widget->show();
        return widget;
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    QWidget window;
};

} // namespace velto::test
