// Without a credential store on the computer, the window tells the user once that
// credentials last for this run only.
#include "app/ui/credential_store_notice.h"
#include "app/ui/navigator_view.h"
#include "app/ui/velto_app.h"
#include "core/core_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"

#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// An OS store that is not there at all.
class MissingStore final : public CredentialStore {
public:
    // Every operation throws Unavailable, so the wrapping fallback store turns to memory on its
    // first use.
    QCoro::Task<std::optional<QString>> read(QString) override { throw unavailable(); }
    QCoro::Task<> write(QString, QString) override { throw unavailable(); }
    QCoro::Task<> remove(QString) override { throw unavailable(); }

private:
    static CredentialStoreError unavailable()
    {
        return CredentialStoreError(CredentialStoreError::Code::Unavailable, QStringLiteral("no Secret Service"));
    }
};

class CredentialStoreNoticeTest : public ::testing::Test {
protected:
    // Wraps the given OS store in a fallback and registers that same instance as the container's
    // credentials and as the fallback provider, so the window watches the store the app actually
    // uses.
    void build(std::shared_ptr<CredentialStore> os)
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        store = std::make_shared<FallbackCredentialStore>(std::move(os));
        // Each test gets its own temporary data directory, removed with the fixture.
        container = makeTestContainer(service, {.credentials = store, .dataDir = dataDir.path()});
        container->override(credentialStoreFallbackProviderKey, store);
    }

    void open()
    {
        app = std::make_unique<VeltoApp>(*container);
        app->resize(900, 600);
        app->show();
    }

    void TearDown() override
    {
        if (!container)
            return;
        // Waits for the session load before destroying the window and container, so the load is
        // not left running while they go; skipped when build never ran.
        runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
        spin(20);
        app.reset();
        container.reset();
    }

    QTemporaryDir dataDir;
    FakeService service;
    std::shared_ptr<FallbackCredentialStore> store;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<VeltoApp> app;
};

} // namespace

TEST_F(CredentialStoreNoticeTest, AMissingStoreIsToldOnceInTheWindow)
{
    build(std::make_shared<MissingStore>());
    open();
    // Reading the stored login at start-up is what finds out.
    ASSERT_TRUE(runUntil([&] { return app->credentialStoreNotice() && app->credentialStoreNotice()->isVisible(); }));
    CredentialStoreNotice *notice = app->credentialStoreNotice();
    EXPECT_EQ(notice->label()->text(), CredentialStoreNotice::text());
    EXPECT_TRUE(notice->label()->text().startsWith(QString::fromUtf8("이 컴퓨터의 보안 저장소를 사용할 수 없어")));
    EXPECT_EQ(notice->accessibleName(), CredentialStoreNotice::text());
    EXPECT_EQ(notice->closeButton()->accessibleName(), QString::fromUtf8("알림 닫기"));
    // The notice sits above the navigator view, not over it.
    EXPECT_LE(notice->geometry().bottom(), app->navigatorView()->geometry().top());

    // Closed by keyboard; later uses of the store do not bring it back.
    notice->closeButton()->setFocus();
    QTest::keyClick(notice->closeButton(), Qt::Key_Space);
    EXPECT_FALSE(notice->isVisible());
    // A later write through the failing store does not bring the notice back, and the same widget
    // stays in place.
    runTask(store->write(QStringLiteral("velto.test.key"), QStringLiteral("v")));
    spin(50);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(app->credentialStoreNotice(), notice);
}

TEST_F(CredentialStoreNoticeTest, AFallbackFoundBeforeTheWindowIsToldWhenItOpens)
{
    build(std::make_shared<MissingStore>());
    // Reading before the window exists already switches the store to memory, and the window shows
    // the notice as soon as it opens.
    runTask(store->read(QStringLiteral("velto.auth.session.v1")));
    ASSERT_TRUE(store->usingMemoryFallback());
    open();
    ASSERT_TRUE(app->credentialStoreNotice());
    EXPECT_TRUE(app->credentialStoreNotice()->isVisible());
}

TEST_F(CredentialStoreNoticeTest, AWorkingStoreSaysNothing)
{
    build(std::make_shared<InMemoryCredentialStore>());
    open();
    // Waits for the session load, the read that would reveal a missing store, before checking that
    // no notice was made.
    ASSERT_TRUE(runUntil([&] { return !sessionProvider(*container).value().isLoading(); }));
    spin(50);
    EXPECT_FALSE(store->usingMemoryFallback());
    EXPECT_EQ(app->credentialStoreNotice(), nullptr);
}
