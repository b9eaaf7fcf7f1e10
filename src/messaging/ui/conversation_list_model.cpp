/*
 * Turns the service's conversation list into the rows of a Qt list model. m_items holds the items,
 * m_flags holds one byte per item of archived, pinned and in-folder bits, and m_rows holds the
 * shown item indices in the order chatListRowsFromFlags gives. m_indexOf maps an id to its item
 * and m_rowOfItem maps an item to its row, so per-id lookups and dataChanged signals need no scan.
 * setItems, setLocalState and setSelectedFolder rebuild the flags and then move, remove or insert
 * rows one by one where they can, and reset the model otherwise. Read markers load on first demand
 * from data() through a detached coroutine that reports back through markersArrived.
 */
#include "messaging/ui/conversation_list_model.h"

#include "foundation/task_helper.h"
#include "messaging/ui/chat_list_texts.h"

#include <QPointer>

namespace velto {

// Both functors are stored. m_reader is copied into each marker read, and m_now is called on every
// time text, so relative times follow its clock.
ConversationListModel::ConversationListModel(MarkerReader reader, Now now, QObject *parent)
    : QAbstractListModel(parent), m_reader(std::move(reader)), m_now(std::move(now))
{}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent never has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    // TypeRole, MarkersLoadedRole, HoveredRole, SwipeOffsetRole and SeqRole have no name here, so
    // they are reachable only by role number.
    return {
        {IdRole, "conversationId"}, {LabelRole, "label"}, {PreviewRole, "preview"},   {TimeRole, "time"},
        {PinnedRole, "pinned"},     {MutedRole, "muted"}, {UnreadMarkRole, "unread"}, {UnreadCountRole, "unreadCount"}};
}

