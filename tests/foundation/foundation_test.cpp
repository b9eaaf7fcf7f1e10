// Clock, asynchronous providers, preferences and strict JSON reading.
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/preference_store.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(ManualClock, FiresDueTimersInOrderAndCancels)
{
    auto clock = std::make_shared<ManualClock>();
    QObject ctx;
    QStringList fired;
    auto a = clock->singleShot(3000, &ctx, [&] { fired << "a"; });
    auto b = clock->singleShot(1000, &ctx, [&] { fired << "b"; });
    auto p = clock->periodic(2000, &ctx, [&] { fired << "p"; });
    {
        // The handle is destroyed when this block ends, and the timer is cancelled with it, so
        // "never" does not fire.
        auto cancelled = clock->singleShot(500, &ctx, [&] { fired << "never"; });
    }
    // At 999 ms nothing is due yet; the earliest timer is at 1000.
    clock->advance(999);
    EXPECT_TRUE(fired.isEmpty());
    // The clock now stands at 4000: b fires at 1000, p at 2000, a at 3000 and p again at 4000, in
    // order of due time.
    clock->advance(3001);
    EXPECT_EQ(fired, (QStringList{"b", "p", "a", "p"}));
    // A single-shot timer becomes inactive once it fires, while the periodic one stays active
    // until cancelled.
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(p.isActive());
    p.cancel();
    clock->advance(10000);
    EXPECT_EQ(fired.size(), 4);
}

TEST(ManualClock, TimerOfADeadContextDoesNotFire)
{
    auto clock = std::make_shared<ManualClock>();
    bool fired = false;
    ClockTimer t;
    {
        QObject ctx;
        // The handle outlives ctx; destroying the context is enough to stop the callback from
        // running.
        t = clock->singleShot(10, &ctx, [&] { fired = true; });
    }
    clock->advance(20);
    EXPECT_FALSE(fired);
}

TEST(AsyncProvider, LoadsReloadsAndDropsSupersededResults)
{
    auto clock = std::make_shared<ManualClock>();
    int calls = 0;
    // The first call waits 100 ms and later calls wait 10 ms, so a newer computation can finish
    // before an older one; the third call throws.
    AsyncProvider<int> provider([&]() -> QCoro::Task<int> {
        const int mine = ++calls;
        co_await clock->delay(mine == 1 ? 100 : 10);
        if (mine == 3)
            throw StateError(QStringLiteral("boom"));
        co_return mine;
    });
    EXPECT_TRUE(provider.value().isLoading());
    // Call 2, at 10 ms, now overtakes call 1, which is still waiting for its 100 ms.
    provider.reload(); // supersedes the first computation
    clock->advance(10);
    ASSERT_TRUE(runUntil([&] { return provider.value().hasValue(); }));
    EXPECT_EQ(*provider.value().value, 2);
    // The clock reaches 110 ms and call 1 completes, but its result is dropped because it was
    // superseded.
    clock->advance(100); // the first computation ends now and must not win
    spin(20);
    EXPECT_EQ(*provider.value().value, 2);
    // Call 3 throws, so the value holds the error and future() rethrows it.
    provider.reload();
    clock->advance(10);
    EXPECT_TRUE(runUntil([&] { return provider.value().hasError(); }));
    EXPECT_THROW(runTask(provider.future()), StateError);
}

TEST(AsyncProvider, InvalidationKeepsTheOutcomeOnShowAndUpdatesEditOnlyAHeldValue)
{
    auto clock = std::make_shared<ManualClock>();
    int calls = 0;
    AsyncProvider<QList<int>> provider([&]() -> QCoro::Task<QList<int>> {
        const int mine = ++calls;
        co_await clock->delay(10);
        co_return QList<int>{mine};
    });
    // Nothing to edit while the first load runs; that load may have read the state
    // before the change, so its result is shown and the value computed again.
    EXPECT_TRUE(provider.value().isLoading());
    EXPECT_FALSE(provider.update([](QList<int> &l) { l.append(99); }));
    clock->advance(10);
    ASSERT_TRUE(runUntil([&] { return provider.value().hasValue(); }));
    EXPECT_EQ(*provider.value().value, QList<int>{1});
    // The second load, started because of the refused edit, completes here and gives {2}.
    clock->advance(10);
    EXPECT_EQ(runTask(provider.future()), QList<int>{2});

    // No computation in course: the edit is all there is.
    EXPECT_TRUE(provider.update([](QList<int> &l) { l.append(7); }));
    EXPECT_EQ(*provider.value().value, (QList<int>{2, 7}));
    spin(20);
    EXPECT_EQ(calls, 2);

    // The edited list stays on show while the next load runs; future() waits for it.
    provider.invalidate();
    // Invalidation keeps the edited value on show instead of switching back to loading.
    EXPECT_TRUE(provider.value().hasValue());
    EXPECT_EQ(*provider.value().value, (QList<int>{2, 7}));
    // Taken after invalidate, the future resolves to the result of the new load, {3}, not to the
    // list on show.
    auto next = provider.future();
    clock->advance(10);
    EXPECT_EQ(runTask(std::move(next)), QList<int>{3});
}

