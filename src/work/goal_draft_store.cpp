#include "work/goal_draft_store.h"

#include "foundation/errors.h"

namespace velto {

bool GoalDraft::isBlank() const
{
    if (!title.trimmed().isEmpty() || quarter)
        return false;
    for (const QString &row : keyResults)
        if (!row.trimmed().isEmpty())
            return false;
    return true;
}

Json GoalDraft::toJson() const
{
    Json out = Json::object();
    out["v"] = 1;
    out["title"] = ss(title);
    Json rows = Json::array();
    for (const QString &row : keyResults)
        rows.push_back(ss(row));
    out["key_results"] = std::move(rows);
    if (quarter)
        out["quarter"] = ss(*quarter);
    return out;
}

GoalDraft GoalDraft::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("GoalDraft: expected a JSON object"));
    const JsonReader r(json, "GoalDraft");
    if (r.reqInt("v") != 1)
        r.fail("v", "version 1");
    GoalDraft d;
    d.title = r.reqString("title");
    for (const Json &row : r.reqArray("key_results")) {
        if (!row.is_string())
            r.fail("key_results", "a list of texts");
        d.keyResults << qs(row.get<std::string>());
    }
    d.quarter = r.optString("quarter");
    return d;
}

QCoro::Task<std::optional<GoalDraft>> GoalDraftStore::load()
{
    const std::shared_ptr<KeyValueStore> store = m_store;
    const std::optional<QString> stored = co_await store->read(kKey);
    if (!stored)
        co_return std::nullopt;
    std::exception_ptr unreadable;
    try {
        co_return GoalDraft::fromJson(parseJson(stored->toUtf8()));
    } catch (const FormatError &) {
        unreadable = std::current_exception();
    }
    // A draft this version cannot read is of no use to anyone; it goes.
    co_await store->remove(kKey);
    std::rethrow_exception(unreadable);
}

QCoro::Task<> GoalDraftStore::save(GoalDraft draft)
{
    const std::shared_ptr<KeyValueStore> store = m_store;
    if (draft.isBlank())
        co_await store->remove(kKey);
    else
        co_await store->write(kKey, QString::fromUtf8(dumpJson(draft.toJson())));
}

QCoro::Task<> GoalDraftStore::clear()
{
    const std::shared_ptr<KeyValueStore> store = m_store;
    co_await store->remove(kKey);
}

} // namespace velto
