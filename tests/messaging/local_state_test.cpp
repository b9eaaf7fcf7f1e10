// Folders, aliases, pinned/muted/archived sets, read markers and the unread rules.
#include "core/core_providers.h"
#include "foundation/clock.h"
#include "foundation/key_value_store.h"
#include "foundation/preference_store.h"
#include "messaging/chat_folders.h"
#include "messaging/conversation_aliases.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// A store whose reads wait while `held` is set: a load that has not completed yet.
class HeldStore final : public KeyValueStore {
public:
    // Reads sleep in 1 ms steps while held, so a load started then stays pending until held is
    // cleared. failReads throws only after the hold ends and before the inner store is touched.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failReads)
            throw StateError(QStringLiteral("store unreadable"));
        co_return co_await inner.read(key);
    }
    // Writes and removes go straight to the inner store, whatever held says.
    QCoro::Task<> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
    // Prefix reads wait on held like read does, but ignore failReads.
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override
    {
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await inner.readPrefix(prefix);
    }

    // The in-memory preferences behind inner. Tests seed raw stored strings and inspect them
    // through this pointer.
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    PreferenceKeyValueStore inner{prefs};
    bool held = false;
    bool failReads = false;
};

// Collects each folder's name, in order, so whole folder lists compare in one expectation.
QStringList folderIds(const QList<ChatFolder> &folders)
{
    QStringList out;
    for (const auto &f : folders)
        out << f.name;
    return out;
}

} // namespace

TEST(ChatFolders, ChangesAreStoredAndIdsStayUniqueWithinAMillisecond)
{
    auto store = std::make_shared<HeldStore>();
    // A manual clock that does not move, so both folders below are created in the same
    // millisecond.
    auto clock = std::make_shared<ManualClock>(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC));
    ChatFoldersNotifier folders(store, clock);
    ASSERT_TRUE(folders.isLoaded());

    runTask(folders.createFolder(QStringLiteral("가족")));
    runTask(folders.createFolder(QStringLiteral("Work"))); // the same millisecond
    const QList<ChatFolder> made = folders.value().folders;
    ASSERT_EQ(made.size(), 2);
    // The first id is "f_" followed by the clock's milliseconds. The second must differ yet keep
    // the "f_" plus digits form.
    EXPECT_EQ(made[0].id, QStringLiteral("f_1767225600123"));
    EXPECT_NE(made[1].id, made[0].id);
    EXPECT_TRUE(made[1].id.startsWith(QStringLiteral("f_")));
    bool digits = false;
    made[1].id.mid(2).toLongLong(&digits);
    EXPECT_TRUE(digits);

    // Adding twice keeps a single entry, and removing an absent conversation changes nothing.
    // folderIdsFor lists c1's folders in creation order.
    runTask(folders.addConversationToFolder(QStringLiteral("c1"), made[0].id));
    runTask(folders.addConversationToFolder(QStringLiteral("c1"), made[0].id)); // already there
    runTask(folders.addConversationToFolder(QStringLiteral("c1"), made[1].id));
    runTask(folders.removeConversationFromFolder(QStringLiteral("c9"), made[1].id)); // not there
    EXPECT_EQ(folders.folderIdsFor(QStringLiteral("c1")), (QStringList{made[0].id, made[1].id}));
    EXPECT_TRUE(folders.folderIdsFor(QStringLiteral("c2")).isEmpty());
    runTask(folders.renameFolder(made[1].id, QStringLiteral("회사")));

    // Deleting one folder of the millisecond leaves the other.
    folders.selectFolder(made[1].id);
    runTask(folders.deleteFolder(made[0].id));
    EXPECT_EQ(folders.value().selectedFolderId, made[1].id);
    EXPECT_EQ(folders.value().selectedFolder()->name, QStringLiteral("회사"));
    runTask(folders.deleteFolder(made[1].id));
    EXPECT_EQ(folders.value().selectedFolderId, std::nullopt);

    runTask(folders.createFolder(QStringLiteral("kept")));
    folders.selectFolder(folders.value().folders.first().id);
    // A restart keeps the folders and forgets the selection.
    ChatFoldersNotifier again(store, clock);
    EXPECT_EQ(folderIds(again.value().folders), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(again.value().selectedFolderId, std::nullopt);
    EXPECT_EQ(*store->prefs->getString(QStringLiteral("velto.local.folders")),
              QStringLiteral(R"([{"id":"f_1767225600123","name":"kept","conversationIds":[]}])"));
}

