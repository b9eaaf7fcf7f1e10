/*
 * Reads the service's conversation, message, reaction and read-state records from JSON, and builds
 * the bodies for sending, editing and reporting messages. The readers keep only the fields their
 * records hold but still require the others, so a reply missing one of them fails. The list
 * readers go through readJsonList under a label. Message bodies carry each recipient device's
 * ciphertext as unpadded base64url.
 */
#include "messaging/conversation_records.h"

#include "foundation/codec.h"
#include "messaging/record_reading.h"

namespace velto {

ConversationListItem ConversationListItem::fromJson(const Json &json)
{
    const JsonReader r(json, "ConversationListItem");
    ConversationListItem item;
    item.conversationId = r.reqString("conversation_id");
    item.type = r.reqString("type");
    // A missing last_message_seq reads as 0, while a missing pinned_seq stays none.
    item.lastMessageSeq = r.optNumberAsInt("last_message_seq").value_or(0);
    item.lastActivityAt = r.reqString("last_activity_at");
    r.optNumberAsInt("member_count");
    item.isArchived = r.boolOr("is_archived", false);
    item.pinnedSeq = r.optNumberAsInt("pinned_seq");
    return item;
}

QList<ConversationListItem> ConversationListItem::listFromBody(const QByteArray &body)
{
    return readJsonList<ConversationListItem>(body, "conversations", &ConversationListItem::fromJson);
}

ConversationCreated ConversationCreated::fromJson(const Json &json)
{
    const JsonReader r(json, "ConversationCreated");
    // Only the id is kept; type, space and creation time must still be present.
    ConversationCreated created{r.reqString("conversation_id")};
    r.reqString("type");
    r.reqString("space_id");
    r.reqString("created_at");
    r.optBool("is_e2e");
    return created;
}

ReactionSummary ReactionSummary::fromJson(const Json &json)
{
    const JsonReader r(json, "ReactionSummary");
    ReactionSummary s;
    s.emoji = r.reqString("emoji");
    s.count = reqNumber(r, "count");
    s.mine = r.boolOr("mine", false);
    return s;
}

MessageEnvelopeItem MessageEnvelopeItem::fromJson(const Json &json)
{
    const JsonReader r(json, "MessageEnvelopeItem");
    MessageEnvelopeItem m;
    m.messageId = r.reqString("message_id");
    // seq, message_id and created_at are required; msg_type must be present but is dropped.
    m.seq = reqNumber(r, "seq");
    r.reqString("msg_type");
    m.createdAt = r.reqString("created_at");
    m.ciphertext = r.optString("ciphertext");
    m.ciphertextType = r.optNumberAsInt("ciphertext_type");
    // Reactions are optional, but each one present must read as a ReactionSummary, or the whole
    // message fails.
    if (const Json *reactions = r.optArray("reactions")) {
        m.reactions.reserve(qsizetype(reactions->size()));
        for (const Json &reaction : *reactions)
            m.reactions.append(ReactionSummary::fromJson(reaction));
    }
    // Both flags read as false when absent.
    m.isDeleted = r.boolOr("is_deleted", false);
    m.isEdited = r.boolOr("is_edited", false);
    r.optString("edited_at");
    return m;
}

QList<MessageEnvelopeItem> MessageEnvelopeItem::listFromBody(const QByteArray &body)
{
    return readJsonList<MessageEnvelopeItem>(body, "messages", &MessageEnvelopeItem::fromJson);
}

SendMessageResult SendMessageResult::fromJson(const Json &json)
{
    const JsonReader r(json, "SendMessageResult");
    SendMessageResult result;
    result.messageId = r.reqString("message_id");
    result.seq = reqNumber(r, "seq");
    r.reqString("created_at");
    return result;
}

ReadStateItem ReadStateItem::fromJson(const Json &json)
{
    const JsonReader r(json, "ReadStateItem");
    const QString spaceId = r.reqString("space_id");
    return ReadStateItem{reqNumber(r, "last_read_seq"), spaceId};
}

QList<ReadStateItem> ReadStateItem::listFromBody(const QByteArray &body)
{
    return readJsonList<ReadStateItem>(body, "read state", &ReadStateItem::fromJson);
}

Json EncryptedEnvelope::toJson() const
{
    Json j = Json::object();
    j["recipient_device_id"] = ss(recipientDeviceId);
    // The bytes are sent as base64url without padding.
    j["ciphertext"] = ss(base64UrlNoPad(ciphertext));
    // 3 marks a pre-key message and 1 any other.
    j["ciphertext_type"] = isPreKey ? 3 : 1;
    return j;
}

namespace {
// The envelopes keep the order they are given in.
Json envelopeList(const QList<EncryptedEnvelope> &envelopes)
{
    Json list = Json::array();
    for (const EncryptedEnvelope &e : envelopes)
        list.push_back(e.toJson());
    return list;
}
} // namespace

Json sendMessageBody(const QString &clientMessageId, const QList<EncryptedEnvelope> &envelopes,
                     const std::optional<QString> &frankTag)
{
    Json body = Json::object();
    body["client_message_id"] = ss(clientMessageId);
    // Whatever the plaintext carries (text, media, sticker, payment), the service
    // sees one kind of message.
    body["msg_type"] = "text";
    body["envelopes"] = envelopeList(envelopes);
    // frank_tag is left out when not given, and never sent as null.
    if (frankTag)
        body["frank_tag"] = ss(*frankTag);
    return body;
}

Json editMessageBody(const QList<EncryptedEnvelope> &envelopes)
{
    Json body = Json::object();
    body["envelopes"] = envelopeList(envelopes);
    return body;
}

Json reportMessageBody(const QString &reason, const std::optional<QString> &reportedAccountId,
                       const std::optional<QString> &evidence, const std::optional<FrankingProof> &franking)
{
    Json body = Json::object();
    body["reason"] = ss(reason);
    // Each optional field is left out when absent rather than sent empty.
    if (reportedAccountId)
        body["reported_account_id"] = ss(*reportedAccountId);
    if (evidence)
        body["evidence"] = ss(*evidence);
    if (franking)
        body["franking"] = franking->toJson();
    return body;
}

QList<QString> memberAccountIdsFromBody(const QByteArray &body)
{
    // Members without an account_id read as none and are dropped below; the rest keep the order of
    // the body.
    const QList<std::optional<QString>> all =
        readJsonList<std::optional<QString>>(body, "conversation members", [](const Json &member) {
            return JsonReader(member, "ConversationMember").optString("account_id");
        });
    QList<QString> out;
    for (const auto &id : all)
        if (id)
            out.append(*id);
    return out;
}

} // namespace velto
