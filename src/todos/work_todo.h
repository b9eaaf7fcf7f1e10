#pragma once
// A work to-do and its category as the to-do client hands them out: titles and
// names already opened on this device. The readers are strict: a key of the wrong
// JSON type fails the record (and with it the whole answer) with a FormatError.
#include "foundation/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

enum class TodoStatus { open, inProgress, done, archived };

// The four wire strings; reading compares exactly, so "Done" or an unknown word is open.
QString todoStatusWire(TodoStatus status);
TodoStatus todoStatusFromWire(const QString &text);
std::optional<TodoStatus> todoStatusFromJson(const Json &value);
// "열림", "진행중", "완료", "보관": the board's columns and the document prompt.
QString todoStatusLabel(TodoStatus status);

// What shows in place of a title or category name that does not open here.
extern const QString kTodoUnopened;

struct WorkTodo {
    QString id;
    QString title;
    TodoStatus status = TodoStatus::open;
    qint64 sortOrder = 0;
    std::optional<QString> parentId;
    // Both in the device's local time, whatever offset the service wrote: the
    // calendar fields a screen shows are those of this device.
    std::optional<QDateTime> dueAt;
    QDateTime createdAt;

    // One element of the service's answer, with its already opened title.
    static WorkTodo fromJson(const Json &json, const QString &openedTitle);
    bool operator==(const WorkTodo &) const = default;
};

struct WorkTodoCategory {
    QString name;

    static WorkTodoCategory fromJson(const Json &json, const QString &openedName);
    bool operator==(const WorkTodoCategory &) const = default;
};

// An ISO-8601 time as the device's local time; nothing for a value that is not
// text or does not parse.
std::optional<QDateTime> readTodoTime(const Json *value);

// The body of POST /todos, keys in the order the service reads them; "parent_id"
// only when there is a parent.
Json createTodoBody(const QString &id, const QString &sealedTitle, const std::optional<QString> &parentId,
                    TodoStatus status, const QString &origin, qint64 sortOrder);

// A version 4 random UUID in lower-case 8-4-4-4-12 form, from the system's secure source.
QString newTodoId();

} // namespace velto

Q_DECLARE_METATYPE(velto::WorkTodo)