TEST(PreferenceStore, TypedValuesAndAtomicFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    {
        JsonFilePreferenceStore prefs(path);
        prefs.setBool(QStringLiteral("a11y.colorblind_mode"), true);
        prefs.setInt(QStringLiteral("n"), 4);
        prefs.setDouble(QStringLiteral("d"), 4.0);
        prefs.setString(QStringLiteral("s"), QStringLiteral("한글"));
        prefs.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y")});
    }
    JsonFilePreferenceStore prefs(path);
    EXPECT_EQ(prefs.getBool(QStringLiteral("a11y.colorblind_mode")), true);
    EXPECT_EQ(prefs.getInt(QStringLiteral("n")), 4);
    // Typed getters return nullopt on a type mismatch instead of converting the value.
    EXPECT_EQ(prefs.getInt(QStringLiteral("d")), std::nullopt); // 4.0 stays a double
    EXPECT_EQ(prefs.getString(QStringLiteral("s")), QStringLiteral("한글"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("l")), (QStringList{"x", "y"}));
    // A fresh store opened on the same path no longer sees "n", so a removal is written out at
    // once.
    prefs.remove(QStringLiteral("n"));
    EXPECT_FALSE(JsonFilePreferenceStore(path).contains(QStringLiteral("n")));
}

TEST(PreferenceStore, CorruptFileIsReportedKeptAsideAndReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    // Cut-off JSON, a top level that is not an object, and ill-formed UTF-8 each count as corrupt.
    for (const QByteArray &bad : {QByteArray("{\"a\": tru"), QByteArray("[1,2]"), QByteArray("{\"s\":\"\xff\"}")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();
        QString reported;
        JsonFilePreferenceStore prefs(path, [&](auto problem, const QString &, const QString &reason) {
            EXPECT_EQ(problem, JsonFilePreferenceStore::Problem::Corrupt);
            reported = reason;
        });
        EXPECT_FALSE(reported.isEmpty()) << bad.constData();
        EXPECT_TRUE(prefs.keys().isEmpty());
        // The store starts empty, and its first write replaces the bad file with a readable one.
        prefs.setBool(QStringLiteral("ok"), true);
        EXPECT_EQ(JsonFilePreferenceStore(path).getBool(QStringLiteral("ok")), true);
        QFile::remove(path);
    }
    // Each iteration sets one bad file aside under a distinct "prefs.json.corrupt-" name, so there
    // are three.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("prefs.json.corrupt-*")}).size(), 3);
}

TEST(JsonReader, RequiredOptionalAndTypeRules)
{
    // The value of "big", 2^64-1, is far outside the int range, and "f" and "neg" have fractions.
    const Json j =
        parseJsonObject(R"({"s":"x","n":null,"b":true,"i":4,"f":4.9,"neg":-3.7,"o":{},"big":18446744073709551615})");
    JsonReader r(j, "Rec");
    EXPECT_EQ(r.reqString("s"), QStringLiteral("x"));
    EXPECT_EQ(r.optString("n"), std::nullopt); // null counts as absent
    EXPECT_THROW(r.reqString("n"), FormatError);
    EXPECT_THROW(r.reqString("missing"), FormatError);
    EXPECT_THROW(r.optString("b"), FormatError); // present with another type
    EXPECT_EQ(r.boolOr("missing", true), true);
    EXPECT_THROW(r.boolOr("s", false), FormatError);
    // optNumberAsInt truncates toward zero (4.9 gives 4, -3.7 gives -3), while optInt refuses a
    // fraction or an out-of-range number.
    EXPECT_EQ(r.optNumberAsInt("f"), 4);
    EXPECT_EQ(r.optNumberAsInt("neg"), -3);
    EXPECT_THROW(r.optInt("f"), FormatError);
    EXPECT_THROW(r.optInt("big"), FormatError);
    // A reader can only be built on a JSON object.
    EXPECT_THROW(JsonReader(Json::array(), "Rec"), FormatError);
    try {
        r.reqString("b");
    } catch (const FormatError &e) {
        // Error messages name the field with the record name given to the reader, as "Rec.b".
        EXPECT_TRUE(e.message().contains(QStringLiteral("Rec.b")));
    }
    EXPECT_THROW(parseJson("{\"a\":\"\xc3\"}"), FormatError); // ill-formed UTF-8
    EXPECT_THROW(parseJsonObject("[]"), FormatError);
}
