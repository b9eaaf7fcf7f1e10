// The note-to-self screen over the local database (adding, deleting, a restart,
// the load race, relative times on a driven clock) and the group settings screen
// against the fake service (roles, the error card and its retry, leaving).
#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "messaging/note_to_self_store.h"
#include "messaging/people_providers.h"
#include "messaging/ui/group_settings_screen.h"
#include "messaging/ui/note_to_self_screen.h"
#include "fake_conversations.h"
#include "screen_harness.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velto;
using namespace velto::test;

namespace {

// Holds every read until `open()`: the stored notes are still being read.
class GatedStore final : public KeyValueStore {
public:
    // Every read waits until open() is called, while writes, removes and prefix reads go straight
    // through, so a note written during loading reaches the inner store at once.
    explicit GatedStore(std::shared_ptr<KeyValueStore> inner) : m_inner(std::move(inner)) {}
    void open()
    {
        // The flag is set before the signal is emitted, so a woken reader sees it and leaves its
        // loop.
        m_open = true;
        emit m_gate.changed();
    }
    // The loop checks the flag again after each wake-up, and a read started after open() never
    // waits.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (!m_open)
            co_await nextEmission(static_cast<ChangeNotifier *>(&m_gate), &ChangeNotifier::changed);
        co_return co_await m_inner->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return m_inner->write(key, value); }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override { return m_inner->readPrefix(prefix); }

private:
    std::shared_ptr<KeyValueStore> m_inner;
    ChangeNotifier m_gate;
    bool m_open = false;
};

// Local noon. The manual clock starts at the same instant in UTC, so relative times on screen are
// measured from here.
const QDateTime kNow(QDate(2025, 3, 15), QTime(12, 0), Qt::LocalTime);

class NotesTest : public ScreenHarness {
protected:
    // The container reads through the gate, while the test reads `database` directly, so stored()
    // is never held by the gate.
    TestContainerParts parts() override
    {
        clock = std::make_shared<ManualClock>(kNow.toUTC());
        database = std::make_shared<PreferenceKeyValueStore>(std::make_shared<InMemoryPreferenceStore>());
        gate = std::make_shared<GatedStore>(database);
        return {.clock = clock, .localDatabase = gate};
    }
    NoteToSelfScreen *open()
    {
        auto *screen = host(new NoteToSelfScreen(*container, *nav));
        return screen;
    }
    // The stored value is a JSON array of strings, and each string is itself a JSON note. Texts
    // are returned in stored order, and an empty list is returned when the key is absent.
    QStringList stored()
    {
        const std::optional<QString> raw = runTask(database->read(NoteToSelfStore::kKey));
        QStringList texts;
        if (!raw)
            return texts;
        for (const Json &s : Json::parse(raw->toStdString()))
            texts << QString::fromStdString(Json::parse(s.get<std::string>())["text"].get<std::string>());
        return texts;
    }
    void type(NoteToSelfScreen *screen, const QString &text)
    {
        screen->composer()->setPlainText(text);
        screen->saveButton()->click();
    }
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<KeyValueStore> database;
    std::shared_ptr<GatedStore> gate;
};

class GroupTest : public ScreenHarness {};

} // namespace

