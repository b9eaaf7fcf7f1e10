/*
 * Shows a bar that slides down from above its own top edge when the update notifier offers a soft
 * update, and slides back up when the offer is put off. A QVariantAnimation running 0 to 1 drives
 * placeBar, which places the bar at slideOffset inside a widget whose fixed height equals the
 * bar's. apply copies each notifier state into the texts and the offered flag. dismiss slides the
 * bar out first and only then asks the notifier to record the dismissal. A failed dismissal brings
 * the bar back.
 */
#include "app/ui/update_banner.h"

#include "app/ui/app_shell.h"
#include "core/core_providers.h"
#include "foundation/task_helper.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

QString cssFont(const VeltoTextStyle &style)
{
    // The point size is scaled and rounded to whole pixels, never below 1; for example, size 14 at
    // scale 1.25 gives 17.5, which rounds to 18px.
    const int px = std::max(1, int(std::lround(style.size * VeltoTextStyles::textScale())));
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(style.family)
        .arg(px)
        .arg(style.weight);
}

// The bar itself: `surface` with a bottom border in `border`.
class BannerBar : public QWidget {
public:
    explicit BannerBar(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("updateBannerBar")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const VeltoColors &c = veltoColors();
        // Fills the whole bar, then draws a one-pixel line in the border colour over its last row.
        p.fillRect(rect(), c.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), c.border);
    }
};

// Ease-out: the cubic Bézier with control points 0.0, 0.0 and 0.58, 1.0.
QEasingCurve easeOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The end point (1, 1) closes the single segment, so the curve runs the whole 0..1 progress
    // range.
    c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1, 1));
    return c;
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The notes come from the service: shown as text, never as markup or links.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Long text is clipped rather than widening the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the Ignored horizontal policy, the label's text width no longer sets a minimum, and 1
    // keeps it from collapsing to nothing.
    label->setMinimumWidth(1);
    return label;
}

} // namespace

bool launchUpdateDownload(const AppUpdateState &state)
{
    // Without a usable address the caller learns false and nothing is opened.
    const std::optional<QUrl> url = updateDownloadUrl(state);
    if (!url)
        return false;
    // A failing launcher only answers false; there is nothing more to tell the user.
    if (!QDesktopServices::openUrl(*url))
        qDebug().noquote() << "[UpdateBanner] the system could not open the download page";
    // True means an address existed, even when the system refused to open it.
    return true;
}

UpdateBanner::UpdateBanner(AppContainer &container, QWidget *parent)
    : UpdateBanner(appUpdateProvider(container), parent)
{}

UpdateBanner::UpdateBanner(AppUpdateNotifier &updates, QWidget *parent)
    : QWidget(parent), m_updates(&updates), m_bar(new BannerBar(this)), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("UpdateBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The bar holds a row: the two text lines stacked between stretches so they sit vertically
    // centred, then the download button, then the dismiss button.
    auto *row = new QHBoxLayout(m_bar);
    row->setSpacing(0);
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    text->addStretch();
    m_headline = plainLabel(m_bar, "updateBannerHeadline");
    m_subline = plainLabel(m_bar, "updateBannerSubline");
    text->addWidget(m_headline);
    text->addWidget(m_subline);
    text->addStretch();
    row->addLayout(text, 1);

    m_download = new QPushButton(QStringLiteral("다운로드"), m_bar);
    m_download->setObjectName(QStringLiteral("updateBannerDownload"));
    m_download->setCursor(Qt::PointingHandCursor);
    // The notifier is held through a QPointer, so a click after it is gone does nothing.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_updates)
            launchUpdateDownload(m_updates->state());
    });
    row->addWidget(m_download);

    m_dismiss = new QPushButton(m_bar);
    m_dismiss->setObjectName(QStringLiteral("updateBannerDismiss"));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setAccessibleName(QStringLiteral("나중에"));
    m_dismiss->setToolTip(QStringLiteral("나중에"));
    m_dismiss->setIconSize(QSize(18, 18));
    // A fixed size keeps the close icon's hit area constant whatever the style sheet's padding
    // resolves to.
    m_dismiss->setFixedSize(36, 44); // the 18-pixel icon with 8 around it, at least 36 × 44
    connect(m_dismiss, &QPushButton::clicked, this, &UpdateBanner::dismiss);
    row->addWidget(m_dismiss);

    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // The animation's value is only a progress signal; slideOffset reads currentTime and applies
    // the ease-out itself.
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(easeOut());
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { placeBar(); });

    onThemeChanged(this, [this] { applyTheme(); });
    // Every later state from the notifier goes through apply, and the current state is applied
    // once at construction so the banner starts in step.
    connect(&updates, &AppUpdateNotifier::changed, this, [this](const AppUpdateState &state) { apply(state); });
    apply(updates.state());
}

