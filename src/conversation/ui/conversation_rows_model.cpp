/*
 * Presents the conversation as a flat list model: a header at row 0 and message i - 1 at row i.
 * The model keeps its own copy of the rows so that changes can be reported as precise inserts,
 * removes and edits. `update` compares the shown list with the new one by seq when both are
 * strictly ascending and share at least one seq; otherwise it resets the model. It then collects
 * rows whose look may have changed and emits `dataChanged` over runs of adjacent rows. `data`
 * works out each role's text, read mark and day label on demand from the stored rows and the read
 * seq.
 */
#include "conversation/ui/conversation_rows_model.h"

#include "conversation/ui/message_text.h"
#include "messaging/ui/chat_list_logic.h"

#include <algorithm>

namespace velto {

namespace {

// What a bubble shows as text: the message's own text, or its kind's short
// description.
QString bubbleText(const ChatMessage &m)
{
    // Deleted wins over everything; a message shows its own text only when it has text and no
    // content, otherwise the kind's preview from `lastMessagePreview`.
    if (m.isDeleted)
        return QStringLiteral("삭제된 메시지");
    if (!m.text.isEmpty() && m.content.isEmpty())
        return m.text;
    return lastMessagePreview(m);
}

QString footerText(const ChatMessage &m, bool read)
{
    // The time, then the edited mark, then the read mark (own messages only), each added mark
    // after two spaces.
    QString s = m.time;
    if (m.isEdited)
        s += QStringLiteral("  수정됨");
    if (m.isMine && read)
        s += QStringLiteral("  읽음");
    return s;
}

} // namespace

QString dayLabel(const QDate &day, const QDate &today)
{
    // An invalid day (no messages, or no send time) reads as today; a date in the current year
    // leaves the year out, and other dates include it.
    if (!day.isValid() || day == today)
        return QStringLiteral("오늘");
    if (day.year() == today.year())
        return QStringLiteral("%1월 %2일").arg(day.month()).arg(day.day());
    return QStringLiteral("%1년 %2월 %3일").arg(day.year()).arg(day.month()).arg(day.day());
}

ConversationRowsModel::ConversationRowsModel(const ConversationController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(&controller), m_today(QDate::currentDate())
{}

ConversationRowsModel::ConversationRowsModel(QList<ChatMessage> rows, QObject *parent)
    : QAbstractListModel(parent), m_rows(std::move(rows)), m_today(QDate::currentDate()), m_ready(true)
{}

int ConversationRowsModel::rowCount(const QModelIndex &parent) const
{
    // One header row plus one per message; a valid parent has no children, as a flat list needs.
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

const ChatMessage *ConversationRowsModel::messageAt(int row) const
{
    // Row 0 (the header), negative rows and rows past the end all give null; the returned pointer
    // lives inside `m_rows`, so a later update can invalidate it.
    if (row < 1 || row > m_rows.size())
        return nullptr;
    return &m_rows[row - 1];
}

int ConversationRowsModel::rowOfSeq(qint64 seq) const
{
    // The rows are in seq order; a search that misses falls back to a scan.
    const auto it =
        std::lower_bound(m_rows.cbegin(), m_rows.cend(), seq, [](const ChatMessage &m, qint64 s) { return m.seq < s; });
    // Rows are numbered one past their list index because of the header; a seq found by neither
    // the binary search nor the scan gives -1.
    if (it != m_rows.cend() && it->seq == seq)
        return int(it - m_rows.cbegin()) + 1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].seq == seq)
            return i + 1;
    return -1;
}

bool ConversationRowsModel::isRead(const ChatMessage &m) const
{
    // With no controller and no read seq yet, the message's own flag decides; otherwise an own
    // message counts as read when its seq is at most the peer's read seq (read seq 40: seq 40 is
    // read, 41 is not).
    if (!m_controller && m_readSeq == 0)
        return m.isMine && m.isRead;
    return m.isMine && m.seq <= m_readSeq;
}

QString ConversationRowsModel::headerText() const
{
    return m_ready ? QStringLiteral("연결됐습니다") : QStringLiteral("연결하는 중...");
}

namespace {

bool strictlyBySeq(const QList<ChatMessage> &rows)
{
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows[i - 1].seq >= rows[i].seq)
            return false;
    return true;
}

} // namespace

