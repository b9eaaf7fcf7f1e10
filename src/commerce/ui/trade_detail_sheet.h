#pragma once
// The details of one trade in a bottom sheet: the title with the status chip, a
// row per line with its total, the sum, the meta rows (a label column of 72 and the
// value), and, for an order still awaiting its receipt, the "수령 확인" button. The
// sheet shows the trade as it was when opened.
#include "commerce/commerce_records.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>

class QPushButton;

namespace velto {

class VeltoBottomSheet;

class TradeDetailSheet : public QWidget {
    Q_OBJECT
public:
    using MetaRows = QList<QPair<QString, QString>>;

    // Without `onReceipt` the sheet has no button.
    TradeDetailSheet(const QString &title, OrderStatus status, const QList<OrderItem> &items, MetaRows meta,
                     std::function<void()> onReceipt, QWidget *parent = nullptr);

    // Opens the sheet over `anchor`'s window at 55 % of its height, to be dragged
    // between 40 % and 90 %.
    static VeltoBottomSheet *open(QWidget *anchor, TradeDetailSheet *sheet);

    const QString &title() const { return m_title; }
    OrderStatus status() const { return m_status; }
    const MetaRows &meta() const { return m_meta; }
    QPushButton *receiptButton() const { return m_receipt; } // null without a receipt action

private:
    QString m_title;
    OrderStatus m_status;
    MetaRows m_meta;
    QPushButton *m_receipt = nullptr;
};

// "주문번호", and when present "운송장", "결제일" and "수령확인" (dates short).
TradeDetailSheet::MetaRows orderMetaRows(const Order &order);
// "주문번호", and when present "거래일".
TradeDetailSheet::MetaRows saleMetaRows(const Sale &sale);

} // namespace velto
