// The records of the conversations, contacts and albums clients: good and bad replies
// read strictly, and the bodies the client sends.
#include "messaging/albums_api_service.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_records.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

// Parses a JSON literal for the single-object readers below.
Json j(const char *text) { return parseJson(QByteArray(text)); }

// Each bad body must raise FormatError; the trace names the body that failed to raise it.
template <class Read>
void expectFormatError(Read read, const char *body)
{
    SCOPED_TRACE(body);
    EXPECT_THROW(read(QByteArray(body)), FormatError);
}

} // namespace

TEST(ConversationRecords, ListRowsTakeTheirDefaultsAndOneBadRowFailsTheList)
{
    // The first row omits every optional field. The second gives a fractional seq, a member_count
    // and an unknown key; member_count and the unknown key are not part of the record.
    const auto rows = ConversationListItem::listFromBody(
        R"([{"conversation_id":"c1","type":"direct","last_activity_at":"2026-01-01T00:00:00Z"},
            {"conversation_id":"c2","type":"group","last_message_seq":12.9,"last_activity_at":"t","member_count":3,
             "is_archived":true,"pinned_seq":4,"unknown":{"kept":"out"}}])");
    ASSERT_EQ(rows.size(), 2);
    // Defaults for missing fields: last message seq 0, not archived, no pinned seq.
    EXPECT_EQ(rows[0], (ConversationListItem{"c1", "direct", 0, "2026-01-01T00:00:00Z", false, std::nullopt}));
    // A seq of 12.9 is read as 12.
    EXPECT_EQ(rows[1], (ConversationListItem{"c2", "group", 12, "t", true, 4}));
    // Both a JSON null and an empty body read as an empty list rather than an error.
    EXPECT_TRUE(ConversationListItem::listFromBody("null").isEmpty());
    EXPECT_TRUE(ConversationListItem::listFromBody("").isEmpty());

    const auto read = [](const QByteArray &b) { return ConversationListItem::listFromBody(b); };
    // Each body breaks one rule: a bare object instead of a list, a missing required field, a
    // field of the wrong JSON type, one bad item after a good one (which fails the whole list), a
    // seq too large to hold, a lone surrogate, truncated JSON, and bytes that are not JSON at all.
    for (const char *bad :
         {R"({"conversation_id":"c1"})",                                       // not a list
          R"([{"conversation_id":"c1","type":"direct"}])",                     // no last_activity_at
          R"([{"conversation_id":1,"type":"direct","last_activity_at":"t"}])", // id not text
          R"([{"conversation_id":"c","type":"direct","last_activity_at":"t","member_count":"3"}])",
          R"([{"conversation_id":"c","type":"direct","last_activity_at":"t","is_archived":"yes"}])",
          R"([{"conversation_id":"c","type":"direct","last_activity_at":"t","pinned_seq":true}])",
          R"([{"conversation_id":"c","type":"direct","last_activity_at":"t"}, 7])", // a bad second item
          R"([{"conversation_id":"c","type":"direct","last_activity_at":"t","last_message_seq":1e300}])",
          R"([{"conversation_id":"c\ud800","type":"direct","last_activity_at":"t"}])", // lone surrogate
          "[1,2", "\xff\xfe"})
        expectFormatError(read, bad);
}

