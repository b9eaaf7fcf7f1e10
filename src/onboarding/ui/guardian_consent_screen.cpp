/*
 * Implements the guardian-consent page and its method tiles. Each MethodTile paints a radio mark
 * and a label, and emits tapped on a click or a key. The screen turns a tap into choose(), which
 * records the method and re-renders. startVerification marks the screen busy, creates a shared
 * GuardianVerificationRun and starts run() detached. run() awaits the guardian verification
 * service and records a granted consent on the onboarding notifier. If the page still exists, it
 * clears busy, shows or hides the failure line, and closes the page with true on success. cancel()
 * and the destructor cancel the shared run, so a cancelled run returns before changing anything.
 */
#include "onboarding/ui/guardian_consent_screen.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "onboarding/guardian_verification_service.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

// --- method tile ------------------------------------------------------------------------

MethodTile::MethodTile(const QString &method, const QString &label, QWidget *parent)
    : QWidget(parent), m_method(method), m_label(label)
{
    // The object name carries the method string, so the tiles are found as methodTile_sms and
    // methodTile_card.
    setObjectName(QStringLiteral("methodTile_") + method);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Leaves 12 px above and below one body line: the line height plus 24.
    setMinimumHeight(VeltoTextStyles::bodyMd().lineHeight() + 24);
    markAccessibleButton(this, label);
    onThemeChanged(this, [this] { update(); });
}

void MethodTile::setChosen(bool chosen)
{
    // An unchanged state returns early, so the accessible description and the repaint are left
    // alone.
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    // Screen readers hear the '선택됨' description only on the chosen tile; it is cleared on the
    // others.
    setAccessibleDescription(chosen ? QStringLiteral("선택됨") : QString());
    update();
}

void MethodTile::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_chosen ? 1.5 : 1.0;
    // A chosen tile has a 1.5 px border. The rect is inset by half the pen width so the whole
    // stroke stays inside the widget, which is 0.75 px per side when chosen.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, c.surface);
    p.setPen(QPen(m_chosen ? c.textPrimary : c.border, border));
    p.drawPath(path);
    // The focus ring sits 2 px inside the border with a radius 2 px smaller, so it stays
    // concentric with the tile's 12 px corners.
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 2));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
    }
    // The radio mark: 20 px, at 16 px from the left edge.
    const QColor mark = m_chosen ? c.textPrimary : c.textTertiary;
    // The radio is centred vertically: on a 48 px tall tile its box spans y 14 to 34.
    const QRectF radio(16, (height() - 20) / 2.0, 20, 20);
    p.setPen(QPen(mark, 2));
    p.setBrush(Qt::NoBrush);
    // Shrunk by 1 px on each side so the 2 px pen stays inside the 20 px box.
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(radio.center(), 5, 5);
    }
    p.setPen(c.textPrimary);
    p.setFont(VeltoTextStyles::bodyMd().font());
    // The label starts 12 px right of the radio (x = 48) and ends 16 px before the right edge, so
    // on a 300 px tile it is 236 px wide.
    p.drawText(QRectF(radio.right() + 12, 0, width() - radio.right() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_label);
}

