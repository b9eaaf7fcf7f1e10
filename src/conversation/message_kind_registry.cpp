/*
 * Keeps a container's kinds in a table that is never changed in place. Each add or setView copies
 * the current table, edits the copy and swaps in a new shared snapshot, so a holder of an older
 * snapshot still sees a whole, unchanging list. Lookups and decoding read the snapshot current at
 * the call.
 */
#include "conversation/message_kind_registry.h"

#include "conversation/conversation_kinds.h"

namespace velto {

MessageKinds::MessageKinds() : m_table(std::make_shared<const Table>(Table{{textKind(), {}}, {mediaKind(), {}}})) {}

void MessageKinds::add(MessageKindPtr kind, std::shared_ptr<const MessageKindView> view)
{
    // A kind whose id is already present keeps its place in the list; a new id is appended, so the
    // table keeps registration order.
    Table next = *m_table;
    for (Entry &e : next)
        if (e.kind->id == kind->id) {
            e = Entry{std::move(kind), std::move(view)};
            m_table = std::make_shared<const Table>(std::move(next));
            return;
        }
    next.append(Entry{std::move(kind), std::move(view)});
    m_table = std::make_shared<const Table>(std::move(next));
}

void MessageKinds::setView(const QString &id, std::shared_ptr<const MessageKindView> view)
{
    Table next = *m_table;
    // Unknown ids change nothing, though a fresh snapshot is still swapped in.
    for (Entry &e : next)
        if (e.kind->id == id)
            e.view = view;
    m_table = std::make_shared<const Table>(std::move(next));
}

MessageKindPtr MessageKinds::find(const QString &id) const
{
    for (const Entry &e : *m_table)
        if (e.kind->id == id)
            return e.kind;
    return nullptr;
}

DecodedEnvelope MessageKinds::decode(const QByteArray &plaintext) const { return decodeEnvelope(*m_table, plaintext); }

} // namespace velto
