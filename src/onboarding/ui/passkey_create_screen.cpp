/*
 * Implements the onboarding step that creates the user's key. The screen shows step 1 of 4, a
 * two-half seal that spins while loading, texts, an error line with a fallback button, and a
 * create button. It redraws itself from OnboardingNotifier's state on every change. Either button
 * starts one coroutine flow, guarded by m_running: local unlock authentication, then
 * generateKeypair, which reloads the native library if needed, creates the account, shows
 * EndowmentOverlay's animation of the seal halves joining, waits for it to close and navigates to
 * the recovery route. The coroutines hold QPointers and check them after every await, because the
 * screen or container may be destroyed while they are suspended.
 */
#include "onboarding/ui/passkey_create_screen.h"

#include "core/core_providers.h"
#include "core/local_unlock_service.h"
#include "core/rest_service.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "onboarding/account_creation.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <coroutine>

namespace velto {

namespace {

const QString kRecoveryScreenRoute = QStringLiteral("/onboarding/recovery");
// Upper bound for reinitialising the native library before the flow reports a native-module
// failure.
constexpr std::chrono::milliseconds kNativeReloadTimeout{8000};

// The share of an animation that falls in [begin, end], eased.
qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve)
{
    // Example: t = 0.25 over [0, 0.5] passes progress 0.5 to the curve. Values before begin clamp
    // to 0 and after end to 1, so one animation timeline can drive several staggered parts.
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2)
{
    // A single cubic segment from (0,0) to (1,1), with the two given control points.
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

const QEasingCurve &standardEasing()
{
    // Built once on first use and shared by every overlay.
    static const QEasingCurve c = bezier(0.2, 0.0, 0.0, 1.0);
    return c;
}

const QEasingCurve &easeIn()
{
    static const QEasingCurve c = bezier(0.42, 0.0, 1.0, 1.0);
    return c;
}

// Resumes when the overlay has closed, or went without closing.
struct OverlayAwaiter {
    QPointer<EndowmentOverlay> overlay;
    QMetaObject::Connection closed;
    QMetaObject::Connection destroyed;

    // If the overlay is already gone, the coroutine continues without suspending.
    bool await_ready() const { return !overlay; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // Either handler disconnects both connections before resuming, so the coroutine is resumed
        // once even though finish emits closed and then deletes the overlay. The awaiter lives in
        // the suspended coroutine frame, so `this` stays valid until resume.
        closed = QObject::connect(overlay.data(), &EndowmentOverlay::closed, overlay.data(), [this, h] {
            QObject::disconnect(destroyed);
            QObject::disconnect(closed);
            h.resume();
        });
        destroyed = QObject::connect(overlay.data(), &QObject::destroyed, [this, h] {
            QObject::disconnect(closed);
            QObject::disconnect(destroyed);
            h.resume();
        });
    }
    void await_resume() const {}
};

} // namespace

void paintHalfSeal(QPainter &p, const QRectF &sq, bool left, const QColor &color)
{
    const qreal r = sq.width() / 2;
    QPainterPath path;
    if (left) {
        path.moveTo(sq.right(), sq.top());
        path.lineTo(sq.left() + r, sq.top());
        path.arcTo(QRectF(sq.left(), sq.top(), 2 * r, 2 * r), 90, 90);
        path.lineTo(sq.left(), sq.bottom() - r);
        path.arcTo(QRectF(sq.left(), sq.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
        path.lineTo(sq.right(), sq.bottom());
    } else {
        path.moveTo(sq.left(), sq.top());
        path.lineTo(sq.right() - r, sq.top());
        path.arcTo(QRectF(sq.right() - 2 * r, sq.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(sq.right(), sq.bottom() - r);
        path.arcTo(QRectF(sq.right() - 2 * r, sq.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(sq.left(), sq.bottom());
    }
    path.closeSubpath();
    QColor fill = color;
    fill.setAlpha(30);
    p.fillPath(path, fill);
    p.setPen(QPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// --- seal ---------------------------------------------------------------------------

SealFormingWidget::SealFormingWidget(QWidget *parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SealFormingWidget"));
    setFixedSize(m_side, m_side);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    // One full turn every 1.4 s; a loop count of -1 repeats until stopped.
    m_spin->setDuration(1400);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
    onThemeChanged(this, [this] { update(); });
}

// Example: a 700 px window gives 266. A 400 px window would give 152 and is raised to 180; a 1000
// px window is capped at 320.
int SealFormingWidget::sideFor(int windowHeight) { return std::clamp(qRound(windowHeight * 0.38), 180, 320); }

void SealFormingWidget::setSide(int side)
{
    // Skips redundant resizes, since resizeEvent calls this on every resize.
    if (side == m_side)
        return;
    m_side = side;
    setFixedSize(side, side);
}

void SealFormingWidget::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    // With animations disabled the spinner stays stopped, and the loading arc is drawn still at
    // its last phase.
    if (loading && !MotionSettings::instance().disableAnimations())
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void SealFormingWidget::paintEvent(QPaintEvent *)
{
    const QColor color = veltoColors().textSecondary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_side;
    if (m_loading) {
        QColor ring = color;
        ring.setAlpha(100);
        p.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap));
        // The negated phase turns the 270° arc clockwise, because Qt's positive angles run
        // counter-clockwise.
        p.drawArc(QRectF(1, 1, s - 2, s - 2), int(-m_phase * 16), 270 * 16);
    }
    const qreal half = s * 0.45;
    const qreal gap = s * 0.07;
    // Example at s = 200: each half is 90 px with a 14 px gap, so the pair starts at x = 3 and
    // sits at y = 55, and the right half starts at x = 107.
    const qreal left = (s - 2 * half - gap) / 2;
    const qreal top = (s - half) / 2;
    paintHalfSeal(p, QRectF(left, top, half, half), true, color);
    paintHalfSeal(p, QRectF(left + half + gap, top, half, half), false, color);
}

// --- overlay ------------------------------------------------------------------------

EndowmentOverlay::EndowmentOverlay(QWidget *window, bool reducedMotion)
    : QWidget(window), m_reducedMotion(reducedMotion), m_anim(new QVariantAnimation(this)),
      m_caption(styledLabel(this, VeltoTextStyles::bodySm(), textSecondaryColor, Qt::AlignCenter))
{
    setObjectName(QStringLiteral("EndowmentOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("EndowmentOverlay"));
    setTextPair(m_caption, QStringLiteral("당신의 열쇠가 완성되었습니다.\n이 열쇠는 이 기기에만 있어요."),
                QStringLiteral("Your key is complete.\nIt lives only on this device."));
    // Set after the caption, so the overlay is announced with the caption in the current language.
    setAccessibleName(m_caption->text());
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(durationMs());
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
        layoutCaption();
    });
    // After the last frame the overlay holds for kHoldMs and then closes itself.
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        m_t = 1;
        update();
        layoutCaption();
        QTimer::singleShot(kHoldMs, this, &EndowmentOverlay::finish);
    });
    setGeometry(window->rect());
    // The overlay follows the window's size through eventFilter.
    window->installEventFilter(this);
    // Only direct children that are enabled and not separate windows are disabled and remembered.
    // Widgets that were already disabled are left alone, so they stay disabled afterwards.
    for (QWidget *w : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == this || !w->isEnabled() || w->isWindow())
            continue;
        w->setEnabled(false);
        m_disabled.emplace_back(w);
    }
    layoutCaption();
    show();
    raise();
    setFocus();
    m_anim->start();
}

EndowmentOverlay::~EndowmentOverlay()
{
    // Re-enables only the widgets this overlay disabled; the QPointers skip any that were deleted
    // meanwhile.
    for (const QPointer<QWidget> &w : m_disabled)
        if (w)
            w->setEnabled(true);
}

void EndowmentOverlay::layoutCaption()
{
    const int w = std::max(0, width() - 64);
    m_caption->setFixedWidth(w);
    m_caption->adjustSize();
    // The column is the 140 px seal box, a 24 px gap and the caption. Example: height 800 and a 40
    // px caption give a 204 px column starting at 298, which puts the caption at y = 462. The 164
    // is the box plus the gap.
    const int columnHeight = 140 + 24 + m_caption->height();
    const int top = (height() - columnHeight) / 2;
    m_caption->move(32, top + 164);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_caption->graphicsEffect());
    // The opacity effect is created on the first layout and reused on every frame after.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_caption);
        m_caption->setGraphicsEffect(fade);
    }
    fade->setOpacity(captionOpacity());
}

qreal EndowmentOverlay::leftOffset() const
{
    // Each half starts 48 px out from the centre and slides in over the first half of the
    // timeline. With reduced motion the halves start joined.
    return m_reducedMotion ? 0.0 : -48.0 * (1.0 - interval(m_t, 0.0, 0.5, standardEasing()));
}

qreal EndowmentOverlay::rightOffset() const
{
    return m_reducedMotion ? 0.0 : 48.0 * (1.0 - interval(m_t, 0.0, 0.5, standardEasing()));
}

qreal EndowmentOverlay::shimmer() const { return m_reducedMotion ? 0.0 : interval(m_t, 0.45, 0.75, easeIn()); }

qreal EndowmentOverlay::captionOpacity() const
{
    // With reduced motion the caption fades in over the first 80% of the timeline. Otherwise it
    // fades in only after the halves have joined and the shimmer has begun, from 0.7 to 1.0.
    return m_reducedMotion ? interval(m_t, 0.0, 0.8, easeIn()) : interval(m_t, 0.7, 1.0, easeIn());
}

void EndowmentOverlay::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor cover = c.background;
    // Alpha 242 of 255 nearly hides the screen beneath while still covering it fully for input.
    cover.setAlpha(242);
    p.fillRect(rect(), cover);
    // Same column arithmetic as layoutCaption, so the seal box sits right above the caption.
    const int columnHeight = 140 + 24 + m_caption->height();
    const QRectF box((width() - 140) / 2.0, (height() - columnHeight) / 2.0, 140, 140);
    if (!m_reducedMotion) {
        QRadialGradient glow(box.center(), 70);
        QColor inner = c.accent;
        inner.setAlpha(120);
        QColor outer = c.accent;
        outer.setAlpha(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        // The glow peaks at 25% opacity as the shimmer completes. The opacity is reset before
        // drawing the halves.
        p.setOpacity(0.25 * shimmer());
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(box);
        p.setOpacity(1);
    }
    const qreal top = box.center().y() - 32;
    // Two 64 px halves placed either side of the box's centre line; at zero offset they meet with
    // no gap.
    paintHalfSeal(p, QRectF(box.center().x() - 64 + leftOffset(), top, 64, 64), true, c.accent);
    paintHalfSeal(p, QRectF(box.center().x() + rightOffset(), top, 64, 64), false, c.accent);
}

// Press events are accepted here so they stop at the overlay and do not reach the disabled screen
// behind it.
void EndowmentOverlay::mousePressEvent(QMouseEvent *e) { e->accept(); }

void EndowmentOverlay::keyPressEvent(QKeyEvent *e) { e->accept(); }

bool EndowmentOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCaption();
    }
    // Resize events are passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void EndowmentOverlay::finish()
{
    // finish can be reached twice, from the hold timer and from the owner's destruction; the flag
    // makes the second call do nothing.
    if (m_closed)
        return;
    m_closed = true;
    hide();
    // Emitted before deleteLater, so the awaiting coroutine resumes while the overlay still
    // exists.
    emit closed();
    deleteLater();
}

QCoro::Task<> EndowmentOverlay::showAndWait(QWidget *window, bool reducedMotion, QWidget *owner)
{
    auto *overlay = new EndowmentOverlay(window, reducedMotion);
    // The step that shows it going away takes the overlay with it.
    QObject::connect(owner, &QObject::destroyed, overlay, &EndowmentOverlay::finish);
    OverlayAwaiter closing{overlay, {}, {}};
    co_await closing;
}

// --- screen -------------------------------------------------------------------------

PasskeyCreateScreen::PasskeyCreateScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_onboarding(onboardingProvider(container)),
      m_seal(new SealFormingWidget(this)),
      m_error(styledLabel(this, VeltoTextStyles::bodySm(), dangerColor, Qt::AlignCenter)),
      m_fallback(new QPushButton(this)), m_create(new QPushButton(this)), m_ring(new ProgressRing(28, 3, this))
{
    setObjectName(QStringLiteral("PasskeyCreateScreen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This screen is step 1 of 4.
    column->addWidget(new OnboardingProgressBar(1, 4, this));
    column->addSpacing(24);
    // Stretch factors 2 above and 3 below set the content group slightly above the vertical
    // centre.
    column->addStretch(2);
    column->addWidget(m_seal, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    auto *title = styledLabel(this, VeltoTextStyles::displayMd(), textPrimaryColor, Qt::AlignCenter);
    setTextPair(title, QStringLiteral("당신만의 열쇠를 만듭니다"), QStringLiteral("Creating a key that's yours alone"));
    column->addWidget(title);
    column->addSpacing(12);
    auto *body = styledLabel(this, VeltoTextStyles::bodyMd(), textSecondaryColor, Qt::AlignCenter);
    setTextPair(body, QStringLiteral("지문이나 얼굴은 이 기기 밖으로 나가지 않아요."),
                QStringLiteral("Your fingerprint or face never leaves this device."));
    column->addWidget(body);
    column->addSpacing(12);
    m_error->setObjectName(QStringLiteral("passkeyError"));
    column->addWidget(m_error);
    column->addSpacing(12);
    m_fallback->setObjectName(QStringLiteral("passkeyFallback"));
    setButtonVariant(m_fallback, "text");
    m_fallback->setFocusPolicy(Qt::StrongFocus);
    m_fallback->setAutoDefault(false);
    setTextPair(m_fallback, QStringLiteral("지문/얼굴을 쓸 수 없다면 →"),
                QStringLiteral("Can't use fingerprint / face? →"));
    column->addWidget(m_fallback, 0, Qt::AlignHCenter);
    column->addStretch(3);
    m_ring->setAccessibleName(koEn(QStringLiteral("열쇠를 만드는 중"), QStringLiteral("Creating your key")));
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_create->setObjectName(QStringLiteral("passkeyCreate"));
    setButtonVariant(m_create, "filled");
    m_create->setFocusPolicy(Qt::StrongFocus);
    m_create->setAutoDefault(false);
    setTextPair(m_create, QStringLiteral("열쇠 만들기"), QStringLiteral("Create key"));
    column->addWidget(m_create);
    column->addSpacing(32);

    connect(m_create, &QPushButton::clicked, this, &PasskeyCreateScreen::unlockThenCreate);
    // Both buttons start the same unlock-then-create flow; the fallback appears only beside an
    // error.
    connect(m_fallback, &QPushButton::clicked, this, &PasskeyCreateScreen::unlockThenCreate);
    connect(&m_onboarding, &ChangeNotifier::changed, this, &PasskeyCreateScreen::render);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        // The create button's face icon is re-rendered in the on-accent colour on every theme
        // change.
        m_create->setIcon(QIcon(onboardingIcon(OnboardingIcon::Face, 20, c.onAccent, devicePixelRatioF())));
        m_create->setIconSize(QSize(20, 20));
        m_fallback->setStyleSheet(QStringLiteral("color: %1;").arg(c.accentText.name()));
        m_fallback->setFont(VeltoTextStyles::labelMd().font());
    });
    render();
}

void PasskeyCreateScreen::changeEvent(QEvent *e)
{
    // Re-applies every stored text pair on the screen, including those in the progress bar and
    // buttons.
    if (e->type() == QEvent::LanguageChange)
        retranslateTextPairs(this);
    QWidget::changeEvent(e);
}

void PasskeyCreateScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The seal is sized from the whole window's height, not this screen's.
    m_seal->setSide(SealFormingWidget::sideFor(window()->height()));
}

void PasskeyCreateScreen::render()
{
    const OnboardingState &s = m_onboarding.state();
    m_seal->setLoading(s.isLoading);
    m_error->setText(s.error.value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    // The error line and the fallback button appear and disappear together, and the ring replaces
    // the create button while loading.
    m_error->setVisible(s.error.has_value());
    m_fallback->setVisible(s.error.has_value());
    m_ring->setVisible(s.isLoading);
    m_create->setVisible(!s.isLoading);
}

void PasskeyCreateScreen::unlockThenCreate()
{
    // One flow at a time: a second key made meanwhile would replace the first one's
    // stored secret under an account registered with the first.
    if (m_running)
        return;
    m_running = true;
    // The coroutine gets guarded pointers instead of `this` and the container reference, since it
    // can outlive both.
    detach(run(QPointer<PasskeyCreateScreen>(this), QPointer<AppContainer>(&m_c)), kRegisterTag);
}

QCoro::Task<> PasskeyCreateScreen::run(QPointer<PasskeyCreateScreen> self, QPointer<AppContainer> container)
{
    // Taken before the first await; the service is kept alive by this shared_ptr while
    // authentication is pending.
    const std::shared_ptr<LocalUnlockService> unlock = localUnlockServiceProvider(*container);
    const bool confirmed = co_await unlock->authenticate(LocalUnlockService::accountCreationReason(isKoreanUi()));
    // After the await the container may be gone; then neither the error nor the key step runs.
    if (container) {
        if (!confirmed) {
            onboardingProvider(*container)
                .setKeypairError(koEn(QStringLiteral("본인 확인에 실패했습니다. 다시 시도해 주세요."),
                                      QStringLiteral("Identity check failed. Please try again.")));
        } else if (self) {
            co_await generateKeypair(self, container);
        }
    }
    // The guard is released and flowFinished emitted only if the screen survived; if it did not,
    // the flag has gone with it.
    if (self) {
        self->m_running = false;
        emit self->flowFinished();
    }
}

QCoro::Task<> PasskeyCreateScreen::generateKeypair(QPointer<PasskeyCreateScreen> self, QPointer<AppContainer> container)
{
    // Everything the flow needs is taken now: the screen may go while it runs, and
    // the wizard's state is still updated then.
    AppContainer &c = *container;
    OnboardingNotifier *onboarding = &onboardingProvider(c);
    QPointer<OnboardingNotifier> onboardingGuard(onboarding);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
    const std::shared_ptr<CoreLib> lib = coreLibProvider(c);
    const std::shared_ptr<Clock> clock = clockProvider(c);
    const bool korean = isKoreanUi();

    // Drives render into the loading state: the seal spins and the ring replaces the create
    // button.
    onboarding->setKeypairLoading();

    if (!lib->isInitialized()) {
        try {
            co_await lib->initWithTimeout(*clock, kNativeReloadTimeout);
        } catch (...) {
            // A failed or timed-out reinit is only reported here; whether the flow continues is
            // decided by the check below.
            reporter->report(std::current_exception(), QString(), kFfiReinitTag);
        }
        // The notifier is checked after the await because the flow still has to write to it.
        if (!onboardingGuard)
            co_return;
        if (!lib->isInitialized()) {
            onboarding->setKeypairError(creationFailureMessage(CreationFailure::nativeModule, korean));
            co_return;
        }
    }
    if (!container)
        co_return;

    try {
        const bool created = co_await createAccount(container);
        // A false result ends the flow here without touching the wizard's state.
        if (!created)
            co_return;
        if (!self)
            co_return;
        // The animation setting is read when the overlay opens. The screen is passed as owner so
        // the overlay closes if the screen is destroyed first.
        co_await EndowmentOverlay::showAndWait(self->window(), MotionSettings::instance().disableAnimations(),
                                               self.data());
        if (!self)
            co_return;
        self->m_nav.go(kRecoveryScreenRoute);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The failure is classified against whether the library is loaded at the moment of the
        // catch.
        const CreationFailure kind = classifyCreationFailure(error, lib->isInitialized());
        // Every failure is reported, but only program errors are also written to the debug log.
        if (isProgramError(error))
            qDebug().noquote() << "[onboarding] keypair/registration error:" << errorText(error);
        reporter->report(error, QString(), kRegisterTag);
        // The message uses the language captured at the start, even if the language changed during
        // the flow.
        if (onboardingGuard)
            onboarding->setKeypairError(creationFailureMessage(kind, korean));
    }
}

} // namespace velto
