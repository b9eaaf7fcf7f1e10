#include "messaging/note_to_self_store.h"

#include "foundation/json.h"

#include <QRegularExpression>

#include <algorithm>

namespace velto {

namespace {

QString createdAtText(const QDateTime &t)
{
    // Local time without a zone; three digits of milliseconds always.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseCreatedAt(const QString &text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // Up to six fraction digits are written; Qt reads milliseconds, so cut the rest.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    s.replace(fraction, QStringLiteral("\\1"));
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

} // namespace

QString encodeSelfNote(const SelfNote &note)
{
    Json j = Json::object();
    j["text"] = note.text.toStdString();
    j["created_at"] = createdAtText(note.createdAt).toStdString();
    return QString::fromStdString(j.dump());
}

std::optional<SelfNote> decodeSelfNote(const QString &stored, const QDateTime &loadedAt)
{
    const Json j = Json::parse(stored.toStdString(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    const auto text = j.find("text");
    if (text == j.end() || !text->is_string())
        return std::nullopt;
    SelfNote note{QString::fromStdString(text->get<std::string>()), loadedAt};
    const auto created = j.find("created_at");
    if (created != j.end() && created->is_string())
        if (auto t = parseCreatedAt(QString::fromStdString(created->get<std::string>())))
            note.createdAt = *t;
    return note;
}

void sortSelfNotes(QList<SelfNote> &notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const SelfNote &a, const SelfNote &b) { return a.createdAt > b.createdAt; });
}

QString selfNoteRelativeTime(const QDateTime &createdAt, const QDateTime &now)
{
    const qint64 ms = createdAt.msecsTo(now);
    const qint64 minutes = ms / 60000; // truncated toward zero
    if (minutes < 1)
        return QStringLiteral("방금");
    if (minutes < 60)
        return QStringLiteral("%1분 전").arg(minutes);
    const qint64 hours = ms / 3600000;
    if (hours < 24)
        return QStringLiteral("%1시간 전").arg(hours);
    const qint64 days = ms / 86400000;
    if (days < 7)
        return QStringLiteral("%1일 전").arg(days);
    return createdAt.toLocalTime().toString(QStringLiteral("yyyy.MM.dd"));
}

QCoro::Task<QList<SelfNote>> NoteToSelfStore::load(QDateTime loadedAt)
{
    const auto store = m_store;
    const std::optional<QString> value = co_await store->read(kKey);
    QList<SelfNote> notes;
    if (value) {
        const Json list = Json::parse(value->toStdString(), nullptr, false);
        if (list.is_array())
            for (const Json &item : list)
                if (item.is_string())
                    if (auto note = decodeSelfNote(QString::fromStdString(item.get<std::string>()), loadedAt))
                        notes << *note;
    }
    sortSelfNotes(notes);
    co_return notes;
}

QCoro::Task<> NoteToSelfStore::save(QList<SelfNote> notes)
{
    const auto store = m_store;
    Json list = Json::array();
    for (const SelfNote &n : notes)
        list.push_back(encodeSelfNote(n).toStdString());
    co_await store->write(kKey, QString::fromStdString(list.dump()));
}

} // namespace velto
