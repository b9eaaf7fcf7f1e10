#include "calls/ui/avatar_blur_widget.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/image_blur.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velto {

namespace {
constexpr int kCaptionGap = 8;
const QColor kAvatarTint(0x1A, 0x12, 0x09);

qreal clearingEase(qreal t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t); }
} // namespace

AvatarBlurWidget::AvatarBlurWidget(QWidget *child, bool revealImmediately, std::shared_ptr<Clock> clock,
                                   QWidget *parent)
    : QWidget(parent), m_child(child), m_revealImmediately(revealImmediately), m_clock(std::move(clock)),
      m_ctrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("AvatarBlurWidget"));
    child->setParent(this);
    // Its height is the child's and, while shown, the caption's: never squeezed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(VeltoTextStyles::bodySm().font());
    m_ctrl->setStartValue(0.0);
    m_ctrl->setEndValue(1.0);
    m_ctrl->setDuration(kClearMs);
    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    if (m_revealImmediately) {
        m_revealed = true;
        setProgress(1.0);
    } else {
        m_timer = m_clock->singleShot(kRevealAfterMs, this, [this] { reveal(); });
        setProgress(0.0);
    }
    place();
}

bool AvatarBlurWidget::isClearing() const { return m_ctrl->state() == QAbstractAnimation::Running; }

qreal AvatarBlurWidget::blurSigma() const { return kStartSigma * (1 - clearingEase(m_progress)); }

qreal AvatarBlurWidget::tintOpacity() const { return kStartTint * (1 - clearingEase(m_progress)); }

void AvatarBlurWidget::setRevealImmediately(bool reveal)
{
    const bool turnedOn = reveal && !m_revealImmediately;
    m_revealImmediately = reveal;
    // Turning it off after the reveal blurs nothing again.
    if (turnedOn && !m_revealed) {
        m_timer.cancel();
        this->reveal();
    }
}

void AvatarBlurWidget::reveal()
{
    m_timer.cancel();
    m_revealed = true;
    m_ctrl->stop();
    // With fewer animations the clearing starts nine tenths of the way in.
    const qreal from = animationsDisabled() ? 0.9 : 0.0;
    m_ctrl->setStartValue(from);
    m_ctrl->setDuration(int(kClearMs * (1 - from)));
    setProgress(from);
    m_ctrl->start();
}

void AvatarBlurWidget::setProgress(qreal value)
{
    m_progress = value;
    // Once clear, the child shows itself; before, the widget paints its picture.
    m_child->setVisible(isClear());
    updateGeometry();
    update();
}

QSize AvatarBlurWidget::minimumSizeHint() const { return sizeHint(); }

QSize AvatarBlurWidget::sizeHint() const
{
    const QSize child = m_child->sizeHint().expandedTo(m_child->minimumSize());
    if (!captionShown())
        return child;
    const QFontMetrics fm(font());
    return {std::max(child.width(), fm.horizontalAdvance(caption())), child.height() + kCaptionGap + fm.height()};
}

void AvatarBlurWidget::resizeEvent(QResizeEvent *)
{
    m_cache = QImage();
    place();
}

void AvatarBlurWidget::place()
{
    const QSize child = m_child->sizeHint().expandedTo(m_child->minimumSize());
    m_child->setGeometry((width() - child.width()) / 2, 0, child.width(), child.height());
}

const QImage &AvatarBlurWidget::cached()
{
    if (m_cache.isNull() && !m_child->size().isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        m_cache = QImage(m_child->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        // A picture child is taken as it is; any other is rendered, background and all.
        if (const auto *label = qobject_cast<QLabel *>(m_child); label && !label->pixmap().isNull())
            p.drawPixmap(QRect(QPoint(), m_child->size()), label->pixmap());
        else
            m_child->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return m_cache;
}

void AvatarBlurWidget::paintEvent(QPaintEvent *)
{
    if (isClear())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = m_child->geometry();
    const qreal sigma = blurSigma();
    // The avatar is round: the blur smears its edge outwards and the tint would fill
    // the whole box, so both are cut to the avatar's circle rather than show a square.
    QPainterPath round;
    round.addEllipse(QRectF(box));
    p.save();
    p.setClipPath(round);
    p.drawImage(box.topLeft(), sigma > 0 ? gaussianBlurred(cached(), sigma) : cached());
    if (tintOpacity() > 0) {
        QColor tint = kAvatarTint;
        tint.setAlphaF(float(tintOpacity()));
        p.fillRect(box, tint);
    }
    p.restore();
    if (captionShown()) {
        p.setPen(QColor(0x99, 0x99, 0x99));
        p.drawText(QRect(0, box.bottom() + 1 + kCaptionGap, width(), fontMetrics().height()), Qt::AlignHCenter,
                   caption());
    }
}

} // namespace velto
