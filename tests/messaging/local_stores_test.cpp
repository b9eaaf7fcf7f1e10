// The local conversation stores and the merge by sequence number.
#include "core/core_providers.h"
#include "foundation/credential_store.h"
#include "foundation/json.h"
#include "foundation/key_value_store.h"
#include "foundation/local_database.h"
#include "foundation/preference_store.h"
#include "messaging/conversation_draft_store.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_message_store.h"
#include "messaging/merge_by_seq.h"
#include "messaging/note_to_self_store.h"
#include "run_task.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// A store that answers each call after a pause, as a database on a worker does.
class SlowStore final : public KeyValueStore {
public:
    // Waits two milliseconds before reading the shared preferences, so a caller that reads,
    // changes and writes a value gives other tasks room to run in between; two unguarded changes
    // to one key would then overwrite each other, which the concurrency tests rely on to show.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        co_return prefs->getString(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Writing pauses the same way before it stores the value.
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        prefs->setString(key, value);
    }
    // Removal and prefix reads go straight to the wrapped store with no pause; the wrapped store
    // and the slow paths share one preferences object.
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override { return inner.readPrefix(prefix); }

    // Public so tests can look at what landed, as the draft test checks key presence here.
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    PreferenceKeyValueStore inner{prefs};
};

// Minimal element for mergeBySeq: the merge looks at seq and isDeleted, while tag only tells the
// tests which of two copies with one seq survived; the defaulted comparison covers all three
// fields.
struct Item {
    qint64 seq = 0;
    bool isDeleted = false;
    QString tag{};
    bool operator==(const Item &) const = default;
};

// Joins the sequence numbers with commas, so records with s 1 and 2 give "1,2" and an empty list
// gives an empty string.
QString seqs(const QList<SentRecord> &records)
{
    QStringList out;
    for (const auto &r : records)
        out << QString::number(r.s);
    return out.join(QLatin1Char(','));
}

} // namespace

// Covers ordering by sequence number, first arrival winning for a repeated number, and a cap on
// how many records one conversation keeps.
TEST(LocalMessageStore, AppendsKeepOrderCapAndFirstCome)
{
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    LocalMessageStore store(std::make_shared<PreferenceKeyValueStore>(prefs));
    const QString c = QStringLiteral("c1");
    EXPECT_TRUE(runTask(store.getSent(c)).isEmpty());
    // Appended as 5 then 3; the read back below is sorted, 3 before 5, and the second record with
    // 5 leaves the first one's text and time in place.
    runTask(store.appendSent(c, QStringLiteral("2026-01-01T10:00:00.000"), 5, QStringLiteral("five")));
    runTask(store.appendSent(c, QStringLiteral("t3"), 3, QStringLiteral("three")));
    runTask(store.appendSent(c, QStringLiteral("tx"), 5, QStringLiteral("another five"))); // already stored
    EXPECT_EQ(runTask(store.getSent(c)),
              (QList<SentRecord>{{3, "three", "t3"}, {5, "five", "2026-01-01T10:00:00.000"}}));
    // The stored value is a JSON array of short-keyed objects under a key built from a fixed
    // prefix and the conversation id.
    EXPECT_EQ(*prefs->getString(QStringLiteral("velto.sent.c1")),
              QStringLiteral(R"([{"s":3,"b":"three","t":"t3"},{"s":5,"b":"five","t":"2026-01-01T10:00:00.000"}])"));

    runTask(store.updateSentText(c, 5, QStringLiteral("five, edited")));
    // An edit of a number that was never stored changes nothing and adds no record.
    runTask(store.updateSentText(c, 99, QStringLiteral("nobody")));
    EXPECT_EQ(runTask(store.getSent(c)).last(), (SentRecord{5, "five, edited", "2026-01-01T10:00:00.000"}));

    // 200 more records, numbers 100 to 299, would bring the list to 202; the read back holds
    // exactly 200 starting at 100, so the cap keeps the highest numbers and drops 3 and 5.
    for (int s = 100; s < 300; ++s)
        runTask(store.appendSent(c, QStringLiteral("t"), s, QStringLiteral("b")));
    QList<SentRecord> all = runTask(store.getSent(c));
    ASSERT_EQ(all.size(), 200);
    EXPECT_EQ(all.first().s, 100);
    EXPECT_EQ(all.last().s, 299);
    // Number 1 sorts below all 200 kept ones, so it is the one cut and the list matches the
    // earlier read.
    runTask(store.appendSent(c, QStringLiteral("t"), 1, QStringLiteral("too old"))); // added, then dropped
    EXPECT_EQ(runTask(store.getSent(c)), all);
}

