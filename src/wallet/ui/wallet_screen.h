#pragma once
// "/wallet": the active space's self-custody wallet. Without one it offers to make
// it; with one it shows the ETH, USDC and BTC balances, the Base and Bitcoin
// addresses each with a QR code and a copy button, and a send button that stays
// disabled. A wallet that cannot be read (a locked or missing key store) shows an
// error with a retry, never the offer to make a new one.
#include "foundation/app_container.h"
#include "wallet/big_uint.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class QrCodeView;
class VeltoBusyButton;
class VeltoConnectionBadge;
class VeltoEmptyStateCard;

class WalletScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, Wallet };

    WalletScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    // `value` smallest units shown with at most six fraction digits, cut, never
    // rounded, without trailing zeros ("1.234567", "0", "1.5").
    static QString fmtUnits(const BigUint &value, int decimals);

    View view() const;
    bool isBusy() const; // a lookup, creation or balance query is running
    std::optional<QString> address() const { return m_address; }
    std::optional<QString> btcAddress() const { return m_btcAddress; }
    // The amount shown for "ETH", "USDC" or "BTC" ("—" when absent); empty when the
    // balance lines are not shown.
    QString balanceText(const QString &asset) const;

    VeltoBusyButton *createButton() const { return m_create; }
    QLabel *createError() const { return m_createError; }
    VeltoEmptyStateCard *failedCard() const { return m_failed; }
    QLabel *balanceStatus() const { return m_checking; }    // "확인 중…"
    QWidget *balanceRetryRow() const { return m_retryRow; } // "잔액을 불러오지 못했어요" with "다시"
    QPushButton *balanceRetryButton() const { return m_retry; }
    VeltoConnectionBadge *badge() const { return m_badge; } // null without one
    QrCodeView *addressQr() const { return m_qr; }
    QrCodeView *btcQr() const { return m_btcQr; }
    QLabel *addressLabel() const { return m_addressText; }
    QLabel *btcAddressLabel() const { return m_btcAddressText; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *btcCopyButton() const { return m_btcCopy; }
    QPushButton *sendButton() const { return m_send; }

    void reload();
    void create();
    void retryBalances();

signals:
    // The view or one of its figures changed and has been laid out again.
    void updated();

private:
    QString spaceKey() const;
    static QCoro::Task<> load(QPointer<WalletScreen> self);
    static QCoro::Task<> runCreate(QPointer<WalletScreen> self);
    static QCoro::Task<> loadBalances(QPointer<WalletScreen> self, QString address);
    static QCoro::Task<> loadBtc(QPointer<WalletScreen> self);
    static QCoro::Task<> loadFigures(QPointer<WalletScreen> self, QString address);
    void buildWalletView();
    void render();
    void renderBalances();
    void renderBadge();
    void copy(const QString &text, const QString &done);

    AppContainer &m_c;
    NavigatorModel &m_nav;

    std::optional<QString> m_address;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_creating = false;
    std::optional<BigUint> m_eth;
    std::optional<BigUint> m_usdc;
    bool m_balancesLoading = false;
    bool m_balanceError = false;
    std::optional<QString> m_btcAddress;
    std::optional<BigUint> m_btc;
    int m_running = 0;
    QString m_tier = QStringLiteral("none");

    QStackedLayout *m_stack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_failedPage = nullptr;
    VeltoEmptyStateCard *m_failed = nullptr;
    QWidget *m_emptyPage = nullptr;
    VeltoBusyButton *m_create = nullptr;
    QLabel *m_createError = nullptr;
    QWidget *m_walletPage = nullptr;
    QVBoxLayout *m_walletColumn = nullptr;
    QWidget *m_badgeSlot = nullptr;
    VeltoConnectionBadge *m_badge = nullptr;
    QLabel *m_checking = nullptr;
    QWidget *m_retryRow = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_lines = nullptr;
    QLabel *m_ethText = nullptr;
    QLabel *m_usdcText = nullptr;
    QLabel *m_btcText = nullptr;
    QrCodeView *m_qr = nullptr;
    QLabel *m_addressText = nullptr;
    QPushButton *m_copy = nullptr;
    QWidget *m_btcSection = nullptr;
    QrCodeView *m_btcQr = nullptr;
    QLabel *m_btcAddressText = nullptr;
    QPushButton *m_btcCopy = nullptr;
    QPushButton *m_send = nullptr;
};

} // namespace velto
