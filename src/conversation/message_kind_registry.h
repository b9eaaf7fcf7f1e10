#pragma once
// The registry of the kinds of message one container knows.
#include "conversation/message_kinds.h"

#include <memory>

namespace velto {

// The kinds one container knows: the conversation's own (text and media) and those
// other areas registered. Copy-on-write: a snapshot (`table`) may be read on any
// thread while kinds are added on the UI thread.
class MessageKinds {
public:
    using Entry = KindEntry;
    using Table = KindTable;

    MessageKinds();

    // Adds a kind with what the screen draws and offers for it; a kind of the same id
    // is replaced.
    void add(MessageKindPtr kind, std::shared_ptr<const MessageKindView> view = {});
    // Sets what the screen draws and offers for a kind already known.
    void setView(const QString &id, std::shared_ptr<const MessageKindView> view);
    std::shared_ptr<const Table> table() const { return m_table; }
    MessageKindPtr find(const QString &id) const;

    DecodedEnvelope decode(const QByteArray &plaintext) const;

private:
    std::shared_ptr<const Table> m_table;
};

} // namespace velto
