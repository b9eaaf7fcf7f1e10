#include "wallet/ui/payment_kind_views.h"

#include "conversation/ui/composer_context.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/payment_card_painter.h"
#include "wallet/ui/payment_request_sheet.h"
#include "wallet/ui/wallet_texts.h"
#include "wallet/wallet_service.h"

#include <QPointer>

namespace velto {

namespace {

// The request form over `anchor`; the composer has the focus back once it closed.
QCoro::Task<std::optional<PaymentRequest>> askPaymentRequestFrom(QPointer<QWidget> anchor,
                                                                 std::function<void()> refocus, QString address)
{
    if (!anchor)
        co_return std::nullopt;
    const std::optional<PaymentRequest> request = co_await askPaymentRequest(anchor, address);
    if (anchor && refocus)
        refocus();
    co_return request;
}

QCoro::Task<> requestPayment(ComposerContext context)
{
    const QPointer<QWidget> anchor = context.anchor;
    const std::function<void()> refocus = context.refocus;
    PaymentSheet sheet = [anchor, refocus](QString address) -> QCoro::Task<std::optional<PaymentRequest>> {
        return askPaymentRequestFrom(anchor, refocus, std::move(address));
    };
    co_await startPaymentRequest(std::move(context), std::move(sheet));
}

// The address of the space's wallet; none without one, or when it cannot be read.
QCoro::Task<std::optional<QString>> walletAddress(AppContainer &container, QString spaceKey)
{
    std::optional<QString> address;
    try {
        const std::shared_ptr<WalletService> wallet = walletServiceProvider(container);
        const WalletResult<QString> result = co_await wallet->address(spaceKey);
        if (const auto *ok = std::get_if<WalletOk<QString>>(&result))
            address = ok->value;
    } catch (...) {
        // A wallet that cannot be read counts as none.
        address.reset();
    }
    co_return address;
}

QCoro::Task<std::optional<QString>> paymentUnavailable(ComposerContext context)
{
    bool unreadable = false;
    try {
        const std::shared_ptr<WalletService> wallet = walletServiceProvider(context.container);
        const WalletResult<QString> result = co_await wallet->address(context.spaceKey);
        if (std::holds_alternative<WalletOk<QString>>(result))
            co_return std::nullopt;
    } catch (...) {
        // A locked or missing key store: the wallet may exist, so never "no wallet".
        unreadable = true;
    }
    co_return unreadable ? wallet_text::paymentWalletUnreadable() : wallet_text::paymentNeedsWallet();
}

} // namespace

QCoro::Task<> startPaymentRequest(ComposerContext context, PaymentSheet sheet)
{
    // The attach sheet offers the entry only with a wallet; this still holds when the
    // wallet went (or stopped reading) between the sheet and the choice.
    const std::optional<QString> address = co_await walletAddress(context.container, context.spaceKey);
    if (!address) {
        context.showError(wallet_text::noWallet());
        co_return;
    }
    const std::optional<PaymentRequest> request = co_await sheet(*address);
    if (!request)
        co_return;
    co_await context.send(paymentRequestContent(*request));
}

QCoro::Task<> startPaymentRequest(ConversationController &controller, PaymentSheet sheet)
{
    co_await startPaymentRequest(composerContextFor(controller, nullptr), std::move(sheet));
}

std::shared_ptr<const MessageKindView> paymentRequestKindView()
{
    static const std::shared_ptr<const MessageKindView> view = [] {
        auto v = std::make_shared<MessageKindView>();
        v->painters = [](const RowPainterContext &context) {
            return QList<RowContentPainter *>{new PaymentCardPainter(context.owner)};
        };
        ComposerAction request;
        request.id = QStringLiteral("attachPayment");
        request.order = 20;
        request.glyph = VeltoGlyph::RequestQuote;
        request.label = wallet_text::attachPayment();
        request.run = requestPayment;
        request.unavailable = paymentUnavailable;
        request.remedy = ComposerAction::Remedy{wallet_text::toWallet(), QStringLiteral("/wallet")};
        v->actions = {request};
        return v;
    }();
    return view;
}

std::shared_ptr<const MessageKindView> paymentReceiptKindView()
{
    // Receipts are drawn by the request's card painter; nothing is offered.
    static const std::shared_ptr<const MessageKindView> view = std::make_shared<MessageKindView>();
    return view;
}

} // namespace velto