void UpdateBanner::applyTheme()
{
    // Restyles all parts for the current colours and text scale, then re-measures, because the
    // label heights and so barHeight can change with the font.
    const VeltoColors &c = veltoColors();
    styleLabel(m_headline, VeltoTextStyles::labelSm(), c.textSecondary);
    styleLabel(m_subline, VeltoTextStyles::labelSm(), c.textTertiary);
    m_download->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " border-radius: 8px; min-height: 44px; padding: 0px 8px; %2 }"
                       " QPushButton:hover, QPushButton:focus { background: %3; }")
            .arg(cssColor(c.accent), cssFont(VeltoTextStyles::labelSm()), cssColor(c.accentSubtle)));
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px;"
                                            " min-width: 0px; min-height: 0px; padding: 8px; }"
                                            " QPushButton:hover, QPushButton:focus { background: %1; }")
                                 .arg(cssColor(c.accentSubtle)));
    m_dismiss->setIcon(
        QIcon(shellIconPixmap(shellIconPath(QStringLiteral("close")), 18, c.textTertiary, devicePixelRatioF())));
    updateGeometry();
    placeBar();
    m_bar->update();
}

void UpdateBanner::apply(const AppUpdateState &state)
{
    // A notes string that is present but empty counts as no notes, so the two-line layout is used.
    m_withNotes = state.notes && !state.notes->isEmpty();
    m_headline->setText(updateBannerHeadline(state));
    m_subline->setText(updateBannerSubline(state));
    m_subline->setVisible(!m_withNotes);
    // With notes one line 44 high; without, the two lines with 8 above and below.
    const int vertical = m_withNotes ? 0 : 8;
    m_bar->layout()->setContentsMargins(16, vertical, 16, vertical);

    const bool offer = state.showBanner;
    if (offer != m_offered) {
        // A dismissal under way belongs to the bar as it was: it must not fire on a later slide.
        disconnect(m_afterSlideOut);
    }
    // A fresh offer restarts from scratch: any earlier dismissal is forgotten and the bar is
    // placed either fully in (reduced motion) or fully out at time 0, waiting for slideIn.
    if (offer && !m_offered) {
        m_offered = true;
        m_dismissing = false;
        m_slide->stop();
        if (animationsDisabled()) {
            m_slide->setCurrentTime(kSlideMs);
        } else {
            m_slide->setDirection(QAbstractAnimation::Forward);
            m_slide->setCurrentTime(0);
            // Slides in after the first frame that shows it.
            m_slidePending = true;
            // When the banner is hidden now, showEvent schedules the slide instead, since
            // m_slidePending stays set.
            if (isVisible())
                QTimer::singleShot(0, this, &UpdateBanner::slideIn);
        }
    } else if (!offer && m_offered) {
        m_offered = false;
        m_slidePending = false;
        m_slide->stop();
    }
    // Not offered means no visible bar and zero height, so the shell gives the space back to its
    // content.
    m_bar->setVisible(m_offered);
    setFixedHeight(m_offered ? barHeight() : 0);
    updateGeometry();
    placeBar();
}

