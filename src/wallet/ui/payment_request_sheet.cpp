#include "wallet/ui/payment_request_sheet.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/widget_support.h"
#include "wallet/ui/wallet_texts.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace velto {

namespace text = wallet_text;

PaymentRequestSheet::PaymentRequestSheet(QString address, QWidget *parent)
    : QWidget(parent), m_address(std::move(address)), m_tokens(new QButtonGroup(this)), m_amount(new QLineEdit(this)),
      m_suffix(new QLabel(this)), m_memo(new QLineEdit(this)), m_error(new QLabel(this)),
      m_submit(new QPushButton(text::sendRequest(), this))
{
    setObjectName(QStringLiteral("paymentRequestSheet"));
    const VeltoColors &c = veltoColors();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 24);
    layout->setSpacing(0);
    auto *title = new QLabel(text::paymentTitle(), this);
    styleLabel(title, VeltoTextStyles::titleMd(), c.textPrimary);
    layout->addWidget(title);
    layout->addSpacing(16);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const QString &t : {QStringLiteral("USDC"), QStringLiteral("ETH")}) {
        auto *b = new QPushButton(t, this);
        b->setObjectName(t);
        b->setCheckable(true);
        b->setAccessibleName(text::token() + QStringLiteral(" ") + t);
        b->setFocusPolicy(Qt::StrongFocus);
        setButtonVariant(b, "outlined");
        m_tokens->addButton(b);
        segments->addWidget(b, 1);
        connect(b, &QPushButton::clicked, this, [this, t] { setToken(t); });
    }
    m_tokens->setExclusive(true);
    layout->addLayout(segments);
    layout->addSpacing(16);

    auto *amountLabel = new QLabel(text::amount(), this);
    styleLabel(amountLabel, VeltoTextStyles::labelSm(), c.textSecondary);
    amountLabel->setBuddy(m_amount);
    layout->addWidget(amountLabel);
    auto *amountRow = new QHBoxLayout;
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setAccessibleName(text::amount());
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits and points only; whether the text reads as a number is checked on submit.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_amount));
    amountRow->addWidget(m_amount, 1);
    styleLabel(m_suffix, VeltoTextStyles::labelMd(), c.textSecondary);
    amountRow->addWidget(m_suffix);
    layout->addLayout(amountRow);
    layout->addSpacing(12);

    auto *memoLabel = new QLabel(text::memo(), this);
    styleLabel(memoLabel, VeltoTextStyles::labelSm(), c.textSecondary);
    memoLabel->setBuddy(m_memo);
    layout->addWidget(memoLabel);
    m_memo->setObjectName(QStringLiteral("memo"));
    m_memo->setAccessibleName(text::memo());
    layout->addWidget(m_memo);

    layout->addSpacing(12);
    styleLabel(m_error, VeltoTextStyles::bodySm(), c.danger);
    m_error->setAccessibleName(text::amountInvalid());
    m_error->hide();
    layout->addWidget(m_error);
    layout->addSpacing(16);
    layout->addWidget(new VeltoDisclosureBanner(text::paymentDisclosure(), this));
    layout->addSpacing(20);
    setButtonVariant(m_submit, "filled");
    m_submit->setAccessibleName(text::sendRequest());
    m_submit->setMinimumHeight(44);
    layout->addWidget(m_submit);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (const auto request = submit())
            emit submitted(*request);
    });
    connect(m_amount, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    connect(m_memo, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    setToken(m_token);
}

QPushButton *PaymentRequestSheet::tokenButton(const QString &token) const { return findChild<QPushButton *>(token); }

QString PaymentRequestSheet::suffix() const { return m_suffix->text(); }

void PaymentRequestSheet::setToken(const QString &token)
{
    m_token = token;
    if (QPushButton *b = tokenButton(token))
        b->setChecked(true);
    m_suffix->setText(token);
    m_amount->setAccessibleDescription(token);
}

std::optional<PaymentRequest> PaymentRequestSheet::submit()
{
    const QString amount = m_amount->text().trimmed();
    // What the peer's card can read: no more fraction digits than the token has.
    if (amount.isEmpty() || !isPaymentAmount(amount, m_token)) {
        m_error->setText(text::amountInvalid());
        m_error->show();
        QAccessibleEvent announce(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
        return std::nullopt;
    }
    m_error->hide();
    PaymentRequest request;
    request.address = m_address;
    request.amount = amount;
    request.token = m_token;
    request.chainId = PaymentRequest::kBaseChainId;
    const QString memo = m_memo->text().trimmed();
    if (!memo.isEmpty())
        request.memo = memo;
    return request;
}

QCoro::Task<std::optional<PaymentRequest>> askPaymentRequest(QWidget *anchor, QString address)
{
    auto *content = new PaymentRequestSheet(std::move(address));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, text::paymentTitle());
    auto result = std::make_shared<std::optional<PaymentRequest>>();
    QObject::connect(content, &PaymentRequestSheet::submitted, sheet, [sheet, result](const PaymentRequest &r) {
        *result = r;
        sheet->finish(true);
    });
    content->amountField()->setFocus();
    const QVariant done = co_await VeltoBottomSheet::wait(sheet);
    if (!done.isValid())
        co_return std::nullopt;
    co_return std::as_const(*result);
}

} // namespace velto
