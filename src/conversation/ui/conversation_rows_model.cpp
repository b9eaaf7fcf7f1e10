#include "conversation/ui/conversation_rows_model.h"

#include "messaging/ui/chat_list_logic.h"

namespace velto {

namespace {

// What a bubble shows as text: the message's own text, or a short description of
// a kind this list does not draw by itself yet.
QString bubbleText(const ChatMessage &m)
{
    if (m.isDeleted)
        return QStringLiteral("삭제된 메시지");
    if (!m.text.isEmpty() && !m.media && !m.sticker && !m.stickerId && !m.stickerAsset && !m.paymentRequest &&
        !m.paymentReceipt)
        return m.text;
    return lastMessagePreview(m);
}

QString footerText(const ChatMessage &m, bool read)
{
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
    if (!day.isValid() || day == today)
        return QStringLiteral("오늘");
    if (day.year() == today.year())
        return QStringLiteral("%1월 %2일").arg(day.month()).arg(day.day());
    return QStringLiteral("%1년 %2월 %3일").arg(day.year()).arg(day.month()).arg(day.day());
}

ConversationRowsModel::ConversationRowsModel(const ConversationController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller), m_today(QDate::currentDate())
{}

int ConversationRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

const ChatMessage *ConversationRowsModel::messageAt(int row) const
{
    if (row < 1 || row > m_rows.size())
        return nullptr;
    return &m_rows[row - 1];
}

int ConversationRowsModel::rowOfSeq(qint64 seq) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].seq == seq)
            return i + 1;
    return -1;
}

void ConversationRowsModel::reload()
{
    beginResetModel();
    m_rows = m_controller.messages(); // shared, not copied
    endResetModel();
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
            return dayLabel(messages.isEmpty() ? QDate() : messages.first().sentAt.toLocalTime().date(), m_today);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_controller.e2eReady() ? QStringLiteral("연결됐습니다") : QStringLiteral("연결하는 중...");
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
        return footerText(*m, m_controller.isOwnMessageRead(*m));
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2, %3")
            .arg(m->isMine ? QStringLiteral("나") : QStringLiteral("상대방"), bubbleText(*m),
                 footerText(*m, m_controller.isOwnMessageRead(*m)));
    default:
        return {};
    }
}

} // namespace velto