int UpdateBanner::barHeight() const
{
    if (m_withNotes)
        return kNotesHeight;
    // Without notes, the height is the layout's own: the two lines plus 8 above and below, but
    // never under 44.
    return std::max(kNotesHeight, m_bar->layout()->sizeHint().height());
}

QSize UpdateBanner::sizeHint() const { return QSize(m_bar->layout()->sizeHint().width(), m_offered ? barHeight() : 0); }

QSize UpdateBanner::minimumSizeHint() const { return QSize(0, m_offered ? barHeight() : 0); }

int UpdateBanner::slideOffset() const
{
    // At time 0 the eased progress is 0 and the offset is minus the full height (for example -44);
    // at 200 ms it is 1 and the offset is 0.
    const double t =
        m_slide->easingCurve().valueForProgress(std::clamp(m_slide->currentTime() / double(kSlideMs), 0.0, 1.0));
    return -int(std::lround((1.0 - t) * barHeight()));
}

void UpdateBanner::placeBar()
{
    const int h = barHeight();
    // Keeps the widget's fixed height in line when a theme or text change alters barHeight while
    // the bar is offered.
    if (m_offered && height() != h)
        setFixedHeight(h);
    // A negative y puts part of the bar above the widget's top, where the widget's bounds clip it;
    // this is what the slide shows.
    m_bar->setGeometry(0, slideOffset(), width(), h);
}

void UpdateBanner::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeBar();
}

void UpdateBanner::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The zero-delay timer lets the first frame paint the bar in its hidden position before the
    // animation starts.
    if (m_slidePending)
        QTimer::singleShot(0, this, &UpdateBanner::slideIn);
}

void UpdateBanner::slideIn()
{
    // Any of these may have changed between scheduling and the timer firing, for example a
    // dismissal or a withdrawn offer.
    if (!m_slidePending || !m_offered || m_dismissing || !isVisible())
        return;
    m_slidePending = false;
    m_slide->setDirection(QAbstractAnimation::Forward);
    m_slide->start();
}

void UpdateBanner::dismiss()
{
    // Repeated clicks during a slide-out are ignored, so the dismissal is recorded only once per
    // offer.
    if (!m_offered || m_dismissing)
        return;
    m_dismissing = true;
    m_slidePending = false;
    const QPointer<UpdateBanner> self(this);
    // Captures only a QPointer, so running after the banner is destroyed is harmless.
    auto record = [self] {
        if (!self || !self->m_updates)
            return;
        detach([](QPointer<UpdateBanner> self, QPointer<AppUpdateNotifier> updates) -> QCoro::Task<> {
            try {
                co_await updates->dismissBanner();
            } catch (...) {
                // Not recorded: the bar comes back, and the failure is reported.
                if (self && self->m_offered) {
                    // Puts the bar straight back at rest, fully in, without animating, and makes
                    // dismiss usable again.
                    self->m_dismissing = false;
                    self->m_slide->stop();
                    self->m_slide->setCurrentTime(kSlideMs);
                    self->placeBar();
                }
                throw;
            }
        }(self, self->m_updates));
    };
    // Stopped at time 0 means the bar is already out of sight (it never slid in), so there is
    // nothing to animate.
    const bool atRest = m_slide->state() != QAbstractAnimation::Running && m_slide->currentTime() == 0;
    if (animationsDisabled() || atRest) {
        m_slide->stop();
        // Sets the bar fully out at once, then records the dismissal straight away.
        m_slide->setCurrentTime(0);
        placeBar();
        record();
        return;
    }
    // The bar slides up first; the dismissal is recorded when it is out of sight.
    m_afterSlideOut = connect(m_slide, &QAbstractAnimation::finished, this, record, Qt::SingleShotConnection);
    m_slide->setDirection(QAbstractAnimation::Backward);
    // A running slide-in is only reversed, so it returns from wherever it had reached rather than
    // jumping.
    if (m_slide->state() != QAbstractAnimation::Running)
        m_slide->start();
}

} // namespace velto
