#pragma once
// Merging message lists by sequence number: a message already shown wins over an
// incoming copy of it, unless the copy says it was deleted.
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <concepts>
#include <vector>

namespace velto {

// What mergeBySeq merges: items with a sequence number and a deleted flag.
template <class T>
concept Mergeable = requires(const T &item)
{
    {
        item.seq
        } -> std::convertible_to<qint64>;
    {
        item.isDeleted
        } -> std::convertible_to<bool>;
};

// A new list ascending by sequence number, one item per number; neither input changes.
// - Without `replace`, every existing item is kept (of two with one number, the later).
// - An incoming item is taken when no item has its number yet, or when it is marked
//   deleted; otherwise the item already there stays.
// - With `replace`, only the incoming items count (a fresh load of the history).
template <Mergeable T>
QList<T> mergeBySeq(const QList<T> &existing, const QList<T> &incoming, bool replace = false)
{
    struct Entry {
        qint64 seq;
        const T *item;
        bool isIncoming;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t((replace ? 0 : existing.size()) + incoming.size()));
    if (!replace)
        for (const T &item : existing)
            entries.push_back({qint64(item.seq), &item, false});
    for (const T &item : incoming)
        entries.push_back({qint64(item.seq), &item, true});
    // Stable: within one number, existing items come first, each side in its order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.seq < b.seq; });

    QList<T> out;
    out.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size();) {
        const T *winner = nullptr;
        size_t j = i;
        for (; j < entries.size() && entries[j].seq == entries[i].seq; ++j) {
            const Entry &e = entries[j];
            if (!e.isIncoming || !winner || bool(e.item->isDeleted))
                winner = e.item;
        }
        out.append(*winner);
        i = j;
    }
    return out;
}

} // namespace velto
