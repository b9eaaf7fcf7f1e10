#pragma once
// The rows of the orders screen's two lists and the card that paints each: a status
// chip with the creation date at the right, the line summary and the total, and a
// chevron. Each row's texts are worked out once, when it is first shown.
#include "commerce/commerce_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>
#include <optional>

namespace velto {

struct TradeRow {
    QString id; // the order id of a purchase or a sale
    OrderStatus status = OrderStatus::Pending;
    QList<OrderItem> items;
    std::optional<QString> createdAt;

    static TradeRow of(const Order &order);
    static TradeRow of(const Sale &sale);
};

class TradeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StatusLabelRole = Qt::UserRole + 1, StatusToneRole, DateRole, SummaryRole, TotalRole };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<TradeRow> rows);
    const QList<TradeRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Texts {
        QString statusLabel;
        int tone = 0;
        QString date;
        QString summary;
        QString total;
    };
    // A row's texts, worked out when the row is first shown (a list of thousands
    // paints a dozen at a time) and kept until the rows change.
    const Texts &textsOf(int row) const;

    QList<TradeRow> m_rows;
    mutable QList<std::optional<Texts>> m_texts;
};

class TradeCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 104;
    static constexpr int kGap = 12;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velto
