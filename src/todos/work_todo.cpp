/*
 * Converts work to-dos between the service's JSON and the device's records. It covers status wire
 * words and labels, ISO times read as local time, strict record readers, the body of a new to-do
 * and a random id for it. The readers receive titles and names already opened elsewhere. Sealed
 * keys are checked only for their JSON type and are never kept.
 */
#include "todos/work_todo.h"

#include "foundation/errors.h"

#include <QRandomGenerator>
#include <array>

namespace velto {

const QString kTodoUnopened = QStringLiteral("(복호 불가)");

// The open case has no return of its own. It falls out of the switch to the final return, which
// also covers any value outside the four.
QString todoStatusWire(TodoStatus status)
{
    switch (status) {
    case TodoStatus::open:
        break;
    case TodoStatus::inProgress:
        return QStringLiteral("in_progress");
    case TodoStatus::done:
        return QStringLiteral("done");
    case TodoStatus::archived:
        return QStringLiteral("archived");
    }
    return QStringLiteral("open");
}

TodoStatus todoStatusFromWire(const QString &text)
{
    // Open is left out of the loop, so any text that matches none of the three (including "open"
    // itself) ends at the fallback.
    for (TodoStatus s : {TodoStatus::inProgress, TodoStatus::done, TodoStatus::archived})
        if (text == todoStatusWire(s))
            return s;
    return TodoStatus::open;
}

std::optional<TodoStatus> todoStatusFromJson(const Json &value)
{
    // A non-text value gives none, while any text, known or not, gives a status.
    if (!value.is_string())
        return std::nullopt;
    return todoStatusFromWire(qs(value.get<std::string>()));
}

QString todoStatusLabel(TodoStatus status)
{
    switch (status) {
    case TodoStatus::open:
        break;
    case TodoStatus::inProgress:
        return QStringLiteral("진행중");
    case TodoStatus::done:
        return QStringLiteral("완료");
    case TodoStatus::archived:
        return QStringLiteral("보관");
    }
    return QStringLiteral("열림");
}

std::optional<QDateTime> readTodoTime(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = qs(value->get<std::string>());
    // The millisecond form is tried first and the plain ISO form second; text that neither form
    // accepts gives none.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

namespace {

const Json *todoKey(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// Keys the record does not keep must still be text or null.
void checkTextOrNull(const JsonReader &r, const char *key) { (void)r.optString(key); }

} // namespace

// Keys are checked in order and the first one of the wrong type throws. title_ciphertext must be
// text even though only the opened title is kept.
WorkTodo WorkTodo::fromJson(const Json &json, const QString &openedTitle)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("WorkTodo: expected a JSON object"));
    const JsonReader r(json, "WorkTodo");
    WorkTodo t;
    t.id = r.reqString("id");
    (void)r.reqString("title_ciphertext");
    checkTextOrNull(r, "body_ciphertext");
    checkTextOrNull(r, "origin");
    checkTextOrNull(r, "category_id");
    t.title = openedTitle;
    // A missing status is open, and so is an unknown word; an absent sort_order reads as 0.
    t.status = todoStatusFromWire(r.stringOr("status", QStringLiteral("open")));
    t.sortOrder = r.optNumberAsInt("sort_order").value_or(0);
    t.parentId = r.optString("parent_id");
    t.dueAt = readTodoTime(todoKey(json, "due_at"));
    const std::optional<QDateTime> created = readTodoTime(todoKey(json, "created_at"));
    // A missing or unreadable created_at falls back to the moment of reading, so two reads of the
    // same record can differ in createdAt.
    t.createdAt = created ? *created : QDateTime::currentDateTime();
    return t;
}

// Checks every key the service sends: id and name_ciphertext as required text, color_hint as text
// or null, and sort_order as an optional number. Only the opened name is kept.
WorkTodoCategory WorkTodoCategory::fromJson(const Json &json, const QString &openedName)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("WorkTodoCategory: expected a JSON object"));
    const JsonReader r(json, "WorkTodoCategory");
    (void)r.reqString("id");
    (void)r.reqString("name_ciphertext");
    checkTextOrNull(r, "color_hint");
    (void)r.optDouble("sort_order");
    return {openedName};
}

Json createTodoBody(const QString &id, const QString &sealedTitle, const std::optional<QString> &parentId,
                    TodoStatus status, const QString &origin, qint64 sortOrder)
{
    Json body = Json::object();
    body["id"] = ss(id);
    body["title_ciphertext"] = ss(sealedTitle);
    if (parentId)
        body["parent_id"] = ss(*parentId);
    body["status"] = ss(todoStatusWire(status));
    body["origin"] = ss(origin);
    // sort_order goes out as a JSON integer, not text.
    body["sort_order"] = sortOrder;
    return body;
}

QString newTodoId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // The four random words give 16 bytes. Their hex text is 32 characters, cut into 8, 4, 4, 4
    // and the remaining 12 with hyphens between, so the id is 36 characters long.
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), 16);
    bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3f) | 0x80); // the RFC's variant
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

} // namespace velto
