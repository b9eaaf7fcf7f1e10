/*
 * QrMatrix::encode runs libqrencode on the bytes in 8-bit mode and keeps one dark flag per module.
 * QrCodeView encodes its data once, when it is constructed. Painting uses a pixmap cache, rendered
 * again only when the widget's device-pixel size or ratio changes. render fills the ground, then
 * draws the modules either as whole-pixel squares or, below one pixel per module, as a scaled
 * image of the matrix.
 */
#include "ui/widgets/qr_code_view.h"

#include "foundation/errors.h"

#include <QDebug>
#include <QPainter>
#include <cerrno>
#include <memory>
#include <qrencode.h>

namespace velto {

namespace {

QRecLevel toQrLevel(QrErrorLevel level)
{
    switch (level) {
    case QrErrorLevel::L:
        return QR_ECLEVEL_L;
    case QrErrorLevel::M:
        return QR_ECLEVEL_M;
    case QrErrorLevel::Q:
        return QR_ECLEVEL_Q;
    case QrErrorLevel::H:
        return QR_ECLEVEL_H;
    }
    // Reached only for a value outside the four enumerators.
    return QR_ECLEVEL_M;
}

} // namespace

QrMatrix QrMatrix::encode(const QByteArray &data, QrErrorLevel level)
{
    if (data.isEmpty())
        throw ArgumentError(QStringLiteral("QR data must not be empty"));
    // Cleared first, so that ERANGE after a failure can only come from this call.
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                          toQrLevel(level)),
        &QRcode_free);
    if (!code)
        throw ArgumentError(errno == ERANGE
                                ? QStringLiteral("QR data too long for any version (%1 bytes)").arg(data.size())
                                : QStringLiteral("QR encoding failed"));
    QrMatrix m;
    m.m_size = code->width;
    m.m_version = code->version;
    m.m_dark.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < m.m_dark.size(); ++i)
        m.m_dark[i] = (code->data[i] & 1) != 0;
    return m;
}

QrCodeView::QrCodeView(const QByteArray &data, QrCodeStyle style, int side, QWidget *parent)
    : QWidget(parent), m_data(data), m_style(std::move(style)), m_side(side)
{
    setFixedSize(side, side);
    // A ground with any transparency makes the background translucent, so whatever lies behind
    // shows through the margin.
    setAttribute(Qt::WA_TranslucentBackground, m_style.ground.alpha() < 255);
    try {
        m_matrix = QrMatrix::encode(m_data, m_style.level);
    } catch (const ArgumentError &e) {
        // The caller's data is shown nowhere else; only its size is worth a line.
        qDebug().noquote() << "[QrCodeView] not encoded:" << e.message();
    }
}

QImage QrCodeView::render(int side, qreal dpr) const
{
    const int px = qMax(1, qRound(side * dpr));
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(m_style.ground);
    // Without a matrix, because encoding failed, the image holds the ground only.
    if (!m_matrix)
        return out;
    const int n = m_matrix->size();
    const int margin = qRound(m_style.marginPx * dpr);
    const int avail = px - 2 * margin;
    if (avail <= 0)
        return out;

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setPen(Qt::NoPen);
    p.setBrush(m_style.module);
    // Example: side 200 at ratio 2 gives px 400, margin 20 and avail 360; a 25-module code gets
    // module 14 and origin 20 + (360 - 350) / 2 = 25.
    const int module = avail / n;
    if (module >= 1) {
        // Whole device pixels per module, the matrix centred in what is left.
        const int origin = margin + (avail - module * n) / 2;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (m_matrix->isDark(x, y))
                    p.drawRect(origin + x * module, origin + y * module, module, module);
    } else {
        // Too small for a pixel per module: nearest-neighbour scaling of the matrix.
        QImage matrix(n, n, QImage::Format_ARGB32_Premultiplied);
        matrix.fill(Qt::transparent);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (m_matrix->isDark(x, y))
                    matrix.setPixelColor(x, y, m_style.module);
        p.drawImage(QRect(margin, margin, avail, avail), matrix);
    }
    return out;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const QSize want = size() * dpr;
    // Also renders again when the cache is empty or the pixel ratio changed, as when the window
    // moves to a screen of another scale.
    if (m_cache.isNull() || m_cache.size() != want || !qFuzzyCompare(m_cache.devicePixelRatio(), dpr)) {
        // Renders at the shorter side, so a non-square widget still shows a square code at its top
        // left.
        m_cache = QPixmap::fromImage(render(qMin(width(), height()), dpr));
        m_cache.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(0, 0, m_cache);
}

} // namespace velto
