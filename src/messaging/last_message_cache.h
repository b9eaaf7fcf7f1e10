#pragma once
// For each conversation, a preview of its newest message as this device last saw
// it, under "velto.lastmsg." + conversation id as the JSON object {"p", "t", "m"}.
// The conversation screen writes it; the chat list and the archive read all of
// them at once, and the chat list follows what is written while it is shown. The values are message plaintexts: they live in the local
// database, which seals them.
#include "foundation/json.h"
#include "foundation/key_value_store.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

struct LastMessage {
    QString p;      // preview text (the message text, or a short label)
    QString t;      // local time the preview was written, ISO 8601
    bool m = false; // the newest message is the user's own

    bool operator==(const LastMessage &) const = default;
    // "p" and "t" text and "m" a boolean, each optional; another type is a FormatError.
    static LastMessage fromJson(const Json &json);
    Json toJson() const;
};

class LastMessageCache : public QObject {
    Q_OBJECT
public:
    static inline const QString kPrefix = QStringLiteral("velto.lastmsg.");

    explicit LastMessageCache(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // Replaces the conversation's preview; `written` follows once it is stored.
    QCoro::Task<> set(QString conversationId, LastMessage message);
    // Every stored preview by conversation id; a damaged entry is left out.
    QCoro::Task<QHash<QString, LastMessage>> getAll();

signals:
    void written(const QString &conversationId, const velto::LastMessage &message);

private:
    std::shared_ptr<KeyValueStore> m_store;
};

} // namespace velto

Q_DECLARE_METATYPE(velto::LastMessage)
