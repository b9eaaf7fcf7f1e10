/*
 * Builds the last onboarding step: a breathing connection emblem, three contact actions, an
 * optional verification card, a recovery reminder banner and a "later" button. Each contact action
 * and the later button call finishOnboarding, which runs one coroutine that completes onboarding
 * through the provider and then navigates, either to the people route or to the default target.
 * The m_finishing flag lets only one such run exist at a time, and the run clears it when it ends.
 * The banner's visibility follows the provider's recoveryDeferred flag, re-read on each provider
 * change. The seal animates only while it is visible and motion is allowed, and restarts when its
 * theme bounds or the motion setting change.
 */
#include "onboarding/ui/first_contact_screen.h"

#include "foundation/task_helper.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/connection_emblem.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/widget_support.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

const QString kPeopleRoute = QStringLiteral("/people");
const QString kRecoveryRoute = QStringLiteral("/onboarding/recovery");
const QString kVerifyRoute = QStringLiteral("/onboarding/verify");
// The emblem is painted at this side length inside a widget 8 px larger, so at the default maximum
// scale of 1.04 it reaches 83.2 px and still fits the 88 px widget.
constexpr int kSealSize = 80;

// A button with an icon and a title, and optionally a smaller second line.
QPushButton *contactButton(VeltoButtonKind kind, OnboardingIcon icon, const QString &ko, const QString &en,
                           const QString &subKo, const QString &subEn, QWidget *parent)
{
    // The button is created with empty text; the layout placed inside it carries the visible icon,
    // title and optional second line instead.
    auto *button = veltoButton(kind, QString(), parent);
    auto *v = new QVBoxLayout(button);
    v->setContentsMargins(16, 8, 16, 8);
    v->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Stretches on both sides of the icon and title centre them as a pair within the button's
    // width.
    row->addStretch(1);
    auto *iconLabel = new QLabel(button);
    iconLabel->setFixedSize(20, 20);
    row->addWidget(iconLabel);
    auto *title = new QLabel(button);
    title->setTextFormat(Qt::PlainText);
    setTextPair(title, ko, en);
    row->addWidget(title);
    row->addStretch(1);
    v->addLayout(row);
    QLabel *sub = nullptr;
    if (!subKo.isEmpty()) {
        sub = new QLabel(button);
        sub->setTextFormat(Qt::PlainText);
        sub->setAlignment(Qt::AlignCenter);
        setTextPair(sub, subKo, subEn);
        v->addWidget(sub);
    }
    // The labels pass mouse events through so a click anywhere on the button reaches the button
    // itself; sub is null when there is no second line, hence the check.
    for (QLabel *l : {iconLabel, title, sub})
        if (l)
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    const bool filled = kind == VeltoButtonKind::Filled;
    // The spoken name joins title and second line with ", ", e.g. "QR 스캔, 가장 빠른 방법"; with no
    // second line it is the title alone.
    setAccessiblePair(button, subKo.isEmpty() ? ko : ko + QStringLiteral(", ") + subKo,
                      subEn.isEmpty() ? en : en + QStringLiteral(", ") + subEn);
    // Re-run on each theme change, so the icon is re-rendered in the new colour and at the
    // button's current device pixel ratio.
    onThemeChanged(button, [button, iconLabel, title, sub, icon, filled] {
        const VeltoColors &c = veltoColors();
        const QColor fg = filled ? c.onAccent : c.textPrimary;
        iconLabel->setPixmap(onboardingIcon(icon, 20, fg, button->devicePixelRatioF()));
        styleLabel(title, VeltoTextStyles::labelLg(), fg);
        if (sub) {
            // The second line uses onAccent at alpha 180 of 255, about 70% opacity.
            QColor faint = c.onAccent;
            faint.setAlpha(180);
            styleLabel(sub, VeltoTextStyles::bodyXs(), faint);
        }
        // A button with a second line needs 64 px; a single-line one needs 52.
        button->setMinimumHeight(sub ? 64 : 52);
    });
    return button;
}

} // namespace

// --- breathing seal -----------------------------------------------------------------

