#pragma once
// The unsent composer text of each conversation, under "velto.draft." +
// conversation id as the text itself. Drafts are written at every keystroke and not
// awaited: the store lands them in the order they were made, so the last one wins.
// The values are message plaintexts: they live in the local database, which seals them.
#include "foundation/key_value_store.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class ConversationDraftStore {
public:
    static inline const QString kPrefix = QStringLiteral("velto.draft.");

    explicit ConversationDraftStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // The stored text, or "" when there is none.
    QCoro::Task<QString> getDraft(QString conversationId);
    // Stores the text exactly as given when it has characters besides white space;
    // otherwise removes the draft.
    QCoro::Task<> setDraft(QString conversationId, QString text);
    QCoro::Task<> clearDraft(QString conversationId);

private:
    std::shared_ptr<KeyValueStore> m_store;
};

} // namespace velto
