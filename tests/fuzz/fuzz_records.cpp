// The record readers of the messaging clients and local stores on any bytes: each
// answers a value or throws a FormatError, nothing else.
#include "fuzz_seeds.h"
#include "messaging/albums_api_service.h"
#include "messaging/chat_folders.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_records.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_conv_store.h"
#include "messaging/local_message_store.h"
#include "messaging/read_markers.h"

#include <QByteArray>
#include <cstdlib>
#include <functional>

using namespace velto;

namespace {

// Parses the bytes as a JSON object for the readers that take one rather than a raw body.
Json object(const QByteArray &b) { return parseJsonObject(b); }

// The first byte mod 18, the number of entries, picks the reader. For example, 0x0b is 11 and
// reads an AlbumDetailOut, 0x0e is 14 and reads the stored message list, and 18 wraps back to the
// conversation list.
const std::function<void(const QByteArray &)> kReaders[] = {
    [](const QByteArray &b) { ConversationListItem::listFromBody(b); },
    [](const QByteArray &b) { MessageEnvelopeItem::listFromBody(b); },
    [](const QByteArray &b) { ReadStateItem::listFromBody(b); },
    [](const QByteArray &b) { memberAccountIdsFromBody(b); },
    [](const QByteArray &b) { ConversationCreated::fromJson(object(b)); },
    [](const QByteArray &b) { SendMessageResult::fromJson(object(b)); },
    [](const QByteArray &b) { ContactEntry::listFromBody(b); },
    [](const QByteArray &b) { ContactSearchResult::listFromBody(b); },
    [](const QByteArray &b) { ContactInviteResponse::fromJson(object(b)); },
    [](const QByteArray &b) { ContactInviteRedeemResponse::fromJson(object(b)); },
    [](const QByteArray &b) { AlbumOut::listFromBody(b); },
    [](const QByteArray &b) { AlbumDetailOut::fromJson(object(b)); },
    [](const QByteArray &b) { AlbumItemOut::fromJson(object(b)); },
    [](const QByteArray &b) { LastMessage::fromJson(object(b)); },
    // Readers of stored values never throw: damaged values read as empty.
    [](const QByteArray &b) { LocalMessageStore::parseList(QString::fromUtf8(b)); },
    [](const QByteArray &b) { ChatFoldersNotifier::parseFolders(QString::fromUtf8(b)); },
    [](const QByteArray &b) { LocalConvStore::parseSet(QString::fromUtf8(b)); },
    [](const QByteArray &b) {
        // The last entry hands the same text to three readers of single stored values, so one
        // input checks all three.
        ReadMarkerStore::parseSeq(QString::fromUtf8(b));
        ReadMarkerStore::parseLocalTime(QString::fromUtf8(b));
        decodeAlbumTitle(QString::fromUtf8(b));
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is only the selector, and the reader sees the bytes after it.
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        kReaders[data[0] % std::size(kReaders)](body);
    } catch (const FormatError &) {
        // the one failure a reader may give
    } catch (...) {
        // Any exception that isn't a FormatError aborts, which the fuzzer reports as a crash.
        std::abort();
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    // Each seed's first byte lands on its reader through the modulo above: 0x11 is 17, the last
    // entry, and 0x10 is the conversation set.
    return {
        bytes("\x00[{\"conversation_id\":\"c\",\"type\":\"direct\",\"last_message_seq\":3,\"last_activity_at\":\"t\","
              "\"is_archived\":false,\"pinned_seq\":null}]"),
        bytes("\x01[{\"message_id\":\"m\",\"seq\":1.5,\"msg_type\":\"text\",\"created_at\":\"t\",\"ciphertext\":\"AQ\","
              "\"reactions\":[{\"emoji\":\"x\",\"count\":2,\"mine\":true}]}]"),
        bytes("\x03[{\"account_id\":\"a\"},{\"space_id\":\"s\"}]"),
        bytes(
            "\x08{\"invite_id\":\"i\",\"token\":\"t\",\"invite_url\":\"u\",\"invite_code\":\"c\",\"expires_at\":\"e\","
            "\"max_uses\":1,\"created_at\":\"c\"}"),
        bytes("\x0b{\"album_id\":\"a\",\"conversation_id\":\"c\",\"created_by_space_id\":\"s\",\"created_at\":\"t\","
              "\"items\":[{\"item_id\":\"i\",\"media_id\":\"m\",\"added_by_space_id\":\"s\",\"added_at\":\"t\"}]}"),
        bytes("\x0e[{\"s\":1,\"b\":\"body\",\"t\":\"2026-01-01T00:00:00.000\"},{\"s\":2}]"),
        bytes("\x0f[{\"id\":\"f_1\",\"name\":\"n\",\"conversationIds\":[\"a\",\"b\"]}]"),
        bytes("\x10[\"a\",\"b\"]"),
        bytes("\x11"
              "2026-01-01T09:30:00.250"),
    };
}
