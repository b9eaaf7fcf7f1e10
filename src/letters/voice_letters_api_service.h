#pragma once
// The voice letters' REST client and its records. It always acts as the life login
// and waits up to 30 s for an answer. Records are read strictly: a required key
// missing or of the wrong type, or one bad element of a list, fails the whole reply
// with a FormatError. The screens read the statuses 429 (daily limit of throwing)
// and 410 (already heard) from the ApiException.
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <optional>

namespace velto {

enum class VoiceLetterStatus { floating, delivered, replied, expired, withdrawn };

// A letter the pool offers to the listener.
struct PoolVoiceLetter {
    QString letterId;
    QString senderHandle = QStringLiteral("별빛-00");
    qint64 durationMs = 0;
    QStringList interestTags;

    bool operator==(const PoolVoiceLetter &) const = default;
    static PoolVoiceLetter fromJson(const Json &json);
};

// One of the account's own voice letters.
struct VoiceLetter {
    QString letterId;
    VoiceLetterStatus status = VoiceLetterStatus::floating;
    QString createdAt; // as the service wrote it
    std::optional<QString> replyConvId;

    bool operator==(const VoiceLetter &) const = default;
    static VoiceLetter fromJson(const Json &json);
};

struct VoiceLetterListenResult {
    QString playbackUrl;

    bool operator==(const VoiceLetterListenResult &) const = default;
    static VoiceLetterListenResult fromJson(const Json &json);
};

struct VoiceLetterReplyResult {
    QString conversationId;

    bool operator==(const VoiceLetterReplyResult &) const = default;
    static VoiceLetterReplyResult fromJson(const Json &json);
};

struct ThrowVoiceLetter {
    QString mediaObjectId;
    qint64 durationMs = 0;
    QStringList interestTags;
    std::optional<QString> genderFilter;
    std::optional<QString> ageGroupFilter;
    std::optional<QString> transcript;

    // In the order the service reads them; empty tags and absent texts are left out.
    Json toJson() const;
};

// JSON headers, 10 s to connect, 30 s to receive.
RestOptions voiceLettersRestOptions(const QString &apiBase);

class VoiceLettersApiService : public RestService {
public:
    using RestService::RestService;

    // GET /voice-letters/pool: its "letter", when there is one.
    QCoro::Task<QList<PoolVoiceLetter>> getPool() const;
    // POST /voice-letters.
    QCoro::Task<VoiceLetter> throwLetter(ThrowVoiceLetter letter) const;
    // POST /voice-letters/{id}/listen.
    QCoro::Task<VoiceLetterListenResult> listen(QString letterId) const;
    // POST /voice-letters/{id}/reply {"client_message_id"}: a fresh id each call.
    QCoro::Task<VoiceLetterReplyResult> reply(QString letterId) const;
    // POST /voice-letters/{id}/skip.
    QCoro::Task<> skip(QString letterId) const;
    // POST /voice-letters/{id}/report {"reason"}.
    QCoro::Task<> report(QString letterId, QString reason) const;
    // DELETE /voice-letters/{id}.
    QCoro::Task<> withdraw(QString letterId) const;
    // GET /voice-letters/me.
    QCoro::Task<QList<VoiceLetter>> getMine() const;

    // "c" and the microseconds since the epoch in lower-case hex.
    static QString newClientMessageId();
};

} // namespace velto
