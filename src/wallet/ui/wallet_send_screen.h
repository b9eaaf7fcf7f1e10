#pragma once
// "/wallet/send": an asset, a recipient and an amount, checked, then a review sheet
// whose send button stays disabled until sending is ready. The send step behind a
// "yes" of that sheet is whole all the same: signed on this device, broadcast to
// the chain directly. No control of the wallet screen leads here.
#include "foundation/app_container.h"
#include "wallet/big_uint.h"
#include "wallet/transfer_cost.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class NavigatorModel;
class VeltoBusyButton;

class WalletSendScreen : public QWidget {
    Q_OBJECT
public:
    enum class Asset { Usdc, Eth, Btc };
    struct AssetInfo {
        Asset asset;
        QString symbol; // the segment's label, the amount's suffix, the review's unit
        int decimals;
    };
    static const QList<AssetInfo> &assets(); // in the selector's order
    static const AssetInfo &info(Asset asset);

    WalletSendScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    // Whether the trimmed `recipient` is an address of `asset`'s network: "bc1" and
    // 6 to 87 lower-case bech32 characters for Bitcoin, "0x" and 40 hexadecimal
    // digits otherwise; a 0x address in mixed case must carry a correct checksum.
    static QCoro::Task<bool> isValidAddress(Asset asset, QString recipient);
    // The amount text in smallest units; none when it is not a plain decimal
    // number or has more fraction digits than `decimals` (digits are never cut).
    static std::optional<BigUint> toUnits(const QString &text, int decimals);

    Asset asset() const { return m_asset; }
    void selectAsset(Asset asset);
    QPushButton *segment(Asset asset) const;
    QLineEdit *recipientField() const { return m_recipient; }
    QLineEdit *amountField() const { return m_amount; }
    QLabel *amountSuffix() const { return m_suffix; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *sentLabel() const { return m_sent; }
    VeltoBusyButton *reviewButton() const { return m_review; }
    std::optional<QString> error() const { return m_errorText; }
    std::optional<QString> txHash() const { return m_txHash; }
    bool isBusy() const { return m_busy; }
    bool isReviewing() const { return m_reviewing; }

    // "검토": checks the form and opens the review sheet.
    void review();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The form's state changed (an error, busy, a hash).
    void updated();
    // A review or send step ended, whatever its outcome.
    void settled();

private:
    static QCoro::Task<> runReview(QPointer<WalletSendScreen> self);
    static QCoro::Task<> send(QPointer<WalletSendScreen> self, Asset asset, QString recipient, BigUint units);
    static QCoro::Task<std::optional<bool>> confirmSheet(QWidget *anchor, AssetInfo asset, QString amount,
                                                         QString recipient);
    // The most the transfer can cost, before it is signed: yes only by "서명하고 보내기".
    static QCoro::Task<bool> costSheet(QPointer<WalletSendScreen> self, AssetInfo asset, BigUint units,
                                       TransferCost cost);
    void setError(std::optional<QString> error);
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    Asset m_asset = Asset::Usdc;
    bool m_busy = false;
    bool m_reviewing = false;
    std::optional<QString> m_txHash;
    std::optional<QString> m_errorText;

    QButtonGroup *m_segments;
    QLineEdit *m_recipient;
    QLineEdit *m_amount;
    QLabel *m_suffix;
    QLabel *m_error;
    QLabel *m_sent;
    VeltoBusyButton *m_review;
};

} // namespace velto
