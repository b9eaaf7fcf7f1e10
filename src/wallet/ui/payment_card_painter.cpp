#include "wallet/ui/payment_card_painter.h"

#include "conversation/ui/row_paint.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "wallet/payment_kinds.h"

#include <QFontMetrics>
#include <QPainter>

namespace velto {

namespace {

// What the card says, before it is laid out.
struct PaymentCardTexts {
    bool request = true;
    bool readable = false;
    bool otherChain = false;
    QString label, amount, network, caption, target, check, note;
};

PaymentCardTexts paymentCardTexts(const ChatMessage &m)
{
    PaymentCardTexts t;
    const PaymentRequest *request = paymentRequestOf(m);
    const PaymentReceipt *receipt = paymentReceiptOf(m);
    t.request = m.content.kind() == paymentRequestKind().get();
    t.label = t.request ? QStringLiteral("결제 요청") : QStringLiteral("결제 영수증");
    t.readable = request || receipt;
    if (!t.readable) {
        t.note = QStringLiteral("이 결제 카드는 읽을 수 없어요. 금액이나 주소가 올바르지 않아 보여 주지 않아요.");
        return t;
    }
    const qint64 chainId = request ? request->chainId : receipt->chainId;
    t.amount =
        (request ? request->amount : receipt->amount) + QLatin1Char(' ') + (request ? request->token : receipt->token);
    t.otherChain = chainId != PaymentRequest::kBaseChainId;
    t.network = QStringLiteral("네트워크: ") + paymentChainName(chainId);
    t.caption = request ? QStringLiteral("받는 주소") : QStringLiteral("거래(tx)");
    t.target = request ? request->address : receipt->txHash;
    if (receipt)
        t.check = kUnverifiedReceipt + QStringLiteral(" — 이 앱은 거래를 조회하지 않았어요. 직접 확인하세요.");
    t.note = QStringLiteral("코인 송금은 공개 원장에 남고 되돌릴 수 없어요.");
    return t;
}

// The card's texts laid out at most `maxWidth` wide, and the width they take. Every
// text is bounded before it gets here (the records read only well-formed values).
struct PaymentCard {
    PaymentCardTexts texts;
    RowText label, amount, network, caption, address, check, note, time;
    int width = 0;

    int height() const
    {
        int h = std::max(16, label.height) + 8;
        if (texts.readable)
            h += amount.height + 4 + network.height + 8 + caption.height + address.height + 8;
        if (!texts.check.isEmpty())
            h += check.height + 8;
        return h + note.height + 4 + time.height;
    }
};

PaymentCard layoutCard(const ChatMessage &m, int maxWidth)
{
    PaymentCard card;
    card.texts = paymentCardTexts(m);
    const PaymentCardTexts &t = card.texts;
    card.label = layoutRowText(t.label, VeltoTextStyles::labelSm(), maxWidth - 24, 1);
    int natural = std::max(16 + 8 + card.label.width, 200);
    if (t.readable) {
        card.amount = layoutRowText(t.amount, VeltoTextStyles::titleMd(), maxWidth, 2);
        card.network = layoutRowText(t.network, VeltoTextStyles::bodyXs(), maxWidth, 1);
        card.caption = layoutRowText(t.caption, VeltoTextStyles::bodyXs(), maxWidth, 1);
        QFont mono = VeltoTextStyles::bodySm().font();
        mono.setFamilies({QStringLiteral("FiraCode")});
        mono.setStyleHint(QFont::Monospace);
        // The font joins "0x" into "0×"; a zero-width non-joiner keeps an address as typed.
        QString shownTarget = t.target;
        shownTarget.replace(QLatin1String("0x"), QStringLiteral("0\u200Cx"));
        const QString elided = QFontMetrics(mono).elidedText(shownTarget, Qt::ElideRight, maxWidth);
        card.address = layoutRowText(elided, mono, VeltoTextStyles::bodySm().lineHeight(), maxWidth + 4, 1);
        natural = std::max({natural, card.amount.width, card.network.width, card.caption.width, card.address.width});
    }
    card.width = std::min(maxWidth, natural);
    if (!t.check.isEmpty())
        card.check = layoutRowText(t.check, VeltoTextStyles::bodyXs(), card.width);
    card.note = layoutRowText(t.note, VeltoTextStyles::bodyXs(), card.width);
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

QStringList PaymentCardPainter::shownTexts(const ChatMessage &message)
{
    const PaymentCardTexts t = paymentCardTexts(message);
    QStringList out{t.label};
    if (t.readable)
        out << t.amount << t.network << t.caption << t.target;
    if (!t.check.isEmpty())
        out << t.check;
    out << t.note;
    return out;
}

bool PaymentCardPainter::handles(const ChatMessage &message) const
{
    return !message.isDeleted &&
           (paymentRequestOf(message) || paymentReceiptOf(message) || isUnreadablePayment(message));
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
    drawPaymentIcon(&p, card.texts.request, QRectF(x, y, 16, 16), c.textSecondary);
    drawRowText(&p, card.label, QPoint(x + 24, y + (16 - card.label.height) / 2), c.textSecondary);
    y += std::max(16, card.label.height) + 8;
    if (card.texts.readable) {
        drawRowText(&p, card.amount, QPoint(x, y), c.textPrimary);
        y += card.amount.height + 4;
        // Another network than Base stands out: the same address there is another account.
        drawRowText(&p, card.network, QPoint(x, y), card.texts.otherChain ? c.warningText : c.textSecondary);
        y += card.network.height + 8;
        drawRowText(&p, card.caption, QPoint(x, y), c.textTertiary);
        y += card.caption.height;
        drawRowText(&p, card.address, QPoint(x, y), c.textPrimary);
        y += card.address.height + 8;
    }
    if (!card.texts.check.isEmpty()) {
        drawRowText(&p, card.check, QPoint(x, y), c.warningText);
        y += card.check.height + 8;
    }
    drawRowText(&p, card.note, QPoint(x, y), card.texts.readable ? c.textTertiary : c.textSecondary);
    y += card.note.height + 4;
    drawRowText(&p, card.time, QPoint(x, y), c.textTertiary);
}

} // namespace velto