TEST(ChatFolders, ChangesMadeWhileLoadingKeepWhatIsStored)
{
    auto store = std::make_shared<HeldStore>();
    store->prefs->setString(QStringLiteral("velto.local.folders"),
                            QStringLiteral(R"([{"id":"f_1","name":"Stored","conversationIds":["a"]}])"));
    // The store is held, so the notifier's load stays pending while the two changes below are
    // made.
    store->held = true;
    auto clock = std::make_shared<ManualClock>();
    ChatFoldersNotifier folders(store, clock);
    auto created = folders.createFolder(QStringLiteral("New"));
    auto added = folders.addConversationToFolder(QStringLiteral("b"), QStringLiteral("f_1"));
    EXPECT_EQ(folderIds(folders.value().folders), QStringList{QStringLiteral("New")}); // shown at once
    // While the load is pending, the stored value still holds "Stored": changes do not replace
    // data that has not been read yet.
    spin(20);
    EXPECT_TRUE(store->prefs->getString(QStringLiteral("velto.local.folders"))->contains(QStringLiteral("Stored")));
    store->held = false;
    runTask(std::move(created));
    runTask(std::move(added));
    // Once loaded, the changes sit on top of the stored folders: "Stored" then "New", with "b"
    // appended after "a" in f_1.
    EXPECT_EQ(folderIds(folders.value().folders), (QStringList{"Stored", "New"}));
    EXPECT_EQ(folders.value().folders.first().conversationIds, (QStringList{"a", "b"}));
    ChatFoldersNotifier again(store, clock);
    EXPECT_EQ(folderIds(again.value().folders), (QStringList{"Stored", "New"}));

    // Damaged data reads as no folders and the next change overwrites it.
    for (const char *bad : {"not json", R"({"id":"f_1"})", R"([{"id":"f_1","name":"x"}])",
                            R"([{"id":"f_1","name":"x","conversationIds":[1]}])"}) {
        store->prefs->setString(QStringLiteral("velto.local.folders"), QString::fromUtf8(bad));
        ChatFoldersNotifier damaged(store, clock);
        EXPECT_TRUE(damaged.value().folders.isEmpty()) << bad;
    }
    // A store that cannot be read is never overwritten by a change.
    store->prefs->setString(QStringLiteral("velto.local.folders"),
                            QStringLiteral(R"([{"id":"f_1","name":"Safe","conversationIds":[]}])"));
    // The load fails, createFolder rethrows StateError, and the stored "Safe" folder is left as it
    // was.
    store->failReads = true;
    ChatFoldersNotifier unreadable(store, clock);
    EXPECT_THROW(runTask(unreadable.createFolder(QStringLiteral("x"))), StateError);
    EXPECT_TRUE(store->prefs->getString(QStringLiteral("velto.local.folders"))->contains(QStringLiteral("Safe")));
}

TEST(Aliases, TrimmedStoredLoadedAndNeverUndoneByTheLoad)
{
    auto store = std::make_shared<HeldStore>();
    store->prefs->setString(QStringLiteral("conv_alias_c1"), QStringLiteral("엄마"));
    // An alias stored as an empty string is left out of the loaded map.
    store->prefs->setString(QStringLiteral("conv_alias_c2"), QString()); // empty: not loaded
    store->prefs->setString(QStringLiteral("conv_alias_c3"), QStringLiteral("old"));
    store->held = true;
    AliasNotifier aliases(store);
    // While the load is held, the alias is trimmed and written as "Boss" at once. The blank alias
    // for c3 removes its key.
    runTask(aliases.setAlias(QStringLiteral("c4"), QStringLiteral("  Boss  ")));
    runTask(aliases.setAlias(QStringLiteral("c3"), QStringLiteral("   ")));
    EXPECT_EQ(*store->prefs->getString(QStringLiteral("conv_alias_c4")), QStringLiteral("Boss"));
    EXPECT_FALSE(store->prefs->contains(QStringLiteral("conv_alias_c3")));
    store->held = false;
    // runUntil waits for the load. Afterwards c3's removed "old" must not come back, and c4's new
    // alias must not be lost.
    ASSERT_TRUE(runUntil([&] { return aliases.isLoaded(); }));
    const QHash<QString, QString> expected{{"c1", "엄마"}, {"c4", "Boss"}};
    EXPECT_EQ(aliases.value(), expected);
    AliasNotifier again(store);
    ASSERT_TRUE(runUntil([&] { return again.isLoaded(); }));
    EXPECT_EQ(again.value(), expected);
}

