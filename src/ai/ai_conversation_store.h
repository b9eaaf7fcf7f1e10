#pragma once
// The user's AI chats, kept on this computer only: an index of threads and one
// record of messages per thread, each a JSON array in the credential store, always
// under the work space's name whichever space is active.
#include "ai/stored_list.h"
#include "foundation/credential_store.h"
#include "foundation/failure_reporter.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

enum class AiRole { user, assistant };

// One entry of the thread index.
struct AiThreadMeta {
    QString id; // "t" + microseconds since the epoch at creation
    QString title;
    QString providerId;
    QString model;
    QString updatedAtIso; // local time stamp; compared as text

    // Absent keys take their defaults; a present key that is not text is a FormatError.
    static AiThreadMeta fromJson(const Json &json);
    Json toJson() const;
    AiThreadMeta copyWith(std::optional<QString> title = std::nullopt, std::optional<QString> providerId = std::nullopt,
                          std::optional<QString> model = std::nullopt,
                          std::optional<QString> updatedAtIso = std::nullopt) const;
    bool operator==(const AiThreadMeta &) const = default;
};

// One stored message of a thread.
struct AiChatMessage {
    AiRole role = AiRole::assistant;
    QString body;
    QString createdAtIso;
    std::optional<QString> providerId; // assistant messages: who wrote it

    static AiChatMessage fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const AiChatMessage &) const = default;
};

// Microseconds since the Unix epoch; QDateTime stops at milliseconds.
using MicrosecondClock = std::function<qint64()>;
qint64 systemMicroseconds();
// Local time, ISO 8601 without a zone: milliseconds always, three more digits
// when the instant has microseconds below the millisecond.
QString aiLocalStamp(qint64 microsecondsSinceEpoch);

class AiConversationStore {
public:
    explicit AiConversationStore(std::shared_ptr<CredentialStore> store, std::shared_ptr<FailureReporter> reporter = {},
                                 MicrosecondClock now = &systemMicroseconds);

    static constexpr int kMaxMessages = 100;
    static QString indexKey() { return QStringLiteral("ai.threads::work"); }
    static QString threadKey(const QString &threadId);

    // Newest first by stamp; entries without a stamp last.
    QCoro::Task<QList<AiThreadMeta>> listThreads() const;
    QCoro::Task<AiThreadMeta> createThread(QString providerId, QString model) const;
    // Renews the stamp and sets what is given; nothing is written for an unknown id.
    QCoro::Task<> updateThread(QString threadId, std::optional<QString> title = std::nullopt,
                               std::optional<QString> providerId = std::nullopt,
                               std::optional<QString> model = std::nullopt) const;
    QCoro::Task<> deleteThread(QString threadId) const;
    QCoro::Task<QList<AiChatMessage>> loadMessages(QString threadId) const;
    // Keeps the last 100 messages; the record is written even for a thread the index lacks.
    QCoro::Task<> appendMessage(QString threadId, AiChatMessage message) const;

private:
    QCoro::Task<StoredList<AiThreadMeta>> readIndex() const;
    QCoro::Task<StoredList<AiChatMessage>> readMessages(QString threadId) const;
    // Writes the index in the order given, keeping a damaged one aside first.
    QCoro::Task<> writeIndex(QList<AiThreadMeta> entries, bool damaged, std::optional<QString> raw) const;
    QCoro::Task<> touch(QString threadId) const;

    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<FailureReporter> m_reporter;
    MicrosecondClock m_now;
};

} // namespace velto
