// The golden table of message plaintexts (tests/snapshots/envelopes.json): each case
// is a plaintext as a peer sends it (an object is sent as its compact JSON, a string
// as its text), and what the client shows of it: the decoded content and the chat
// list's preview.
#include "conversation/chat_message.h"
#include "foundation/json.h"
#include "wallet/payment_records.h"

#include "snapshot.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

Json describe(const DecodedEnvelope &d)
{
    Json out = Json::object();
    out["text"] = d.text.toStdString();
    const auto put = [&out](const char *key, const std::optional<QString> &value) {
        if (value)
            out[key] = value->toStdString();
    };
    if (d.media)
        out["media"] = d.media->toJson();
    if (d.replySeq)
        out["replySeq"] = *d.replySeq;
    put("replyPreview", d.replyPreview);
    put("sticker", d.sticker);
    put("stickerId", d.stickerId);
    put("stickerAsset", d.stickerAsset);
    if (d.paymentRequest)
        out["paymentRequest"] = d.paymentRequest->toJson();
    if (d.paymentReceipt)
        out["paymentReceipt"] = d.paymentReceipt->toJson();
    out["preview"] = lastMessagePreview(messageFromDecoded(d)).toStdString();
    return out;
}

} // namespace

TEST(EnvelopeGolden, EveryKindAsPeersSendIt)
{
    checkSnapshot(QStringLiteral("envelopes"), [](const Json &input) {
        const QByteArray plaintext =
            input.is_string() ? QByteArray::fromStdString(input.get<std::string>()) : dumpJson(input);
        return describe(decodeEnvelope(plaintext));
    });
}