TEST(LocalMessageStore, DamagedValuesReadAsEmptyAndAreReplaced)
{
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    LocalMessageStore store(std::make_shared<PreferenceKeyValueStore>(prefs));
    const QString key = QStringLiteral("velto.sent.c");
    struct Case {
        const char *stored;
        const char *expected; // sequence numbers read back
    };
    // Each case writes raw text under the key and reads the numbers back: null or missing body and
    // time read as empty and 2.7 reads as 2, while one entry without a number, a body that is not
    // text, an object instead of an array or non-object entries make the whole list read as empty.
    for (const Case &c : std::initializer_list<Case>{
             {R"([{"s":2},{"s":1,"b":null,"t":null}])", "1,2"}, // missing body and time read as ""
             {R"([{"s":2.7,"b":"x"}])", "2"},
             {R"([{"b":"no seq"},{"s":1}])", ""},
             {R"([{"s":1,"b":5}])", ""},
             {R"({"s":1})", ""},
             {"not json", ""},
             {"[1,2]", ""}}) {
        SCOPED_TRACE(c.stored);
        prefs->setString(key, QString::fromUtf8(c.stored));
        EXPECT_EQ(seqs(runTask(store.getSent(QStringLiteral("c")))), QLatin1String(c.expected));
    }
    prefs->setString(key, QStringLiteral(R"([{"s":2},{"s":1,"b":null}])"));
    // The list is sorted on read, so the entry with number 1 comes first, its null body and
    // missing time read as empty strings.
    EXPECT_EQ(runTask(store.getSent(QStringLiteral("c"))).first(), (SentRecord{1, "", ""}));
    prefs->setString(key, QStringLiteral("garbage"));
    // An append over an unreadable value starts a new list holding only the new record rather than
    // failing.
    runTask(store.appendSent(QStringLiteral("c"), QStringLiteral("t"), 9, QStringLiteral("fresh")));
    EXPECT_EQ(runTask(store.getSent(QStringLiteral("c"))), (QList<SentRecord>{{9, "fresh", "t"}}));
}

TEST(LocalMessageStore, ChangesOfOneConversationNeverLoseEachOther)
{
    auto slow = std::make_shared<SlowStore>();
    // The slow store makes each change pause between its read and its write, so the calls below
    // overlap.
    LocalMessageStore store(slow);
    // Fired together, as sends and edits arrive: every one of them lands.
    std::vector<QCoro::Task<>> pending;
    // Thirty appends to each of two conversations plus an edit on every fifth number of "c", six
    // edits in all, are all started before any of them is awaited.
    for (int s = 1; s <= 30; ++s) {
        pending.push_back(store.appendSent(QStringLiteral("c"), QStringLiteral("t"), s, QStringLiteral("m%1").arg(s)));
        pending.push_back(store.appendSent(QStringLiteral("other"), QStringLiteral("t"), s, QStringLiteral("o")));
        if (s % 5 == 0)
            pending.push_back(store.updateSentText(QStringLiteral("c"), s, QStringLiteral("edited %1").arg(s)));
    }
    for (auto &t : pending)
        runTask(std::move(t));
    const QList<SentRecord> records = runTask(store.getSent(QStringLiteral("c")));
    ASSERT_EQ(records.size(), 30);
    // Index 4 holds number 5, which got an edit; index 5 holds number 6, which did not.
    EXPECT_EQ(records[4].b, QStringLiteral("edited 5"));
    EXPECT_EQ(records[5].b, QStringLiteral("m6"));
    EXPECT_EQ(runTask(store.getSent(QStringLiteral("other"))).size(), 30);
}

TEST(LastMessageCache, GetAllSkipsDamagedEntries)
{
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    LastMessageCache cache(std::make_shared<PreferenceKeyValueStore>(prefs));
    // set stores the preview, time and flag as one JSON object with keys p, t and m.
    runTask(cache.set(QStringLiteral("c1"),
                      LastMessage{QStringLiteral("안녕"), QStringLiteral("2026-01-01T09:00:00.000"), true}));
    EXPECT_EQ(*prefs->getString(QStringLiteral("velto.lastmsg.c1")),
              QStringLiteral(R"({"p":"안녕","t":"2026-01-01T09:00:00.000","m":true})"));
    // Of these extra keys only c2 counts: an empty object reads as a default LastMessage, while
    // text that is not JSON, a flag that is not a boolean, an array and an integer value are
    // skipped, and the key without the dot after the prefix is not matched at all.
    prefs->setString(QStringLiteral("velto.lastmsg.c2"), QStringLiteral("{}"));
    prefs->setString(QStringLiteral("velto.lastmsg.bad"), QStringLiteral("not json"));
    prefs->setString(QStringLiteral("velto.lastmsg.worse"), QStringLiteral(R"({"m":"yes"})"));
    prefs->setString(QStringLiteral("velto.lastmsg.list"), QStringLiteral("[]"));
    prefs->setInt(QStringLiteral("velto.lastmsg.number"), 5);
    prefs->setString(QStringLiteral("velto.lastmsgX"), QStringLiteral("{}"));
    const QHash<QString, LastMessage> all = runTask(cache.getAll());
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(all.value(QStringLiteral("c1")).p, QStringLiteral("안녕"));
    EXPECT_EQ(all.value(QStringLiteral("c2")), LastMessage{});
}

