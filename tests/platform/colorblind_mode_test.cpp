// The colour-blind preference: loaded after the first frame, changed at once by set.
#include "core/colorblind_mode.h"
#include "foundation/errors.h"
#include "run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runUntil;
using velto::test::spin;

namespace {

// Preferences that can fail and that tell what the notifier held when written.
class ProbedPreferences final : public InMemoryPreferenceStore {
public:
    bool failReads = false;
    bool failWrites = false;
    std::function<void()> onWrite;

protected:
    std::optional<Json> lookup(const QString &key) const override
    {
        if (failReads)
            throw FormatError(QStringLiteral("preferences unreadable"));
        return InMemoryPreferenceStore::lookup(key);
    }
    void put(const QString &key, Json value) override
    {
        if (onWrite)
            onWrite();
        if (failWrites)
            throw StateError(QStringLiteral("disk full"));
        InMemoryPreferenceStore::put(key, std::move(value));
    }
};

TEST(ColorblindMode, StoredOnArrivesAfterTheFirstRead)
{
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    prefs->setBool("a11y.colorblind_mode", true);
    ColorblindModeNotifier mode(prefs);
    QSignalSpy spy(&mode, &ColorblindModeNotifier::changed);
    EXPECT_FALSE(mode.value()); // the first frame uses the normal accents
    ASSERT_TRUE(runUntil([&] { return mode.value(); }));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
}

TEST(ColorblindMode, NothingStoredOrUnreadableStaysOff)
{
    for (bool unreadable : {false, true}) {
        auto prefs = std::make_shared<ProbedPreferences>();
        prefs->failReads = unreadable;
        ColorblindModeNotifier mode(prefs);
        QSignalSpy spy(&mode, &ColorblindModeNotifier::changed);
        spy.wait(20);
        EXPECT_FALSE(mode.value());
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(ColorblindMode, SetChangesAtOnceBeforeTheWriteAndSurvivesAFailedWrite)
{
    auto prefs = std::make_shared<ProbedPreferences>();
    ColorblindModeNotifier mode(prefs);
    spin(10);
    std::optional<bool> heldAtWrite;
    prefs->onWrite = [&] { heldAtWrite = mode.value(); };
    mode.set(true);
    EXPECT_EQ(heldAtWrite, std::optional<bool>(true));
    EXPECT_EQ(prefs->getBool("a11y.colorblind_mode"), std::optional<bool>(true));

    prefs->failWrites = true;
    mode.set(false);
    EXPECT_FALSE(mode.value()); // kept in memory for this run
    EXPECT_EQ(prefs->getBool("a11y.colorblind_mode"), std::optional<bool>(true));
}

TEST(ColorblindMode, ASetBeforeTheLoadIsNotUndoneByIt)
{
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    prefs->setBool("a11y.colorblind_mode", true);
    ColorblindModeNotifier mode(prefs);
    mode.set(false); // the user switched it off before the first read ran
    spin(20);
    EXPECT_FALSE(mode.value());
}

} // namespace
