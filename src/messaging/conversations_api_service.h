#pragma once
// The one REST client of conversations and messages. The service sees ciphertexts
// and metadata only. Every call carries the bearer of the session the client was
// built over (a StateError "No access token — not authenticated" before any request
// without one); failures of the transport are ApiException with status and body,
// and no status gets a meaning of its own here. Ids go into paths as one
// percent-encoded segment each. Nothing is retried, queued or deduplicated.
#include "core/rest_service.h"
#include "messaging/conversation_records.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

class ConversationsApiService : public RestService {
public:
    static constexpr int kListLimit = 50;
    static constexpr int kPageLimit = 50;

    using RestService::RestService;

    // GET /conversations?limit=50, in the service's order.
    QCoro::Task<QList<ConversationListItem>> listConversations() const;
    // POST /conversations {"type": "direct", "recipient_account_id"}.
    QCoro::Task<ConversationCreated> createDirectConversation(QString recipientAccountId) const;
    // POST /conversations/self without a body: the note-to-self conversation.
    QCoro::Task<ConversationCreated> getOrCreateSelfConversation() const;
    // GET /conversations/{id}/messages?limit=50&direction=...[&cursor=n]. Without a
    // cursor and "before": the newest 50; "after" with a cursor: at most 50 after it.
    // A smaller `limit` asks for fewer.
    QCoro::Task<QList<MessageEnvelopeItem>> fetchMessages(QString conversationId,
                                                          std::optional<qint64> cursor = std::nullopt,
                                                          QString direction = QStringLiteral("before"),
                                                          int limit = kPageLimit) const;
    // POST /conversations/{id}/messages with the envelopes in the caller's order.
    QCoro::Task<SendMessageResult> sendEncryptedMessage(QString clientMessageId, QString conversationId,
                                                        QList<EncryptedEnvelope> envelopes,
                                                        std::optional<QString> frankTag = std::nullopt) const;
    // PATCH /conversations/{id}/messages/{seq} {"envelopes"}.
    QCoro::Task<> editMessage(QString conversationId, QList<EncryptedEnvelope> envelopes, qint64 seq) const;
    // DELETE /conversations/{id}/messages/{seq}.
    QCoro::Task<> deleteMessage(QString conversationId, qint64 seq) const;
    // POST /conversations/{id}/messages/{message id}/report.
    QCoro::Task<> reportMessage(QString conversationId, QString messageId, QString reason,
                                std::optional<QString> reportedAccountId = std::nullopt,
                                std::optional<QString> evidence = std::nullopt,
                                std::optional<FrankingProof> franking = std::nullopt) const;
    // POST /conversations/{id}/messages/{seq}/reactions {"emoji"}: replaces the
    // account's reaction on that message.
    QCoro::Task<> addReaction(QString conversationId, QString emoji, qint64 seq) const;
    // DELETE /conversations/{id}/messages/{seq}/reactions: removes the account's reaction.
    QCoro::Task<> removeReaction(QString conversationId, qint64 seq) const;
    // GET /conversations/{id}/read-state.
    QCoro::Task<QList<ReadStateItem>> fetchReadState(QString conversationId) const;
    // POST /conversations/{id}/read {"seq"}: the reply's "last_read_seq", else `seq`.
    QCoro::Task<qint64> markRead(QString conversationId, qint64 seq) const;
    // PUT /conversations/{id}/pin {"seq": n or null}: the reply's "pinned_seq", if any.
    QCoro::Task<std::optional<qint64>> setPin(QString conversationId, std::optional<qint64> seq) const;
    // PUT /conversations/{id}/disappearing {"ttl_seconds": n or null}: the reply's
    // "disappearing_ttl_seconds", if any.
    QCoro::Task<std::optional<qint64>> setDisappearing(QString conversationId, std::optional<qint64> ttlSeconds) const;
    // GET /conversations/{id}/members: each member's "account_id" in order.
    QCoro::Task<QList<QString>> fetchMemberAccountIds(QString conversationId) const;

    static QString conversationPath(const QString &conversationId);
};

// What `conversationsApiServiceProvider` builds for the active space.
std::shared_ptr<ConversationsApiService> buildConversationsApiService(VeltoSpace activeSpace,
                                                                      const SpaceSessionService &spaces,
                                                                      RestOptions options);

} // namespace velto
