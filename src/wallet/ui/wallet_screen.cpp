#include "wallet/ui/wallet_screen.h"

#include "core/auth_session.h"
#include "core/core_providers.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_connection_badge.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "wallet/wallet_providers.h"
#include "wallet/ui/wallet_fonts.h"
#include "wallet/ui/wallet_texts.h"
#include "wallet/wallet_service.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velto {

namespace text = wallet_text;

namespace {

const QString kWalletLoadTag = QStringLiteral("wallet.load");
const QString kWalletCreateTag = QStringLiteral("wallet.create");

// The white, rounded box a receive code sits in, so it reads on any theme.
class QrBox : public QWidget {
public:
    QrBox(QrCodeView *code, QWidget *parent) : QWidget(parent)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(12, 12, 12, 12);
        l->addWidget(code);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QrCodeView *receiveCode(const QString &address, const QString &spoken, QWidget *parent)
{
    QrCodeStyle style;
    style.marginPx = 0; // the white box around it is the quiet zone
    style.ground = Qt::white;
    auto *code = new QrCodeView(address.toUtf8(), style, 180, parent);
    code->setFixedSize(180, 180);
    code->setAccessibleName(spoken);
    return code;
}

QLabel *addressText(const QString &address, QWidget *parent)
{
    auto *label = new QLabel(address, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(address);
    label->setFont(walletMonoFont(13));
    return label;
}

QPushButton *copyButtonFor(const QString &label, QWidget *parent)
{
    auto *b = veltoButton(VeltoButtonKind::Text, label, parent);
    b->setIcon(veltoGlyphIcon(VeltoGlyph::Copy, 16, veltoColors().textPrimary, parent->devicePixelRatioF()));
    return b;
}

QLabel *balanceLine(const QString &asset, QWidget *parent, QVBoxLayout *column)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(themedLabel(asset, row, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    h->addStretch(1);
    QLabel *value = themedLabel(text::absentAmount(), row, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary);
    value->setObjectName(asset);
    value->setWordWrap(false);
    h->addWidget(value);
    column->addWidget(row);
    return value;
}

} // namespace

QString WalletScreen::fmtUnits(const BigUint &value, int decimals)
{
    const QString digits = value.toDecimal();
    const int cut = std::max<int>(0, int(digits.size()) - decimals);
    const QString whole = cut == 0 ? QStringLiteral("0") : digits.left(cut);
    QString fraction = digits.mid(cut).rightJustified(decimals, QLatin1Char('0')).left(6);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

WalletScreen::WalletScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("WalletScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(text::walletTitle(), this);
    const auto back = [this] { m_nav.pop(); };
    bar->addBackButton(back);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, back);
    outer->addWidget(bar);

    auto *pages = new QWidget(this);
    m_stack = new QStackedLayout(pages);
    outer->addWidget(pages, 1);

    m_skeleton = new SkeletonList(4, false, QMargins(16, 16, 16, 16), pages);
    m_stack->addWidget(m_skeleton);

    // A wallet that could not be read: never the offer to make one, which would
    // stand beside a key that may still exist.
    m_failedPage = new QWidget(pages);
    auto *failedColumn = new QVBoxLayout(m_failedPage);
    failedColumn->setContentsMargins(16, 16, 16, 16);
    m_failed = new VeltoEmptyStateCard(
        veltoGlyphIcon(VeltoGlyph::Wallet, 48, veltoColors().textTertiary, devicePixelRatioF()), std::nullopt,
        text::loadFailed(), text::retryLoad(), [this] { reload(); }, VeltoEmptyVariant::Error, m_failedPage);
    m_failed->setObjectName(QStringLiteral("walletLoadFailed"));
    failedColumn->addWidget(m_failed);
    failedColumn->addStretch(1);
    m_stack->addWidget(m_failedPage);

    m_emptyPage = new QWidget(pages);
    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto *icon = new QLabel(m_emptyPage);
    icon->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    empty->addWidget(themedLabel(text::emptyTitle(), m_emptyPage, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary,
                                 Qt::AlignCenter));
    empty->addWidget(themedLabel(text::emptyBody(), m_emptyPage, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary,
                                 Qt::AlignCenter));
    empty->addSpacing(8);
    m_create = new VeltoBusyButton(text::createWallet(), "filled", m_emptyPage);
    m_create->setObjectName(QStringLiteral("createWallet"));
    m_create->setMinimumHeight(48);
    connect(m_create, &QPushButton::clicked, this, &WalletScreen::create);
    empty->addWidget(m_create);
    m_createError =
        themedLabel(QString(), m_emptyPage, VeltoTextStyles::bodySm(), &VeltoColors::danger, Qt::AlignCenter);
    m_createError->setObjectName(QStringLiteral("createError"));
    m_createError->hide();
    empty->addWidget(m_createError);
    empty->addStretch(2);
    m_stack->addWidget(m_emptyPage);
    onThemeChanged(icon, [icon] {
        icon->setPixmap(veltoGlyph(VeltoGlyph::Wallet, 48, veltoColors().textSecondary, icon->devicePixelRatioF()));
    });

    m_walletPage = new QWidget(pages);
    auto *walletOuter = new QVBoxLayout(m_walletPage);
    walletOuter->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn body = makeScrollColumn(m_walletPage, QMargins(16, 16, 16, 16), 12);
    walletOuter->addWidget(body.scroll);
    m_walletColumn = body.column;
    m_stack->addWidget(m_walletPage);
    onThemeChanged(this, [this, body] {
        paintPageBackground(this, body.scroll, veltoColors().background);
        renderBadge();
    });

    // The badge follows the profile's tier; while it loads or fails it counts as none.
    AsyncProvider<QString> &tier = myVerifiedTierProvider(m_c);
    const auto readTier = [this, &tier] {
        const AsyncValue<QString> &v = tier.value();
        m_tier = v.hasValue() ? *v.value : QStringLiteral("none");
        renderBadge();
    };
    connect(&tier, &ChangeNotifier::changed, this, readTier);
    readTier();

    render();
    reload();
}

QString WalletScreen::spaceKey() const { return veltoSpaceText(activeSpaceProvider(m_c).value()); }

WalletScreen::View WalletScreen::view() const
{
    if (m_loading)
        return View::Loading;
    if (m_loadFailed)
        return View::Failed;
    return m_address ? View::Wallet : View::Empty;
}

bool WalletScreen::isBusy() const { return m_running > 0; }

QString WalletScreen::balanceText(const QString &asset) const
{
    if (!m_lines || m_lines->isHidden())
        return {};
    if (asset == QLatin1String("ETH"))
        return m_ethText->text();
    if (asset == QLatin1String("USDC"))
        return m_usdcText->text();
    if (asset == QLatin1String("BTC"))
        return m_btcText->text();
    return {};
}

void WalletScreen::reload()
{
    if (m_creating || (m_loading && m_running > 0))
        return;
    detach(load(QPointer<WalletScreen>(this)), kWalletLoadTag);
}

void WalletScreen::create()
{
    if (m_creating || view() != View::Empty)
        return;
    detach(runCreate(QPointer<WalletScreen>(this)), kWalletCreateTag);
}

void WalletScreen::retryBalances()
{
    if (m_address && !m_balancesLoading)
        detach(loadBalances(QPointer<WalletScreen>(this), *m_address), kWalletLoadTag);
}

QCoro::Task<> WalletScreen::load(QPointer<WalletScreen> self)
{
    ++self->m_running;
    self->m_loading = true;
    self->m_loadFailed = false;
    self->render();
    const std::shared_ptr<WalletService> wallet = walletServiceProvider(self->m_c);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(self->m_c);
    std::optional<QString> address;
    bool failed = false;
    try {
        const WalletResult<QString> result = co_await wallet->address(self->spaceKey());
        if (const auto *ok = std::get_if<WalletOk<QString>>(&result))
            address = ok->value;
    } catch (...) {
        // A store that is locked or gone, a stored key that does not read: the key may
        // still be there, so this is not "no wallet".
        failed = true;
        reporter->report(std::current_exception(), {}, kWalletLoadTag);
    }
    if (!self)
        co_return;
    --self->m_running;
    self->m_loading = false;
    self->m_loadFailed = failed;
    self->m_address = address;
    self->render();
    if (address)
        co_await loadFigures(self, *address);
}

QCoro::Task<> WalletScreen::runCreate(QPointer<WalletScreen> self)
{
    ++self->m_running;
    self->m_creating = true;
    self->m_createError->hide();
    self->render();
    const std::shared_ptr<WalletService> wallet = walletServiceProvider(self->m_c);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(self->m_c);
    std::optional<QString> address;
    bool failed = false;
    try {
        const WalletResult<QString> result = co_await wallet->createWallet(self->spaceKey());
        if (const auto *ok = std::get_if<WalletOk<QString>>(&result))
            address = ok->value;
        else
            failed = true;
    } catch (...) {
        failed = true;
        reporter->report(std::current_exception(), {}, kWalletCreateTag);
    }
    if (!self)
        co_return;
    --self->m_running;
    self->m_creating = false;
    self->m_address = address;
    if (failed) {
        self->m_createError->setText(text::createFailed());
        self->m_createError->show();
    }
    self->render();
    if (address)
        co_await loadFigures(self, *address);
}

QCoro::Task<> WalletScreen::loadFigures(QPointer<WalletScreen> self, QString address)
{
    co_await loadBalances(self, std::move(address));
    if (self)
        co_await loadBtc(self);
}

QCoro::Task<> WalletScreen::loadBalances(QPointer<WalletScreen> self, QString address)
{
    ++self->m_running;
    self->m_balancesLoading = true;
    self->m_balanceError = false;
    self->renderBalances();
    const std::shared_ptr<EvmRpc> rpc = walletBalanceRpcProvider(self->m_c);
    const ChainRpcResult<BigUint> eth = co_await rpc->balanceOf(address);
    if (!self)
        co_return;
    const ChainRpcResult<BigUint> usdc = co_await rpc->tokenBalanceOf(address);
    if (!self)
        co_return;
    --self->m_running;
    self->m_balancesLoading = false;
    const auto *ethOk = std::get_if<ChainRpcOk<BigUint>>(&eth);
    const auto *usdcOk = std::get_if<ChainRpcOk<BigUint>>(&usdc);
    self->m_eth = ethOk ? std::optional<BigUint>(ethOk->value) : std::nullopt;
    self->m_usdc = usdcOk ? std::optional<BigUint>(usdcOk->value) : std::nullopt;
    self->m_balanceError = !ethOk || !usdcOk;
    self->renderBalances();
}

QCoro::Task<> WalletScreen::loadBtc(QPointer<WalletScreen> self)
{
    ++self->m_running;
    const std::shared_ptr<WalletService> wallet = walletServiceProvider(self->m_c);
    std::optional<QString> btc;
    try {
        const WalletResult<QString> result = co_await wallet->btcAddress(self->spaceKey());
        if (const auto *ok = std::get_if<WalletOk<QString>>(&result))
            btc = ok->value;
    } catch (...) {
        // Without a Bitcoin address the screen shows the Base wallet alone.
        btc.reset();
    }
    if (!self)
        co_return;
    self->m_btcAddress = btc;
    self->buildWalletView();
    if (!btc) {
        --self->m_running;
        self->renderBalances();
        co_return;
    }
    const std::shared_ptr<BitcoinService> bitcoin = bitcoinServiceProvider(self->m_c);
    const WalletResult<BigUint> sats = co_await bitcoin->balanceSats(*btc);
    if (!self)
        co_return;
    --self->m_running;
    const auto *ok = std::get_if<WalletOk<BigUint>>(&sats);
    self->m_btc = ok ? std::optional<BigUint>(ok->value) : std::nullopt;
    self->renderBalances();
}

void WalletScreen::render()
{
    m_create->setBusy(m_creating);
    switch (view()) {
    case View::Loading:
        m_stack->setCurrentWidget(m_skeleton);
        break;
    case View::Failed:
        m_stack->setCurrentWidget(m_failedPage);
        break;
    case View::Empty:
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case View::Wallet:
        buildWalletView();
        m_stack->setCurrentWidget(m_walletPage);
        break;
    }
    emit updated();
}

void WalletScreen::buildWalletView()
{
    if (!m_address)
        return;
    const VeltoColors &c = veltoColors();
    QWidget *content = m_walletColumn->parentWidget();
    if (!m_qr) {
        m_badgeSlot = new QWidget(content);
        auto *badgeRow = new QHBoxLayout(m_badgeSlot);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->addStretch(1);
        m_walletColumn->addWidget(m_badgeSlot);
        m_walletColumn->addWidget(new VeltoSectionHeader(text::receive(), text::receiveCaption(), content));

        auto *card = new QWidget;
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->addWidget(themedLabel(text::balance(), card, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
        head->addStretch(1);
        m_checking = themedLabel(text::balanceChecking(), card, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary);
        m_checking->setObjectName(QStringLiteral("balanceChecking"));
        m_checking->setWordWrap(false);
        head->addWidget(m_checking);
        v->addLayout(head);

        m_retryRow = new QWidget(card);
        m_retryRow->setObjectName(QStringLiteral("balanceRetryRow"));
        auto *retry = new QHBoxLayout(m_retryRow);
        retry->setContentsMargins(0, 0, 0, 0);
        retry->addWidget(
            themedLabel(text::balanceFailed(), m_retryRow, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary), 1);
        m_retry = new QPushButton(text::balanceRetry(), m_retryRow);
        m_retry->setObjectName(QStringLiteral("balanceRetry"));
        m_retry->setAccessibleName(text::balanceFailed() + QStringLiteral(", ") + text::balanceRetry());
        setButtonVariant(m_retry, "text");
        connect(m_retry, &QPushButton::clicked, this, &WalletScreen::retryBalances);
        retry->addWidget(m_retry);
        v->addWidget(m_retryRow);

        m_lines = new QWidget(card);
        auto *lines = new QVBoxLayout(m_lines);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        m_ethText = balanceLine(QStringLiteral("ETH"), m_lines, lines);
        m_usdcText = balanceLine(QStringLiteral("USDC"), m_lines, lines);
        m_btcText = balanceLine(QStringLiteral("BTC"), m_lines, lines);
        v->addWidget(m_lines);

        auto *divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(c.border)));
        v->addWidget(divider);
        m_qr = receiveCode(*m_address, text::qrOf(*m_address), card);
        v->addWidget(new QrBox(m_qr, card), 0, Qt::AlignHCenter);
        m_addressText = addressText(*m_address, card);
        m_addressText->setObjectName(QStringLiteral("address"));
        v->addWidget(m_addressText);
        m_copy = copyButtonFor(text::copyAddress(), card);
        m_copy->setObjectName(QStringLiteral("copyAddress"));
        const QString address = *m_address;
        connect(m_copy, &QPushButton::clicked, this, [this, address] { copy(address, text::addressCopied()); });
        v->addWidget(m_copy, 0, Qt::AlignHCenter);
        m_walletColumn->addWidget(new VeltoQuietCard(card, std::nullopt, {}, content));

        m_btcSection = new QWidget(content);
        auto *btcColumn = new QVBoxLayout(m_btcSection);
        btcColumn->setContentsMargins(0, 0, 0, 0);
        btcColumn->setSpacing(12);
        m_walletColumn->addWidget(m_btcSection);

        m_send = new QPushButton(text::sendSoon(), content);
        m_send->setObjectName(QStringLiteral("sendSoon"));
        m_send->setIcon(veltoGlyphIcon(VeltoGlyph::ArrowUp, 18, c.textDisabled, devicePixelRatioF()));
        setButtonVariant(m_send, "filled");
        m_send->setMinimumHeight(48);
        m_send->setEnabled(false);
        m_send->setAccessibleName(text::sendSoon());
        m_send->setAccessibleDescription(text::sendSoonWhy());
        m_send->setToolTip(text::sendSoonWhy());
        m_walletColumn->addWidget(m_send);
        m_walletColumn->addWidget(new VeltoDisclosureBanner(text::walletDisclosure(), content));
        m_walletColumn->addStretch(1);
        renderBadge();
    }
    if (m_btcAddress && !m_btcQr) {
        auto *btcColumn = static_cast<QVBoxLayout *>(m_btcSection->layout());
        btcColumn->addWidget(new VeltoSectionHeader(text::btcReceive(), text::btcReceiveCaption(), m_btcSection));
        auto *card = new QWidget;
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        m_btcQr = receiveCode(*m_btcAddress, text::btcQrOf(*m_btcAddress), card);
        v->addWidget(new QrBox(m_btcQr, card), 0, Qt::AlignHCenter);
        m_btcAddressText = addressText(*m_btcAddress, card);
        m_btcAddressText->setObjectName(QStringLiteral("btcAddress"));
        v->addWidget(m_btcAddressText);
        m_btcCopy = copyButtonFor(text::copyBtcAddress(), card);
        m_btcCopy->setObjectName(QStringLiteral("copyBtcAddress"));
        const QString btc = *m_btcAddress;
        connect(m_btcCopy, &QPushButton::clicked, this, [this, btc] { copy(btc, text::btcAddressCopied()); });
        v->addWidget(m_btcCopy, 0, Qt::AlignHCenter);
        btcColumn->addWidget(new VeltoQuietCard(card, std::nullopt, {}, m_btcSection));
    }
    renderBalances();
}

void WalletScreen::renderBalances()
{
    if (!m_lines)
        return;
    m_checking->setVisible(m_balancesLoading);
    const bool retry = m_balanceError && !m_eth && !m_usdc;
    m_retryRow->setVisible(retry);
    m_lines->setVisible(!retry);
    m_ethText->setText(m_eth ? fmtUnits(*m_eth, 18) : text::absentAmount());
    m_usdcText->setText(m_usdc ? fmtUnits(*m_usdc, 6) : text::absentAmount());
    m_btcText->setText(m_btc ? fmtUnits(*m_btc, 8) : text::absentAmount());
    for (QLabel *l : {m_ethText, m_usdcText, m_btcText})
        l->setAccessibleName(l->objectName() + QLatin1Char(' ') + l->text());
    emit updated();
}

void WalletScreen::renderBadge()
{
    if (!m_badgeSlot)
        return;
    delete m_badge;
    m_badge = nullptr;
    if (m_tier == QLatin1String("none")) {
        m_badgeSlot->hide();
        return;
    }
    const bool gold = m_tier == QLatin1String("gold");
    const QString label = gold ? text::goldVerified() : text::verified();
    const QColor colour = gold ? veltoColors().gold : veltoColors().success;
    m_badge = new VeltoConnectionBadge(label, veltoGlyphIcon(VeltoGlyph::VerifiedUser, 12, colour, devicePixelRatioF()),
                                       colour, text::badgeSpoken(label), m_badgeSlot);
    m_badge->setObjectName(QStringLiteral("verifiedBadge"));
    static_cast<QHBoxLayout *>(m_badgeSlot->layout())->insertWidget(0, m_badge);
    m_badgeSlot->show();
}

void WalletScreen::copy(const QString &value, const QString &done)
{
    QApplication::clipboard()->setText(value);
    VeltoToast::show(this, done, std::chrono::seconds(4));
}

} // namespace velto
