// The root view follows the desktop's settings while it runs: the colour scheme,
// the text scale and reduced motion, read from a settings portal on the session bus.
#include "app/ui/velto_app.h"
#include "core/core_providers.h"
#include "platform/platform_providers.h"
#include "platform/settings_portal.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/theme_controller.h"
#include "ui/ui_providers.h"

#include "fake_service.h"
#include "fake_settings_portal.h"
#include "run_task.h"
#include "test_container.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

const QString kAppearance = SettingsPortal::kAppearanceNamespace;
const QString kInterface = SettingsPortal::kInterfaceNamespace;

class SystemSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus for this run";
        portal = std::make_unique<FakeSettingsPortal>();
        ASSERT_TRUE(portal->isRegistered());
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        container = makeTestContainer(service, {.dataDir = dataDir.path()});
        motionBefore = animationsDisabled();
    }

    void TearDown() override
    {
        if (!container)
            return;
        runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
        spin(20);
        app.reset();
        container.reset();
        setAnimationsDisabled(motionBefore);
    }

    // The window, reading the desktop's settings as they are now.
    void open()
    {
        reader = std::make_shared<SettingsPortal>(portal->service());
        reader->start();
        container->override(settingsPortalProviderKey, reader);
        app = std::make_unique<VeltoApp>(*container);
        app->resize(900, 600);
        app->show();
    }

    ThemeController &theme() { return app->themeController(); }

    QTemporaryDir dataDir;
    FakeService service;
    std::unique_ptr<FakeSettingsPortal> portal;
    std::shared_ptr<SettingsPortal> reader;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<VeltoApp> app;
    bool motionBefore = false;
};

} // namespace

TEST_F(SystemSettingsTest, DarkModeTextScaleAndMotionApplyAndFollowTheDesktop)
{
    portal->set(kAppearance, QStringLiteral("color-scheme"), uint(1), false);
    portal->set(kInterface, QStringLiteral("text-scaling-factor"), 2.0, false);
    portal->set(kInterface, QStringLiteral("enable-animations"), false, false);
    open();

    // Applied as soon as the desktop answers; the text scale is clamped to 1.5.
    ASSERT_TRUE(runUntil([&] { return theme().brightness() == Brightness::Dark; }));
    EXPECT_EQ(theme().textScale(), 1.5);
    EXPECT_TRUE(motionSettingsProvider(*container)->disableAnimations());
    EXPECT_TRUE(animationsDisabled());

    // Changes while running are followed.
    portal->set(kAppearance, QStringLiteral("color-scheme"), uint(2));
    ASSERT_TRUE(runUntil([&] { return theme().brightness() == Brightness::Light; }));
    portal->set(kInterface, QStringLiteral("text-scaling-factor"), 0.5);
    ASSERT_TRUE(runUntil([&] { return theme().textScale() == 0.85; }));
    portal->set(kInterface, QStringLiteral("text-scaling-factor"), 1.25);
    ASSERT_TRUE(runUntil([&] { return theme().textScale() == 1.25; }));
    portal->set(kInterface, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(runUntil([&] { return !animationsDisabled(); }));

    // The work space stays dark whatever the desktop says; back in life the desktop decides.
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    EXPECT_EQ(theme().brightness(), Brightness::Dark);
    activeSpaceProvider(*container).set(VeltoSpace::Life);
    EXPECT_EQ(theme().brightness(), Brightness::Light);

    // No preference any more: the toolkit's palette decides again.
    portal->set(kAppearance, QStringLiteral("color-scheme"), uint(0));
    ASSERT_TRUE(runUntil([&] { return !reader->appearance().dark.has_value(); }));
    EXPECT_EQ(theme().systemDark(), theme().paletteDark());
}
