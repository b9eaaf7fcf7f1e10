#include "platform/media/video_view.h"

#include "platform/media/video_renderer.h"

#include <QPainter>

namespace velto {

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("video"));
}

void VideoView::setRenderer(VideoRenderer *renderer)
{
    if (renderer == m_renderer)
        return;
    disconnect(m_connection);
    m_renderer = renderer;
    if (renderer)
        m_connection = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void VideoView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void VideoView::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

QRect VideoView::frameRect() const
{
    if (!m_renderer || m_renderer->frame().isNull())
        return {};
    const QSize size = m_renderer->frame().size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    if (!m_renderer)
        return;
    const QImage frame = m_renderer->frame();
    if (frame.isNull())
        return;
    const QRect target = frameRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirrored) {
        p.translate(2 * target.left() + target.width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(target, frame);
}

} // namespace velto
