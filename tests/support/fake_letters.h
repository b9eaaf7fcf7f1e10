#pragma once
// Letter and daily-thought endpoints of the fake service (bearer on every /v1 route):
//   GET    /v1/glass-letters/pool           floating letters of other accounts
//   POST   /v1/glass-letters                {"body", "tags"?, "filter_gender"?, "filter_age_range"?}
//   DELETE /v1/glass-letters/:id            the author withdraws a floating letter
//   POST   /v1/glass-letters/:id/reply      {"body"}: opens (or finds) the direct conversation of
//                                           the two accounts and pushes "letter_reply_arrived"
//   POST   /v1/glass-letters/:id/report     {"reason"}
//   GET    /v1/glass-letters/me             the bearer's own letters, newest first
//   GET    /v1/voice-letters/pool           {"letter": one floating letter of another account, or null}
//   POST   /v1/voice-letters                the media object must be the bearer's own, uploaded;
//                                           pushes "voice_letter_delivered" to every other account
//   POST   /v1/voice-letters/:id/listen     a playback address on 127.0.0.1 once, then 410
//   POST   /v1/voice-letters/:id/reply      {"client_message_id"}
//   POST   /v1/voice-letters/:id/skip | report {"reason"};  DELETE /v1/voice-letters/:id
//   GET    /v1/voice-letters/me
//   GET    /v1/daily-thoughts/pool          today's thoughts of other accounts
//   POST   /v1/daily-thoughts               {"body", "tag"}; a second one the same day: 429
//   POST   /v1/daily-thoughts/:id/reply | resonate | report
//   GET    /fake-audio/:token               the bytes of a listened letter's recording (no bearer)
// The day is the one of FakeAccounts' clock. Tests reach the state through
// `service.state<FakeLetters>()`.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace velto::test {

class FakeService;

struct FakeGlassLetter {
    QString id;
    QString authorId;
    QString body;
    QStringList tags;
    std::optional<QString> filterGender;
    std::optional<QString> filterAgeRange;
    QString status = QStringLiteral("sent"); // "replied", "expired", "blocked"
    QString createdAt;
    std::optional<QString> conversationId;
    QSet<QString> readBy;
    QList<Json> replies; // every reply body
};

struct FakeVoiceLetter {
    QString id;
    QString authorId;
    QString mediaId;
    qint64 durationMs = 0;
    QStringList tags;
    std::optional<QString> transcript;
    QString status = QStringLiteral("floating");
    QString createdAt;
    std::optional<QString> replyConvId;
    bool listened = false;
    QSet<QString> skippedBy;
};

struct FakeThought {
    QString id;
    QString authorId;
    QString body;
    QString tag;
    QString day; // yyyy-MM-dd of the service's clock
    QString createdAt;
    QSet<QString> resonatedBy;
    QList<Json> replies;
};

struct FakeLetterReport {
    QString kind; // "glass", "voice", "thought"
    QString id;
    QString reporterId;
    QString reason;
};

struct FakeLetters {
    std::deque<FakeGlassLetter> glass;
    std::deque<FakeVoiceLetter> voice;
    std::deque<FakeThought> thoughts;
    QList<FakeLetterReport> reports;
    QHash<QString, QString> playback; // token -> voice letter id
    int nextId = 1;
    // Any status here answers every letter and thought route with it (0: none).
    int failAll = 0;

    FakeGlassLetter *glassById(const QString &id);
    FakeVoiceLetter *voiceById(const QString &id);
    FakeThought *thoughtById(const QString &id);
};

// The test hooks: a letter's time runs out, and its author hears of it.
void expireFakeGlassLetter(FakeService &service, const QString &letterId);
void expireFakeVoiceLetter(FakeService &service, const QString &letterId);

} // namespace velto::test
