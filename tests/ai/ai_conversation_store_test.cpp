// The on-device AI chats: records with absent keys, the thread index and message
// records over the in-memory credential store, and damaged records kept aside.
#include "ai/ai_conversation_store.h"
#include "ai/stored_list.h"
#include "run_task.h"
#include "test_container.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::RecordingReporter;
using velto::test::runTask;

namespace {

Json chatJson(const char *text) { return Json::parse(text); }

// A store on its own in-memory credential store, with a clock the test moves.
struct ChatStoreRig {
    std::shared_ptr<InMemoryCredentialStore> keys = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    qint64 now = 1'765'650'000'123'456;
    AiConversationStore store{keys, reporter, [this] { return now; }};

    AiChatMessage message(AiRole role, const QString &body)
    {
        return {.role = role, .body = body, .createdAtIso = aiLocalStamp(now), .providerId = std::nullopt};
    }
};

} // namespace

TEST(AiChatRecords, AbsentKeysTakeTheirDefaultsAndWrongTypesFail)
{
    const AiThreadMeta bare = AiThreadMeta::fromJson(chatJson("{}"));
    EXPECT_EQ(bare,
              (AiThreadMeta{.id = "", .title = "새 대화", .providerId = "anthropic", .model = "", .updatedAtIso = ""}));
    const AiThreadMeta full = AiThreadMeta::fromJson(
        chatJson(R"({"id":"t1","title":"안녕","p":"openai","m":"gpt","u":"2026-01-01T00:00:00.000"})"));
    EXPECT_EQ(dumpJson(full.toJson()),
              R"({"id":"t1","title":"안녕","p":"openai","m":"gpt","u":"2026-01-01T00:00:00.000"})");

    const struct {
        const char *json;
        AiRole role;
        std::optional<QString> provider;
    } messages[] = {
        {R"({"r":"u","b":"x","t":"s"})", AiRole::user, std::nullopt},
        {R"({"r":"a","b":"x","t":"s","p":"google"})", AiRole::assistant, QStringLiteral("google")},
        {R"({"r":"system","b":"x"})", AiRole::assistant, std::nullopt},
        {R"({"b":"x","p":null})", AiRole::assistant, std::nullopt},
    };
    for (const auto &m : messages) {
        const AiChatMessage read = AiChatMessage::fromJson(chatJson(m.json));
        EXPECT_EQ(read.role, m.role) << m.json;
        EXPECT_EQ(read.providerId, m.provider) << m.json;
    }
    EXPECT_EQ(AiChatMessage::fromJson(chatJson("{}")).body, "");
    // No provider: the key is left out, never written as null.
    EXPECT_EQ(
        dumpJson(AiChatMessage{.role = AiRole::assistant, .body = "b", .createdAtIso = "t", .providerId = std::nullopt}
                     .toJson()),
        R"({"r":"a","b":"b","t":"t"})");

    for (const char *bad : {R"({"id":1})", R"({"title":null,"u":5})", R"({"m":true})", R"({"p":["x"]})", "[]", "3"}) {
        EXPECT_THROW(AiThreadMeta::fromJson(chatJson(bad)), FormatError) << bad;
    }
    EXPECT_THROW(AiChatMessage::fromJson(chatJson(R"({"b":2})")), FormatError);
}

TEST(AiChatRecords, StampsAreLocalWithMicrosecondsOnlyWhenPresent)
{
    const qint64 ms = QDateTime(QDate(2026, 12, 13), QTime(20, 47, 8, 123), Qt::LocalTime).toMSecsSinceEpoch();
    EXPECT_EQ(aiLocalStamp(ms * 1000), "2026-12-13T20:47:08.123");
    EXPECT_EQ(aiLocalStamp(ms * 1000 + 456), "2026-12-13T20:47:08.123456");
    EXPECT_EQ(aiLocalStamp(ms * 1000 + 7), "2026-12-13T20:47:08.123007");
    const qint64 wall = systemMicroseconds();
    EXPECT_NEAR(double(wall) / 1000.0, double(QDateTime::currentMSecsSinceEpoch()), 5000.0);
}

TEST(AiConversationStore, ThreadsListNewestFirstAndUpdatesTouchOnlyKnownIds)
{
    ChatStoreRig rig;
    const AiThreadMeta first = runTask(rig.store.createThread("anthropic", "m1"));
    EXPECT_EQ(first.id, "t1765650000123456");
    EXPECT_EQ(first.title, "새 대화");
    EXPECT_EQ(first.updatedAtIso, aiLocalStamp(rig.now));
    rig.now += 1;
    const AiThreadMeta second = runTask(rig.store.createThread("openai", "m2"));
    QList<AiThreadMeta> listed = runTask(rig.store.listThreads());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, second.id);

    // Renaming the first makes it the newest; an unknown id writes nothing at all.
    rig.now += 1'000'000;
    runTask(rig.store.updateThread(first.id, QStringLiteral("여행 계획")));
    listed = runTask(rig.store.listThreads());
    EXPECT_EQ(listed[0].id, first.id);
    EXPECT_EQ(listed[0].title, "여행 계획");
    EXPECT_EQ(listed[0].providerId, "anthropic");
    const auto before = rig.keys->peek(AiConversationStore::indexKey());
    rig.now += 1'000'000;
    runTask(rig.store.updateThread(QStringLiteral("t0"), QStringLiteral("x")));
    EXPECT_EQ(rig.keys->peek(AiConversationStore::indexKey()), before);

    // An entry without a stamp sorts after every stamped one.
    rig.keys->poke(AiConversationStore::indexKey(),
                   R"([{"id":"a"},{"id":"b","u":"2026-01-01T00:00:00.000"},{"id":"c","u":"2027-01-01T00:00:00.000"}])");
    listed = runTask(rig.store.listThreads());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, "c");
    EXPECT_EQ(listed[2].id, "a");
    EXPECT_TRUE(rig.reporter->entries.isEmpty());
}