void MethodTile::mouseReleaseEvent(QMouseEvent *e)
{
    // Emits only when the left button is released inside the tile, so pressing and then dragging
    // off does nothing. Every other release goes to the base class.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void MethodTile::keyPressEvent(QKeyEvent *e)
{
    // Space, Return and Enter act as a tap for keyboard users; every other key goes to the base
    // class.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- screen -------------------------------------------------------------------------------

quint64 GuardianConsentScreen::push(AppContainer &container, NavigatorModel &navigator)
{
    AppContainer *c = &container;
    NavigatorModel *nav = &navigator;
    // Pointers are captured by value so the factory keeps no references to this call's parameters.
    // pushPage hands the factory the new page key, which the screen keeps so it can close itself.
    return navigator.pushPage([c, nav](quint64 key) { return new GuardianConsentScreen(*c, *nav, key); });
}

GuardianConsentScreen::GuardianConsentScreen(AppContainer &container, NavigatorModel &navigator, quint64 pageKey,
                                             QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_pageKey(pageKey),
      m_bar(new OnboardingAppBar(QStringLiteral("보호자 동의"), QStringLiteral("보호자 동의"),
                                 OnboardingAppBar::Leading::Close, this)),
      m_sms(new MethodTile(QStringLiteral("sms"), QStringLiteral("휴대폰 문자 인증"), this)),
      m_card(new MethodTile(QStringLiteral("card"), QStringLiteral("신용카드 인증"), this)),
      m_verify(new BusyButton(QStringLiteral("보호자 인증 및 동의"), QStringLiteral("보호자 인증 및 동의"), this)),
      m_failure(styledLabel(this, VeltoTextStyles::bodySm(), dangerColor, Qt::AlignCenter)),
      m_cancel(new QPushButton(QStringLiteral("가입 취소"), this))
{
    setObjectName(QStringLiteral("GuardianConsentScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(0);
    // The body takes all spare height, so the stretch after the tiles pushes the buttons to the
    // bottom.
    outer->addLayout(body, 1);

    auto *title = styledLabel(this, VeltoTextStyles::titleLg(), textPrimaryColor);
    title->setText(QStringLiteral("만 14세 미만 가입에는\n법정대리인(보호자)의 동의가 필요해요"));
    title->setAccessibleName(title->text());
    body->addWidget(title);
    body->addSpacing(12);
    auto *explain = styledLabel(this, VeltoTextStyles::bodySm(), textSecondaryColor);
    explain->setText(QStringLiteral("보호자 본인인증으로 동의를 확인합니다. ") +
                     withKoreanParticle(kProductName, KoreanParticle::Topic) +
                     QStringLiteral(" 보호자의 실명·주민등록번호·전화번호를 "
                                    "저장하지 않으며, 검증에 쓰인 정보는 즉시 폐기하고 익명 확인값만 남깁니다."));
    explain->setAccessibleName(explain->text());
    body->addWidget(explain);
    body->addSpacing(24);
    auto *methods = styledLabel(this, VeltoTextStyles::labelMd(), textSecondaryColor);
    methods->setText(QStringLiteral("인증 방법"));
    body->addWidget(methods);
    body->addSpacing(8);
    body->addWidget(m_sms);
    body->addSpacing(8);
    body->addWidget(m_card);
    body->addStretch(1);

    m_verify->setObjectName(QStringLiteral("guardianVerify"));
    setButtonVariant(m_verify, "filled");
    body->addWidget(m_verify);
    m_failure->setObjectName(QStringLiteral("guardianFailure"));
    // The failure text never changes; render() only toggles its visibility.
    m_failure->setText(kNotConfirmed);
    m_failure->setAccessibleName(kNotConfirmed);
    body->addSpacing(8);
    body->addWidget(m_failure);
    m_cancel->setObjectName(QStringLiteral("guardianCancel"));
    setButtonVariant(m_cancel, "text");
    m_cancel->setFocusPolicy(Qt::StrongFocus);
    m_cancel->setAutoDefault(false);
    m_cancel->setAccessibleName(m_cancel->text());
    body->addSpacing(8);
    body->addWidget(m_cancel);

    // Tile taps go through choose(), which ignores them while a check runs.
    connect(m_sms, &MethodTile::tapped, this, [this] { choose(QStringLiteral("sms")); });
    connect(m_card, &MethodTile::tapped, this, [this] { choose(QStringLiteral("card")); });
    connect(m_verify, &QPushButton::clicked, this, &GuardianConsentScreen::startVerification);
    connect(m_cancel, &QPushButton::clicked, this, &GuardianConsentScreen::cancel);
    // The close button stays enabled while the check runs: it cancels the check too.
    connect(m_bar->leadingButton(), &QPushButton::clicked, this, &GuardianConsentScreen::cancel);
    onThemeChanged(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, veltoColors().background);
        setPalette(pal);
    });
    // The first render shows the default "sms" tile as chosen.
    render();
}

GuardianConsentScreen::~GuardianConsentScreen()
{
    // A page that goes while the check runs takes the check with it.
    if (m_run)
        m_run->cancel();
}

QPushButton *GuardianConsentScreen::closeButton() const { return m_bar->leadingButton(); }

void GuardianConsentScreen::choose(const QString &method)
{
    // Ignored while busy, so the highlighted method always matches the one the running check
    // started with.
    if (m_busy)
        return;
    m_method = method;
    render();
}

void GuardianConsentScreen::render()
{
    m_sms->setChosen(m_method == QLatin1String("sms"));
    m_card->setChosen(m_method == QLatin1String("card"));
    // m_verify is always constructed as a BusyButton, so this downcast holds.
    auto *verify = static_cast<BusyButton *>(m_verify);
    verify->setBusy(m_busy);
    m_verify->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    // The failure line appears only after a finished, unconfirmed check. Because startVerification
    // clears m_failed, the line hides while a new attempt runs.
    m_failure->setVisible(m_failed && !m_busy);
}

void GuardianConsentScreen::startVerification()
{
    if (m_busy)
        return;
    m_busy = true;
    // The previous failure is cleared so its label hides at once.
    m_failed = false;
    render();
    // Each attempt gets a fresh run state. The service receives it, and the screen keeps it so
    // cancel() and the destructor can cancel that attempt.
    m_run = std::make_shared<GuardianVerificationRun>();
    // The page is passed as a QPointer so run() can tell after its await whether the page was
    // destroyed.
    detach(run(QPointer<GuardianConsentScreen>(this), &m_c, m_method, m_run), QStringLiteral("onboarding.guardian"));
}

void GuardianConsentScreen::cancel()
{
    // The running check is cancelled and dropped before the minor consent is withdrawn, so a late
    // answer can no longer grant it.
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
    onboardingProvider(m_c).cancelMinorConsent();
    // Closes with false; a successful check closes the same page key with true.
    m_nav.closePage(m_pageKey, false);
}

QCoro::Task<> GuardianConsentScreen::run(QPointer<GuardianConsentScreen> self, AppContainer *container, QString method,
                                         std::shared_ptr<GuardianVerificationRun> runState)
{
    // What the check needs is taken now: the page may close while it runs.
    const std::shared_ptr<GuardianVerificationService> vendor = guardianVerificationServiceProvider(*container);
    OnboardingNotifier *onboarding = &onboardingProvider(*container);
    // After the await, this guard tells whether the notifier still exists before it is used.
    QPointer<OnboardingNotifier> onboardingGuard(onboarding);
    bool granted = false;
    try {
        // The service receives the same run state that the screen cancels.
        granted = co_await vendor->verify(method, runState);
    } catch (...) {
        // A failed or malformed answer is "not confirmed"; nothing of it is shown.
        qDebug().noquote() << "[GuardianConsent] guardian not confirmed:" << errorText(std::current_exception());
    }
    // A cancelled run stops here, before it grants consent or touches the page.
    if (runState->isCancelled())
        co_return;
    // The consent is recorded even if the page closed during the check, as long as the notifier is
    // still alive.
    if (granted && onboardingGuard)
        onboarding->setGuardianConsentGranted();
    // Everything below needs the page; a destroyed page ends the run here.
    if (!self)
        co_return;
    self->m_run.reset();
    self->m_busy = false;
    self->m_failed = !granted;
    self->render();
    // Only a granted check closes the page (with true). A failure leaves the page open with the
    // failure line visible.
    if (granted)
        self->m_nav.closePage(self->m_pageKey, true);
}

} // namespace velto
