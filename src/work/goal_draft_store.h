#pragma once
// The one goal the member is still writing on this device ("저장 임시보관"): kept
// in the local database under a sealed prefix, so the text never lies on disk in
// the clear, offered back when goal creation opens, and removed once a goal was
// sent. It never leaves the device.
#include "foundation/json.h"
#include "foundation/key_value_store.h"

#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct GoalDraft {
    QString title;
    QStringList keyResults; // the rows as written, blank ones included
    std::optional<QString> quarter;

    // Nothing worth offering back: no characters besides white space anywhere.
    bool isBlank() const;
    Json toJson() const;
    // Strict: a stored draft of another shape is a FormatError.
    static GoalDraft fromJson(const Json &json);
    bool operator==(const GoalDraft &) const = default;
};

class GoalDraftStore {
public:
    // Under a prefix the local database seals.
    static inline const QString kKey = QStringLiteral("velto.work_draft.goal");

    explicit GoalDraftStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // The kept draft, or none. A stored value that does not read as a draft is
    // removed, and its FormatError thrown.
    QCoro::Task<std::optional<GoalDraft>> load();
    // Keeps `draft` in place of any earlier one; a blank draft removes it.
    QCoro::Task<> save(GoalDraft draft);
    QCoro::Task<> clear();

private:
    std::shared_ptr<KeyValueStore> m_store;
};

} // namespace velto