TEST(NoteText, RelativeTimeAndStoredForm)
{
    // Anything under 60 seconds, including a time in the future, shows as just now. Minutes, hours
    // and days round down, so 90 minutes shows one hour. From exactly seven days on, a dotted
    // year.month.day date is shown.
    const QList<QPair<qint64, QString>> table{
        {0, QStringLiteral("방금")},
        {59, QStringLiteral("방금")},
        {-30, QStringLiteral("방금")},
        {60, QStringLiteral("1분 전")},
        {59 * 60 + 59, QStringLiteral("59분 전")},
        {90 * 60, QStringLiteral("1시간 전")},
        {24 * 3600 - 1, QStringLiteral("23시간 전")},
        {6 * 86400, QStringLiteral("6일 전")},
        {7 * 86400 - 1, QStringLiteral("6일 전")},
        {7 * 86400, QStringLiteral("2025.03.08")},
        {8 * 86400, QStringLiteral("2025.03.07")},
    };
    for (const auto &[secondsAgo, text] : table)
        EXPECT_EQ(selfNoteRelativeTime(kNow.addSecs(-secondsAgo), kNow), text) << secondsAgo;

    const SelfNote note{QStringLiteral("줄 하나\n줄 둘"), QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 42))};
    // The text keeps its newline as an escape, and the time is written to milliseconds with no
    // zone.
    EXPECT_EQ(encodeSelfNote(note),
              QStringLiteral(R"({"text":"줄 하나\n줄 둘","created_at":"2025-03-01T09:05:07.042"})"));
    EXPECT_EQ(decodeSelfNote(encodeSelfNote(note), kNow), note);
    // Digits past milliseconds are dropped.
    EXPECT_EQ(
        decodeSelfNote(QStringLiteral(R"({"text":"a","created_at":"2025-03-01T09:05:07.042123"})"), kNow)->createdAt,
        QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 42)));
    // An unreadable or missing created_at falls back to the `now` argument instead of failing the
    // note.
    EXPECT_EQ(decodeSelfNote(QStringLiteral(R"({"text":"a","created_at":"soon"})"), kNow)->createdAt, kNow);
    EXPECT_EQ(decodeSelfNote(QStringLiteral(R"({"text":"a"})"), kNow)->createdAt, kNow);
    // A non-text text, an array, non-JSON input and a missing text each give no note.
    for (const char *bad : {R"({"text":3})", R"(["text"])", "not json", R"({"created_at":"2025-03-01T09:05:07"})"})
        EXPECT_FALSE(decodeSelfNote(QString::fromUtf8(bad), kNow).has_value()) << bad;
}

TEST_F(NotesTest, AddDeleteAndARestartKeepThem)
{
    NoteToSelfScreen *screen = open();
    // The gate is still closed, so the read is pending and the body shows the skeleton until it
    // opens.
    EXPECT_EQ(screen->bodyState(), QStringLiteral("skeleton"));
    gate->open();
    ASSERT_TRUE(runUntil([&] { return screen->isLoaded(); }));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));

    // Spaces only add nothing and keep the text.
    type(screen, QStringLiteral("   "));
    EXPECT_EQ(screen->composer()->toPlainText(), QStringLiteral("   "));
    EXPECT_TRUE(screen->notes().isEmpty());
    // Surrounding spaces are trimmed while inner newlines stay, and a saved note clears the
    // composer.
    type(screen, QStringLiteral("  첫 메모\n둘째 줄\n셋째 줄  "));
    EXPECT_TRUE(screen->composer()->toPlainText().isEmpty());
    ASSERT_EQ(screen->notes().size(), 1);
    EXPECT_EQ(screen->notes()[0].text, QStringLiteral("첫 메모\n둘째 줄\n셋째 줄"));
    clock->advance(90 * 60 * 1000);
    type(screen, QStringLiteral("second"));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
    // The write is asynchronous, so the test waits for it. The store keeps the newest note first.
    ASSERT_TRUE(runUntil([&] {
        return stored() == QStringList{"second", QStringLiteral("첫 메모\n둘째 줄\n셋째 줄")};
    }));

    // A restart reads them back, newest first, with their times.
    window->layout()->removeWidget(screen);
    delete screen;
    // After six more days the first note is 6 days 90 minutes old and the second exactly 6 days,
    // so both fall before the seven-day switch and show the same label. The gate stays open for
    // the new screen.
    clock->advance(6LL * 86400 * 1000);
    screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->isLoaded(); }));
    ASSERT_EQ(screen->notes().size(), 2);
    QStringList times;
    // Only visible time labels are counted.
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("noteTime")))
        if (!l->isHidden())
            times << l->text();
    EXPECT_EQ(times, (QStringList{QStringLiteral("6일 전"), QStringLiteral("6일 전")}));

    // The first delete is a mouse click, the second a Space key on the focused button; with both
    // notes gone the stored value becomes an empty array.
    screen->deleteButton(0)->click();
    ASSERT_EQ(screen->notes().size(), 1);
    screen->deleteButton(0)->setFocus();
    QTest::keyClick(screen->deleteButton(0), Qt::Key_Space);
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    ASSERT_TRUE(runUntil([&] { return runTask(database->read(NoteToSelfStore::kKey)) == QStringLiteral("[]"); }));
}