void ConversationRowsModel::reload()
{
    // A model built over a fixed list has no controller, so reload leaves it as it is.
    if (m_controller)
        update(m_controller->messages(), m_controller->peerReadSeq(), m_controller->e2eReady());
}

void ConversationRowsModel::update(const QList<ChatMessage> &next, qint64 readSeq, bool ready)
{
    // These values are taken before anything changes; at the end they decide whether the header
    // row must be redrawn.
    const qint64 oldFirst = m_rows.isEmpty() ? -1 : m_rows.first().seq;
    const qint64 oldReadSeq = m_readSeq;
    const bool oldReady = m_ready;

    // Both lists are in seq order with one row per seq (merged that way); anything
    // else, or a list with nothing in common with the shown one, starts over.
    bool common = m_rows.isEmpty() || next.isEmpty();
    // A merge walk over both seq-ordered lists, stopping at the first seq they share; lists with
    // nothing in common cannot be changed step by step.
    if (!common) {
        for (qsizetype i = 0, j = 0; i < m_rows.size() && j < next.size() && !common;) {
            if (m_rows[i].seq == next[j].seq)
                common = true;
            else if (m_rows[i].seq < next[j].seq)
                ++i;
            else
                ++j;
        }
    }
    // The reset path: unsorted or duplicate seqs, or no overlap. The view drops everything it
    // showed, so no per-row signals are needed afterwards.
    if (!common || !strictlyBySeq(m_rows) || !strictlyBySeq(next)) {
        beginResetModel();
        m_rows = next;
        m_readSeq = readSeq;
        m_ready = ready;
        endResetModel();
        return;
    }
    m_readSeq = readSeq;
    m_ready = ready;

    // Walk both lists, changing the shown rows into the new ones step by step; all
    // changes happen at or after `pos`, so rows recorded before it keep their numbers.
    QList<int> changed;
    QList<qint64> dayDirty; // rows whose neighbour above changed: their day label may
    qsizetype pos = 0, j = 0;
    while (pos < m_rows.size() || j < next.size()) {
        // The new list is used up: every shown row from `pos` on has no match, so all of them are
        // removed together.
        if (j == next.size()) {
            beginRemoveRows({}, int(pos) + 1, int(m_rows.size()));
            m_rows.remove(pos, m_rows.size() - pos);
            endRemoveRows();
            break;
        }
        // The shown rows are used up: the rest of the new list is appended after the last row.
        if (pos == m_rows.size()) {
            beginInsertRows({}, int(pos) + 1, int(pos + next.size() - j));
            m_rows.append(next.mid(j));
            endInsertRows();
            break;
        }
        const qint64 a = m_rows[pos].seq, b = next[j].seq;
        // Same seq: the row stays where it is, and is replaced and marked changed only when the
        // message differs.
        if (a == b) {
            if (!(m_rows[pos] == next[j])) {
                m_rows[pos] = next[j];
                changed.append(int(pos) + 1);
            }
            ++pos;
            ++j;
        } else if (a < b) {
            qsizetype k = pos;
            while (k < m_rows.size() && m_rows[k].seq < b)
                ++k;
            beginRemoveRows({}, int(pos) + 1, int(k));
            m_rows.remove(pos, k - pos);
            endRemoveRows();
            if (pos < m_rows.size())
                dayDirty.append(m_rows[pos].seq);
        } else {
            // New rows with seq below `a` come before the shown row. Blank rows are inserted and
            // then filled in, and the shown row `a` gets a new neighbour above it.
            qsizetype k = j;
            while (k < next.size() && next[k].seq < a)
                ++k;
            beginInsertRows({}, int(pos) + 1, int(pos + k - j));
            m_rows.insert(pos, k - j, ChatMessage());
            std::copy(next.cbegin() + j, next.cbegin() + k, m_rows.begin() + pos);
            endInsertRows();
            pos += k - j;
            j = k;
            dayDirty.append(a);
        }
    }
    m_rows = next; // the same rows, sharing the controller's storage

    // Dirty rows were recorded by seq because inserts and removals moved row numbers; they are
    // turned into rows only now, and any that are gone are skipped.
    for (qint64 seq : std::as_const(dayDirty))
        if (const int row = rowOfSeq(seq); row > 0)
            changed.append(row);
    // Own rows the peer has now read (or, after a reload, no longer has).
    if (readSeq != oldReadSeq) {
        // Example: read seq from 10 to 14 finds the first row above 10 and walks through seq 14,
        // marking own rows 11 to 14. A drop from 14 to 10 marks the same rows.
        const qint64 low = std::min(readSeq, oldReadSeq), high = std::max(readSeq, oldReadSeq);
        auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), low,
                                   [](qint64 s, const ChatMessage &m) { return s < m.seq; });
        for (; it != m_rows.cend() && it->seq <= high; ++it)
            if (it->isMine)
                changed.append(int(it - m_rows.cbegin()) + 1);
    }
    // The header depends on the ready flag (its line) and on the first message (its day label).
    if (ready != oldReady || (m_rows.isEmpty() ? -1 : m_rows.first().seq) != oldFirst)
        changed.append(0);
    // Sorted, with duplicates removed, then sent as runs: changed rows 0, 3, 4, 5 and 9 give
    // `dataChanged` for 0–0, 3–5 and 9–9.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype k = i + 1;
        while (k < changed.size() && changed[k] == changed[k - 1] + 1)
            ++k;
        emit dataChanged(index(changed[i]), index(changed[k - 1]));
        i = k;
    }
}