TEST(ConversationRecords, MessageItemsAndTheSmallReplies)
{
    // The first item uses every optional field; a reaction without `mine` reads as false. The
    // second item is a deleted message with no ciphertext.
    const auto items = MessageEnvelopeItem::listFromBody(
        R"([{"message_id":"m1","seq":3,"msg_type":"text","created_at":"t","ciphertext":"AQID","ciphertext_type":3,
             "reactions":[{"emoji":"👍","count":2,"mine":true},{"emoji":"😂","count":1}],"is_edited":true,
             "edited_at":"t2"},
            {"message_id":"m2","seq":4,"msg_type":"text","created_at":"t","is_deleted":true}])");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].ciphertext, QStringLiteral("AQID"));
    EXPECT_EQ(items[0].ciphertextType, 3);
    EXPECT_EQ(items[0].reactions, (QList<ReactionSummary>{{"👍", 2, true}, {"😂", 1, false}}));
    EXPECT_TRUE(items[0].isEdited);
    // A missing ciphertext leaves both the text and its type empty rather than defaulted.
    EXPECT_EQ(items[1].ciphertext, std::nullopt);
    EXPECT_EQ(items[1].ciphertextType, std::nullopt);
    EXPECT_TRUE(items[1].reactions.isEmpty());
    EXPECT_TRUE(items[1].isDeleted);

    const auto read = [](const QByteArray &b) { return MessageEnvelopeItem::listFromBody(b); };
    // Bodies that each break one field: msg_type missing, seq as text, reactions as an object, a
    // reaction without a count, edited_at as a number, and ciphertext as an array.
    for (const char *bad :
         {R"([{"message_id":"m","seq":1,"created_at":"t"}])", // no msg_type
          R"([{"message_id":"m","seq":"1","msg_type":"text","created_at":"t"}])",
          R"([{"message_id":"m","seq":1,"msg_type":"text","created_at":"t","reactions":{}}])",
          R"([{"message_id":"m","seq":1,"msg_type":"text","created_at":"t","reactions":[{"emoji":"x"}]}])",
          R"([{"message_id":"m","seq":1,"msg_type":"text","created_at":"t","edited_at":5}])",
          R"([{"message_id":"m","seq":1,"msg_type":"text","created_at":"t","ciphertext":[]}])"})
        expectFormatError(read, bad);

    // Only message_id and seq are kept, yet created_at is still required: without it the reply is
    // refused.
    EXPECT_EQ(SendMessageResult::fromJson(j(R"({"message_id":"m","seq":9,"created_at":"t"})")),
              (SendMessageResult{"m", 9}));
    EXPECT_THROW(SendMessageResult::fromJson(j(R"({"message_id":"m","seq":9})")), FormatError);
    // Only the conversation id is kept, but the same reply without space_id and is_e2e is refused,
    // and so is null.
    EXPECT_EQ(ConversationCreated::fromJson(j(R"({"conversation_id":"c","type":"direct","space_id":"s",
                                                  "created_at":"t","is_e2e":true})")),
              (ConversationCreated{"c"}));
    EXPECT_THROW(ConversationCreated::fromJson(j(R"({"conversation_id":"c","type":"direct","created_at":"t"})")),
                 FormatError);
    EXPECT_THROW(ConversationCreated::fromJson(j("null")), FormatError);
    // A read state keeps its seq and its space id, and the space id is required.
    EXPECT_EQ(ReadStateItem::listFromBody(R"([{"space_id":"s","last_read_seq":5}])"), (QList<ReadStateItem>{{5, "s"}}));
    EXPECT_THROW(ReadStateItem::listFromBody(R"([{"last_read_seq":5}])"), FormatError);
    // Members without an account id are skipped; the others keep their order.
    EXPECT_EQ(
        memberAccountIdsFromBody(R"([{"account_id":"b"},{"space_id":"x"},{"account_id":null},{"account_id":"a"}])"),
        (QList<QString>{"b", "a"}));
    // An account id of the wrong type fails the whole reply instead of being skipped, while a null
    // body gives an empty list.
    EXPECT_THROW(memberAccountIdsFromBody(R"([{"account_id":5}])"), FormatError);
    EXPECT_TRUE(memberAccountIdsFromBody("null").isEmpty());
}

