// What a conversation reads from its peer and from the service, on any bytes:
//   - a decrypted message body, through the registry of every kind the application
//     registers (text and media, stickers, payment requests and receipts): it decodes
//     or is refused as not UTF-8, never anything else; every text a row, the chat
//     list, a reply or the sent record shows of it reads; and a record that was read
//     writes back to a body that reads as the same record (forwarding sends it on);
//   - a websocket frame, and the conversation's and the shop's event records read from
//     its payload: a record or a FormatError.
// The first byte picks the path.
#include "commerce/commerce_events.h"
#include "commerce/sticker_kind.h"
#include "conversation/conversation_events.h"
#include "conversation/message_kind_registry.h"
#include "foundation/errors.h"
#include "foundation/ws_envelope.h"
#include "messaging/messaging_events.h"
#include "wallet/payment_kinds.h"

#include "fuzz_seeds.h"

#include <QByteArray>
#include <cstdlib>
#include <functional>

using namespace velto;

namespace {

const MessageKinds &registry()
{
    static const MessageKinds kinds = [] {
        MessageKinds k;
        k.add(stickerKind());
        k.add(paymentRequestKind());
        k.add(paymentReceiptKind());
        return k;
    }();
    return kinds;
}

void readTexts(const ChatMessage &m)
{
    lastMessagePreview(m);
    quotePreview(m);
    sentRecordBody(m);
    messageKindId(m);
    if (const MessageKind *kind = m.content.kind()) {
        for (const MessageKind::Text &text : {kind->pinned, kind->spoken, kind->standIn})
            if (text)
                text(m);
    }
}

void fuzzBody(const QByteArray &plaintext)
{
    DecodedEnvelope decoded;
    try {
        decoded = registry().decode(plaintext);
    } catch (const FormatError &) {
        return; // not UTF-8: the caller shows it as a message that could not be read
    }
    const ChatMessage message = messageFromDecoded(decoded);
    readTexts(message);
    if (decoded.content.isEmpty())
        return;
    const QByteArray again = encodeContent(decoded.content);
    if (registry().decode(again).content != decoded.content)
        std::abort();
}

const std::function<void(const Json &)> kPayloadReaders[] = {
    [](const Json &p) { TypingEvent::fromPayload(p); },
    [](const Json &p) { MessageDeliveredEvent::fromPayload(p); },
    [](const Json &p) { TradeStatusUpdateEvent::fromPayload(p); },
    [](const Json &p) { GiftReceivedEvent::fromPayload(p); },
    [](const Json &p) { ListingExpiredEvent::fromPayload(p); },
};

void fuzzFrame(const QByteArray &frame, uint8_t reader)
{
    try {
        const std::optional<WsFrame> read = parseIncomingFrame(frame);
        if (read)
            kPayloadReaders[reader % std::size(kPayloadReaders)](read->payload);
    } catch (const FormatError &) {
        // the one failure a frame or a record may give
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        if (data[0] & 1)
            fuzzFrame(body, uint8_t(data[0] >> 1));
        else
            fuzzBody(body);
    } catch (...) {
        std::abort();
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    return {
        bytes(
            "\x00{\"t\":\"text\",\"body\":\"hi ||x|| @a\",\"forwarded\":true,\"reply\":{\"seq\":3,\"preview\":\"p\"}}"),
        bytes("\x00{\"t\":\"media\",\"media_id\":\"m1\",\"ck\":\"AAAA\",\"nonce\":\"BBBB\",\"mime\":\"image/jpeg\","
              "\"size\":1024,\"once\":true,\"dur_ms\":1200}"),
        bytes("\x00{\"t\":\"sticker\",\"sticker_id\":\"s1\",\"glyph\":\"x\"}"),
        bytes("\x00{\"t\":\"sticker\",\"asset\":\"wave\"}"),
        bytes("\x00{\"v\":1,\"type\":\"payment_request\",\"address\":\"0xabc\",\"amount\":\"0.5\",\"token\":\"ETH\","
              "\"chainId\":8453,\"memo\":\"m\"}"),
        bytes("\x00{\"v\":1,\"type\":\"payment_receipt\",\"txHash\":\"0xtx\",\"amount\":\"1\",\"token\":\"USDC\","
              "\"chainId\":8453}"),
        bytes("\x00plain text \xed\xa0\x80"),
        bytes("\x01{\"type\":\"typing\",\"envelope_version\":\"1\",\"seq\":1,\"payload\":{\"conversation_id\":\"c\","
              "\"is_typing\":true}}"),
        bytes(
            "\x03{\"type\":\"message_delivered\",\"payload\":{\"conversation_id\":\"c\",\"seq\":7,\"message_id\":\"m\","
            "\"device_id\":\"d\",\"delivered_at\":\"t\"}}"),
        bytes("\x05{\"type\":\"trade_status_update\",\"payload\":{\"order_id\":\"o\",\"status\":\"paid\"}}"),
        bytes(
            "\x07{\"type\":\"gift_received\",\"payload\":{\"grant_id\":\"g\",\"product_id\":\"p\",\"received_at\":\"t\"}}"),
        bytes("\x09{\"type\":\"listing_expired\",\"payload\":{\"listing_id\":\"l\",\"expired_at\":\"t\"}}"),
    };
}