TEST(ConversationDraftStore, TextIsKeptAsTypedAndBlankDraftsAreRemoved)
{
    auto slow = std::make_shared<SlowStore>();
    ConversationDraftStore drafts(slow);
    EXPECT_EQ(runTask(drafts.getDraft(QStringLiteral("c"))), QString());
    // Leading and trailing spaces are kept, so the text is stored as typed.
    runTask(drafts.setDraft(QStringLiteral("c"), QStringLiteral("  hello  ")));
    EXPECT_EQ(runTask(drafts.getDraft(QStringLiteral("c"))), QStringLiteral("  hello  "));
    // A draft of only whitespace removes the key rather than storing it.
    runTask(drafts.setDraft(QStringLiteral("c"), QStringLiteral(" \n\t ")));
    EXPECT_FALSE(slow->prefs->contains(QStringLiteral("velto.draft.c")));
    runTask(drafts.setDraft(QStringLiteral("c"), QStringLiteral("x")));
    // Clearing removes the key the same way.
    runTask(drafts.clearDraft(QStringLiteral("c")));
    EXPECT_FALSE(slow->prefs->contains(QStringLiteral("velto.draft.c")));
}

TEST(MergeBySeq, ShownItemsWinUnlessTheCopyIsDeleted)
{
    using L = QList<Item>;
    struct Case {
        const char *name;
        L existing;
        L incoming;
        bool replace;
        L expected;
    };
    // Rules the cases pin down: items are matched by seq and returned sorted; for one seq an
    // existing item beats an incoming copy unless the copy is deleted; among existing duplicates
    // the later one stays; among incoming duplicates the first stays unless a later one is
    // deleted; with replace set, existing items are dropped and only incoming ones remain.
    const std::vector<Case> cases{
        {"shown wins", {{7, false, "shown"}}, {{7, false, "copy"}}, false, {{7, false, "shown"}}},
        {"deletion wins", {{7, false, "shown"}}, {{7, true, "deleted"}}, false, {{7, true, "deleted"}}},
        {"sorted union", {{9}, {2}}, {{5}, {1}}, false, {{1}, {2}, {5}, {9}}},
        {"later existing wins", {{3, false, "a"}, {3, false, "b"}}, {}, false, {{3, false, "b"}}},
        {"first incoming wins", {}, {{4, false, "a"}, {4, false, "b"}}, false, {{4, false, "a"}}},
        {"a later deletion still wins", {}, {{4, false, "a"}, {4, true, "b"}}, false, {{4, true, "b"}}},
        {"replace keeps only incoming", {{1}, {2}}, {{3}, {2, false, "n"}}, true, {{2, false, "n"}, {3}}},
        {"replace with nothing", {{1}}, {}, true, {}},
        {"both empty", {}, {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const L existing = c.existing;
        EXPECT_EQ(mergeBySeq(c.existing, c.incoming, c.replace), c.expected);
        // mergeBySeq returns a new list and leaves both inputs as they were.
        EXPECT_EQ(c.existing, existing); // inputs unchanged
    }
}

TEST(LocalMessageStore, AChangeStillWaitingWhenTheStoreGoesLandsWithoutIt)
{
    // Sign-out drops the store while a send's record may still wait for its turn:
    // the waiting change finishes on the underlying store and reads nothing freed.
    auto slow = std::make_shared<SlowStore>();
    auto store = std::make_unique<LocalMessageStore>(slow);
    // Both appends are created before the store is destroyed, and the second one, for the same
    // conversation, waits behind the first.
    auto first = store->appendSent(QStringLiteral("c"), QStringLiteral("t"), 1, QStringLiteral("a"));
    auto second = store->appendSent(QStringLiteral("c"), QStringLiteral("t"), 2, QStringLiteral("b"));
    store.reset();
    runTask(std::move(first));
    runTask(std::move(second));
    // A new store on the same underlying store sees both records, so neither change was lost with
    // the destroyed store.
    LocalMessageStore again(slow);
    EXPECT_EQ(seqs(runTask(again.getSent(QStringLiteral("c")))), QStringLiteral("1,2"));
}

// Notes to self are private text: the application's database seals them like the
// message texts, and a note an older version kept in the clear still reads, and
// is sealed at that read.
TEST(NoteToSelfStore, NotesAreSealedAtRestAndOlderPlainNotesAreSealedOnRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("local.sqlite3"));
    const auto credentials = std::make_shared<InMemoryCredentialStore>();
    // Reads the main database file and its "-wal" file, since recent writes may sit only in the
    // write-ahead log; a file that is missing adds nothing.
    const auto fileBytes = [&] {
        QByteArray all;
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile f(path + suffix);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    };
    // One fixed local time is passed to both save and load, so the note reads back with the time
    // it was saved with.
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    {
        auto db = std::make_shared<LocalDatabase>(localDatabaseOptions(path), credentials);
        NoteToSelfStore notes(db);
        runTask(notes.save({{QStringLiteral("locker code 4471"), at}}));
        // Flushed first so the check below sees what reached disk.
        runTask(db->flush());
        EXPECT_FALSE(fileBytes().contains("locker code"));
        EXPECT_EQ(runTask(notes.load(at)), (QList<SelfNote>{{QStringLiteral("locker code 4471"), at}}));
        // A file of an older version: the same list in the clear.
        runTask(db->write(QStringLiteral("velto.sent.c1"), QStringLiteral("keeps the key alive")));
    }
    {
        // A separate connection name keeps this raw access apart from the application's own
        // connection.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-notes"));
        raw.setDatabaseName(path);
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE kv SET v = ? WHERE k = ?")));
        // The new value is a zero byte followed by a JSON array holding one encoded note as plain
        // text; the reads below show that a value with a leading zero reads as unsealed and that
        // the resealed row starts with byte 1.
        q.bindValue(0, QByteArray(1, '\0') +
                           QStringLiteral("[%1]")
                               .arg(QString::fromStdString(
                                   Json(encodeSelfNote({QStringLiteral("old plain note"), at}).toStdString()).dump()))
                               .toUtf8());
        q.bindValue(1, NoteToSelfStore::kKey.toUtf8());
        ASSERT_TRUE(q.exec());
        // Exactly one row changed, so the note row existed under that key.
        ASSERT_EQ(q.numRowsAffected(), 1);
        q.finish();
        raw.close();
    }
    // Qt wants every QSqlDatabase and QSqlQuery of a connection gone before removeDatabase, hence
    // the enclosing block.
    QSqlDatabase::removeDatabase(QStringLiteral("raw-notes"));
    ASSERT_TRUE(fileBytes().contains("old plain note"));

    QStringList damaged;
    // The third argument is called with a tag for each value that fails to read; the test expects
    // none.
    auto db = std::make_shared<LocalDatabase>(
        localDatabaseOptions(path), credentials,
        [&](std::exception_ptr, const QString &, const QString &tag) { damaged << tag; });
    NoteToSelfStore notes(db);
    EXPECT_EQ(runTask(notes.load(at)), (QList<SelfNote>{{QStringLiteral("old plain note"), at}}));
    // The flush pushes the sealed rewrite that the load caused to disk before the row is read
    // directly.
    runTask(db->flush());
    EXPECT_TRUE(damaged.isEmpty());
    // Dropped before the raw read so the file is no longer held by the application's database.
    db.reset();
    {
        // Sealed in place: the row now holds a sealed value.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-check"));
        raw.setDatabaseName(path);
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.prepare(QStringLiteral("SELECT v FROM kv WHERE k = ?")));
        q.bindValue(0, NoteToSelfStore::kKey.toUtf8());
        ASSERT_TRUE(q.exec() && q.next());
        const QByteArray stored = q.value(0).toByteArray();
        EXPECT_EQ(stored.front(), '\x01');
        EXPECT_FALSE(stored.contains("old plain note"));
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-check"));
    // A fresh database with the same credential store still opens the sealed note.
    auto again = std::make_shared<LocalDatabase>(localDatabaseOptions(path), credentials);
    EXPECT_EQ(runTask(NoteToSelfStore(again).load(at)), (QList<SelfNote>{{QStringLiteral("old plain note"), at}}));
}
