#pragma once
// The table every kind of message passes: each record written and read back is the
// same record, also when a newer client added keys this one does not know or the
// sender says it shares its reading; a body that names the kind with a key of the
// wrong type is a FormatError of the kind, and the conversation shows it as the
// kind says (whole as text, empty, or the kind without a record).
#include "conversation/message_kind_registry.h"
#include "foundation/json.h"

#include <QList>
#include <gtest/gtest.h>

namespace velto::test {

template <class R>
void expectKindRoundTrips(const MessageKindPtr &kind, const QList<R> &records, const QList<const char *> &wrongTypes)
{
    MessageKinds kinds;
    kinds.add(kind);
    for (const R &record : records) {
        const MessageContent content = MessageContent::of(kind, record);
        const QByteArray plaintext = encodeContent(content);
        SCOPED_TRACE(plaintext.toStdString());
        Json json = parseJson(plaintext);
        const auto read = kind->read(json);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->equals(*content.record()));
        // Through the whole registry too.
        EXPECT_EQ(messageFromDecoded(kinds.decode(plaintext)), messageOf(content));
        // Sent by a device that shares its reading: the same record, which says so.
        ChatMessage sharing = messageOf(content);
        sharing.sharesReading = true;
        EXPECT_EQ(messageFromDecoded(kinds.decode(encodeContent(content, true))), sharing);
        // A newer client's body: keys this client does not know are passed over.
        json["added_later"] = Json::object({{"x", Json::array({1, "two"})}});
        json["v"] = 2;
        EXPECT_TRUE(kind->read(json)->equals(*content.record()));
    }
    for (const char *wrong : wrongTypes) {
        SCOPED_TRACE(wrong);
        EXPECT_THROW(kind->read(parseJson(QByteArray(wrong))), FormatError);
        const DecodedEnvelope shown = kinds.decode(QByteArray(wrong));
        switch (kind->unreadable) {
        case UnreadableBody::Empty:
            EXPECT_EQ(shown, DecodedEnvelope{});
            break;
        case UnreadableBody::Placeholder:
            EXPECT_EQ(shown, (DecodedEnvelope{{}, {}, {}, MessageContent(kind, nullptr)}));
            break;
        case UnreadableBody::WholeText:
            EXPECT_EQ(shown, DecodedEnvelope{QString::fromUtf8(wrong)});
            break;
        }
    }
}

} // namespace velto::test
