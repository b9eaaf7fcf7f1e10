#include "letters/ui/frosted_glass_layer.h"

#include "letters/ui/letters_texts.h"
#include "ui/theme/motion_settings.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <vector>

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
    if (!m_started) {
        m_started = true;
        start();
    }
}

void FrostedGlassLayer::start()
{
    if (!m_frosted || animationsDisabled()) {
        QTimer::singleShot(0, this, &FrostedGlassLayer::finish);
        return;
    }
    m_anim->start();
}

void FrostedGlassLayer::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_sigma = 0;
    m_anim->stop();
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
    m_cache = QImage();
}

const QImage &FrostedGlassLayer::cached()
{
    if (m_cache.isNull() && !size().isEmpty()) {
        m_cache = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(devicePixelRatioF());
        m_cache.fill(Qt::transparent);
        m_child->render(&m_cache, m_child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return m_cache;
}

namespace {

// One box pass of radius `r` along rows (or, with `vertical`, columns).
void boxPass(const QImage &src, QImage &dst, int r, bool vertical)
{
    const int w = src.width(), h = src.height();
    const int lines = vertical ? w : h;
    const int len = vertical ? h : w;
    const int window = 2 * r + 1;
    std::vector<quint32> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        const auto px = [&](int i) -> quint32 {
            return vertical ? reinterpret_cast<const quint32 *>(src.constScanLine(i))[l]
                            : reinterpret_cast<const quint32 *>(src.constScanLine(l))[i];
        };
        quint32 sum[4] = {0, 0, 0, 0};
        const auto add = [&sum](quint32 p, int sign) {
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += quint32(sign * int((p >> (8 * ch)) & 0xFF));
        };
        for (int i = -r; i <= r; ++i)
            add(px(std::clamp(i, 0, len - 1)), 1);
        for (int i = 0; i < len; ++i) {
            quint32 out = 0;
            for (int ch = 0; ch < 4; ++ch)
                out |= (sum[ch] / quint32(window)) << (8 * ch);
            line[size_t(i)] = out;
            add(px(std::min(i + r + 1, len - 1)), 1);
            add(px(std::max(i - r, 0)), -1);
        }
        for (int i = 0; i < len; ++i) {
            if (vertical)
                reinterpret_cast<quint32 *>(dst.scanLine(i))[l] = line[size_t(i)];
            else
                reinterpret_cast<quint32 *>(dst.scanLine(l))[i] = line[size_t(i)];
        }
    }
}

} // namespace

QImage FrostedGlassLayer::blurred(const QImage &source, qreal sigma)
{
    if (source.isNull() || sigma < 0.25)
        return source;
    QImage a = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    b.setDevicePixelRatio(a.devicePixelRatio());
    // Three boxes whose widths add up to a Gaussian of this strength.
    const qreal s = sigma * a.devicePixelRatio();
    const int r = std::max(1, int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, b, r, false);
        boxPass(b, a, r, true);
    }
    return a;
}

QImage FrostedGlassLayer::frameAt(qreal sigma) { return blurred(cached(), sigma); }

void FrostedGlassLayer::paintEvent(QPaintEvent *)
{
    if (m_done)
        return;
    // Cover the child with its own blurred picture on the page's background.
    QPainter p(this);
    p.fillRect(rect(), palette().color(backgroundRole()));
    p.drawImage(QPoint(0, 0), frameAt(m_sigma));
}

} // namespace velto
