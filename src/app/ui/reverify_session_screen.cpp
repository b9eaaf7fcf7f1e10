/*
 * Shows a screen that has the user pass the device's local unlock check and then signs in again
 * with the identity key stored on the device. reverify starts run as a detached coroutine. run
 * goes through local unlock, loading the native crypto library, loading the key, registering the
 * account and reloading the session. After each await it checks whether the screen still exists,
 * and it reports back through finish or m_noIdentity. render matches the view to m_busy,
 * m_noIdentity and m_error and emits stateChanged after every update.
 */
#include "app/ui/reverify_session_screen.h"

#include "ui/widgets/icon_canvas.h"

#include "app/app_start.h"
#include "router/navigator_model.h"
#include "foundation/api_exception.h"
#include "core/core_providers.h"
#include "core/friendly_error.h"
#include "crypto/crypto_providers.h"
#include "foundation/errors.h"
#include "core/local_unlock_service.h"
#include "foundation/task_helper.h"
#include "crypto/native_reload.h"
#include "ui/widgets/progress_ring.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// An open padlock: the body, a keyhole, and the shackle swung open to the left.
QPixmap openLockPixmap(int size, const QColor &color, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    // The stroke is 7.5% of the size, so the 64 px icon gets a 4.8 px line.
    const double stroke = s * 0.075;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Shackle: an arch over the left half, its right leg lifted free of the body.
    QPainterPath shackle;
    shackle.moveTo(s * 0.30, s * 0.46);
    shackle.lineTo(s * 0.30, s * 0.28);
    // The negative sweep draws the arch from 180° to 0° over the box spanning x 0.30 to 0.64. The
    // right leg then stops at y 0.30, above the body's top at 0.44, so the shackle reads as open.
    shackle.arcTo(QRectF(s * 0.30, s * 0.08, s * 0.34, s * 0.36), 180, -180);
    shackle.lineTo(s * 0.64, s * 0.30);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.18, s * 0.44, s * 0.64, s * 0.46), s * 0.08, s * 0.08);
    QPainterPath hole;
    hole.addEllipse(QPointF(s * 0.5, s * 0.63), s * 0.06, s * 0.06);
    hole.addRect(QRectF(s * 0.475, s * 0.65, s * 0.05, s * 0.12));
    // Subtracting the keyhole path cuts it out of the filled body, so the background shows
    // through.
    p.drawPath(body.subtracted(hole));
    return out;
}

// A fingerprint: nested arcs around a common centre, each with a gap.
QPixmap fingerprintPixmap(int size, const QColor &color, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    // The pen is at least 1.2 px, so small icons keep visible lines; at 20 px it is 1.6 px.
    p.setPen(QPen(color, std::max(1.2, s * 0.08), Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(s * 0.5, s * 0.58);
    const struct {
        double r;
        int start;
        int span;
    } arcs[] = {{0.12, 60, 200}, {0.24, 20, 250}, {0.36, 30, 200}, {0.46, 40, 120}};
    for (const auto &a : arcs) {
        const double r = s * a.r;
        // QPainter angles are in sixteenths of a degree, so the inner arc starts at 60 × 16 = 960
        // and spans 200 × 16 = 3200.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), a.start * 16, a.span * 16);
    }
    return out;
}

} // namespace

ReverifySessionScreen::ReverifySessionScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_icon(new QLabel(this)), m_title(new QLabel(this)),
      m_body(new QLabel(this)), m_errorLabel(new QLabel(this)), m_unlock(new QPushButton(kUnlockLabel, this)),
      m_start(new QPushButton(kStartLabel, this)), m_ring(new ProgressRing(28, 3, this))
{
    setObjectName(QStringLiteral("ReverifySessionScreen"));
    // Without auto-fill, the Window colour set in the theme callback would not be painted as the
    // background.
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(2);
    m_icon->setFixedSize(64, 64);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    for (QLabel *l : {m_title, m_body, m_errorLabel}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    m_title->setObjectName(QStringLiteral("reverifyTitle"));
    m_body->setObjectName(QStringLiteral("reverifyBody"));
    m_errorLabel->setObjectName(QStringLiteral("reverifyError"));
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_body);
    column->addSpacing(12);
    column->addWidget(m_errorLabel);
    column->addStretch(3);

    for (QPushButton *b : {m_unlock, m_start}) {
        setButtonVariant(b, "filled");
        b->setMinimumWidth(220);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(false);
        column->addWidget(b, 0, Qt::AlignHCenter);
    }
    m_unlock->setObjectName(QStringLiteral("reverifyUnlock"));
    m_unlock->setAccessibleName(kUnlockLabel);
    m_start->setObjectName(QStringLiteral("reverifyStart"));
    m_start->setAccessibleName(kStartLabel);
    m_ring->setAccessibleName(QStringLiteral("인증 중"));
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    column->addSpacing(32);

    connect(m_unlock, &QPushButton::clicked, this, &ReverifySessionScreen::reverify);
    connect(m_start, &QPushButton::clicked, this, [this] {
        qDebug().noquote() << "[Reverify] no identity on this device; to" << kStartLocation;
        m_nav.go(kStartLocation);
    });

    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        m_icon->setPixmap(openLockPixmap(64, c.textSecondary, devicePixelRatioF()));
        styleLabel(m_title, VeltoTextStyles::displayMd(), c.textPrimary);
        styleLabel(m_body, VeltoTextStyles::bodyMd(), c.textSecondary);
        styleLabel(m_errorLabel, VeltoTextStyles::bodySm(), c.danger);
        m_unlock->setIcon(QIcon(fingerprintPixmap(20, c.onAccent, devicePixelRatioF())));
        m_unlock->setIconSize(QSize(20, 20));
    });
    render();
}

