#include "conversation/conversation_kinds.h"

namespace velto {

namespace {

const QString kMediaPreview = QStringLiteral("사진");

// A key that is absent or null reads as none; one of another type does not read.
std::optional<QString> optionalText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatError(QStringLiteral("TextBody.%1: not a text").arg(QLatin1String(key)));
    return qs(it->get<std::string>());
}

// Whole seconds, with minutes unpadded and seconds padded to two digits: 125000 ms gives 125 s,
// which gives "2:05"; a leftover fraction of a second is dropped.
QString durationText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TextBody TextBody::fromJson(const Json &json)
{
    TextBody out;
    out.body = optionalText(json, "body").value_or(QString());
    // Only a real boolean is taken; null is the same as absent and leaves `forwarded` false.
    if (const auto f = json.find("forwarded"); f != json.end() && !f->is_null()) {
        if (!f->is_boolean())
            throw FormatError(QStringLiteral("TextBody.forwarded: not a boolean"));
        out.forwarded = f->get<bool>();
    }
    // A "reply" that is not an object is not a reply.
    if (const auto reply = json.find("reply"); reply != json.end() && reply->is_object()) {
        // The seq must be a JSON integer: a number such as 3.5 throws rather than being rounded.
        if (const auto seq = reply->find("seq"); seq != reply->end() && !seq->is_null()) {
            if (!seq->is_number_integer())
                throw FormatError(QStringLiteral("TextBody.reply.seq: not an integer"));
            out.replySeq = seq->get<qint64>();
        }
        // The preview is read even when the seq is absent, but `toJson` writes it out only
        // alongside a seq.
        out.replyPreview = optionalText(*reply, "preview");
    }
    return out;
}

// Writes "forwarded" only when true and "reply" only when a reply seq exists, so a preview without
// a seq does not survive a round trip through `fromJson`.
Json TextBody::toJson() const
{
    Json j = Json::object();
    j["t"] = "text";
    j["body"] = ss(body);
    if (forwarded)
        j["forwarded"] = true;
    if (replySeq) {
        Json r = Json::object();
        r["seq"] = *replySeq;
        if (replyPreview)
            r["preview"] = ss(*replyPreview);
        j["reply"] = std::move(r);
    }
    return j;
}

const MessageKindPtr &textKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("text");
        k.tag = QStringLiteral("text");
        // A text message is its words: nothing is kept besides them.
        k.apply = [](const MessageContent &content, DecodedEnvelope &out) {
            const TextBody &t = *content.as<TextBody>();
            // A forwarded text gets a marker line in front of its body; the stored body itself
            // stays unchanged.
            out.text = t.forwarded ? QStringLiteral("↪ 전달된 메시지\n") + t.body : t.body;
            out.replySeq = t.replySeq;
            out.replyPreview = t.replyPreview;
        };
        // `define` ties the kind to the TextBody type together with its reader and writer.
        return MessageKind::define<TextBody>(std::move(k), &TextBody::fromJson, &TextBody::toJson);
    }();
    return kind;
}

const MessageKindPtr &mediaKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("media");
        k.tag = QStringLiteral("media");
        // Preview, quote and sent body are the same fixed text whatever the media's type.
        k.preview = [](const ChatMessage &) { return kMediaPreview; };
        k.quote = [](const ChatMessage &) { return kMediaPreview; };
        k.sentBody = [](const ChatMessage &) { return kMediaPreview; };
        // Pins tell voice apart by an "audio/" MIME type; everything else gets the media preview
        // text.
        k.pinned = [](const ChatMessage &m) {
            return mediaOf(m)->mime.startsWith(QLatin1String("audio/")) ? QStringLiteral("음성 메시지") : kMediaPreview;
        };
        k.spoken = [](const ChatMessage &m) { return spokenMedia(m, *mediaOf(m)); };
        // The checks run in order, voice, then view-once, then image, then anything else: for
        // example, an "application/pdf" of 2048 bytes shows its MIME type and "2 KB".
        k.standIn = [](const ChatMessage &m) {
            const MediaRef &ref = *mediaOf(m);
            if (ref.isVoice())
                return QStringLiteral("🎤 음성 메시지 ") + durationText(ref.durationMs.value_or(0));
            if (ref.viewOnce)
                return QStringLiteral("1회보기 사진");
            return ref.mime.startsWith(QLatin1String("image/"))
                       ? kMediaPreview
                       : QStringLiteral("%1 · %2").arg(ref.mime, mediaSizeLabel(ref.size));
        };
        return MessageKind::define<MediaRef>(std::move(k), &MediaRef::fromJson, &MediaRef::toJson);
    }();
    return kind;
}

MessageContent textContent(TextBody body) { return MessageContent::of(textKind(), std::move(body)); }

MessageContent mediaContent(MediaRef ref) { return MessageContent::of(mediaKind(), std::move(ref)); }

const MediaRef *mediaOf(const ChatMessage &message)
{
    // Text messages and every other kind give null, so callers must check the result before
    // dereferencing it.
    return message.content.kind() == mediaKind().get() ? message.content.as<MediaRef>() : nullptr;
}

QString spokenMedia(const ChatMessage &m, const MediaRef &ref)
{
    if (ref.isVoice())
        return QStringLiteral("음성 메시지 ") + durationText(ref.durationMs.value_or(0));
    // A view-once photo says more for a received one than for one's own: only the received one
    // adds the prompt to open it.
    if (ref.viewOnce)
        return m.isMine ? QStringLiteral("1회보기 사진") : QStringLiteral("1회보기 사진, 눌러서 보기");
    return ref.mime.startsWith(QLatin1String("image/"))
               ? kMediaPreview
               : QStringLiteral("파일 %1, %2").arg(ref.mime, mediaSizeLabel(ref.size));
}

QString mediaSizeLabel(qint64 bytes)
{
    // Rounds up to whole kilobytes: 1 byte gives 1, 1024 gives 1, 1025 gives 2; zero or a negative
    // size gives "0 KB".
    const qint64 kb = std::max<qint64>(0, bytes) / 1024 + (bytes > 0 && bytes % 1024 != 0 ? 1 : 0);
    return QString::number(kb) + QStringLiteral(" KB");
}

} // namespace velto