TEST(LocalConv, SetsToggleStoreAndSurviveALoadThatCompletesLate)
{
    auto store = std::make_shared<HeldStore>();
    // Pinned is valid JSON, muted is not JSON, and archived mixes a string with a number.
    store->prefs->setString(QStringLiteral("velto.local.pinned"), QStringLiteral(R"(["p1"])"));
    store->prefs->setString(QStringLiteral("velto.local.muted"), QStringLiteral("not json"));
    store->prefs->setString(QStringLiteral("velto.local.archived"), QStringLiteral(R"(["a1", 5])"));
    store->held = true;
    auto convStore = std::make_shared<LocalConvStore>(store);
    LocalConvNotifier notifier(convStore);
    EXPECT_EQ(notifier.value(), LocalConvState{});
    auto muted = notifier.toggleMute(QStringLiteral("m1"));
    auto archived = notifier.archive(QStringLiteral("a2"));
    EXPECT_EQ(notifier.value().muted, QStringList{QStringLiteral("m1")}); // shown at once
    store->held = false;
    runTask(std::move(muted));
    runTask(std::move(archived));
    ASSERT_TRUE(runUntil([&] { return notifier.isLoaded(); }));
    // The load brings the stored sets and keeps what changed meanwhile.
    EXPECT_EQ(notifier.value(), (LocalConvState{{"a2"}, {"p1"}, {"m1"}}));
    EXPECT_EQ(*store->prefs->getString(QStringLiteral("velto.local.muted")), QStringLiteral(R"(["m1"])"));

    // Pinning p2 then toggling p1 leaves [p2]. Unpinning p2 stores "[]" rather than removing the
    // key.
    runTask(notifier.togglePin(QStringLiteral("p2")));
    runTask(notifier.togglePin(QStringLiteral("p1")));
    EXPECT_EQ(notifier.value().pinned, QStringList{QStringLiteral("p2")});
    runTask(notifier.togglePin(QStringLiteral("p2")));
    EXPECT_EQ(*store->prefs->getString(QStringLiteral("velto.local.pinned")), QStringLiteral("[]"));
    runTask(notifier.unarchive(QStringLiteral("a2")));
    runTask(notifier.toggleMute(QStringLiteral("m1")));
    EXPECT_EQ(notifier.value(), LocalConvState{});

    // Changes of one set fired together all land.
    std::vector<QCoro::Task<>> pending;
    // Ten archive calls start before any runs. All ten names end in the stored set, so overlapping
    // updates of one set lose nothing.
    for (int i = 0; i < 10; ++i)
        pending.push_back(convStore->archive(QStringLiteral("x%1").arg(i)));
    for (auto &t : pending)
        runTask(std::move(t));
    EXPECT_EQ(runTask(convStore->loadArchived()).size(), 10);
}