bool ReverifySessionScreen::isStillShown() const
{
    const NavPage *page = m_nav.currentPage();
    return page && page->match.screen() == ScreenId::ReverifySessionScreen;
}

void ReverifySessionScreen::render()
{
    m_title->setText(m_noIdentity ? kNoIdentityTitle : kTitle);
    m_body->setText(m_noIdentity ? kNoIdentityBody : kBody);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // One control: "시작하기" without an identity, else the ring while busy, else the button.
    const bool focusHadButton = m_unlock->hasFocus();
    m_start->setVisible(m_noIdentity);
    m_ring->setVisible(!m_noIdentity && m_busy);
    m_unlock->setVisible(!m_noIdentity && !m_busy);
    if (m_noIdentity && focusHadButton)
        m_start->setFocus();
    emit stateChanged();
}

void ReverifySessionScreen::finish(std::optional<QString> error)
{
    m_busy = false;
    // A null error keeps any earlier message; only reverify clears it.
    if (error)
        m_error = std::move(error);
    render();
}

void ReverifySessionScreen::reverify()
{
    // Ignored while a run is in flight or once no identity is known, so two runs never overlap.
    if (m_busy || m_noIdentity)
        return;
    m_busy = true;
    m_error.reset();
    render();
    // The QPointer lets run notice that the screen was destroyed during any of its awaits.
    detach(run(QPointer<ReverifySessionScreen>(this)), kRegisterTag);
}

QCoro::Task<> ReverifySessionScreen::run(QPointer<ReverifySessionScreen> self)
{
    // Everything the steps need is taken up front: the screen may go while they run.
    QPointer<AppContainer> container(&self->m_c);
    const std::shared_ptr<CoreLib> lib = coreLibProvider(*container);
    // Failures are reported even after the screen went.
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(*container);
    try {
        const bool confirmed =
            co_await localUnlockServiceProvider(*container)->authenticate(LocalUnlockService::reverifyReason());
        if (!self)
            co_return;
        if (!confirmed) {
            qDebug().noquote() << "[Reverify] local check not passed";
            self->finish(kAuthFailed);
            co_return;
        }

        const bool loaded = co_await ensureNativeLibraryLoaded(lib, clockProvider(*container), kNativeLoadTimeout,
                                                               reporter, kNativeReinitTag);
        if (!self)
            co_return;
        if (!loaded) {
            qDebug().noquote() << "[Reverify] native crypto library still not loaded";
            self->finish(kNativeFailed);
            co_return;
        }

        const std::shared_ptr<IdentityKeypairService> keypair = ffiKeypairServiceProvider(*container);
        const std::shared_ptr<AuthService> auth = authServiceProvider(*container);
        const std::optional<PublicKeypair> key = co_await keypair->loadKeypair();
        if (!self)
            co_return;
        if (!key) {
            qDebug().noquote() << "[Reverify] no identity key stored on this device";
            // With no stored key, the screen switches to its start-fresh state; finish with
            // nullopt leaves the error text empty, since reverify reset it.
            self->m_noIdentity = true;
            self->finish(std::nullopt);
            co_return;
        }

        co_await auth->registerAccount();
        // From here on, only the container has to exist; the session reload runs even if the
        // screen has gone.
        if (!container)
            co_return;
        qDebug().noquote() << "[Reverify] logged in again with the stored identity";
        // The new login must be what the router sees before the screen moves on:
        // while the reload runs, the router still holds "no session" and would send
        // the move straight back here.
        sessionProvider(*container).reload();
        co_await sessionProvider(*container).future();
        if (!self || !container)
            co_return;
        self->m_busy = false;
        self->render();
        // Navigates only while this screen is still the current page, so a user who moved
        // elsewhere is not pulled away.
        if (self->isStillShown())
            self->m_nav.go(kDoneLocation);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qDebug().noquote() << "[Reverify] re-verification failed:" << velto::errorText(error);
        reporter->report(error, {}, kRegisterTag);
        if (!self)
            co_return;
        std::optional<QString> text;
        // A message is set only while the screen is the current page; otherwise finish just clears
        // the busy state.
        if (self->isStillShown())
            text = isConnectionFailure(error) ? kNetworkFailed : kRegisterFailed;
        self->finish(std::move(text));
    }
}

} // namespace velto
