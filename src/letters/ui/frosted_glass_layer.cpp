#include "letters/ui/frosted_glass_layer.h"

#include "letters/ui/letters_texts.h"
#include "ui/theme/motion_settings.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <algorithm>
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

// Dividing by the window is a multiplication: exact for sums below 2^16.
struct BoxDivisor {
    explicit BoxDivisor(int window) : inverse((quint64(1) << 32) / quint64(window) + 1) {}
    quint32 operator()(quint32 sum) const { return quint32((quint64(sum) * inverse) >> 32); }
    quint64 inverse;
};

quint32 boxPack(const quint32 *sum, const BoxDivisor &divide)
{
    return divide(sum[0]) | divide(sum[1]) << 8 | divide(sum[2]) << 16 | divide(sum[3]) << 24;
}

void boxAdd(quint32 *sum, quint32 in, quint32 out)
{
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += ((in >> (8 * ch)) & 0xFF) - ((out >> (8 * ch)) & 0xFF);
}

// One box pass of radius `r` along each row, as a sliding sum.
void boxRows(const QImage &src, QImage &dst, int r)
{
    const int w = src.width();
    const BoxDivisor divide(2 * r + 1);
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i)
            boxAdd(sum, in[std::clamp(i, 0, w - 1)], 0);
        for (int x = 0; x < w; ++x) {
            out[x] = boxPack(sum, divide);
            boxAdd(sum, in[std::min(x + r + 1, w - 1)], in[std::max(x - r, 0)]);
        }
    }
}

// The same down each column, row after row: every column's sum slides at once, so
// the picture is read in its memory order.
void boxColumns(const QImage &src, QImage &dst, int r)
{
    const int w = src.width(), h = src.height();
    const BoxDivisor divide(2 * r + 1);
    std::vector<quint32> sums(size_t(w) * 4, 0);
    const auto row = [&src, h](int y) {
        return reinterpret_cast<const quint32 *>(src.constScanLine(std::clamp(y, 0, h - 1)));
    };
    for (int i = -r; i <= r; ++i) {
        const quint32 *in = row(i);
        for (int x = 0; x < w; ++x)
            boxAdd(&sums[size_t(x) * 4], in[x], 0);
    }
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        const quint32 *in = row(y + r + 1);
        const quint32 *gone = row(y - r);
        for (int x = 0; x < w; ++x) {
            quint32 *sum = &sums[size_t(x) * 4];
            out[x] = boxPack(sum, divide);
            boxAdd(sum, in[x], gone[x]);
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
    const int r = std::clamp(int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0)), 1, 127);
    for (int pass = 0; pass < 3; ++pass) {
        boxRows(a, b, r);
        boxColumns(b, a, r);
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
