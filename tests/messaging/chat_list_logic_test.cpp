// The chat list's rules without widgets: visible rows, order and archived count;
// the relative time; the two label rules and the preview; the conversation path.
#include "messaging/ui/chat_list_logic.h"
#include "utf8.h"

#include <gtest/gtest.h>

using namespace velto;
using velto::test::s;

namespace {

// Builds n direct conversations with ids c1 to cn, so the item at index i-1 has id ci and list
// order equals id order. Each starts with isArchived false, so a test archives rows only through
// what it sets afterwards.
QList<ConversationListItem> items(int n)
{
    QList<ConversationListItem> out;
    for (int i = 1; i <= n; ++i)
        out.append(ConversationListItem{QStringLiteral("c%1").arg(i), QStringLiteral("direct"), i, {}, false, {}});
    return out;
}

// rows.visible holds indices into list, not ids. This maps each index back to its conversation id,
// so expectations read as plain id lists in display order.
QStringList ids(const QList<ConversationListItem> &list, const ChatListRows &rows)
{
    QStringList out;
    for (int i : rows.visible)
        out << list[i].conversationId;
    return out;
}

} // namespace

// Exercises chatListRows over 40 items where c10 (index 9) is archived on the service. Each case
// checks three things: the first shown ids, how many are shown, and the archived count.
TEST(ChatListRowsTest, VisibleOrderAndArchivedCount)
{
    QList<ConversationListItem> list = items(40);
    list[9].isArchived = true; // c10 archived on the service

    struct Case {
        const char *name;
        LocalConvState local;
        std::optional<ChatFolder> folder;
        QStringList expectedHead; // the first ids shown
        int expectedSize;
        int expectedArchived;
    };
    // In each LocalConvState the first list is the locally archived ids and the second the pinned
    // ids. Case 1 pins c35 before c3, yet c3 shows first, so pinned rows keep list order. 40 minus
    // c10 gives 39 rows. In case 3, c7 (local) and c10 (server) are archived and "nope" is not in
    // the list. That leaves c20, pinned, then c5, so 2 rows. The archived count stays 2 because it
    // covers the whole list, not the folder.
    const QList<Case> cases{
        {"3rd and 35th pinned come first, the rest in list order",
         {{}, {QStringLiteral("c35"), QStringLiteral("c3")}, {}},
         std::nullopt,
         {QStringLiteral("c3"), QStringLiteral("c35"), QStringLiteral("c1"), QStringLiteral("c2"),
          QStringLiteral("c4")},
         39,
         1},
        {"pinned and archived is hidden; server and local archive both count",
         {{QStringLiteral("c3")}, {QStringLiteral("c3"), QStringLiteral("c35")}, {}},
         std::nullopt,
         {QStringLiteral("c35"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c4")},
         38,
         2},
        {"a folder keeps its visible members, pinned first; the count stays whole-list",
         {{QStringLiteral("c7")}, {QStringLiteral("c20")}, {}},
         ChatFolder{QStringLiteral("f_1"),
                    QStringLiteral("work"),
                    {QStringLiteral("c5"), QStringLiteral("c7"), QStringLiteral("c10"), QStringLiteral("c20"),
                     QStringLiteral("nope")}},
         {QStringLiteral("c20"), QStringLiteral("c5")},
         2,
         2},
        {"a folder with no visible member shows nothing",
         {},
         ChatFolder{QStringLiteral("f_2"), QStringLiteral("x"), {QStringLiteral("c10")}},
         {},
         0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is optional; std::nullopt means no folder filter.
        const ChatListRows rows = chatListRows(list, c.local, c.folder);
        const QStringList shown = ids(list, rows);
        // Only the head is compared, so the long tail of a 39-row result need not be spelled out.
        // With an empty expectedHead, mid(0, 0) is empty and the check passes on order alone.
        EXPECT_EQ(shown.mid(0, c.expectedHead.size()), c.expectedHead);
        EXPECT_EQ(shown.size(), c.expectedSize);
        EXPECT_EQ(rows.archivedCount, c.expectedArchived);
    }
    // All archived: nothing shows and all count.
    LocalConvState all;
    // Every id is archived locally, c10 included, although the service already archives it. A
    // count of 40 rather than 41 shows that a row archived both ways is counted once.
    for (const auto &i : list)
        all.archived << i.conversationId;
    EXPECT_TRUE(chatListRows(list, all, std::nullopt).visible.isEmpty());
    EXPECT_EQ(chatListRows(list, all, std::nullopt).archivedCount, 40);
}

// formatRelativeTime is checked against a fixed "now". Inputs within a minute, including future
// ones, share one word. Minutes run to 59, then hours. 30 hours gives the single-day word rather
// than a count. 49 and 50 hours both give 2 days, so days round down. 400 days stays in days.
// Unparsable or empty input gives an empty string.
TEST(ChatListTextTest, RelativeTimeTable)
{
    // now is built in local time and every input is derived from it, so the table holds whatever
    // zone the machine runs in.
    const QDateTime now(QDate(2026, 5, 10), QTime(12, 0, 0), Qt::LocalTime);
    // Inputs are rendered in UTC with milliseconds, so parsing must carry the zone back to the
    // same instant as now minus secondsAgo.
    auto iso = [&](qint64 secondsAgo) { return now.addSecs(-secondsAgo).toUTC().toString(Qt::ISODateWithMs); };
    struct Case {
        QString input;
        QString expected;
    };
    // The +09:00 case names the same instant as 02:58Z, so it must format exactly like the Z form.
    // The zone-less case is read as local time, giving 2 minutes.
    const QList<Case> cases{
        {iso(-3600), s("방금")}, // an hour in the future
        {iso(30), s("방금")},
        {iso(59), s("방금")},
        {iso(5 * 60), s("5분 전")},
        {iso(59 * 60 + 59), s("59분 전")},
        {iso(61 * 60), s("1시간 전")},
        {iso(3 * 3600), s("3시간 전")},
        {iso(30 * 3600), s("어제")},
        {iso(49 * 3600), s("2일 전")},
        {iso(50 * 3600), s("2일 전")},
        {iso(400LL * 86400), s("400일 전")},
        {now.addSecs(-120).toString(Qt::ISODate), s("2분 전")}, // local time without a zone
        {QStringLiteral("2026-05-10T11:58:00+09:00"), formatRelativeTime(QStringLiteral("2026-05-10T02:58:00Z"), now)},
        {QStringLiteral("yesterday"), QString()},
        {QString(), QString()},
        {QStringLiteral("2026-13-45T99:00:00Z"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatRelativeTime(c.input, now), c.expected) << c.input.toStdString();
}

// Checks convLabel (the row title), archiveConvLabel (the archive title) and previewText.
TEST(ChatListTextTest, LabelsAndPreview)
{
    // An alias mapped to an empty string behaves as if no alias were set. The "blank" case shows
    // this by falling back to the type defaults.
    const QHash<QString, QString> aliases{{QStringLiteral("aliased"), s("엄마")}, {QStringLiteral("blank"), QString()}};
    struct Case {
        QString id;
        QString type;
        QString row;
        QString archive;
    };
    // The archive label is a prefix plus the id cut to 8 characters: 123456789 gives 12345678, and
    // abcdefghijk gives abcdefgh. Type "self" takes the direct-conversation wording. A non-empty
    // alias wins for both labels whatever the type.
    const QList<Case> cases{
        {QStringLiteral("aliased"), QStringLiteral("group"), s("엄마"), s("엄마")},
        {QStringLiteral("blank"), QStringLiteral("direct"), s("새 대화"), s("대화 blank")},
        {QStringLiteral("12345678"), QStringLiteral("direct"), s("새 대화"), s("대화 12345678")},
        {QStringLiteral("123456789"), QStringLiteral("direct"), s("새 대화"), s("대화 12345678")},
        {QStringLiteral("abcdefghijk"), QStringLiteral("group"), s("새 그룹"), s("그룹 abcdefgh")},
        {QStringLiteral("selfconv"), QStringLiteral("self"), s("새 대화"), s("대화 selfconv")},
    };
    for (const Case &c : cases) {
        const ConversationListItem item{c.id, c.type, 0, {}, false, {}};
        EXPECT_EQ(convLabel(item, aliases), c.row);
        EXPECT_EQ(archiveConvLabel(item, aliases), c.archive);
    }
    // An absent message and a message with empty text, even with a second field set, both fall
    // back to the new-conversation text. The third field marks the message as one's own, which
    // adds the "나: " prefix.
    EXPECT_EQ(previewText(std::nullopt), s("새 대화"));
    EXPECT_EQ(previewText(LastMessage{QString(), QStringLiteral("t"), true}), s("새 대화"));
    EXPECT_EQ(previewText(LastMessage{s("안녕"), {}, true}), s("나: 안녕"));
    EXPECT_EQ(previewText(LastMessage{s("안녕"), {}, false}), s("안녕"));
}

// The Work space prefixes the path with /work and Life does not. The id is percent-encoded, so
// "/", "?" and "#" become %2F, %3F and %23 and cannot add path segments, a query or a fragment.
TEST(ChatListTextTest, ConversationPathFollowsTheSpaceAndKeepsTheIdOneSegment)
{
    EXPECT_EQ(conversationPath(VeltoSpace::Life, QStringLiteral("abc")), QStringLiteral("/messages/chat/abc"));
    EXPECT_EQ(conversationPath(VeltoSpace::Work, QStringLiteral("abc")), QStringLiteral("/work/messages/chat/abc"));
    EXPECT_EQ(conversationPath(VeltoSpace::Life, QStringLiteral("../../admin?x#y")),
              QStringLiteral("/messages/chat/..%2F..%2Fadmin%3Fx%23y"));
}
