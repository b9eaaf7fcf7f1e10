#include "commerce/ui/trade_detail_sheet.h"

#include "commerce/commerce_format.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/market_widgets.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace mt = market_text;

namespace {

QHBoxLayout *amountRow(QWidget *parent, const QString &left, const QString &right, bool bold)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    const VeltoTextStyle &style = bold ? VeltoTextStyles::titleSm() : VeltoTextStyles::bodyMd();
    row->addWidget(themedLabel(left, parent, style, &VeltoColors::textPrimary), 1);
    QLabel *amount = themedLabel(right, parent, style, &VeltoColors::textPrimary, Qt::AlignRight);
    amount->setWordWrap(false);
    if (bold) {
        QFont f = amount->font();
        f.setBold(true);
        amount->setFont(f);
    }
    row->addWidget(amount, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

} // namespace

TradeDetailSheet::TradeDetailSheet(const QString &title, OrderStatus status, const QList<OrderItem> &items,
                                   MetaRows meta, std::function<void()> onReceipt, QWidget *parent)
    : QWidget(parent), m_title(title), m_status(status), m_meta(std::move(meta))
{
    setAccessibleName(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->addWidget(themedLabel(title, body, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary), 1);
    head->addWidget(new OrderStatusChip(status, body), 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(head);

    for (const OrderItem &item : items)
        column->addLayout(
            amountRow(body, mt::itemLine(item.titleSnapshot, item.quantity), marketAmount(item.lineTotal()), false));
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    onThemeChanged(divider, [divider] {
        divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(cssColor(veltoColors().border)));
    });
    column->addWidget(divider);
    column->addLayout(amountRow(body, mt::kTotal, marketAmount(tradeTotal(items)), true));

    auto *metaGrid = new QGridLayout;
    metaGrid->setHorizontalSpacing(8);
    metaGrid->setVerticalSpacing(6);
    metaGrid->setColumnMinimumWidth(0, 72);
    metaGrid->setColumnStretch(1, 1);
    for (int i = 0; i < m_meta.size(); ++i) {
        QLabel *label = themedLabel(m_meta.at(i).first, body, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary);
        label->setFixedWidth(72);
        metaGrid->addWidget(label, i, 0, Qt::AlignTop);
        QLabel *value = themedLabel(m_meta.at(i).second, body, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        metaGrid->addWidget(value, i, 1);
    }
    column->addLayout(metaGrid);

    if (onReceipt) {
        m_receipt = new QPushButton(mt::kConfirmReceipt, body);
        setButtonVariant(m_receipt, "filled");
        m_receipt->setFixedHeight(52);
        m_receipt->setAccessibleName(mt::kConfirmReceiptSpoken);
        connect(m_receipt, &QPushButton::clicked, this, std::move(onReceipt));
        column->addSpacing(8);
        column->addWidget(m_receipt);
    }
    column->addStretch(1);
}

VeltoBottomSheet *TradeDetailSheet::open(QWidget *anchor, TradeDetailSheet *sheet)
{
    VeltoBottomSheet *panel = VeltoBottomSheet::open(anchor, sheet, sheet->title());
    if (panel)
        panel->setExtent(0.55, 0.9, 0.4);
    return panel;
}

TradeDetailSheet::MetaRows orderMetaRows(const Order &order)
{
    TradeDetailSheet::MetaRows rows{{mt::kOrderNumber, order.id}};
    if (order.trackingNumber)
        rows.append({mt::kTracking, *order.trackingNumber});
    if (order.paidAt)
        rows.append({mt::kPaidOn, shortDate(*order.paidAt)});
    if (order.confirmedAt)
        rows.append({mt::kConfirmedOn, shortDate(*order.confirmedAt)});
    return rows;
}

TradeDetailSheet::MetaRows saleMetaRows(const Sale &sale)
{
    TradeDetailSheet::MetaRows rows{{mt::kOrderNumber, sale.orderId}};
    if (sale.createdAt)
        rows.append({mt::kTradedOn, shortDate(*sale.createdAt)});
    return rows;
}

} // namespace velto