TEST(ReadMarkers, MarkersAndTheUnreadRules)
{
    // The local zone is set so the stored opened time shows the conversion: 00:30:00.250 UTC is
    // stored as local 09:30:00.250, with no offset written.
    qputenv("TZ", "Asia/Seoul");
    tzset();
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(0, 30, 0, 250), Qt::UTC));
    ReadMarkerStore markers(std::make_shared<PreferenceKeyValueStore>(prefs), clock);
    EXPECT_EQ(runTask(markers.lastOpened(QStringLiteral("c"))), std::nullopt);
    runTask(markers.markOpened(QStringLiteral("c"), 250));
    EXPECT_EQ(*prefs->getString(QStringLiteral("velto.opened.c")), QStringLiteral("2026-03-01T09:30:00.250"));
    EXPECT_EQ(*prefs->getString(QStringLiteral("velto.readseq.c")), QStringLiteral("250"));
    // Reading the marker back gives the same UTC instant the clock set.
    EXPECT_EQ(runTask(markers.lastOpened(QStringLiteral("c")))->toUTC(), clock->nowUtc());
    EXPECT_EQ(runTask(markers.lastReadSeq(QStringLiteral("c"))), 250);
    // Only a plain decimal string that fits is read as a sequence. A suffix, empty text, a leading
    // space, a decimal point or overflow all read as nullopt.
    for (const char *bad : {"25x", "", " 25", "2.5", "99999999999999999999999"}) {
        prefs->setString(QStringLiteral("velto.readseq.c"), QLatin1String(bad));
        EXPECT_EQ(runTask(markers.lastReadSeq(QStringLiteral("c"))), std::nullopt) << bad;
    }
    prefs->setString(QStringLiteral("velto.opened.c"), QStringLiteral("yesterday"));
    EXPECT_EQ(runTask(markers.lastOpened(QStringLiteral("c"))), std::nullopt);

    const QDateTime opened = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    const LastMessage peerBefore{QStringLiteral("hi"), QStringLiteral("2026-03-01T09:00:00.000"), false};
    const LastMessage peerAfter{QStringLiteral("hi"), QStringLiteral("2026-03-01T10:00:00.000"), false};
    const LastMessage mineAfter{QStringLiteral("me"), QStringLiteral("2026-03-01T10:00:00.000"), true};
    const LastMessage badTime{QStringLiteral("hi"), QStringLiteral("soon"), false};
    using M = std::optional<RowMarkers>;
    struct Case {
        const char *name;
        M markers;
        std::optional<LastMessage> cached;
        qint64 lastSeq;
        bool muted;
        UnreadBadge expected;
    };
    // Worked rows: never opened with 250 messages shows 99, yet opened at 250 with 400 shows 150.
    // Opened at 250 with 253 shows 3. A peer preview newer than the open sets the flag with no
    // count. Unread markers and muted rows show nothing, and an unreadable preview time clears the
    // flag but keeps the count 4.
    const std::vector<Case> cases{
        {"markers not read yet", std::nullopt, peerAfter, 5, false, {false, std::nullopt}},
        {"never opened, peer preview, 250 messages", RowMarkers{}, peerAfter, 250, false, {true, 99}},
        {"never opened, nothing sent yet", RowMarkers{}, peerAfter, 0, false, {true, std::nullopt}},
        {"opened at 250, now 253", RowMarkers{opened, 250}, peerBefore, 253, false, {true, 3}},
        {"opened at 250, now 400", RowMarkers{opened, 250}, peerBefore, 400, false, {true, 150}},
        {"read, preview older than the open", RowMarkers{opened, 250}, peerBefore, 250, false, {false, std::nullopt}},
        {"peer preview newer than the open", RowMarkers{opened, 250}, peerAfter, 250, false, {true, std::nullopt}},
        {"own preview hides nothing new", RowMarkers{opened, 250}, mineAfter, 252, false, {true, 2}},
        {"own preview, nothing new", RowMarkers{opened, 252}, mineAfter, 252, false, {false, std::nullopt}},
        {"no preview, nothing new", RowMarkers{opened, 3}, std::nullopt, 3, false, {false, std::nullopt}},
        {"unreadable preview time", RowMarkers{}, badTime, 4, false, {false, 4}},
        {"read sequence not a number", RowMarkers{opened, std::nullopt}, peerBefore, 120, false, {false, 99}},
        {"muted shows nothing", RowMarkers{opened, 250}, peerAfter, 400, true, {false, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unreadBadge(c.markers, c.cached, c.lastSeq, c.muted), c.expected);
    }
}

TEST(LocalStateProviders, FlagsAndFoldersLiveInPreferencesAndMarkersInTheDatabase)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    auto dbPrefs = std::make_shared<InMemoryPreferenceStore>();
    // Two separate stores, one for preferences and one standing in for the local database, so each
    // test can see where a provider writes.
    auto container = makeTestContainer(
        service, {.preferences = prefs, .localDatabase = std::make_shared<PreferenceKeyValueStore>(dbPrefs)});
    AppContainer &c = *container;
    runTask(localConvProvider(c).togglePin(QStringLiteral("c1")));
    runTask(chatFoldersProvider(c).createFolder(QStringLiteral("f")));
    runTask(aliasProvider(c).setAlias(QStringLiteral("c1"), QStringLiteral("alias")));
    runTask(readMarkerStoreProvider(c)->markOpened(QStringLiteral("c1"), 4));
    // Pinned flags and folders land in preferences. Aliases and read sequences land in the
    // database store and not in preferences.
    EXPECT_TRUE(prefs->contains(QStringLiteral("velto.local.pinned")));
    EXPECT_TRUE(prefs->contains(QStringLiteral("velto.local.folders")));
    EXPECT_TRUE(dbPrefs->contains(QStringLiteral("conv_alias_c1")));
    EXPECT_TRUE(dbPrefs->contains(QStringLiteral("velto.readseq.c1")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("conv_alias_c1")));
    // The provider hands back the same notifier on every call.
    EXPECT_EQ(&localConvProvider(c), &localConvProvider(c));
}
