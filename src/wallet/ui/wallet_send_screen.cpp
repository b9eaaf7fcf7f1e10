#include "wallet/ui/wallet_send_screen.h"

#include "core/auth_session.h"
#include "core/core_providers.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/widget_support.h"
#include "wallet/evm_address.h"
#include "wallet/wallet_providers.h"
#include "wallet/ui/wallet_fonts.h"
#include "wallet/ui/wallet_texts.h"
#include "wallet/wallet_service.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QValidator>

namespace velto {

namespace text = wallet_text;

namespace {

const QString kWalletSendTag = QStringLiteral("wallet.send");

// Keeps only digits and points, whether typed or pasted: "1,000.5 USDC" becomes
// "1000.5" instead of being refused whole.
class AmountFilter : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptBeforeCursor = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar ch = input.at(i);
            if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('.')) {
                kept.append(ch);
                if (i < pos)
                    ++keptBeforeCursor;
            }
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }
};

QWidget *reviewRow(const QString &label, const QString &value, bool mono, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(8);
    QLabel *name = themedLabel(label, row, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
    name->setFixedWidth(72);
    h->addWidget(name, 0, Qt::AlignTop);
    QLabel *shown = themedLabel(value, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    shown->setObjectName(label);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (mono) {
        shown->setFont(walletMonoFont(14));
        shown->setAccessibleName(value);
    }
    h->addWidget(shown, 1);
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

// The delayed-send row: what it will do, with its switch off until sending is ready.
QWidget *delayedSendOption(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("delayedSendOption"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->addWidget(themedLabel(text::delayedTitle(), box, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary), 1);
    auto *toggle = new QCheckBox(box);
    toggle->setObjectName(QStringLiteral("delayedSendSwitch"));
    toggle->setChecked(false);
    toggle->setEnabled(false);
    toggle->setAccessibleName(text::delayedTitle());
    toggle->setAccessibleDescription(text::delayedWhy());
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    v->addLayout(head);
    v->addWidget(themedLabel(text::delayedBody(), box, VeltoTextStyles::bodyXs(), &VeltoColors::textSecondary));
    return box;
}

} // namespace

const QList<WalletSendScreen::AssetInfo> &WalletSendScreen::assets()
{
    static const QList<AssetInfo> all{{Asset::Usdc, QStringLiteral("USDC"), 6},
                                      {Asset::Eth, QStringLiteral("ETH"), 18},
                                      {Asset::Btc, QStringLiteral("BTC"), 8}};
    return all;
}

const WalletSendScreen::AssetInfo &WalletSendScreen::info(Asset asset) { return assets().at(int(asset)); }

QCoro::Task<bool> WalletSendScreen::isValidAddress(Asset asset, QString recipient)
{
    const QString trimmed = recipient.trimmed();
    if (asset == Asset::Btc) {
        static const QRegularExpression bech32(QStringLiteral("^bc1[0-9ac-hj-np-z]{6,87}$"));
        co_return bech32.match(trimmed).hasMatch();
    }
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]{40}$"));
    if (!hex.match(trimmed).hasMatch())
        co_return false;
    // A mixed-case address carries a checksum; one that fails it is a typo that
    // would send the funds where nobody holds the key.
    co_return co_await hasValidEvmChecksum(trimmed);
}

std::optional<BigUint> WalletSendScreen::toUnits(const QString &text, int decimals)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return std::nullopt;
    const QString whole = parts.at(0).isEmpty() ? QStringLiteral("0") : parts.at(0);
    QString fraction = parts.size() == 2 ? parts.at(1) : QString();
    if (fraction.size() > decimals)
        return std::nullopt;
    fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
    const auto asciiDigits = [](const QString &s) {
        return std::all_of(s.begin(), s.end(),
                           [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
    };
    if (!asciiDigits(whole) || !asciiDigits(fraction))
        return std::nullopt;
    return BigUint::fromDecimal(whole + fraction);
}

WalletSendScreen::WalletSendScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_segments(new QButtonGroup(this)),
      m_recipient(new QLineEdit(this)), m_amount(new QLineEdit(this)), m_suffix(new QLabel(this)),
      m_error(new QLabel(this)), m_sent(new QLabel(this)), m_review(new VeltoBusyButton(text::review(), "filled", this))
{
    setObjectName(QStringLiteral("WalletSendScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(text::sendTitle(), this);
    const auto back = [this] { m_nav.pop(); };
    bar->addBackButton(back);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, back);
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *column = body.column;

    auto *segments = new QWidget(content);
    segments->setAccessibleName(text::asset());
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_segments->setExclusive(true);
    for (const AssetInfo &a : assets()) {
        auto *b = new QPushButton(a.symbol, segments);
        b->setObjectName(a.symbol);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setMinimumHeight(40);
        setButtonVariant(b, "tab");
        b->installEventFilter(this);
        m_segments->addButton(b, int(a.asset));
        segmentRow->addWidget(b, 1);
        const Asset asset = a.asset;
        connect(b, &QPushButton::clicked, this, [this, asset] { selectAsset(asset); });
    }
    column->addWidget(segments);

    auto *recipientLabel =
        themedLabel(text::recipient(), content, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary);
    recipientLabel->setBuddy(m_recipient);
    column->addWidget(recipientLabel);
    m_recipient->setParent(content);
    m_recipient->setObjectName(QStringLiteral("recipient"));
    m_recipient->setAccessibleName(text::recipient());
    m_recipient->setFont(walletMonoFont(14));
    m_recipient->setMinimumHeight(40);
    column->addWidget(m_recipient);

    auto *amountLabel = themedLabel(text::amount(), content, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary);
    amountLabel->setBuddy(m_amount);
    column->addWidget(amountLabel);
    auto *amountRow = new QHBoxLayout;
    m_amount->setParent(content);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setAccessibleName(text::amount());
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setValidator(new AmountFilter(m_amount));
    m_amount->setMinimumHeight(40);
    amountRow->addWidget(m_amount, 1);
    m_suffix->setParent(content);
    styleLabel(m_suffix, VeltoTextStyles::labelMd(), veltoColors().textSecondary);
    amountRow->addWidget(m_suffix);
    column->addLayout(amountRow);

    m_error->setParent(content);
    m_error->setObjectName(QStringLiteral("sendError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    styleLabel(m_error, VeltoTextStyles::bodySm(), veltoColors().danger);
    m_error->hide();
    column->addWidget(m_error);

    m_sent->setParent(content);
    m_sent->setObjectName(QStringLiteral("sent"));
    m_sent->setWordWrap(true);
    m_sent->setTextFormat(Qt::PlainText);
    m_sent->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    styleLabel(m_sent, VeltoTextStyles::bodySm(), veltoColors().success);
    m_sent->hide();
    column->addWidget(m_sent);

    m_review->setParent(content);
    m_review->setObjectName(QStringLiteral("review"));
    m_review->setMinimumHeight(48);
    connect(m_review, &QPushButton::clicked, this, &WalletSendScreen::review);
    column->addWidget(m_review);
    column->addWidget(new VeltoDisclosureBanner(text::sendDisclosure(), content));
    column->addStretch(1);

    // Enter in either field runs "검토".
    connect(m_recipient, &QLineEdit::returnPressed, this, &WalletSendScreen::review);
    connect(m_amount, &QLineEdit::returnPressed, this, &WalletSendScreen::review);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });
    selectAsset(Asset::Usdc);
}

QPushButton *WalletSendScreen::segment(Asset asset) const
{
    return static_cast<QPushButton *>(m_segments->button(int(asset)));
}

void WalletSendScreen::selectAsset(Asset asset)
{
    m_asset = asset;
    const AssetInfo &a = info(asset);
    for (const AssetInfo &other : assets()) {
        QPushButton *b = segment(other.asset);
        b->setChecked(other.asset == asset);
        b->setAccessibleName(text::asset() + QLatin1Char(' ') + other.symbol);
        b->setAccessibleDescription(other.asset == asset ? text::selected() : text::notSelected());
    }
    m_suffix->setText(a.symbol);
    m_amount->setAccessibleDescription(a.symbol);
    m_recipient->setPlaceholderText(asset == Asset::Btc ? text::btcHint() : text::evmHint());
    setError(std::nullopt);
}

bool WalletSendScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Left and right move between the segments and choose the one reached.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int at = m_segments->id(qobject_cast<QAbstractButton *>(watched));
        if (step != 0 && at >= 0) {
            const int next = at + step;
            if (next >= 0 && next < assets().size()) {
                selectAsset(Asset(next));
                segment(Asset(next))->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WalletSendScreen::setError(std::optional<QString> error)
{
    m_errorText = std::move(error);
    render();
    if (m_errorText) {
        QAccessibleEvent alert(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void WalletSendScreen::render()
{
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setAccessibleName(m_errorText.value_or(QString()));
    m_sent->setVisible(m_txHash.has_value());
    m_sent->setText(m_txHash ? text::sent(*m_txHash) : QString());
    m_review->setBusy(m_busy);
    emit updated();
}

void WalletSendScreen::review()
{
    if (m_busy || m_reviewing)
        return;
    detach(runReview(QPointer<WalletSendScreen>(this)), kWalletSendTag);
}

QCoro::Task<> WalletSendScreen::runReview(QPointer<WalletSendScreen> self)
{
    self->m_reviewing = true;
    const AssetInfo asset = info(self->m_asset);
    const QString recipient = self->m_recipient->text().trimmed();
    const QString amountText = self->m_amount->text().trimmed();
    const std::optional<BigUint> units = toUnits(amountText, asset.decimals);
    bool validAddress = false;
    try {
        validAddress = co_await isValidAddress(asset.asset, recipient);
    } catch (...) {
        // The checksum could not be computed: the address is not known to be right.
        validAddress = false;
    }
    if (!self)
        co_return;
    if (!validAddress) {
        self->m_reviewing = false;
        self->setError(asset.asset == Asset::Btc ? text::badBtcAddress() : text::badEvmAddress());
        emit self->settled();
        co_return;
    }
    if (!units || units->isZero()) {
        self->m_reviewing = false;
        self->setError(text::badAmount());
        emit self->settled();
        co_return;
    }
    self->setError(std::nullopt);
    const std::optional<bool> yes = co_await confirmSheet(self, asset, amountText, recipient);
    if (!self)
        co_return;
    self->m_reviewing = false;
    if (yes == true)
        co_await send(self, asset.asset, recipient, *units);
    if (self)
        emit self->settled();
}

QCoro::Task<std::optional<bool>> WalletSendScreen::confirmSheet(QWidget *anchor, AssetInfo asset, QString amount,
                                                                QString recipient)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sendReviewSheet"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 24);
    v->setSpacing(8);
    v->addWidget(themedLabel(text::confirmTitle(), content, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    v->addSpacing(4);
    v->addWidget(reviewRow(text::amount(), amount + QLatin1Char(' ') + asset.symbol, false, content));
    v->addWidget(reviewRow(text::network(),
                           asset.asset == Asset::Btc ? QStringLiteral("Bitcoin") : QStringLiteral("Base"), false,
                           content));
    v->addWidget(reviewRow(text::recipient(), recipient, true, content));

    auto *warning = new QLabel(text::firstRecipientWarning(), content);
    warning->setObjectName(QStringLiteral("firstRecipientWarning"));
    warning->setWordWrap(true);
    warning->setTextFormat(Qt::PlainText);
    warning->setContentsMargins(12, 10, 12, 10);
    const VeltoColors &c = veltoColors();
    warning->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; }")
            .arg(cssColor(c.warningSurface), cssColor(c.warningBorder), cssColor(c.warningText)));
    warning->setFont(VeltoTextStyles::bodySm().font());
    v->addWidget(warning);
    v->addWidget(delayedSendOption(content));
    v->addWidget(new VeltoDisclosureBanner(text::confirmDisclosure(), content));
    v->addSpacing(8);
    auto *sendButton = new QPushButton(text::confirmSend(), content);
    sendButton->setObjectName(QStringLiteral("confirmSend"));
    setButtonVariant(sendButton, "filled");
    sendButton->setMinimumHeight(48);
    sendButton->setEnabled(false);
    sendButton->setAccessibleName(text::confirmSend());
    sendButton->setAccessibleDescription(text::confirmSendWhy());
    sendButton->setToolTip(text::confirmSendWhy());
    v->addWidget(sendButton);
    auto *cancel = new QPushButton(text::cancel(), content);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setAccessibleName(text::cancel());
    setButtonVariant(cancel, "text");
    v->addWidget(cancel);

    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, text::confirmTitle());
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(false); });
    // The send button is disabled on purpose; only a "yes" given to the sheet by
    // other means (none in the application) would start the send step.
    const QVariant answer = co_await VeltoBottomSheet::wait(sheet);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<bool> WalletSendScreen::costSheet(QPointer<WalletSendScreen> self, AssetInfo asset, BigUint units,
                                              TransferCost cost)
{
    if (!self)
        co_return false;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sendCostSheet"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 24);
    v->setSpacing(8);
    v->addWidget(themedLabel(text::costTitle(), content, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    v->addSpacing(4);
    const QString eth = info(Asset::Eth).symbol;
    v->addWidget(
        reviewRow(text::amount(), exactUnits(units, asset.decimals) + QLatin1Char(' ') + asset.symbol, false, content));
    v->addWidget(reviewRow(text::maxNetworkFee(), exactUnits(cost.maxFeeWei(), kEthDecimals) + QLatin1Char(' ') + eth,
                           false, content));
    v->addWidget(themedLabel(text::feeBasis(cost.gasLimit.toDecimal(), exactUnits(cost.maxFeePerGas, 9)), content,
                             VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    if (asset.asset == Asset::Eth)
        v->addWidget(reviewRow(text::maxTotal(), exactUnits(cost.maxTotalWei(), kEthDecimals) + QLatin1Char(' ') + eth,
                               false, content));
    v->addWidget(themedLabel(text::costNote(), content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    v->addSpacing(8);
    auto *sendButton = new QPushButton(text::signAndSend(), content);
    sendButton->setObjectName(QStringLiteral("costSend"));
    setButtonVariant(sendButton, "filled");
    sendButton->setMinimumHeight(48);
    sendButton->setAccessibleName(text::signAndSend());
    v->addWidget(sendButton);
    auto *cancel = new QPushButton(text::cancel(), content);
    cancel->setObjectName(QStringLiteral("costCancel"));
    cancel->setAccessibleName(text::cancel());
    setButtonVariant(cancel, "text");
    v->addWidget(cancel);

    VeltoBottomSheet *sheet = VeltoBottomSheet::open(self, content, text::costTitle());
    QObject::connect(sendButton, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(false); });
    const QVariant answer = co_await VeltoBottomSheet::wait(sheet);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> WalletSendScreen::send(QPointer<WalletSendScreen> self, Asset asset, QString recipient, BigUint units)
{
    self->m_busy = true;
    self->m_txHash.reset();
    self->setError(std::nullopt);
    if (asset == Asset::Btc) {
        self->m_busy = false;
        self->setError(text::btcNotYet());
        co_return;
    }
    AppContainer &c = self->m_c;
    const QString spaceKey = veltoSpaceText(activeSpaceProvider(c).value());
    const std::shared_ptr<WalletService> wallet = walletServiceProvider(c);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
    std::optional<WalletResult<QString>> outcome;
    std::optional<QString> failure;
    try {
        const WalletResult<QString> from = co_await wallet->address(spaceKey);
        if (!self)
            co_return;
        const auto *sender = std::get_if<WalletOk<QString>>(&from);
        if (!sender) {
            self->m_busy = false;
            self->setError(text::sendNoWallet());
            co_return;
        }
        const std::shared_ptr<WalletSendService> service = walletSendServiceFor(c);
        const WalletSignCallback sign = [wallet, spaceKey](QByteArray digest) -> QCoro::Task<QByteArray> {
            const WalletResult<QByteArray> signature = co_await wallet->signDigest(spaceKey, digest);
            if (const QByteArray *ok = okValue(signature))
                co_return QByteArray(*ok);
            throw StateError(text::signFailed());
        };
        const AssetInfo shown = info(asset);
        const WalletCostCallback confirm = [self, shown, units](TransferCost cost) -> QCoro::Task<bool> {
            return costSheet(self, shown, units, std::move(cost));
        };
        // Named first: GCC 12 destroys a braced temporary argument of a co_awaited call twice.
        if (asset == Asset::Eth) {
            WalletSendService::NativeTransfer transfer{sender->value, sign, recipient, units, confirm};
            outcome = co_await service->sendNative(std::move(transfer));
        } else {
            WalletSendService::TokenTransfer transfer{units, sender->value, sign, recipient, confirm};
            outcome = co_await service->sendToken(std::move(transfer));
        }
    } catch (const StateError &e) {
        failure = e.message() == text::signFailed() ? text::signFailed() : text::sendFailed();
        reporter->report(std::current_exception(), {}, kWalletSendTag);
    } catch (...) {
        // A fee or gas query that failed, a node's refusal: nothing was broadcast.
        failure = text::sendFailed();
        reporter->report(std::current_exception(), {}, kWalletSendTag);
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (failure) {
        self->setError(failure);
        co_return;
    }
    if (const auto *ok = std::get_if<WalletOk<QString>>(&*outcome))
        self->m_txHash = ok->value;
    else
        self->m_errorText = std::get<WalletUnavailable<QString>>(*outcome).message;
    self->render();
}

} // namespace velto
