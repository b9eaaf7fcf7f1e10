#pragma once
// The content of a photo or file message in the conversation list: while the object
// is fetched a placeholder with a spinner, then the picture scaled into the bubble,
// or the broken-image placeholder when it cannot be fetched or decoded, or for any
// other type a file chip with its MIME type and size. The bytes come from the
// screen's RowMediaCache, so repainting never fetches again.
#include "conversation/ui/row_content_painter.h"

#include <QImage>
#include <QPointer>

class QWidget;

namespace velto {

class RowMediaCache;

// Shows a photo large over `parent` (a modal window; Escape or a click closes it).
void showPhotoViewer(QWidget *parent, const QImage &image);

class MediaBubble : public RowContentPainter {
    Q_OBJECT
public:
    static constexpr int kPlaceholder = 180;
    static constexpr int kMaxPictureWidth = 280;
    static constexpr int kMaxPictureHeight = 360;
    static constexpr int kChipHeight = 48;
    static constexpr int kMaxChipWidth = 240;

    explicit MediaBubble(RowMediaCache *cache, QObject *parent = nullptr);

    Frame frame() const override { return Frame::Bubble; }
    // Photos and files; voice messages and view-once photos have their own bubbles.
    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &message, const QRect &rect, const QPoint &pos) override;

    // The picture's place for an image of `image` pixels at most `maxWidth` wide.
    static QSize pictureSize(const QSize &image, int maxWidth);

signals:
    // A decoded photo was clicked; the screen shows it large.
    void openRequested(qint64 seq);

private:
    QPointer<RowMediaCache> m_cache;
};

} // namespace velto