TEST_F(NotesTest, ANoteAddedWhileLoadingKeepsTheStoredOnes)
{
    // Stored: one good note, one with an unreadable time, and two broken entries.
    Json list = Json::array();
    list.push_back(encodeSelfNote({QStringLiteral("old"), kNow.addDays(-30)}).toStdString());
    list.push_back(R"({"text":"undated","created_at":"??"})");
    list.push_back(R"({"text":1})");
    list.push_back("garbage");
    runTask(database->write(NoteToSelfStore::kKey, QString::fromStdString(list.dump())));

    NoteToSelfScreen *screen = open();
    // Saved while the gate holds the read, so the new note must be merged with the stored ones
    // rather than replaced by them.
    type(screen, QStringLiteral("early"));
    QTest::qWait(20);
    EXPECT_FALSE(screen->isLoaded());
    gate->open();
    ASSERT_TRUE(runUntil([&] { return screen->isLoaded(); }));
    QStringList texts;
    for (const SelfNote &n : screen->notes())
        texts << n.text;
    // Three notes: the early one, the undated one and the 30-day-old one, which comes last as the
    // oldest.
    EXPECT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.last(), QStringLiteral("old"));
    EXPECT_TRUE(texts.contains(QStringLiteral("early")));
    EXPECT_TRUE(texts.contains(QStringLiteral("undated")));
    // Both the early note and the undated one carry the clock's current time, so whichever comes
    // first shows as just now.
    EXPECT_EQ(selfNoteRelativeTime(screen->notes()[0].createdAt, kNow), QStringLiteral("방금"));
    // The merged list is written back without the two broken entries.
    ASSERT_TRUE(runUntil([&] { return stored().size() == 3; }));
    EXPECT_TRUE(stored().contains(QStringLiteral("old")));
}

TEST(GroupText, LabelsInitialsAndBadges)
{
    // Labels are cut to 8 characters, and the initial is the first character in upper case, or "?"
    // when there is none.
    EXPECT_EQ(memberLabel(QStringLiteral("abcdefghijk")), QStringLiteral("abcdefgh"));
    EXPECT_EQ(memberLabel(QStringLiteral("abcdefgh")), QStringLiteral("abcdefgh"));
    EXPECT_EQ(memberInitial(QStringLiteral("abcdefghijk")), QStringLiteral("A"));
    EXPECT_EQ(memberInitial(QString()), QStringLiteral("?"));
    EXPECT_EQ(roleBadgeText(QStringLiteral("owner")), QStringLiteral("방장"));
    EXPECT_EQ(roleBadgeText(QStringLiteral("admin")), QStringLiteral("관리자"));
    // A plain member gets no badge text.
    EXPECT_EQ(roleBadgeText(QStringLiteral("member")), QString());
}

