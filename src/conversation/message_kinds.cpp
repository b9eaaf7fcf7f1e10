/*
 * Turns a plaintext into a decoded envelope by finding the registered kind its JSON object names,
 * and turns a record back into plaintext through its kind's writer. The writer's output is checked
 * to name the same kind, so the record would decode back to it. A body that names a kind but fails
 * to read falls back on that kind's unreadable rule. The text helpers ask the message's kind for a
 * text and use the message's own text when the kind has none.
 */
#include "conversation/message_kinds.h"

#include <QStringDecoder>

namespace velto {

namespace {

QString strictUtf8(const QByteArray &bytes)
{
    // Keeps no state between calls, so trailing bytes of an incomplete sequence are not held back
    // for a later chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Malformed bytes throw instead of yielding replacement characters.
    if (decoder.hasError())
        throw FormatError(QStringLiteral("the plaintext is not valid UTF-8"));
    return text;
}

const char *keyName(KindKey key) { return key == KindKey::Type ? "type" : "t"; }

// The entry of the kind the object names by `key`, if any.
const KindEntry *namedBy(const KindTable &table, const Json &json, KindKey key)
{
    // A missing key or a non-string value names no kind. A match needs both the key and the tag,
    // so a kind tagged under "t" is never found through "type".
    const auto it = json.find(keyName(key));
    if (it == json.end() || !it->is_string())
        return nullptr;
    const QString tag = qs(it->get<std::string>());
    for (const KindEntry &e : table)
        if (e.kind->key == key && e.kind->tag == tag)
            return &e;
    return nullptr;
}

// The kind's text of a message, else its own text.
QString kindText(const ChatMessage &m, MessageKind::Text MessageKind::*which)
{
    // An unset std::function tests false, so a kind without, for example, a quote text falls back
    // to m.text.
    if (const MessageKind *kind = m.content.kind(); kind && kind->*which)
        return (kind->*which)(m);
    return m.text;
}

void applyTo(const MessageContent &content, DecodedEnvelope &out)
{
    // A kind with an apply hook decides how its record lands on the envelope.
    if (content.kind()->apply)
        content.kind()->apply(content, out);
    else
        out.content = content;
}

// The sender's word on its reading: only true says that it shares it.
bool saysItSharesReading(const Json &json)
{
    const auto it = json.find(kSharesReadingKey);
    // A string "true" or the number 1 is not a boolean, so it says nothing.
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

// An object's record, as the kind it names reads it.
DecodedEnvelope decodeObject(const KindTable &table, const Json &json, const QString &whole)
{
    // "type" is tried first, so an object carrying both keys with known tags decodes as the "type"
    // kind.
    const KindEntry *entry = namedBy(table, json, KindKey::Type);
    if (!entry)
        entry = namedBy(table, json, KindKey::T);
    if (!entry)
        return DecodedEnvelope{whole};
    const MessageKindPtr &kind = entry->kind;
    try {
        DecodedEnvelope out;
        applyTo(MessageContent(kind, kind->read(json)), out);
        return out;
    } catch (const VeltoError &) {
        switch (kind->unreadable) {
        case UnreadableBody::Empty:
            return DecodedEnvelope{};
        case UnreadableBody::Placeholder:
            return DecodedEnvelope{{}, {}, {}, MessageContent(kind, nullptr)};
        case UnreadableBody::WholeText:
            break;
        }
        return DecodedEnvelope{whole};
    }
}

} // namespace

DecodedEnvelope decodeEnvelope(const KindTable &table, const QByteArray &plaintext)
{
    // Checked before parsing, and outside the try, so invalid UTF-8 throws to the caller, while a
    // JSON parse error only shows the text whole.
    const QString whole = strictUtf8(plaintext);
    Json json;
    try {
        // Any VeltoError from parsing under the frame limits shows the whole text.
        json = parseJson(plaintext, JsonLimits::frame());
    } catch (const VeltoError &) {
        return DecodedEnvelope{whole};
    }
    if (!json.is_object())
        return DecodedEnvelope{whole};
    DecodedEnvelope out = decodeObject(table, json, whole);
    // Read from the object whatever the kind lookup gave, so even a body shown whole says whether
    // its sender shares reading.
    out.sharesReading = saysItSharesReading(json);
    return out;
}

QByteArray encodeContent(const MessageContent &content, bool sharesReading)
{
    // Neither an empty content (text with no kind) nor a Placeholder's null record can be written.
    if (content.isEmpty() || !content.record())
        throw StateError(QStringLiteral("a message without a record has no plaintext"));
    const MessageKind &kind = *content.kind();
    const Json json = kind.write(*content.record());
    // A record that does not name its kind would come back as something else.
    const auto tag = json.find(keyName(kind.key));
    // For example, a kind keyed by T with tag "media" must write an object whose "t" is the string
    // "media".
    if (tag == json.end() || !tag->is_string() || qs(tag->get<std::string>()) != kind.tag)
        throw StateError(QStringLiteral("the %1 record does not name its kind").arg(kind.id));
    if (!sharesReading)
        return dumpJson(json);
    // Copied so the reading key is added without touching the kind's object.
    Json said = json;
    said[kSharesReadingKey] = true;
    return dumpJson(said);
}

ChatMessage messageOf(const MessageContent &content)
{
    DecodedEnvelope decoded;
    // An empty content skips applyTo, which would dereference its null kind.
    if (!content.isEmpty())
        applyTo(content, decoded);
    return messageFromDecoded(decoded);
}

QString lastMessagePreview(const ChatMessage &m) { return kindText(m, &MessageKind::preview); }

QString quotePreview(const ChatMessage &m) { return kindText(m, &MessageKind::quote); }

QString sentRecordBody(const ChatMessage &m) { return kindText(m, &MessageKind::sentBody); }

QString messageKindId(const ChatMessage &m) { return m.content.kind() ? m.content.kind()->id : QStringLiteral("text"); }

} // namespace velto