TEST(ConversationRecords, BodiesKeepTheirKeyOrderAndOmitWhatIsMissing)
{
    // The first envelope is binary and a prekey message, the second is plain text and not a prekey
    // message.
    const QList<EncryptedEnvelope> envelopes{{"dev-b", QByteArray("\xfb\xff", 2), true},
                                             {"dev-a", QByteArray("abcd"), false}};
    // Keys come out in a fixed order. Ciphertext uses the URL-safe alphabet without padding, which
    // is why the two bytes encode as "-_8". The prekey flag maps to ciphertext_type 3 and its
    // absence to 1, and with no frank tag the frank_tag key is left out.
    EXPECT_EQ(dumpJson(sendMessageBody("cm-1", envelopes, std::nullopt)),
              R"({"client_message_id":"cm-1","msg_type":"text","envelopes":[)"
              R"({"recipient_device_id":"dev-b","ciphertext":"-_8","ciphertext_type":3},)"
              R"({"recipient_device_id":"dev-a","ciphertext":"YWJjZA","ciphertext_type":1}]})");
    // Empty envelopes still give an empty array, and a given frank tag is written last, unchanged.
    EXPECT_EQ(dumpJson(sendMessageBody("cm-1", {}, QStringLiteral("dGFn"))),
              R"({"client_message_id":"cm-1","msg_type":"text","envelopes":[],"frank_tag":"dGFn"})");
    // An edit body holds only the envelopes, in the same per-envelope form as a send.
    EXPECT_EQ(dumpJson(editMessageBody(envelopes.mid(1))),
              R"({"envelopes":[{"recipient_device_id":"dev-a","ciphertext":"YWJjZA","ciphertext_type":1}]})");
    // Each optional report field is left out when empty, leaving only the reason.
    EXPECT_EQ(dumpJson(reportMessageBody("spam", std::nullopt, std::nullopt, std::nullopt)), R"({"reason":"spam"})");
    // The franking proof becomes a nested object of the opening key and plaintext, both already
    // base64url.
    EXPECT_EQ(dumpJson(reportMessageBody("abuse", QStringLiteral("acc"), QStringLiteral("ZXY"),
                                         FrankingProof{"a2V5", "cHQ"})),
              R"({"reason":"abuse","reported_account_id":"acc","evidence":"ZXY",)"
              R"("franking":{"opening_key_b64":"a2V5","plaintext_b64":"cHQ"}})");
}

TEST(ContactRecords, EntriesInvitesAndRedeems)
{
    const auto contacts = ContactEntry::listFromBody(
        R"([{"account_id":"a","added_at":"t"},{"account_id":"b","username":"bo","added_at":"t","blocked":true,
             "muted_until":"t2"}])");
    // Username is optional and blocked defaults to false; muted_until is read but not kept.
    EXPECT_EQ(contacts, (QList<ContactEntry>{{"a", std::nullopt, false}, {"b", QStringLiteral("bo"), true}}));
    const auto read = [](const QByteArray &b) { return ContactEntry::listFromBody(b); };
    // Rejected: a missing added_at, blocked as a number, muted_until as a boolean, and an object
    // where a list is expected.
    for (const char *bad : {R"([{"account_id":"a"}])", R"([{"account_id":"a","added_at":"t","blocked":1}])",
                            R"([{"account_id":"a","added_at":"t","muted_until":false}])", R"({})"})
        expectFormatError(read, bad);

    // The boolean flags are checked but not kept; kt_verified as text fails the list.
    EXPECT_EQ(ContactSearchResult::listFromBody(R"([{"account_id":"a","verified_badge":true,"kt_verified":false}])"),
              (QList<ContactSearchResult>{{"a", std::nullopt}}));
    EXPECT_THROW(ContactSearchResult::listFromBody(R"([{"account_id":"a","kt_verified":"no"}])"), FormatError);

    const Json invite = j(R"({"invite_id":"i","token":"tok","invite_url":"u","invite_code":"123","expires_at":"t",
                             "max_uses":1,"created_at":"t"})");
    // Only the token and the code are kept, yet the loop below shows every one of the seven keys
    // is required.
    EXPECT_EQ(ContactInviteResponse::fromJson(invite), (ContactInviteResponse{"tok", "123"}));
    for (const char *key :
         {"invite_id", "token", "invite_url", "invite_code", "expires_at", "max_uses", "created_at"}) {
        Json missing = invite;
        missing.erase(key);
        EXPECT_THROW(ContactInviteResponse::fromJson(missing), FormatError) << key;
    }
    // A redeem reply must carry a contact object that is itself a valid entry: a bare flag, or a
    // contact without added_at, is refused.
    EXPECT_NO_THROW(ContactInviteRedeemResponse::fromJson(j(R"({"contact":{"account_id":"a","added_at":"t"}})")));
    EXPECT_THROW(ContactInviteRedeemResponse::fromJson(j(R"({"mutual_contact_added":true})")), FormatError);
    EXPECT_THROW(ContactInviteRedeemResponse::fromJson(j(R"({"contact":{"account_id":"a"}})")), FormatError);
}