TEST_F(GroupTest, MembersWithRolesErrorCardRetryAndLeaving)
{
    addAccountWithToken(service, QStringLiteral("bob"));
    addAccountWithToken(service, QStringLiteral("carol"));
    service.state<FakeAccounts>().byId(QStringLiteral("bob"))->spaceId = QStringLiteral("space-bob-123");
    const QString groupId =
        service.state<FakeConversations>()
            .addGroup({me.accountId, QStringLiteral("bob"), QStringLiteral("carol")},
                      {{me.accountId, QStringLiteral("owner")}, {QStringLiteral("bob"), QStringLiteral("admin")}})
            .conversationId;
    // The settings page is pushed over /messages so that leaving has a page beneath to return to.
    nav->start(QStringLiteral("/messages"));
    nav->push(QStringLiteral("/messages/group/") + groupId + QStringLiteral("/settings"));
    ASSERT_EQ(nav->currentPage()->match.screen(), ScreenId::GroupSettingsScreen);

    // The next members fetch fails with 500, so the screen first shows the error card with a retry
    // button and a member count of 0, and the invite card stays disabled.
    service.failNext("GET", QStringLiteral("/v1/conversations/:id/members"), 500, R"({"detail":"boom"})");
    auto *screen = host(new GroupSettingsScreen(*container, *nav, groupId, QStringLiteral("우리 가족")));
    ASSERT_TRUE(runUntil([&] { return screen->retryButton() != nullptr; }));
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("멤버 0명"));
    EXPECT_EQ(screen->membersTitle()->text(), QStringLiteral("멤버"));
    EXPECT_FALSE(screen->inviteCard()->isEnabled());
    EXPECT_EQ(screen->inviteCard()->accessibleName(), QStringLiteral("초대 링크, 준비 중"));
    // The retry fetches again, and this time the fake service answers with the three members.
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->membersTitle()->text() == QStringLiteral("멤버 (3)"); }));
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("멤버 3명"));
    QStringList badges;
    for (QLabel *l : screen->membersBlock()->findChildren<QLabel *>(QStringLiteral("roleBadge")))
        badges << l->text();
    // Only the owner and the admin get a badge, in member order; Carol, who has no role entry,
    // gets none.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("방장"), QStringLiteral("관리자")}));
    QStringList rows;
    for (QWidget *w : screen->membersBlock()->findChildren<QWidget *>())
        if (w->property("memberRow").toBool())
            rows << w->accessibleName();
    // Bob's row is named by the first 8 characters of his space id followed by his role.
    EXPECT_EQ(rows.value(1), QStringLiteral("space-bo, 관리자"));
    EXPECT_EQ(rows.value(2), QStringLiteral("sp-carol"));

    // "취소" keeps the screen; "나가기" leaves it for the one beneath.
    const QString here = nav->currentLocation();
    screen->leaveButton()->click();
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("그룹을 나가시겠습니까?"));
    dialog()->cancelButton()->click();
    ASSERT_TRUE(runUntil([&] { return dialog() == nullptr; }));
    EXPECT_EQ(nav->currentLocation(), here);
    screen->leaveButton()->click();
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    dialog()->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/messages"); }));
}

TEST_F(GroupTest, AMemberWithoutASpaceIdAndTheEmptyGroupId)
{
    // A member whose space_id is empty has no character to take, so the row shows "?" as its
    // initial.
    service.state<FakeConversationMembers>().byConversation.insert(
        QStringLiteral("g-odd"),
        Json::parse(R"([{"space_id":"","role":"member","joined_at":"2025-01-01T00:00:00Z"}])"));
    auto *screen =
        host(new GroupSettingsScreen(*container, *nav, QStringLiteral("g-odd"), QStringLiteral("우리 가족")));
    ASSERT_TRUE(runUntil([&] { return screen->membersTitle()->text() == QStringLiteral("멤버 (1)"); }));
    bool question = false;
    for (QLabel *l : screen->membersBlock()->findChildren<QLabel *>())
        question = question || l->text() == QStringLiteral("?");
    EXPECT_TRUE(question);

    // The path without a group id asks for the empty id and shows what the service answers.
    auto *empty = host(new GroupSettingsScreen(*container, *nav, QString(), QStringLiteral("우리 가족")));
    // Waits for either outcome, then requires the error card, since the service's answer to the
    // empty id is a failure.
    ASSERT_TRUE(runUntil([&] { return empty->retryButton() != nullptr || empty->membersTitle()->text() != "멤버"; }));
    EXPECT_NE(empty->retryButton(), nullptr);
}
