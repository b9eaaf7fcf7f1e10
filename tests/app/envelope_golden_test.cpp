// The golden table of message plaintexts (tests/snapshots/envelopes.json), read with
// the kinds every area registers: each case is a plaintext as a peer sends it (an
// object is sent as its compact JSON, a string as its text), and what the client
// makes of it: the kind and its record as written back, the text, the reply, and
// the chat list's line and a reply's quote.
#include "commerce/commerce_module.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "foundation/app_container.h"
#include "foundation/json.h"
#include "wallet/wallet_module.h"

#include "snapshot.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

Json describe(const DecodedEnvelope &d)
{
    const ChatMessage shown = messageFromDecoded(d);
    Json out = Json::object();
    out["kind"] = messageKindId(shown).toStdString();
    if (const MessageKind *kind = d.content.kind(); kind && d.content.record())
        out["record"] = kind->write(*d.content.record());
    out["text"] = d.text.toStdString();
    if (d.replySeq)
        out["replySeq"] = *d.replySeq;
    if (d.replyPreview)
        out["replyPreview"] = d.replyPreview->toStdString();
    out["preview"] = lastMessagePreview(shown).toStdString();
    out["quote"] = quotePreview(shown).toStdString();
    return out;
}

} // namespace

TEST(EnvelopeGolden, EveryKindAsPeersSendIt)
{
    AppContainer c;
    registerWalletMessageKinds(c);
    registerCommerceMessageKinds(c);
    const std::shared_ptr<MessageKinds> kinds = messageKindsProvider(c);
    checkSnapshot(QStringLiteral("envelopes"), [&](const Json &input) {
        const QByteArray plaintext =
            input.is_string() ? QByteArray::fromStdString(input.get<std::string>()) : dumpJson(input);
        return describe(kinds->decode(plaintext));
    });
}