QVariant ConversationRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    if (row == 0) {
        const auto &messages = m_rows;
        switch (role) {
        case KindRole:
            return int(Header);
        case DayLabelRole:
            // The header carries the first message's local date, which the first message itself
            // never shows.
            return dayLabel(messages.isEmpty() ? QDate() : messages.first().sentAt.toLocalTime().date(), m_today);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return headerText();
        default:
            return {};
        }
    }
    const ChatMessage *m = messageAt(row);
    if (!m)
        return {};
    switch (role) {
    case KindRole:
        return int(Message);
    case SeqRole:
        return m->seq;
    case MineRole:
        return m->isMine;
    case MessageRole: { // the message as drawn, its read mark taken afresh
        // A copy, so the read mark can be filled in for this role without changing the stored row.
        ChatMessage shown = *m;
        shown.isRead = isRead(*m);
        return QVariant::fromValue(shown);
    }
    case DayLabelRole: {
        // A label stands over the first message of each further day.
        const ChatMessage *previous = messageAt(row - 1);
        if (!previous || !m->sentAt.isValid() || !previous->sentAt.isValid())
            return {};
        const QDate day = m->sentAt.toLocalTime().date();
        if (day == previous->sentAt.toLocalTime().date())
            return {};
        return dayLabel(day, m_today);
    }
    case Qt::DisplayRole:
        return bubbleText(*m);
    case Qt::ToolTipRole:
        return footerText(*m, isRead(*m));
    case Qt::AccessibleTextRole:
        // Who sent it, the spoken form of the message, then the same footer as the tooltip,
        // separated by commas.
        return QStringLiteral("%1, %2, %3")
            .arg(m->isMine ? QStringLiteral("나") : QStringLiteral("상대방"), spokenMessageText(*m),
                 footerText(*m, isRead(*m)));
    default:
        return {};
    }
}

void ConversationRowsModel::refreshSeq(qint64 seq)
{
    // A seq no longer shown is ignored.
    const int row = rowOfSeq(seq);
    if (row < 0)
        return;
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

} // namespace velto