TEST(AlbumRecords, TitlesRoundTripAndUndecodableOnesShowAsReceived)
{
    // One- and two-character titles lead to different leftover lengths in the encoding; in every
    // case the encoded form has no '=' padding and decodes back to the title.
    for (const QString &title : {QStringLiteral("우리 가족 여행 🌊"), QStringLiteral("a"), QStringLiteral("ab")}) {
        const QString encoded = encodeAlbumTitle(title);
        EXPECT_FALSE(encoded.contains(QLatin1Char('=')));
        EXPECT_EQ(decodeAlbumTitle(encoded), title);
    }
    // A title that is not base64url, or does not decode to UTF-8, is shown as received. "abcde"
    // has five characters, a length no unpadded base64 text can have, so it also falls back.
    EXPECT_EQ(decodeAlbumTitle(QStringLiteral("not base64!")), QStringLiteral("not base64!"));
    EXPECT_EQ(decodeAlbumTitle(QStringLiteral("_w")), QStringLiteral("_w")); // 0xff: not UTF-8
    EXPECT_EQ(decodeAlbumTitle(QStringLiteral("abcde")), QStringLiteral("abcde"));

    const auto albums = AlbumOut::listFromBody(
        R"([{"album_id":"a1","conversation_id":"c","created_by_space_id":"s","created_at":"t","title":"7Jes7ZaJ"},
            {"album_id":"a2","conversation_id":"c","created_by_space_id":"s","created_at":"t","item_count":4}])");
    // The title is decoded, a missing title stays empty, and item_count defaults to 0.
    EXPECT_EQ(albums, (QList<AlbumOut>{{"a1", QStringLiteral("여행"), "t", 0}, {"a2", std::nullopt, "t", 4}}));
    // created_by_space_id is required, and a title must be text.
    EXPECT_THROW(AlbumOut::listFromBody(R"([{"album_id":"a","conversation_id":"c","created_at":"t"}])"), FormatError);
    EXPECT_THROW(
        AlbumOut::listFromBody(
            R"([{"album_id":"a","conversation_id":"c","created_by_space_id":"s","created_at":"t","title":1}])"),
        FormatError);

    const Json detail = j(R"({"album_id":"a","conversation_id":"c","created_by_space_id":"s","created_at":"t",
        "items":[{"item_id":"i1","media_id":"m1","added_by_space_id":"s","added_at":"t"},
                 {"item_id":"i2","media_id":"m2","added_by_space_id":"s","sort_order":2,"added_at":"t"}]})");
    // sort_order is optional on an item and is not kept.
    EXPECT_EQ(AlbumDetailOut::fromJson(detail).items, (QList<AlbumItemOut>{{"i1", "m1"}, {"i2", "m2"}}));
    Json noItems = detail;
    noItems.erase("items");
    // A detail without an items key reads as having no items, yet one item missing added_at fails
    // the whole detail.
    EXPECT_TRUE(AlbumDetailOut::fromJson(noItems).items.isEmpty());
    Json badItem = detail;
    badItem["items"][1].erase("added_at");
    EXPECT_THROW(AlbumDetailOut::fromJson(badItem), FormatError);
}
