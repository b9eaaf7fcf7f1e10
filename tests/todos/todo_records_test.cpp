// The to-do records as read from the service's answers, and the bodies the client sends.
#include "todos/work_todo.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <functional>

using namespace velto;

namespace {

// Parses the JSON text and reads it as a WorkTodo with "t" as the opened title, so the cases
// expect title "t" and not the ciphertext "x".
WorkTodo readTodo(const char *json) { return WorkTodo::fromJson(parseJson(QByteArray(json)), QStringLiteral("t")); }

} // namespace

TEST(WorkTodoRecord, ReadsEachFieldByItsRule)
{
    // Each case pairs an input with a predicate over the read record and a label that is printed
    // when the predicate fails.
    struct Case {
        const char *json;
        std::function<bool(const WorkTodo &)> holds;
        const char *what;
    };
    // One second before now, so a createdAt filled in with the current time at read still
    // satisfies >= before.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const Case cases[] = {
        {R"({"id":"a","title_ciphertext":"x"})",
         [&](const WorkTodo &t) {
             // With only id and title_ciphertext given, status is open, sortOrder 0, there is no
             // parent or due time, and createdAt is the moment of reading.
             return t.id == QStringLiteral("a") && t.title == QStringLiteral("t") && t.status == TodoStatus::open &&
                    t.sortOrder == 0 && !t.parentId && !t.dueAt && t.createdAt >= before;
         },
         "defaults, created now"},
        {R"({"id":"a","title_ciphertext":"x","status":"in_progress","sort_order":3.7,"parent_id":"p"})",
         [](const WorkTodo &t) {
             // sort_order is cut toward zero: 3.7 reads as 3, and in the next case -2.9 reads as
             // -2.
             return t.status == TodoStatus::inProgress && t.sortOrder == 3 && t.parentId == QStringLiteral("p");
         },
         "in progress, fraction cut"},
        {R"({"id":"a","title_ciphertext":"x","status":"done","sort_order":-2.9})",
         [](const WorkTodo &t) { return t.status == TodoStatus::done && t.sortOrder == -2; }, "cut toward zero"},
        {R"({"id":"a","title_ciphertext":"x","status":"archived","sort_order":null,"parent_id":null})",
         [](const WorkTodo &t) { return t.status == TodoStatus::archived && t.sortOrder == 0 && !t.parentId; },
         "nulls"},
        {R"({"id":"a","title_ciphertext":"x","status":"DONE"})",
         [](const WorkTodo &t) { return t.status == TodoStatus::open; }, "capitals read as open"},
        {R"({"id":"a","title_ciphertext":"x","status":"blocked"})",
         [](const WorkTodo &t) { return t.status == TodoStatus::open; }, "unknown word reads as open"},
        {R"({"id":"a","title_ciphertext":"x","due_at":"not a date","created_at":12})",
         [&](const WorkTodo &t) { return !t.dueAt && t.createdAt >= before; }, "unreadable times"},
        {R"({"id":"a","title_ciphertext":"x","due_at":7,"completed_at":{},"updated_at":[]})",
         [](const WorkTodo &t) { return !t.dueAt; }, "times of any type"},
        // A time with an offset is the same instant, shown in this device's calendar.
        {R"({"id":"a","title_ciphertext":"x","due_at":"2026-03-09T23:30:00+09:00",
             "created_at":"2026-03-01T00:00:00.250Z"})",
         [](const WorkTodo &t) {
             // 23:30 at +09:00 is 14:30 UTC; the read time must be that instant in local time, and
             // the milliseconds of created_at (250) must survive.
             const QDateTime due = QDateTime(QDate(2026, 3, 9), QTime(14, 30), Qt::UTC);
             return t.dueAt && *t.dueAt == due && t.dueAt->timeSpec() == Qt::LocalTime &&
                    t.dueAt->date() == due.toLocalTime().date() && t.createdAt.time().msec() == 250;
         },
         "offset times"},
        {R"({"id":"a","title_ciphertext":"x","body_ciphertext":null,"origin":"import","category_id":"c"})",
         [](const WorkTodo &t) { return t.id == QStringLiteral("a"); }, "kept-out keys of the right types"},
    };
    // Text that is not a date, and times of non-string type, leave dueAt empty and make createdAt
    // fall back to now rather than failing the read.
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(readTodo(c.json))) << c.what;

    // Each of these throws FormatError: a missing or non-string id, a missing or null
    // title_ciphertext, a wrong type for status, sort_order, body_ciphertext, origin, category_id
    // or parent_id, and a top-level array.
    for (const char *bad : {
             R"({"title_ciphertext":"x"})",
             R"({"id":5,"title_ciphertext":"x"})",
             R"({"id":"a"})",
             R"({"id":"a","title_ciphertext":null})",
             R"({"id":"a","title_ciphertext":"x","status":5})",
             R"({"id":"a","title_ciphertext":"x","sort_order":"3"})",
             R"({"id":"a","title_ciphertext":"x","body_ciphertext":1})",
             R"({"id":"a","title_ciphertext":"x","origin":true})",
             R"({"id":"a","title_ciphertext":"x","category_id":3})",
             R"({"id":"a","title_ciphertext":"x","parent_id":4})",
             R"(["id"])",
         })
        EXPECT_THROW(readTodo(bad), FormatError) << bad;
}

