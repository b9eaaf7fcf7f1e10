#include "app/ui/splash_screen.h"

#include "router/navigator_model.h"
#include "core/core_providers.h"
#include "foundation/task_helper.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_fonts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QDebug>
#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace velto {

namespace {

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

const QEasingCurve &standardCurve()
{
    static const QEasingCurve c = cubic(0.2, 0.0, 0.0, 1.0);
    return c;
}
const QEasingCurve &easeInCurve()
{
    static const QEasingCurve c = cubic(0.42, 0.0, 1.0, 1.0);
    return c;
}

} // namespace

SplashScreen::SplashScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_controller(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAutoFillBackground(false);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(kEntranceMs);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The entrance starts with the splash's first frame (paintEvent).
    m_entrancePending = !animationsDisabled();
    if (!m_entrancePending)
        m_controller->setCurrentTime(kEntranceMs); // seal at full size and opacity at once
    seedWorkEnabled();
    // Counted from here, not from the end of the entrance; the same with reduced motion.
    m_handOver = clockProvider(m_c)->singleShot(kHandOverMs, this, [this] { navigateAfterSplash(); });
}

SplashScreen::~SplashScreen() = default;

double SplashScreen::sealScale() const
{
    const double t = m_controller->currentTime() / double(kEntranceMs);
    return 0.72 + (1.0 - 0.72) * standardCurve().valueForProgress(std::clamp(t, 0.0, 1.0));
}

double SplashScreen::sealOpacity() const
{
    const double t = m_controller->currentTime() / double(kEntranceMs);
    return easeInCurve().valueForProgress(std::clamp(t, 0.0, 1.0));
}

bool SplashScreen::isEntranceRunning() const { return m_controller->state() == QAbstractAnimation::Running; }

bool SplashScreen::isStillShown() const
{
    const NavPage *page = m_nav.currentPage();
    return page && page->match.screen() == ScreenId::SplashScreen;
}

void SplashScreen::seedWorkEnabled()
{
    QPointer<SplashScreen> self(this);
    AppContainer *c = &m_c;
    detach(
        [](QPointer<SplashScreen> self, AppContainer *c) -> QCoro::Task<> {
            bool enabled = false;
            try {
                enabled = co_await spaceSessionServiceProvider(*c)->loadWorkEnabled();
            } catch (...) {
                co_return; // the switch keeps its value; nothing to report
            }
            if (!self || !self->isStillShown())
                co_return;
            workSpaceEnabledProvider(*c).set(enabled);
        }(self, c),
        QStringLiteral("splash.seed"));
}

void SplashScreen::navigateAfterSplash()
{
    if (!isStillShown())
        return;
    qDebug().noquote() << "[Splash] hand-over to" << kNextLocation;
    m_nav.go(kNextLocation);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    const VeltoColors &colors = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), colors.background);
    if (m_entrancePending) {
        m_entrancePending = false;
        m_controller->start();
    }
    // The seal enters from nothing: until its alpha rounds above zero there is nothing
    // to draw, and the start's first frame needs no font.
    if (sealOpacity() * 255 < 0.5)
        return;
    // Registered after the start's first frame; with reduced motion this is that frame.
    VeltoFonts::registerBundled();

    const QFont mono = VeltoTextStyles::displayMd().withWeight(700).font();
    const QFont word = VeltoTextStyles::titleMd().withWeight(600).withLetterSpacing(4.0).font();
    const QFontMetrics wm(word);
    const double sealSize = 88;
    const double height = sealSize + 12 + wm.height();

    p.translate(width() / 2.0, height / 2.0 + (this->height() - height) / 2.0);
    p.scale(sealScale(), sealScale());
    p.setOpacity(sealOpacity());
    const double top = -height / 2.0;

    // The seal: a ring in accent around a disc with the monogram.
    const QRectF seal(-sealSize / 2, top, sealSize, sealSize);
    p.setPen(QPen(colors.accent, 2.5));
    p.setBrush(colors.accentSubtle);
    p.drawEllipse(seal.adjusted(1.25, 1.25, -1.25, -1.25));
    const QRectF disc(-30, seal.center().y() - 30, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.accent);
    p.drawEllipse(disc);
    p.setFont(mono);
    p.setPen(colors.background);
    p.drawText(disc, Qt::AlignCenter, QStringLiteral("V"));

    p.setFont(word);
    p.setPen(colors.accent);
    p.drawText(QRectF(-width() / 2.0, seal.bottom() + 12, width(), wm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("VELTO"));
}

} // namespace velto
