/*
 * Builds a two-page stack: page 0 is a scrolling form with the code field, a spinner row and an
 * approval card, and page 1 is the success view. `setPhase` drives every visibility change from
 * `m_phase`: Input shows the field and check button, Loading shows the spinner, Confirming shows
 * the card, and Success switches to page 1. `submitCode` starts `runCheck`, which decodes the
 * code, has the link service verify its signature and reads the link's status; a pending link
 * moves the screen to Confirming. `approve` starts `runApprove`, which signs and sends the
 * approval. Any failure returns to an earlier phase with an error text.
 */
#include "onboarding/ui/add_device_screen.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/device_link_service.h"
#include "onboarding/devices_api_service.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {} // namespace

AddDeviceScreen::AddDeviceScreen(AppContainer &container, NavigatorModel &navigator, quint64 pageKey, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_key(pageKey), m_reporter(failureReporterProvider(container)),
      m_links(deviceLinkServiceProvider(container))
{
    setObjectName(QStringLiteral("AddDeviceScreen"));
    // Makes the widget paint its own background instead of showing its parent through.
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new LinkAppBar(QStringLiteral("기기 추가"), this);
    bar->setBackVisible(true);
    // The back button and "완료" both go through `close`, which reports success only from the
    // Success phase.
    connect(bar, &LinkAppBar::backClicked, this, &AddDeviceScreen::close);
    outer->addWidget(bar);

    m_views = new QStackedWidget(this);
    outer->addWidget(m_views, 1);

    // The form.
    const ScrollColumn form = makeScrollColumn(m_views, QMargins(16, 16, 16, 16), 12);
    QScrollArea *scroll = form.scroll;
    m_form = form.content;
    QVBoxLayout *v = form.column;
    auto *intro = plainLabel(QStringLiteral("데스크톱에 표시된 코드를 입력해 주세요."), m_form);
    v->addWidget(intro);
    m_field = new QLineEdit(m_form);
    m_field->setObjectName(QStringLiteral("deviceCodeField"));
    m_field->setPlaceholderText(QStringLiteral("기기 코드 입력"));
    m_field->setAccessibleName(QStringLiteral("기기 코드 입력"));
    // Turning off prediction and auto-uppercase keeps the code exactly as typed, and the
    // sensitive-data hint asks the input method not to learn it.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    // The done key submits only in the Input phase, like the check button.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_phase == Phase::Input)
            submitCode();
    });
    v->addWidget(m_field);
    m_errorLabel = plainLabel(QString(), m_form);
    m_errorLabel->setObjectName(QStringLiteral("deviceCodeError"));
    m_errorLabel->hide();
    v->addWidget(m_errorLabel);
    m_check = linkButton(QStringLiteral("확인"), VeltoButtonKind::Filled, m_form, "checkCodeButton");
    connect(m_check, &QPushButton::clicked, this, &AddDeviceScreen::submitCode);
    v->addWidget(m_check);

    m_spinnerRow = new QWidget(m_form);
    auto *spinnerLayout = new QHBoxLayout(m_spinnerRow);
    spinnerLayout->setContentsMargins(0, 24, 0, 24);
    m_spinner = new ProgressRing(20, 2, m_spinnerRow);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The spinner row stays hidden until the Loading phase.
    m_spinnerRow->hide();
    v->addWidget(m_spinnerRow);

    // The approval card.
    m_card = new OutlinedBox(
        12,
        [] {
            return OutlinedBox::Colors{veltoColors().surface, veltoColors().border};
        },
        m_form);
    m_card->setObjectName(QStringLiteral("approvalCard"));
    auto *cv = new QVBoxLayout(m_card);
    cv->setContentsMargins(16, 16, 16, 16);
    cv->setSpacing(8);
    auto *platformRow = new QHBoxLayout;
    platformRow->setSpacing(8);
    m_platformIcon = new QLabel(m_card);
    m_platformIcon->setFixedSize(20, 20);
    m_platformIcon->setAccessibleName(QString());
    m_platformLabel = plainLabel(QString(), m_card);
    m_platformLabel->setObjectName(QStringLiteral("approvalPlatform"));
    platformRow->addWidget(m_platformIcon);
    platformRow->addWidget(m_platformLabel, 1);
    cv->addLayout(platformRow);
    auto *question = plainLabel(QStringLiteral("이 기기를 연결할까요?"), m_card);
    auto *consequence = plainLabel(QStringLiteral("승인하면 이 기기가 당신의 대화를 함께 받게 됩니다."), m_card);
    cv->addWidget(question);
    cv->addWidget(consequence);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = linkButton(QStringLiteral("취소"), VeltoButtonKind::Outlined, m_card, "cancelApprovalButton");
    m_approve = linkButton(QStringLiteral("연결 승인"), VeltoButtonKind::Filled, m_card, "approveButton");
    // Cancel and approve share the row equally, each at least 44 px tall.
    for (QPushButton *b : {m_cancel, m_approve}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b, 1);
    }
    connect(m_cancel, &QPushButton::clicked, this, &AddDeviceScreen::cancel);
    connect(m_approve, &QPushButton::clicked, this, &AddDeviceScreen::approve);
    cv->addLayout(buttons);
    // The card stays hidden until the Confirming phase.
    m_card->hide();
    v->addWidget(m_card);

    m_scan = linkButton(QStringLiteral("QR 스캔 (준비 중)"), VeltoButtonKind::Outlined, m_form, "scanButton");
    // The scan button is always disabled, so codes can only be typed.
    m_scan->setEnabled(false);
    v->addWidget(m_scan);
    v->addStretch(1);
    // The form is added first, as index 0, and the success view second, as index 1; `setPhase`
    // relies on this order.
    m_views->addWidget(new CalmPageTransition(scroll, m_views));

    // The success view.
    auto *success = new QWidget(m_views);
    auto *sv = new QVBoxLayout(success);
    sv->setContentsMargins(24, 48, 24, 24);
    sv->setSpacing(12);
    sv->addWidget(iconLabel(
                      LinkIcon::CheckCircle, 56, [] { return veltoColors().accent; }, success),
                  0, Qt::AlignHCenter);
    auto *doneTitle = plainLabel(QStringLiteral("연결을 승인했습니다"), success);
    doneTitle->setAlignment(Qt::AlignHCenter);
    auto *doneLine = plainLabel(QStringLiteral("이제 해당 기기에서 대화를 받을 수 있어요."), success);
    doneLine->setAlignment(Qt::AlignHCenter);
    sv->addWidget(doneTitle);
    sv->addWidget(doneLine);
    m_done = linkButton(QStringLiteral("완료"), VeltoButtonKind::Filled, success, "doneButton");
    connect(m_done, &QPushButton::clicked, this, &AddDeviceScreen::close);
    sv->addWidget(m_done);
    sv->addStretch(1);
    m_success = new CalmPageTransition(success, m_views);
    m_views->addWidget(m_success);

    // On every theme change this restyles the labels and repaints both icons at the current pixel
    // ratio. The platform icon is redrawn from the current `m_platform`, so a card that is already
    // showing follows the new colours.
    onLookChanged(this, [this, bar, intro, question, consequence, doneTitle, doneLine, scroll] {
        const VeltoColors &c = veltoColors();
        paintPageBackground(this, scroll, c.background);
        bar->setColors(c.surface, c.textPrimary);
        styleLabel(intro, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(m_errorLabel, VeltoTextStyles::bodySm(), c.danger);
        styleLabel(m_platformLabel, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(question, VeltoTextStyles::bodyMd(), c.textPrimary);
        styleLabel(consequence, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(doneTitle, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(doneLine, VeltoTextStyles::bodySm(), c.textSecondary);
        m_field->setFont(VeltoTextStyles::bodyMd().font());
        m_scan->setIcon(QIcon(paintLinkIcon(LinkIcon::QrScanner, 18, c.textDisabled, devicePixelRatioF())));
        m_platformIcon->setPixmap(
            paintLinkIcon(platformIcon(m_platform.value_or(QString())), 20, c.textPrimary, devicePixelRatioF()));
    });
    // Brings every widget into line with the Input phase and emits the first `phaseChanged`.
    setPhase(Phase::Input);
}

void AddDeviceScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only the first show focuses the field; later shows leave focus where it is.
    if (!m_focused) {
        m_focused = true;
        // Focus is set here because while the constructor runs the field is not yet visible, and
        // `setPhase` only focuses a visible field.
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void AddDeviceScreen::setPhase(Phase phase, std::optional<QString> error)
{
    m_phase = phase;
    // Any error not passed in is cleared, so each phase change drops the previous message unless
    // it gives a new one.
    m_error = std::move(error);
    m_field->setEnabled(phase == Phase::Input);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_check->setVisible(phase == Phase::Input);
    m_spinnerRow->setVisible(phase == Phase::Loading);
    m_card->setVisible(phase == Phase::Confirming);
    // The card's text and icon are refreshed on each entry to Confirming; without a platform, the
    // empty text is used.
    if (phase == Phase::Confirming) {
        m_platformLabel->setText(devicePlatformLabel(m_platform.value_or(QString())));
        m_platformIcon->setPixmap(paintLinkIcon(platformIcon(m_platform.value_or(QString())), 20,
                                                veltoColors().textPrimary, devicePixelRatioF()));
    }
    m_views->setCurrentIndex(phase == Phase::Success ? 1 : 0);
    if (phase == Phase::Input && m_field->isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
    emit phaseChanged(phase);
}

QString AddDeviceScreen::approvalErrorFor(std::optional<int> status)
{
    // A missing status becomes 0 and falls to the default. For example, 410 gives `kExpired`, 409
    // gives `kAlreadyHandled`, and 500 or none gives `kApproveFailed`.
    switch (status.value_or(0)) {
    case 403:
        return QStringLiteral("서명 확인에 실패했어요.");
    case 409:
        return kAlreadyHandled;
    case 410:
        return kExpired;
    default:
        return kApproveFailed;
    }
}

void AddDeviceScreen::submitCode()
{
    if (m_phase != Phase::Input)
        return;
    // Clears any earlier error before the new check starts.
    setPhase(Phase::Input);
    // The QPointer lets the coroutine see whether the screen was destroyed while it waited, and
    // the field's text is copied at the moment of submitting.
    detach(runCheck(QPointer<AddDeviceScreen>(this), m_field->text()), kTag);
}

QCoro::Task<> AddDeviceScreen::runCheck(QPointer<AddDeviceScreen> self, QString text)
{
    // The reporter and link service are copied while `self` is surely alive, because they are
    // still needed after a suspension in which the screen may have gone.
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    const std::shared_ptr<DeviceLinkService> links = self->m_links;
    const std::optional<LinkTransferPayload> decoded = LinkTransferPayload::tryDecode(text);
    // A code that does not decode, or that has no `s`, is rejected locally without any request.
    if (!decoded || !decoded->s) {
        self->setPhase(Phase::Input, kBadCode);
        co_return;
    }
    self->setPhase(Phase::Loading);

    // Only a code that its desktop signed is looked up.
    const std::optional<LinkTransferPayload> payload = co_await links->readSignedCode(text);
    // After each suspension the screen may have been closed, so `self` is checked before it is
    // touched again.
    if (!self)
        co_return;
    // An absent result from `readSignedCode` is shown as a bad code, the same as one that cannot
    // be decoded.
    if (!payload) {
        self->setPhase(Phase::Input, kBadCode);
        co_return;
    }

    std::optional<LinkStatus> status;
    try {
        status = co_await links->status(payload->l);
    } catch (...) {
        reporter->report(std::current_exception(), {}, kTag);
        if (self)
            self->setPhase(Phase::Input, kCheckFailed);
        co_return;
    }
    if (!self)
        co_return;
    // An absent or expired status gives `kExpired`, and a pending one keeps its payload and
    // platform for the card. Any other state counts as already handled.
    if (!status || status->isExpired()) {
        self->setPhase(Phase::Input, kExpired);
    } else if (status->isPending()) {
        self->m_payload = payload;
        self->m_platform = status->platform;
        self->setPhase(Phase::Confirming);
    } else {
        self->setPhase(Phase::Input, kAlreadyHandled);
    }
}

void AddDeviceScreen::approve()
{
    // Does nothing without a checked payload or outside Confirming, so a second click during
    // Loading starts no second approval.
    if (!m_payload || m_phase != Phase::Confirming)
        return;
    setPhase(Phase::Loading);
    // The payload is passed by value, so clearing `m_payload` later does not affect the running
    // approval.
    detach(runApprove(QPointer<AddDeviceScreen>(this), *m_payload), kTag);
}

QCoro::Task<> AddDeviceScreen::runApprove(QPointer<AddDeviceScreen> self, LinkTransferPayload payload)
{
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    const std::shared_ptr<DeviceLinkService> links = self->m_links;
    // The container is taken through `self` before the first suspension, while the screen is known
    // to exist.
    AppContainer *c = &self->m_c;
    try {
        const std::optional<AuthSession> session = co_await activeAuthSessionProvider(*c).future();
        if (!self)
            co_return;
        // Without a login the card stays up with `kNoSession`, so the user can try again.
        if (!session) {
            self->setPhase(Phase::Confirming, kNoSession);
            co_return;
        }
        // The account whose login authorises the approval signs it.
        const std::shared_ptr<IdentityKeypairService> keypair = approvingKeypair(*c);
        QByteArray signature;
        // Only a StateError from signing is read as "no keypair on this device". Other failures
        // fall through to the outer handlers.
        try {
            signature = co_await links->signApproval(payload, keypair);
        } catch (const StateError &) {
            if (self)
                self->setPhase(Phase::Confirming, kNoKeypair);
            co_return;
        }
        if (!self)
            co_return;
        co_await links->approve(payload, session->accessToken, signature);
        if (self)
            self->setPhase(Phase::Success);
    } catch (const ApiException &e) {
        reporter->report(std::current_exception(), {}, kTag);
        if (self)
            self->setPhase(Phase::Confirming, approvalErrorFor(e.status()));
    } catch (...) {
        reporter->report(std::current_exception(), {}, kTag);
        if (self)
            self->setPhase(Phase::Confirming, kApproveFailed);
    }
}

void AddDeviceScreen::cancel()
{
    if (m_phase != Phase::Confirming)
        return;
    // Forgets the checked link but leaves the field's text, since `setPhase` never changes it.
    m_payload.reset();
    m_platform.reset();
    setPhase(Phase::Input);
}

// Tells the navigator whether the page closes after a successful approval.
void AddDeviceScreen::close() { m_nav.closePage(m_key, m_phase == Phase::Success); }

} // namespace velto
