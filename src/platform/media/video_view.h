#pragma once
// Paints a renderer's newest frame, fitted into the widget without cropping and
// centred, mirrored on request (a local preview reads like a mirror).
#include <QPointer>
#include <QWidget>

namespace velto {

class VideoRenderer;

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    void setRenderer(VideoRenderer *renderer);
    VideoRenderer *renderer() const { return m_renderer; }
    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    void setBackground(const QColor &colour);

    // Where the frame lands inside the widget (empty without a frame).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VideoRenderer> m_renderer;
    QMetaObject::Connection m_connection;
    bool m_mirrored = false;
    QColor m_background = Qt::black;
};

} // namespace velto
