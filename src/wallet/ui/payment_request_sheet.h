#pragma once
// The payment request form of a conversation: token, amount (digits and points
// only), memo. It answers the request, or nothing when dismissed.
#include "wallet/payment_records.h"

#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class PaymentRequestSheet : public QWidget {
    Q_OBJECT
public:
    explicit PaymentRequestSheet(QString address, QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *memoField() const { return m_memo; }
    QPushButton *tokenButton(const QString &token) const;
    QPushButton *submitButton() const { return m_submit; }
    QLabel *errorLabel() const { return m_error; }
    QString token() const { return m_token; }
    // The amount field's suffix: the chosen token.
    QString suffix() const;
    // The request, or none (and the error shown) when the amount is not a number.
    std::optional<PaymentRequest> submit();

signals:
    void submitted(const PaymentRequest &request);

private:
    void setToken(const QString &token);

    QString m_address;
    QString m_token = QStringLiteral("USDC");
    QButtonGroup *m_tokens;
    QLineEdit *m_amount;
    QLabel *m_suffix;
    QLineEdit *m_memo;
    QLabel *m_error;
    QPushButton *m_submit;
};
QCoro::Task<std::optional<PaymentRequest>> askPaymentRequest(QWidget *anchor, QString address);

} // namespace velto
