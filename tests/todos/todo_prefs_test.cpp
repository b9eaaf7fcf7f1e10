// The display preferences: reading back, writing all seven keys, and failing on a
// value of another kind.
#include "foundation/errors.h"
#include "foundation/preference_store.h"
#include "todos/todo_prefs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
namespace keys = velto::todo_pref_keys;

// A fresh notifier holds the defaults before any load, with initialized false; loading from an
// empty store reads every missing key as its default, so the value is unchanged and only loaded()
// flips to true.
TEST(TodoPrefsNotifier, StartsAtTheDefaultsAndReadsMissingKeysAsThem)
{
    auto store = std::make_shared<InMemoryPreferenceStore>();
    TodoPrefsNotifier prefs(store);
    EXPECT_EQ(prefs.value(), TodoPrefs{});
    EXPECT_FALSE(prefs.value().initialized);
    prefs.load();
    EXPECT_EQ(prefs.value(), TodoPrefs{});
    EXPECT_TRUE(prefs.loaded());
}

TEST(TodoPrefsNotifier, ReadsStoredTextsExactly)
{
    // Each row gives the texts stored under the view and density keys and the modes they must read
    // as; matching is exact, so "Kanban", "Compact", "board" and an empty density fall back to
    // outline and comfortable.
    const struct {
        const char *view;
        TodoViewMode mode;
        const char *density;
        TodoDensity readDensity;
    } table[] = {
        {"flat", TodoViewMode::flat, "compact", TodoDensity::compact},
        {"kanban", TodoViewMode::kanban, "comfortable", TodoDensity::comfortable},
        {"Kanban", TodoViewMode::outline, "Compact", TodoDensity::comfortable},
        {"board", TodoViewMode::outline, "", TodoDensity::comfortable},
    };
    for (const auto &row : table) {
        auto store = std::make_shared<InMemoryPreferenceStore>();
        store->setString(keys::kView, QString::fromUtf8(row.view));
        store->setString(keys::kDensity, QString::fromUtf8(row.density));
        TodoPrefsNotifier prefs(store);
        prefs.load();
        // Streaming the stored text names the failing row in the test output.
        EXPECT_EQ(prefs.value().view, row.mode) << row.view;
        EXPECT_EQ(prefs.value().density, row.readDensity) << row.density;
    }
}

TEST(TodoPrefsNotifier, EveryUpdateWritesAllSevenKeysAndLoadsBack)
{
    auto store = std::make_shared<InMemoryPreferenceStore>();
    TodoPrefsNotifier prefs(store);
    // The spy counts emissions of changed, so one update must emit exactly once.
    QSignalSpy changed(&prefs, &ChangeNotifier::changed);
    const TodoPrefs chosen = TodoPrefs{}.copyWith({.view = TodoViewMode::kanban,
                                                   .density = TodoDensity::compact,
                                                   .fontScale = 1.15,
                                                   .showAssignee = false,
                                                   .initialized = true});
    prefs.update(chosen);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(prefs.value(), chosen);
    // All seven keys are written even where the value equals the default.
    EXPECT_EQ(store->keys().size(), 7);
    EXPECT_EQ(store->getString(keys::kView), QStringLiteral("kanban"));
    EXPECT_EQ(store->getString(keys::kDensity), QStringLiteral("compact"));
    EXPECT_EQ(store->getDouble(keys::kFontScale), 1.15);
    EXPECT_EQ(store->getBool(keys::kShowCategory), true);
    EXPECT_EQ(store->getBool(keys::kShowAssignee), false);
    EXPECT_EQ(store->getBool(keys::kInitialized), true);

    // A second notifier over the same store must read back exactly what the first wrote.
    TodoPrefsNotifier again(store);
    again.load();
    EXPECT_EQ(again.value(), chosen);
}

TEST(TodoPrefsNotifier, AValueOfAnotherKindFailsTheLoadAndKeepsTheState)
{
    // For each key a value of the wrong kind is stored: a bool where the view text belongs, and
    // the text "1" where a number or bool belongs.
    for (const QString &key : {keys::kView, keys::kFontScale, keys::kShowStatus, keys::kInitialized}) {
        auto store = std::make_shared<InMemoryPreferenceStore>();
        TodoPrefsNotifier prefs(store);
        const TodoPrefs held = TodoPrefs{}.copyWith({.view = TodoViewMode::flat, .initialized = true});
        prefs.update(held);
        if (key == keys::kView)
            store->setBool(key, true);
        else
            store->setString(key, QStringLiteral("1"));
        EXPECT_THROW(prefs.load(), FormatError) << key.toStdString();
        EXPECT_EQ(prefs.value(), held) << key.toStdString();
    }
}

TEST(TodoPrefsNotifier, FontStopsMatchWithinOneHundredth)
{
    const struct {
        double scale;
        int stop;
    } table[] = {{0.9, 0}, {0.905, 0}, {1.0, 1}, {1.15, 2}, {1.155, 2}, {1.2, 1}, {0.5, 1}};
    for (const auto &row : table)
        EXPECT_EQ(todoFontStop(row.scale), row.stop) << row.scale;
}
