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
    enum Role { KindRole = Qt::UserRole + 1, SeqRole, DayLabelRole, MineRole };
    enum Kind { Header, Message };

    explicit ConversationRowsModel(const ConversationController &controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The message of a row; null for the header and out-of-range rows.
    const ChatMessage *messageAt(int row) const;
    int rowOfSeq(qint64 seq) const;
    // Takes the controller's rows as they are now.
    void reload();
    void setToday(QDate today) { m_today = today; }

private:
    const ConversationController &m_controller;
    // The rows as the view last saw them: the controller's list changes before it
    // says so, and the view must find what it showed to keep it in place.
    QList<ChatMessage> m_rows;
    QDate m_today;
};

} // namespace velto