BreathingSeal::BreathingSeal(QWidget *parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("BreathingSeal"));
    setFixedSize(kSealSize + 8, kSealSize + 8);
    setAccessibleName(ConnectionEmblem::spokenLabel(ConnectionEmblemState::Neutral));
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    // One loop is a full breath, up and back down, so it lasts two half-periods; a loop count of
    // -1 repeats it until stopped.
    m_anim->setDuration(2 * kHalfPeriodMs);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Ease in and out on the way up, and again on the way down.
        static const QEasingCurve curve(QEasingCurve::InOutCubic);
        const qreal t = v.toReal();
        // The first half of t maps through the curve from 0 to 1 and the second half back from 1
        // to 0: t=0.25 gives k=0.5, t=0.5 gives k=1, t=0.75 gives k=0.5. Because k is 0 at both
        // ends of a loop, the scale never jumps when the loop repeats.
        const qreal k = t < 0.5 ? curve.valueForProgress(t * 2) : 1 - curve.valueForProgress((t - 0.5) * 2);
        m_scale = m_min + (m_max - m_min) * k;
        update();
    });
    onThemeChanged(this, [this] {
        const VeltoEmotionTokens &e = veltoEmotion();
        // Non-positive theme tokens fall back to a resting scale of 1.0 and a peak of 1.04.
        const qreal min = e.sealBreathMin > 0 ? e.sealBreathMin : 1.0;
        const qreal max = e.sealBreathMax > 0 ? e.sealBreathMax : 1.04;
        // The animation restarts only when the bounds actually change, so a theme change with the
        // same tokens keeps the current breath going.
        if (!qFuzzyCompare(min, m_min) || !qFuzzyCompare(max, m_max)) {
            m_min = min;
            m_max = max;
            restart();
        }
        update();
    });
    // A change in the motion setting restarts the seal, which starts or stops the animation
    // according to the new setting.
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &BreathingSeal::restart);
}

bool BreathingSeal::isBreathing() const { return m_anim->state() == QAbstractAnimation::Running; }

void BreathingSeal::restart()
{
    m_anim->stop();
    // Resetting to the minimum scale means that, with animations off or the widget hidden, the
    // seal rests at its smallest size.
    m_scale = m_min;
    if (isVisible() && !animationsDisabled())
        m_anim->start();
    update();
}

void BreathingSeal::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    restart();
}

void BreathingSeal::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Stopping on hide keeps the animation from ticking while nothing is visible; showEvent starts
    // it again through restart.
    m_anim->stop();
}

void BreathingSeal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.55);
    // Translate to the centre, scale, then translate back by half the emblem, so the breath grows
    // and shrinks around the widget's centre.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(m_scale, m_scale);
    p.translate(-kSealSize / 2.0, -kSealSize / 2.0);
    ConnectionEmblem::paint(p, kSealSize, ConnectionEmblemState::Neutral, 0, veltoColors(), veltoEmotion());
}

// --- banner -------------------------------------------------------------------------

RecoveryDeferredBanner::RecoveryDeferredBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecoveryDeferredBanner"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    row->addWidget(icon);
    auto *text = styledLabel(this, VeltoTextStyles::bodySm(), [] { return veltoColors().warningText; });
    setTextPair(text, QStringLiteral("복구 구절을 아직 저장하지 않았습니다."),
                QStringLiteral("You haven't saved your recovery phrase yet."));
    row->addWidget(text, 1);
    auto *save = styledLabel(this, VeltoTextStyles::labelSm(), accentTextColor);
    save->setWordWrap(false);
    setTextPair(save, QStringLiteral("저장하기"), QStringLiteral("Save"));
    row->addWidget(save);
    setAccessiblePair(this, QStringLiteral("복구 구절을 아직 저장하지 않았습니다. 저장하기"),
                      QStringLiteral("You haven't saved your recovery phrase yet. Save"));
    markAccessibleButton(this, accessibleName());
    onThemeChanged(this, [this, icon] {
        icon->setPixmap(onboardingIcon(OnboardingIcon::Warning, 16, veltoColors().warningText, devicePixelRatioF()));
        update();
    });
}

void RecoveryDeferredBanner::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle is inset by half a pixel so a 1 px stroke falls on whole pixels and is not
    // clipped at the edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, c.warningSurface);
    // Keyboard focus is shown as a 2 px accent border in place of the 1 px warning border.
    p.setPen(QPen(hasFocus() ? c.accent : c.warningBorder, hasFocus() ? 2 : 1));
    p.drawPath(path);
}