std::optional<LastMessage> ConversationListModel::lastMessage(const QString &id) const
{
    const auto it = m_previews.constFind(id);
    // nullopt means no preview is held, which differs from a held preview with empty content.
    if (it == m_previews.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<RowMarkers> ConversationListModel::markers(const QString &id) const
{
    const auto it = m_state.constFind(id);
    // Gives nullopt both when the id has no row state and when its read is still pending.
    return it == m_state.constEnd() ? std::nullopt : it->markers;
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond m_rows are refused. isValid already excludes negative rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ConversationListItem &item = m_items[m_rows[index.row()]];
    const QString &id = item.conversationId;
    // The first unread query for a row creates its RowState through operator[] on the mutable
    // m_state and starts exactly one marker read. Until that read lands, unreadBadge gets empty
    // markers.
    auto badge = [&] {
        RowState &state = m_state[id];
        if (!state.requested)
            requestMarkers(id);
        return unreadBadge(state.markers, lastMessage(id), item.lastMessageSeq, m_muted.contains(id));
    };
    switch (role) {
    case IdRole:
        return id;
    case TypeRole:
        return item.type;
    case Qt::DisplayRole:
    case LabelRole:
        return label(item);
    case PreviewRole:
        return previewText(lastMessage(id));
    case TimeRole:
        // Passes the item index, not the row, because the activity cache is keyed by item.
        return timeText(m_rows[index.row()]);
    case PinnedRole:
        return m_pinned.contains(id);
    case MutedRole:
        return m_muted.contains(id);
    case UnreadMarkRole:
        return badge().mark;
    case UnreadCountRole: {
        const UnreadBadge b = badge();
        // Example: a row with mark true but no count returns a null QVariant, the same as an
        // unmarked row.
        return b.mark && b.count ? QVariant::fromValue(*b.count) : QVariant();
    }
    case MarkersLoadedRole:
        // Unlike the badge roles, this only reports the state and never starts a read.
        return markers(id).has_value();
    case HoveredRole:
        return m_hovered == id;
    case SwipeOffsetRole:
        // Only the row currently being swiped has a nonzero offset.
        return m_swipeId == id ? m_swipeOffset : 0.0;
    case SeqRole:
        return item.lastMessageSeq;
    case Qt::AccessibleTextRole: {
        // What the painted row says: label, preview, time, then its marks.
        QStringList parts{label(item), previewText(lastMessage(id))};
        const QString time = timeText(m_rows[index.row()]);
        if (!time.isEmpty())
            parts << time;
        if (m_pinned.contains(id))
            parts << chat_list_text::pinned();
        if (m_muted.contains(id))
            parts << chat_list_text::muted();
        // Appended for every row, whatever its state.
        parts << chat_list_text::secure();
        const UnreadBadge b = badge();
        if (b.mark)
            parts << (b.count ? chat_list_text::unreadCount(*b.count) : chat_list_text::unread());
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QString ConversationListModel::label(const ConversationListItem &item) const
{
    // An alias wins over the peer's name. If a direct conversation has neither, convLabel decides,
    // as it does for every other type.
    if (item.type == QLatin1String("direct") && m_aliases.value(item.conversationId).isEmpty()) {
        QString peer = m_peerNames.value(item.conversationId);
        if (!peer.isEmpty())
            return peer;
    }
    return convLabel(item, m_aliases);
}

QString ConversationListModel::timeText(int itemIndex) const
{
    // Only the parse is cached. The relative text is recomputed against m_now() on each call, so
    // "5 minutes ago" ages without a model change.
    auto it = m_activityMs.find(itemIndex);
    if (it == m_activityMs.end())
        it = m_activityMs.insert(itemIndex, parseIsoTime(m_items[itemIndex].lastActivityAt));
    return formatRelativeTime(*it, m_now());
}

void ConversationListModel::requestMarkers(const QString &id) const
{
    // Set before the read starts, so repeated data() calls while the read is pending do not launch
    // a second one.
    m_state[id].requested = true;
    // data() is const, hence the const_cast. The QPointer lets the coroutine notice that the model
    // was destroyed before the read finished.
    QPointer<ConversationListModel> self(const_cast<ConversationListModel *>(this));
    // Detached: the frame lives until the reads end; a model or row gone by then
    // takes nothing from them.
    detach([](QPointer<ConversationListModel> self, MarkerReader reader, QString id) -> QCoro::Task<> {
        RowMarkers read;
        try {
            // On a throw, read stays default-constructed and is still delivered.
            read = co_await reader(id);
        } catch (...) {
            // unreadable markers count as none
        }
        if (self)
            self->markersArrived(id, read);
    }(self, m_reader, id));
}

void ConversationListModel::markersArrived(const QString &id, const RowMarkers &markers)
{
    auto it = m_state.find(id);
    // Also covers setMarkers having run after this read started: the later, written markers are
    // kept and the slower read is dropped.
    if (it == m_state.end() || it->markers)
        return; // the row left the list meanwhile, or already holds newer markers
    it->markers = markers;
    emitRowChanged(id);
}

void ConversationListModel::setMarkers(const QString &id, const RowMarkers &markers)
{
    // Ids that are not shown are ignored, so no RowState is created for them.
    if (rowOf(id) < 0)
        return;
    RowState &state = m_state[id];
    // Marks the row as requested, so a later data() call does not start a read whose result
    // markersArrived would discard anyway.
    state.requested = true;
    state.markers = markers;
    emitRowChanged(id);
}

int ConversationListModel::rowOf(const QString &conversationId) const
{
    const auto it = m_indexOf.constFind(conversationId);
    // Two hops: id to its first item, then item to row. Both give -1 when the item is hidden.
    return it == m_indexOf.constEnd() ? -1 : m_rowOfItem[*it];
}

void ConversationListModel::indexItems()
{
    m_indexOf.clear();
    m_indexOf.reserve(m_items.size());
    // Example: ids [x, y, x] insert x→2, then y→1, then x→0, so x maps to item 0.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) // the first of equal ids wins
        m_indexOf.insert(m_items[i].conversationId, i);
    // Cached times are keyed by item index, which no longer means the same item after a new list.
    m_activityMs.clear();
}

void ConversationListModel::computeFlags()
{
    // Every bit is rebuilt from scratch, so ids no longer pinned, archived or in the folder lose
    // their bits.
    m_flags.fill(0, m_items.size());
    auto mark = [this](const QStringList &ids, quint8 bit) {
        for (const QString &id : ids) {
            const auto it = m_indexOf.constFind(id);
            if (it != m_indexOf.constEnd())
                m_flags[*it] |= bit;
        }
    };
    mark(m_local.archived, ArchivedHere);
    mark(m_local.pinned, Pinned);
    // InFolder is set only while a folder is selected.
    if (m_folder)
        mark(m_folder->conversationIds, InFolder);
    // An id listed twice by the service: every copy carries the same flags.
    if (m_indexOf.size() != m_items.size())
        for (int i = 0; i < m_items.size(); ++i)
            m_flags[i] = m_flags[m_indexOf.value(m_items[i].conversationId)];
}

void ConversationListModel::indexRows()
{
    // Hidden items stay at -1.
    m_rowOfItem.fill(-1, m_items.size());
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rowOfItem[m_rows[r]] < 0)
            m_rowOfItem[m_rows[r]] = r;
    // rowOf answers for the first row of an id; a duplicate's other copies map to it.
    if (m_indexOf.size() != m_items.size())
        for (int i = 0; i < m_items.size(); ++i)
            m_rowOfItem[i] = m_rowOfItem[m_indexOf.value(m_items[i].conversationId)];
}

QString ConversationListModel::idAt(int row) const
{
    // Bounds-checked and returns an empty string out of range, unlike itemAt, which indexes
    // directly.
    return row >= 0 && row < m_rows.size() ? m_items[m_rows[row]].conversationId : QString();
}

void ConversationListModel::emitRowChanged(const QString &id)
{
    const int row = rowOf(id);
    // A hidden id emits nothing.
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void ConversationListModel::setItems(QList<ConversationListItem> items)
{
    // The old list is kept so that gone items can be carried over and stayed items compared.
    const QList<ConversationListItem> old = std::exchange(m_items, std::move(items));
    // m_indexOf still describes the old list here, because indexItems rebuilds it on the next line
    // but one.
    const bool oldUnique = m_indexOf.size() == old.size();
    const QList<int> oldRows = m_rows;
    const int count = int(m_items.size());
    indexItems();
    computeFlags();
    const ChatListRows next = chatListRowsFromFlags(m_items, m_flags, m_folder.has_value());
    // The rows as they stand, over the new items followed by the shown items that
    // are gone: each row keeps meaning the same conversation while the model moves
    // from the old rows to the new ones. An id listed twice has no such meaning:
    // the model resets.
    const bool unique = oldUnique && m_indexOf.size() == count;
    // Each old row is re-pointed into the new list. A gone item is appended after the new items
    // for now, so every old row keeps a valid index. Example: shown A,B and new items B,C give A
    // as item 2 and current = [2,0]. The stepwise pass then removes row 0 and inserts C at row 1.
    QList<int> current;
    QList<bool> changed(count, false);
    if (unique) {
        current.reserve(oldRows.size());
        for (int i : oldRows) {
            const ConversationListItem &was = old[i];
            const auto it = m_indexOf.constFind(was.conversationId);
            if (it != m_indexOf.constEnd()) {
                current.append(*it);
                // Marks a stayed item whose contents differ, so its row repaints after the moves.
                changed[*it] = !(m_items[*it] == was);
            } else {
                m_indexOf.insert(was.conversationId, int(m_items.size()));
                current.append(int(m_items.size()));
                m_items.append(was);
                m_flags.append(0);
            }
        }
        m_rows = current;
        // rowOf must be right while the stepwise signals go out, because slots reacting to them
        // may call it.
        indexRows();
    }
    // Stepwise moves need ids that mean one row each. Otherwise, or when too many steps are
    // needed, the model resets.
    const bool stepwise = unique && applyRowsStepwise(next.visible);
    if (!stepwise)
        beginResetModel();
    // The target is built from the first `count` items only, so the appended gone items are in no
    // row by now and can be dropped.
    for (qsizetype k = count; k < m_items.size(); ++k) // the gone ones have left every row
        m_indexOf.remove(m_items[k].conversationId);
    m_items.resize(count);
    m_flags.resize(count);
    // Drops any times cached while views reacted to the signals above, some of them under the
    // temporary indices of gone items.
    m_activityMs.clear();
    // After a stepwise pass m_rows already equals this. After a reset this is where the rows are
    // set.
    m_rows = next.visible;
    indexRows();
    // Markers, hover and swipe of conversations that left the list go here.
    pruneState();
    if (!stepwise)
        endResetModel();
    // Rows that stayed with new values repaint.
    for (int r = 0; stepwise && r < m_rows.size(); ++r)
        if (changed[m_rows[r]])
            emit dataChanged(index(r), index(r));
    const bool countChanged = next.archivedCount != m_archivedCount;
    m_archivedCount = next.archivedCount;
    if (countChanged)
        emit archivedCountChanged(m_archivedCount);
    emit rowsChanged();
}

// Moves the model from the rows it shows to `target` (indices into the items) as
// removals, moves and insertions, told one by one, so that views keep their current
// row and scroll position. Answers false, having changed nothing, when that would
// take more steps than a reset is worth.
bool ConversationListModel::applyRowsStepwise(const QList<int> &target)
{
    // The fixed limit counts each row removed plus each target position that needed a move or an
    // insert.
    constexpr int kMaxSteps = 64;
    QList<bool> wantedIndex(m_items.size(), false);
    for (int i : target)
        wantedIndex[i] = true;
    auto wanted = [&](int i) { return wantedIndex[i]; };
    // Plan on a copy first.
    QList<int> plan = m_rows;
    int steps = 0;
    for (qsizetype r = plan.size() - 1; r >= 0; --r)
        if (!wanted(plan[r])) {
            plan.removeAt(r);
            ++steps;
        }
    // Stops planning once the limit is exceeded.
    for (qsizetype i = 0; i < target.size() && steps <= kMaxSteps; ++i) {
        if (i < plan.size() && plan[i] == target[i])
            continue;
        // The search starts at i because rows before i already match the target.
        const qsizetype j = plan.indexOf(target[i], i);
        if (j >= 0)
            plan.move(j, i);
        else
            plan.insert(i, target[i]);
        ++steps;
    }
    if (steps > kMaxSteps)
        return false;

    // Removals, bottom up, in runs.
    for (qsizetype r = m_rows.size() - 1; r >= 0;) {
        if (wanted(m_rows[r])) {
            --r;
            continue;
        }
        qsizetype first = r;
        while (first > 0 && !wanted(m_rows[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(r));
        m_rows.remove(first, r - first + 1);
        // The row index is rebuilt inside each begin/end pair, so slots see rowOf match the rows
        // just told.
        indexRows();
        endRemoveRows();
        r = first - 1;
    }
    // Then each target row in turn: moved up from further down, or inserted.
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (i < m_rows.size() && m_rows[i] == target[i])
            continue;
        // Example: rows [a,b,c] and target [c,a,b]. At i = 0, c is found at j = 2 and moves to row
        // 0, giving [c,a,b]. i = 1 and 2 then already match: one move.
        const qsizetype j = m_rows.indexOf(target[i], i);
        if (j >= 0) {
            beginMoveRows({}, int(j), int(j), {}, int(i));
            m_rows.move(j, i);
            indexRows();
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, target[i]);
            indexRows();
            endInsertRows();
        }
    }
    return true;
}

void ConversationListModel::setLastMessages(QHash<QString, LastMessage> previews)
{
    m_previews = std::move(previews);
    // Every row is told that all roles changed, even when the previews are equal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void ConversationListModel::setLastMessage(const QString &id, const LastMessage &preview)
{
    m_previews.insert(id, preview);
    // An id that is not shown emits nothing, but its preview is kept for when the row appears.
    emitRowChanged(id);
}

void ConversationListModel::setAliases(QHash<QString, QString> aliases)
{
    // Equal maps return early, so re-sending the same aliases repaints nothing.
    if (aliases == m_aliases)
        return;
    m_aliases = std::move(aliases);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {LabelRole, Qt::DisplayRole});
}

void ConversationListModel::setPeerNames(QHash<QString, QString> names)
{
    if (names == m_peerNames)
        return;
    m_peerNames = std::move(names);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {LabelRole, Qt::DisplayRole});
}

void ConversationListModel::setLocalState(const LocalConvState &state)
{
    // The old sets are kept to find which rows' pin or mute marks changed.
    const QSet<QString> oldPinned = m_pinned;
    const QSet<QString> oldMuted = m_muted;
    m_local = state;
    m_pinned = QSet<QString>(state.pinned.begin(), state.pinned.end());
    m_muted = QSet<QString>(state.muted.begin(), state.muted.end());
    computeFlags();
    // recompute moves the rows whose pin or archive state changed. The loop below repaints rows
    // whose marks changed even if they did not move.
    recompute();
    // Rows whose marks changed without moving repaint alone.
    QSet<QString> touched =
        (oldPinned - m_pinned) + (m_pinned - oldPinned) + (oldMuted - m_muted) + (m_muted - oldMuted);
    for (const QString &id : std::as_const(touched))
        emitRowChanged(id);
}

void ConversationListModel::setSelectedFolder(std::optional<ChatFolder> folder)
{
    // An equal folder returns early, so rows and flags are left alone.
    if (folder == m_folder)
        return;
    m_folder = std::move(folder);
    computeFlags();
    recompute();
}

void ConversationListModel::recompute()
{
    const ChatListRows next = chatListRowsFromFlags(m_items, m_flags, m_folder.has_value());
    const bool countChanged = next.archivedCount != m_archivedCount;
    m_archivedCount = next.archivedCount;
    // rowsChanged goes out only when the shown rows actually differ. The archived count is
    // reported separately either way.
    if (next.visible != m_rows) {
        applyRows(next);
        emit rowsChanged();
    }
    if (countChanged)
        emit archivedCountChanged(m_archivedCount);
}

// One row moved, one left or one came: told as that; anything else resets.
void ConversationListModel::applyRows(const ChatListRows &next)
{
    const QList<int> &a = m_rows;
    const QList<int> &b = next.visible;
    qsizetype head = 0;
    // The common head and tail are trimmed first. Example: a = [1,2,3,4], b = [1,3,4,2] leaves
    // head = 1 and ta = tb = 4.
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype ta = a.size(), tb = b.size();
    while (ta > head && tb > head && a[ta - 1] == b[tb - 1]) {
        --ta;
        --tb;
    }
    // The differing windows are a[head, ta) and b[head, tb).
    const qsizetype na = ta - head, nb = tb - head;
    auto same = [&](qsizetype ia, qsizetype ib, qsizetype n) {
        return std::equal(a.begin() + ia, a.begin() + ia + n, b.begin() + ib);
    };
    // A move needs windows of equal length of at least two. In the example, a[1] = 2 equals b[3],
    // and [3,4] matches, so row 1 moves down with destination 4, the row after its new place.
    if (na == nb && na >= 2) {
        if (a[head] == b[tb - 1] && same(head + 1, head, na - 1)) { // moved down
            beginMoveRows({}, int(head), int(head), {}, int(tb));
            m_rows = b;
            indexRows();
            endMoveRows();
            return;
        }
        // Example: a = [1,2,3], b = [3,1,2]. a[2] equals b[0] and [1,2] matches, so row 2 moves to
        // row 0.
        if (a[ta - 1] == b[head] && same(head, head + 1, na - 1)) { // moved up
            beginMoveRows({}, int(ta - 1), int(ta - 1), {}, int(head));
            m_rows = b;
            indexRows();
            endMoveRows();
            return;
        }
    } else if (na == 1 && nb == 0) {
        const QString gone = m_items[a[head]].conversationId;
        beginRemoveRows({}, int(head), int(head));
        m_rows = b;
        indexRows();
        endRemoveRows();
        // This path skips pruneState, so the gone row's markers and hover are cleared here
        // directly.
        m_state.remove(gone);
        if (m_hovered == gone)
            m_hovered.reset();
        return;
    } else if (na == 0 && nb == 1) {
        beginInsertRows({}, int(head), int(head));
        m_rows = b;
        indexRows();
        endInsertRows();
        return;
    }
    // Anything else, such as two rows moving or a row swapped for another, resets the model and
    // prunes per-row state.
    beginResetModel();
    m_rows = b;
    indexRows();
    pruneState();
    endResetModel();
}

void ConversationListModel::pruneState()
{
    // Returns early when there is neither row state nor a hovered id to check.
    if (m_state.isEmpty() && !m_hovered)
        return;
    QSet<QString> shown;
    shown.reserve(m_rows.size());
    for (int i : std::as_const(m_rows))
        shown.insert(m_items[i].conversationId);
    for (auto it = m_state.begin(); it != m_state.end();)
        it = shown.contains(it.key()) ? std::next(it) : m_state.erase(it);
    if (m_hovered && !shown.contains(*m_hovered))
        m_hovered.reset();
    if (!m_swipeId.isEmpty() && !shown.contains(m_swipeId))
        clearSwipe();
}

void ConversationListModel::setHovered(const std::optional<QString> &id)
{
    if (id == m_hovered)
        return;
    const std::optional<QString> old = m_hovered;
    m_hovered = id;
    // Both the old and the new hovered rows repaint, since each draws its hover state.
    if (old)
        emitRowChanged(*old);
    if (id)
        emitRowChanged(*id);
}

void ConversationListModel::setSwipeOffset(const QString &id, qreal offset)
{
    const QString old = m_swipeId;
    m_swipeId = id;
    m_swipeOffset = offset;
    // Only one row can hold an offset, so starting a swipe on another row repaints the old one
    // back to zero.
    if (!old.isEmpty() && old != id)
        emitRowChanged(old);
    emitRowChanged(id);
}

void ConversationListModel::clearSwipe()
{
    const QString old = m_swipeId;
    m_swipeId.clear();
    m_swipeOffset = 0;
    // Only the row that held the offset is told. Nothing is emitted when no swipe was active.
    if (!old.isEmpty())
        emitRowChanged(old);
}

} // namespace velto
