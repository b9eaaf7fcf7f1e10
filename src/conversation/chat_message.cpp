#include "conversation/chat_message.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

namespace velto {

QString ChatMessage::previewText() const { return media ? QStringLiteral("사진") : text; }

namespace {

QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("the plaintext is not valid UTF-8"));
    return text;
}

// The kinds told by "t"; none when the object is not one of them or is mistyped.
std::optional<DecodedEnvelope> decodeKind(const Json &json)
{
    const auto t = json.find("t");
    if (t == json.end() || !t->is_string())
        return std::nullopt;
    const std::string kind = t->get<std::string>();
    DecodedEnvelope out;
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return std::nullopt;
        if (!it->is_string())
            throw FormatError(QStringLiteral("mistyped key"));
        return qs(it->get<std::string>());
    };
    try {
        if (kind == "media") {
            out.media = MediaRef::fromJson(json);
            return out;
        }
        if (kind == "sticker") {
            if (const auto asset = text("asset"))
                out.stickerAsset = asset;
            else if (const auto id = text("sticker_id"))
                out.stickerId = id;
            else
                out.sticker = text("glyph").value_or(QString());
            return out;
        }
        if (kind == "text") {
            const QString body = text("body").value_or(QString());
            bool forwarded = false;
            if (const auto f = json.find("forwarded"); f != json.end() && !f->is_null()) {
                if (!f->is_boolean())
                    return std::nullopt;
                forwarded = f->get<bool>();
            }
            out.text = forwarded ? QStringLiteral("↪ 전달된 메시지\n") + body : body;
            if (const auto reply = json.find("reply"); reply != json.end() && reply->is_object()) {
                if (const auto seq = reply->find("seq"); seq != reply->end() && !seq->is_null()) {
                    if (!seq->is_number_integer())
                        return std::nullopt;
                    out.replySeq = seq->get<qint64>();
                }
                if (const auto preview = reply->find("preview"); preview != reply->end() && !preview->is_null()) {
                    if (!preview->is_string())
                        return std::nullopt;
                    out.replyPreview = qs(preview->get<std::string>());
                }
            }
            return out;
        }
    } catch (const VeltoError &) {
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

DecodedEnvelope decodeEnvelope(const QByteArray &plaintext)
{
    const QString whole = strictUtf8(plaintext);
    Json json;
    try {
        json = parseJson(plaintext, JsonLimits::frame());
    } catch (const VeltoError &) {
        return DecodedEnvelope{whole};
    }
    if (!json.is_object())
        return DecodedEnvelope{whole};
    if (const auto type = json.find("type"); type != json.end() && type->is_string()) {
        const std::string kind = type->get<std::string>();
        if (kind == "payment_request" || kind == "payment_receipt") {
            DecodedEnvelope out;
            try {
                if (kind == "payment_request")
                    out.paymentRequest = PaymentRequest::fromJson(json);
                else
                    out.paymentReceipt = PaymentReceipt::fromJson(json);
            } catch (const VeltoError &) {
                // A payment object that does not read shows as an empty bubble.
            }
            return out;
        }
    }
    if (std::optional<DecodedEnvelope> decoded = decodeKind(json))
        return *decoded;
    return DecodedEnvelope{whole};
}

ChatMessage messageFromDecoded(const DecodedEnvelope &d)
{
    ChatMessage m;
    m.text = d.text;
    m.media = d.media;
    m.replySeq = d.replySeq;
    m.replyPreview = d.replyPreview;
    m.sticker = d.sticker;
    m.stickerId = d.stickerId;
    m.stickerAsset = d.stickerAsset;
    m.paymentRequest = d.paymentRequest;
    m.paymentReceipt = d.paymentReceipt;
    return m;
}

QString lastMessagePreview(const ChatMessage &m)
{
    if (m.paymentRequest)
        return QStringLiteral("결제 요청");
    if (m.paymentReceipt)
        return QStringLiteral("결제 영수증");
    if (m.sticker)
        return *m.sticker;
    if (m.media)
        return QStringLiteral("사진");
    return m.text;
}

QString formatTime(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const int h = local.time().hour();
    const int m = local.time().minute();
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1 %2:%3")
        .arg(h < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(twelve)
        .arg(m, 2, 10, QLatin1Char('0'));
}

QDateTime parseSentTime(const QString &iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(iso, Qt::ISODate);
    return t;
}

QString formatTime(const QString &iso) { return formatTime(parseSentTime(iso)); }

void setMessageTime(ChatMessage &message, const QDateTime &time)
{
    message.time = formatTime(time);
    message.sentAt = time;
}

void setMessageTime(ChatMessage &message, const QString &iso) { setMessageTime(message, parseSentTime(iso)); }

QString mimeForPath(const QString &path)
{
    const QString p = path.toLower();
    if (p.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (p.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (p.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (p.endsWith(QLatin1String(".heic")))
        return QStringLiteral("image/heic");
    return QStringLiteral("image/jpeg");
}

QString generateClientId(qint64 nowMicros) { return QStringLiteral("c") + QString::number(nowMicros, 16); }

} // namespace velto
