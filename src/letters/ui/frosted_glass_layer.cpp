/*
 * Wraps one child widget. When frosted, the child is hidden but keeps its space, and the layer
 * paints a blurred snapshot of it instead. A QVariantAnimation lowers the blur strength to zero,
 * starting the first time the layer is shown. `finish` then shows the real child, clears the
 * accessible names and runs the callback. The snapshot is taken lazily on the first paint and
 * dropped on every resize.
 */
#include "letters/ui/frosted_glass_layer.h"

#include "letters/ui/letters_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/image_blur.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

FrostedGlassLayer::FrostedGlassLayer(QWidget *child, bool frosted, std::function<void()> onReveal, QWidget *parent)
    : QWidget(parent), m_child(child), m_frosted(frosted), m_onReveal(std::move(onReveal)),
      m_anim(new QVariantAnimation(this)), m_sigma(frosted ? kStartSigma : 0)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    if (m_frosted) {
        // The layer paints the text until it is clear; the child keeps its place.
        QSizePolicy policy = child->sizePolicy();
        // Retaining the size while hidden keeps the layout giving the layer the child's full
        // height; otherwise the hidden child would collapse and the frosted picture would have no
        // room.
        policy.setRetainSizeWhenHidden(true);
        child->setSizePolicy(policy);
        child->hide();
        child->setAccessibleName(letters_text::unopenedLetter());
        setAccessibleName(letters_text::unopenedLetter());
    }
    m_anim->setDuration(kDurationMs);
    m_anim->setStartValue(kStartSigma);
    m_anim->setEndValue(0.0);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // Each step stores the new strength and repaints. With OutCubic, at 400 ms the eased progress
    // is 1-(0.5)^3 = 0.875, so the strength is 8 - 8*0.875 = 1.0.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_sigma = v.toReal();
        update();
    });
    connect(m_anim, &QVariantAnimation::finished, this, &FrostedGlassLayer::finish);
}

bool FrostedGlassLayer::isClearing() const { return m_anim->state() == QAbstractAnimation::Running; }

void FrostedGlassLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // `m_started` limits the clearing to the first show, so hiding and showing the layer again
    // does not replay it.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void FrostedGlassLayer::start()
{
    // The reveal is queued to the event loop rather than run inside `showEvent`, so an unfrosted
    // or motionless layer still finishes through the same single path.
    if (!m_frosted || animationsDisabled()) {
        QTimer::singleShot(0, this, &FrostedGlassLayer::finish);
        return;
    }
    m_anim->start();
}

void FrostedGlassLayer::finish()
{
    // `m_done` makes a second call a no-op, so the callback runs at most once.
    if (m_done)
        return;
    m_done = true;
    m_sigma = 0;
    m_anim->stop();
    // Clearing both names lets assistive technology read the child's real text.
    m_child->setAccessibleName(QString());
    setAccessibleName(QString());
    m_child->show();
    update();
    if (m_onReveal)
        m_onReveal();
}

void FrostedGlassLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Dropping the snapshot makes the next paint render the child again at the new size.
    m_cache = QImage();
}

const QImage &FrostedGlassLayer::cached()
{
    // An empty layer yields a null image, which draws nothing.
    if (m_cache.isNull() && !size().isEmpty()) {
        // Sized in device pixels: a 300×100 layer at ratio 2 gives a 600×200 image.
        m_cache = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(devicePixelRatioF());
        m_cache.fill(Qt::transparent);
        m_child->render(&m_cache, m_child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return m_cache;
}

QImage FrostedGlassLayer::blurred(const QImage &source, qreal sigma) { return gaussianBlurred(source, sigma); }

QImage FrostedGlassLayer::frameAt(qreal sigma) { return blurred(cached(), sigma); }

void FrostedGlassLayer::paintEvent(QPaintEvent *)
{
    // Once done, the shown child paints itself and the layer stays out of the way.
    if (m_done)
        return;
    // Cover the child with its own blurred picture on the page's background.
    QPainter p(this);
    // The background is filled first because the snapshot's blurred edges are transparent.
    p.fillRect(rect(), palette().color(backgroundRole()));
    p.drawImage(QPoint(0, 0), frameAt(m_sigma));
}

} // namespace velto