TEST(AiConversationStore, ThreadsMadeInOneMicrosecondGetIdsOfTheirOwn)
{
    ChatStoreRig rig;
    const AiThreadMeta a = runTask(rig.store.createThread("anthropic", "m"));
    const AiThreadMeta b = runTask(rig.store.createThread("anthropic", "m"));
    EXPECT_EQ(a.id, "t1765650000123456");
    EXPECT_EQ(b.id, "t1765650000123457");
    EXPECT_EQ(runTask(rig.store.listThreads()).size(), 2);
}

TEST(AiConversationStore, MessagesKeepTheLastHundredAndDeletingAThreadDropsThem)
{
    ChatStoreRig rig;
    const AiThreadMeta t = runTask(rig.store.createThread("anthropic", "m"));
    for (int i = 1; i <= 101; ++i)
        runTask(
            rig.store.appendMessage(t.id, rig.message(i % 2 ? AiRole::user : AiRole::assistant, QString::number(i))));
    QList<AiChatMessage> kept = runTask(rig.store.loadMessages(t.id));
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept.first().body, "2");
    EXPECT_EQ(kept.last().body, "101");
    EXPECT_EQ(kept.first().role, AiRole::assistant);

    // Appending renews the thread's stamp; a thread the index lacks still gets its record.
    rig.now += 5'000'000;
    runTask(rig.store.appendMessage(t.id, rig.message(AiRole::user, "later")));
    EXPECT_EQ(runTask(rig.store.listThreads()).first().updatedAtIso, aiLocalStamp(rig.now));
    runTask(rig.store.appendMessage(QStringLiteral("t42"), rig.message(AiRole::user, "orphan")));
    EXPECT_EQ(runTask(rig.store.loadMessages(QStringLiteral("t42"))).size(), 1);
    EXPECT_EQ(runTask(rig.store.listThreads()).size(), 1);

    runTask(rig.store.deleteThread(t.id));
    EXPECT_TRUE(runTask(rig.store.loadMessages(t.id)).isEmpty());
    EXPECT_FALSE(rig.keys->peek(AiConversationStore::threadKey(t.id)));
    EXPECT_TRUE(runTask(rig.store.listThreads()).isEmpty());
    EXPECT_EQ(rig.keys->peek(AiConversationStore::indexKey()), QStringLiteral("[]"));
}

TEST(AiConversationStore, DamagedRecordsAreSkippedReportedAndKeptAsideBeforeAWrite)
{
    ChatStoreRig rig;
    const QString index = AiConversationStore::indexKey();
    const QString aside = storedListSideKey(index);

    // One unreadable entry costs only itself; the stored text is kept aside when
    // the next write replaces it.
    const QString partly =
        R"([{"id":"t1","u":"2026-01-01T00:00:00.000"},{"id":7},"x",{"id":"t2","u":"2026-02-01T00:00:00.000"}])";
    rig.keys->poke(index, partly);
    QList<AiThreadMeta> listed = runTask(rig.store.listThreads());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, "t2");
    ASSERT_EQ(rig.reporter->entries.size(), 1);
    EXPECT_EQ(rig.reporter->entries[0].tag, "ai.stored_list_damaged");
    EXPECT_TRUE(rig.reporter->entries[0].message.contains("2 unreadable"));
    EXPECT_FALSE(rig.keys->peek(aside));
    const AiThreadMeta made = runTask(rig.store.createThread("anthropic", "m"));
    EXPECT_EQ(rig.keys->peek(aside), partly);
    EXPECT_EQ(runTask(rig.store.listThreads()).size(), 3);

    // A value that is not a list at all reads as empty and survives the next write aside.
    const struct {
        const char *stored;
    } wholes[] = {{"not json"}, {R"({"id":"t1"})"}, {"\"[]\""}};
    for (const auto &w : wholes) {
        rig.keys->poke(index, QString::fromUtf8(w.stored));
        EXPECT_TRUE(runTask(rig.store.listThreads()).isEmpty()) << w.stored;
        runTask(rig.store.createThread("anthropic", "m"));
        EXPECT_EQ(rig.keys->peek(aside), QString::fromUtf8(w.stored));
        EXPECT_EQ(runTask(rig.store.listThreads()).size(), 1) << w.stored;
    }

    // A message record likewise; deleting the thread takes the copy with it.
    const QString record = AiConversationStore::threadKey(made.id);
    rig.keys->poke(record, R"([{"r":"u","b":"hi","t":"s"},{"b":false}])");
    EXPECT_EQ(runTask(rig.store.loadMessages(made.id)).size(), 1);
    runTask(rig.store.appendMessage(made.id, rig.message(AiRole::assistant, "hello")));
    EXPECT_EQ(rig.keys->peek(storedListSideKey(record)), R"([{"r":"u","b":"hi","t":"s"},{"b":false}])");
    EXPECT_EQ(runTask(rig.store.loadMessages(made.id)).size(), 2);
    runTask(rig.store.deleteThread(made.id));
    EXPECT_FALSE(rig.keys->peek(storedListSideKey(record)));
    // No report carries what the chats hold.
    for (const auto &e : rig.reporter->entries)
        EXPECT_FALSE(e.message.contains("hi")) << e.message.toStdString();
}