TEST(WorkTodoRecord, CategoriesCheckEveryKeyButKeepTheName)
{
    const auto read = [](const char *json) {
        // The name passed in becomes the category's name whatever name_ciphertext holds; a null
        // color_hint and a fractional sort_order are accepted.
        return WorkTodoCategory::fromJson(parseJson(QByteArray(json)), QStringLiteral("기획"));
    };
    EXPECT_EQ(read(R"({"id":"c","name_ciphertext":"x","color_hint":null,"sort_order":1.5})").name,
              QStringLiteral("기획"));
    for (const char *bad :
         {R"({"name_ciphertext":"x"})", R"({"id":"c"})", R"({"id":"c","name_ciphertext":1})",
          R"({"id":"c","name_ciphertext":"x","color_hint":1})", R"({"id":"c","name_ciphertext":"x","sort_order":"1"})"})
        EXPECT_THROW(read(bad), FormatError) << bad;
}

TEST(WorkTodoRecord, StatusesWriteOnlyTheFourWireStrings)
{
    const struct {
        TodoStatus status;
        const char *wire;
        const char *label;
    } table[] = {{TodoStatus::open, "open", "열림"},
                 {TodoStatus::inProgress, "in_progress", "진행중"},
                 {TodoStatus::done, "done", "완료"},
                 {TodoStatus::archived, "archived", "보관"}};
    // Each status must map to its wire string and back, and to its label.
    for (const auto &row : table) {
        EXPECT_EQ(todoStatusWire(row.status), QString::fromUtf8(row.wire));
        EXPECT_EQ(todoStatusFromWire(QString::fromUtf8(row.wire)), row.status);
        EXPECT_EQ(todoStatusLabel(row.status), QString::fromUtf8(row.label));
    }
}

// The bodies are compared byte for byte, so key order matters: id, title_ciphertext, parent_id
// only when a parent is given, then status, origin and sort_order.
TEST(WorkTodoRecord, CreateBodiesKeepTheirKeyOrder)
{
    const struct {
        std::optional<QString> parent;
        TodoStatus status;
        QString origin;
        qint64 sortOrder;
        const char *json;
    } table[] = {
        {std::nullopt, TodoStatus::open, QStringLiteral("manual"), 0,
         R"({"id":"i","title_ciphertext":"s","status":"open","origin":"manual","sort_order":0})"},
        {QStringLiteral("p"), TodoStatus::done, QStringLiteral("import"), 4,
         R"({"id":"i","title_ciphertext":"s","parent_id":"p","status":"done","origin":"import","sort_order":4})"},
    };
    for (const auto &row : table)
        EXPECT_EQ(dumpJson(createTodoBody(QStringLiteral("i"), QStringLiteral("s"), row.parent, row.status, row.origin,
                                          row.sortOrder)),
                  QByteArray(row.json));
}

TEST(WorkTodoRecord, IdsAreFreshVersionFourUuids)
{
    // Lowercase hex, a version digit of 4, and a variant digit of 8, 9, a or b.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString id = newTodoId();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // Five hundred distinct ids means no id repeated in the run.
    EXPECT_EQ(seen.size(), 500);
}
