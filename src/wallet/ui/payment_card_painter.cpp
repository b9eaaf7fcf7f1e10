#include "wallet/ui/payment_card_painter.h"

#include "conversation/ui/row_paint.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "wallet/payment_kinds.h"

#include <QFontMetrics>
#include <QPainter>

namespace velto {

namespace {

// The card's texts laid out at most `maxWidth` wide, and the width they take.
struct PaymentCard {
    bool request = true;
    RowText label, amount, caption, address, note, time;
    int width = 0;

    int height() const
    {
        return std::max(16, label.height) + 8 + amount.height + 8 + caption.height + address.height + 8 + note.height +
               4 + time.height;
    }
};

PaymentCard layoutCard(const ChatMessage &m, int maxWidth)
{
    PaymentCard card;
    const PaymentRequest *request = paymentRequestOf(m);
    const PaymentReceipt *receipt = paymentReceiptOf(m);
    card.request = request != nullptr;
    const QString amount = request ? request->amount : receipt ? receipt->amount : QString();
    const QString token = request ? request->token : receipt ? receipt->token : QString();
    const QString target = request ? request->address : receipt ? receipt->txHash : QString();
    card.label = layoutRowText(card.request ? QStringLiteral("결제 요청") : QStringLiteral("결제 영수증"),
                               VeltoTextStyles::labelSm(), maxWidth - 24, 1);
    card.amount = layoutRowText(amount + QLatin1Char(' ') + token, VeltoTextStyles::titleMd(), maxWidth, 2);
    card.caption = layoutRowText(card.request ? QStringLiteral("받는 주소") : QStringLiteral("거래(tx)"),
                                 VeltoTextStyles::bodyXs(), maxWidth, 1);
    QFont mono = VeltoTextStyles::bodySm().font();
    mono.setFamilies({QStringLiteral("FiraCode")});
    mono.setStyleHint(QFont::Monospace);
    // The font joins "0x" into "0×"; a zero-width non-joiner keeps an address as typed.
    QString shownTarget = target;
    shownTarget.replace(QLatin1String("0x"), QStringLiteral("0\u200Cx"));
    const QString elided = QFontMetrics(mono).elidedText(shownTarget, Qt::ElideRight, maxWidth);
    card.address = layoutRowText(elided, mono, VeltoTextStyles::bodySm().lineHeight(), maxWidth + 4, 1);
    const int natural =
        std::max({16 + 8 + card.label.width, card.amount.width, card.caption.width, card.address.width, 200});
    card.width = std::min(maxWidth, natural);
    card.note = layoutRowText(QStringLiteral("코인 송금은 공개 원장에 남고 되돌릴 수 없어요."),
                              VeltoTextStyles::bodyXs(), card.width);
    card.time = layoutRowText(m.time, VeltoTextStyles::chatTimestamp(), card.width, 1);
    return card;
}

// The request's quote sheet and the receipt's long slip, on a 24 × 24 grid.
void drawPaymentIcon(QPainter *p, bool request, const QRectF &rect, const QColor &color)
{
    drawLineIcon(p, rect, color, [request](QPainter &q) {
        if (request) {
            q.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
            q.drawLine(QPointF(8, 8), QPointF(16, 8));
            q.drawLine(QPointF(8, 12), QPointF(16, 12));
            q.drawLine(QPointF(8, 16), QPointF(13, 16));
            return;
        }
        q.drawPolyline(
            QPolygonF({QPointF(5, 21), QPointF(5, 3), QPointF(19, 3), QPointF(19, 21), QPointF(16.5, 19.5),
                       QPointF(14, 21), QPointF(12, 19.5), QPointF(10, 21), QPointF(7.5, 19.5), QPointF(5, 21)}));
        q.drawLine(QPointF(8, 8), QPointF(16, 8));
        q.drawLine(QPointF(8, 12), QPointF(16, 12));
    });
}

} // namespace

bool PaymentCardPainter::handles(const ChatMessage &message) const
{
    return !message.isDeleted && (paymentRequestOf(message) || paymentReceiptOf(message));
}

QSize PaymentCardPainter::measure(const ChatMessage &message, int maxWidth) const
{
    const PaymentCard card = layoutCard(message, maxWidth);
    return {card.width, card.height()};
}

void PaymentCardPainter::paint(QPainter &p, const QRect &rect, const ChatMessage &message, bool) const
{
    const VeltoColors &c = veltoColors();
    // Laid out at the width measured: the same lines as measured.
    const PaymentCard card = layoutCard(message, rect.width());
    int y = rect.top();
    const int x = rect.left();
    drawPaymentIcon(&p, card.request, QRectF(x, y, 16, 16), c.textSecondary);
    drawRowText(&p, card.label, QPoint(x + 24, y + (16 - card.label.height) / 2), c.textSecondary);
    y += std::max(16, card.label.height) + 8;
    drawRowText(&p, card.amount, QPoint(x, y), c.textPrimary);
    y += card.amount.height + 8;
    drawRowText(&p, card.caption, QPoint(x, y), c.textTertiary);
    y += card.caption.height;
    drawRowText(&p, card.address, QPoint(x, y), c.textPrimary);
    y += card.address.height + 8;
    drawRowText(&p, card.note, QPoint(x, y), c.textTertiary);
    y += card.note.height + 4;
    drawRowText(&p, card.time, QPoint(x, y), c.textTertiary);
}

} // namespace velto