void RecoveryDeferredBanner::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left-button release inside the banner counts as a tap, so pressing and then dragging
    // out cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void RecoveryDeferredBanner::keyPressEvent(QKeyEvent *e)
{
    // Space, Return and Enter activate the focused banner the same way a click does.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- screen -------------------------------------------------------------------------

FirstContactScreen::FirstContactScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_onboarding(onboardingProvider(container)),
      m_seal(new BreathingSeal(this))
{
    setObjectName(QStringLiteral("FirstContactScreen"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(0);
    col->addWidget(new OnboardingProgressBar(4, 4, this));
    col->addStretch(2);
    col->addWidget(m_seal, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto *title = styledLabel(this, VeltoTextStyles::titleLg(), textPrimaryColor, Qt::AlignCenter);
    setTextPair(title, QStringLiteral("아직 연결된 사람이 없어요."), QStringLiteral("No one's connected yet."));
    col->addWidget(title);
    col->addSpacing(8);
    auto *sub = styledLabel(this, VeltoTextStyles::bodyMd(), textSecondaryColor, Qt::AlignCenter);
    setTextPair(sub, QStringLiteral("당신의 대화가 이곳에서 시작됩니다."),
                QStringLiteral("Your conversations begin here."));
    col->addWidget(sub);
    col->addStretch(2);

    m_scan = contactButton(VeltoButtonKind::Filled, OnboardingIcon::QrScanner, QStringLiteral("QR 스캔"),
                           QStringLiteral("Scan QR"), QStringLiteral("가장 빠른 방법"),
                           QStringLiteral("The fastest way"), this);
    m_scan->setObjectName(QStringLiteral("firstContactScan"));
    col->addWidget(m_scan);
    col->addSpacing(12);
    m_search = contactButton(VeltoButtonKind::Outlined, OnboardingIcon::Search, QStringLiteral("아이디 검색"),
                             QStringLiteral("Search by ID"), {}, {}, this);
    m_search->setObjectName(QStringLiteral("firstContactSearch"));
    col->addWidget(m_search);
    col->addSpacing(8);
    m_invite = contactButton(VeltoButtonKind::Outlined, OnboardingIcon::Link, QStringLiteral("초대 코드 입력"),
                             QStringLiteral("Enter invite code"), {}, {}, this);
    m_invite->setObjectName(QStringLiteral("firstContactInvite"));
    col->addWidget(m_invite);
    col->addSpacing(12);

    // The optional verification, which does not complete onboarding.
    auto *verifyRow = new QWidget;
    auto *vr = new QHBoxLayout(verifyRow);
    vr->setContentsMargins(0, 0, 0, 0);
    vr->setSpacing(10);
    auto *shield = new QLabel(verifyRow);
    shield->setFixedSize(18, 18);
    vr->addWidget(shield, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *verifyTitle = styledLabel(verifyRow, VeltoTextStyles::titleSm(), textPrimaryColor);
    setTextPair(verifyTitle, QStringLiteral("본인인증하고 검증 배지 받기 (선택)"),
                QStringLiteral("Verify your identity and get a verified badge (optional)"));
    auto *verifySub = styledLabel(verifyRow, VeltoTextStyles::bodyXs(), textTertiaryColor);
    setTextPair(verifySub, QStringLiteral("실명은 저장하지 않아요 · 안 해도 모두 동일하게 안전"),
                QStringLiteral("We don't store your real name · everyone's equally safe without it"));
    texts->addWidget(verifyTitle);
    texts->addWidget(verifySub);
    vr->addLayout(texts, 1);
    auto *chevron = new QLabel(verifyRow);
    chevron->setFixedSize(18, 18);
    vr->addWidget(chevron, 0, Qt::AlignVCenter);
    m_verify = new VeltoQuietCard(
        verifyRow, QMargins(12, 12, 12, 12), [this] { m_nav.push(kVerifyRoute); }, this);
    m_verify->setObjectName(QStringLiteral("firstContactVerify"));
    setAccessiblePair(
        m_verify,
        QStringLiteral("본인인증하고 검증 배지 받기 (선택). 실명은 저장하지 않아요 · 안 해도 모두 동일하게 안전"),
        QStringLiteral("Verify your identity and get a verified badge (optional). We don't store your "
                       "real name · everyone's equally safe without it"));
    col->addWidget(m_verify);
    col->addSpacing(16);

    // The banner sits inside a block that holds its 12 px bottom margin, so hiding the block
    // removes the gap along with the banner.
    m_bannerBlock = new QWidget(this);
    auto *bb = new QVBoxLayout(m_bannerBlock);
    bb->setContentsMargins(0, 0, 0, 12);
    m_banner = new RecoveryDeferredBanner(m_bannerBlock);
    bb->addWidget(m_banner);
    col->addWidget(m_bannerBlock);

    m_later = new QPushButton(this);
    m_later->setObjectName(QStringLiteral("firstContactLater"));
    setButtonVariant(m_later, "text");
    m_later->setFocusPolicy(Qt::StrongFocus);
    m_later->setAutoDefault(false);
    setTextPair(m_later, QStringLiteral("나중에 추가하기"), QStringLiteral("Add later"));
    col->addWidget(m_later, 0, Qt::AlignHCenter);
    col->addSpacing(8);

    // All three contact actions complete onboarding and go to the same people route.
    for (QPushButton *b : {m_scan, m_search, m_invite})
        connect(b, &QPushButton::clicked, this, [this] { finishOnboarding(kPeopleRoute); });
    connect(m_later, &QPushButton::clicked, this, [this] { finishOnboarding(); });
    // The reminder reopens the phrase without completing onboarding.
    connect(m_banner, &RecoveryDeferredBanner::tapped, this, [this] { m_nav.go(kRecoveryRoute); });
    // Every provider change re-applies the banner visibility.
    connect(&m_onboarding, &ChangeNotifier::changed, this, &FirstContactScreen::render);
    onThemeChanged(this, [this, shield, chevron] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        shield->setPixmap(onboardingIcon(OnboardingIcon::VerifiedUser, 18, c.accent, devicePixelRatioF()));
        chevron->setPixmap(onboardingIcon(OnboardingIcon::Chevron, 18, c.textTertiary, devicePixelRatioF()));
        m_later->setFont(VeltoTextStyles::labelMd().font());
        m_later->setStyleSheet(QStringLiteral("color: %1;").arg(c.accentText.name()));
    });
    // The first render sets the banner's visibility before the screen is ever shown.
    render();
}

void FirstContactScreen::changeEvent(QEvent *e)
{
    // On a language change, each label set through setTextPair is switched to the other language.
    if (e->type() == QEvent::LanguageChange)
        retranslateTextPairs(this);
    QWidget::changeEvent(e);
}

void FirstContactScreen::render() { m_bannerBlock->setVisible(m_onboarding.state().recoveryDeferred); }

void FirstContactScreen::finishOnboarding(const QString &target)
{
    // A second click while a run is in flight is ignored, so onboarding is completed at most once
    // per run.
    if (m_finishing)
        return;
    m_finishing = true;
    // The coroutine receives a QPointer so it can tell whether the screen was destroyed while it
    // waited.
    detach(run(QPointer<FirstContactScreen>(this), &m_c, target), QStringLiteral("zone.uncaught"));
}

QCoro::Task<> FirstContactScreen::run(QPointer<FirstContactScreen> self, AppContainer *container, QString target)
{
    // A failed write is not handled here: it reaches the global hooks and the step stays.
    struct Reset {
        // The guard's destructor runs when the coroutine ends, whether it returns or throws, and
        // clears m_finishing so the buttons work again after a failure; it skips this if the
        // screen is gone.
        QPointer<FirstContactScreen> screen;
        ~Reset()
        {
            if (screen)
                screen->m_finishing = false;
        }
    } reset{self};
    // The provider is looked up from the container pointer and not through self, which may no
    // longer exist once the await resumes.
    co_await onboardingProvider(*container).completeOnboarding();
    // If the screen was destroyed during the await, nothing navigates and no finished signal is
    // sent.
    if (!self)
        co_return;
    // Navigation happens first, then finished is emitted to listeners.
    self->m_nav.go(target);
    emit self->finished();
}

} // namespace velto
