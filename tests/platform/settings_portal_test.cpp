// The settings portal reader against a small portal on the session bus of the run.
#include "platform/settings_portal.h"

#include "fake_settings_portal.h"
#include "run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

const QString kAppearance = SettingsPortal::kAppearanceNamespace;
const QString kInterface = SettingsPortal::kInterfaceNamespace;

class SettingsPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here, before the fake is built, keeps runs without a connected session bus from
        // failing; the test body is not run at all.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus for this run";
        portal = std::make_unique<FakeSettingsPortal>();
        // An unregistered fake would leave the reader talking to nobody, so each test stops here
        // instead of failing later with an empty appearance.
        ASSERT_TRUE(portal->isRegistered());
    }

    // A reader of the fake portal, loaded.
    std::unique_ptr<SettingsPortal> reader()
    {
        // Points the reader at the fake's service name, starts it and waits for its first load;
        // EXPECT rather than ASSERT still hands back the reader if loading times out.
        auto r = std::make_unique<SettingsPortal>(portal->service());
        r->start();
        EXPECT_TRUE(runUntil([&] { return r->isLoaded(); }));
        return r;
    }

    // Lives for the whole test, so every reader made by reader() reads the same stored values.
    std::unique_ptr<FakeSettingsPortal> portal;
};

} // namespace

TEST_F(SettingsPortalTest, ReadsTheDesktopsSettingsWithReadAllOrReadOnOlderPortals)
{
    portal->set(kAppearance, QStringLiteral("color-scheme"), uint(1), false);
    portal->set(kInterface, QStringLiteral("text-scaling-factor"), 1.25, false);
    portal->set(kInterface, QStringLiteral("enable-animations"), false, false);
    // The same key under a namespace the reader does not use; if it were read, 2 would replace the
    // scheme value 1 and dark would turn false.
    portal->set(QStringLiteral("org.other"), QStringLiteral("color-scheme"), uint(2), false);
    // color-scheme 1 gives dark true, 1.25 passes through as the scale, and enable-animations
    // false turns the third member true.
    const SystemAppearance expected{true, 1.25, true};

    EXPECT_EQ(reader()->appearance(), expected);
    // A portal that supports ReadAll is asked once per load.
    EXPECT_EQ(portal->readAllCalls, 1);

    // A fresh reader over a portal without ReadAll must fall back to single reads and still reach
    // the same appearance, with at least one read per key it uses.
    portal->supportsReadAll = false;
    EXPECT_EQ(reader()->appearance(), expected);
    EXPECT_GE(portal->readCalls, 3);
}

TEST_F(SettingsPortalTest, FollowsChangesWhileRunning)
{
    portal->set(kAppearance, QStringLiteral("color-scheme"), uint(2), false);
    auto r = reader();
    // Scheme value 2 reads as light, so the first member is false while unset keys stay nullopt.
    EXPECT_EQ(r->appearance(), (SystemAppearance{false, std::nullopt, std::nullopt}));
    // The spy is attached after the load, so it counts only the changes made below.
    QSignalSpy changed(r.get(), &SettingsPortal::changed);

    struct Step {
        QString ns;
        const char *key;
        QVariant value;
        SystemAppearance after;
    };
    // Each step starts from the state the step before left behind, so reordering them changes the
    // expected results.
    const QList<Step> steps{
        {kAppearance, "color-scheme", uint(1), {true, std::nullopt, std::nullopt}},
        {kInterface, "text-scaling-factor", 2.0, {true, 2.0, std::nullopt}},
        {kInterface, "enable-animations", true, {true, 2.0, false}},
        {kAppearance, "reduced-motion", uint(1), {true, 2.0, true}}, // either source asks for less motion
        {kAppearance, "reduced-motion", uint(0), {true, 2.0, false}},
        {kInterface, "enable-animations", false, {true, 2.0, true}},
        {kAppearance, "color-scheme", uint(0), {std::nullopt, 2.0, true}}, // no preference: the caller decides
    };
    int expectedSignals = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.key);
        portal->set(step.ns, QString::fromLatin1(step.key), step.value);
        // Waits for exactly one more signal per step; a step that emits nothing fails here instead
        // of being checked against a stale appearance.
        ASSERT_TRUE(runUntil([&] { return changed.size() == expectedSignals + 1; }));
        ++expectedSignals;
        EXPECT_EQ(r->appearance(), step.after);
    }

    // Keys and namespaces it does not read change nothing.
    portal->set(kInterface, QStringLiteral("font-name"), QStringLiteral("Sans 11"));
    portal->set(QStringLiteral("org.other"), QStringLiteral("color-scheme"), uint(2));
    // Gives any stray signal time to arrive before the count is compared.
    spin(100);
    EXPECT_EQ(changed.size(), expectedSignals);
}

TEST_F(SettingsPortalTest, ValuesOfTheWrongTypeAndAMissingPortalLeaveEverythingAbsent)
{
    // Each value has a type the reader does not accept: strings for the scheme and the scale, an
    // int for the boolean flag.
    portal->set(kAppearance, QStringLiteral("color-scheme"), QStringLiteral("dark"), false);
    portal->set(kInterface, QStringLiteral("text-scaling-factor"), QStringLiteral("big"), false);
    portal->set(kInterface, QStringLiteral("enable-animations"), 1, false);
    auto r = reader();
    EXPECT_EQ(r->appearance(), SystemAppearance{});
    // take() also refuses a scale of zero or below, returning false and leaving textScale unset.
    for (const double bad : {0.0, -1.0}) {
        EXPECT_FALSE(r->take(kInterface, QStringLiteral("text-scaling-factor"), bad));
        EXPECT_FALSE(r->appearance().textScale.has_value());
    }

    // Nobody owns the name: the reading fails quietly and nothing is stated.
    SettingsPortal nobody(QStringLiteral("org.velto.test.NoSuchPortal"));
    // With no owner for the name the load still completes, so isLoaded turns true and the
    // appearance stays empty.
    nobody.start();
    ASSERT_TRUE(runUntil([&] { return nobody.isLoaded(); }));
    EXPECT_EQ(nobody.appearance(), SystemAppearance{});
}
