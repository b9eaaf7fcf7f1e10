#pragma once
// The conversation list's rows over the controller's messages: row 0 is the header,
// row i the controller's message i - 1.
#include "conversation/conversation_controller.h"

#include <QAbstractListModel>
#include <QDate>

namespace velto {

// The label over a day's first message: "오늘" for today, else the date.
QString dayLabel(const QDate &day, const QDate &today);

// The list's rows: row 0 is the header (day label and connection line), row i the
// controller's message i - 1.
class ConversationRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SeqRole, DayLabelRole, MineRole, MessageRole };
    enum Kind { Header, Message };

    explicit ConversationRowsModel(const ConversationController &controller, QObject *parent = nullptr);
    // Rows of a fixed list of messages, without a conversation behind them.
    explicit ConversationRowsModel(QList<ChatMessage> rows, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The message of a row; null for the header and out-of-range rows.
    const ChatMessage *messageAt(int row) const;
    int rowOfSeq(qint64 seq) const;
    // Takes the controller's rows as they are now: rows that came or went are
    // inserted or removed and changed ones reported, so a view keeps its place; a
    // list with nothing in common with the shown one is a reset.
    void reload();
    // The row of this seq is drawn again (its content arrived or changed).
    void refreshSeq(qint64 seq);
    // The same with the rows, the peer's read seq and the connection state given.
    void update(const QList<ChatMessage> &next, qint64 peerReadSeq, bool ready);
    void setToday(QDate today) { m_today = today; }

private:
    bool isRead(const ChatMessage &m) const;
    QString headerText() const;

    const ConversationController *m_controller = nullptr;
    // The rows as the view last saw them: the controller's list changes before it
    // says so, and the view must find what it showed to keep it in place.
    QList<ChatMessage> m_rows;
    QDate m_today;
    // What the controller said when the rows were last taken: own rows up to this
    // seq read, and the header's connection line.
    qint64 m_readSeq = 0;
    bool m_ready = false;
};

} // namespace velto
