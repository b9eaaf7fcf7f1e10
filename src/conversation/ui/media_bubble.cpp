#include "conversation/ui/media_bubble.h"

#include "conversation/conversation_kinds.h"

#include "conversation/ui/message_text.h"
#include "conversation/ui/row_media_cache.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velto {

namespace {

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

MediaBubble::MediaBubble(RowMediaCache *cache, QObject *parent) : RowContentPainter(parent), m_cache(cache)
{
    connect(cache, &RowMediaCache::contentChanged, this, &RowContentPainter::contentChanged);
}

bool MediaBubble::handles(const ChatMessage &message) const
{
    const MediaRef *ref = mediaOf(message);
    return ref && !ref->isVoice() && !ref->viewOnce && !message.isDeleted;
}

QSize MediaBubble::pictureSize(const QSize &image, int maxWidth)
{
    if (image.isEmpty())
        return {kPlaceholder, kPlaceholder};
    const int w = std::max(1, std::min(kMaxPictureWidth, maxWidth));
    QSize s = image.scaled(w, kMaxPictureHeight, Qt::KeepAspectRatio);
    // Very long or very wide pictures keep a usable place and are cropped to cover it.
    s.setWidth(std::clamp(s.width(), std::min(w, 96), w));
    s.setHeight(std::clamp(s.height(), 96, kMaxPictureHeight));
    return s;
}

QSize MediaBubble::measure(const ChatMessage &message, int maxWidth) const
{
    const MediaRef *ref = mediaOf(message);
    if (!ref || !m_cache)
        return {std::min(kPlaceholder, maxWidth), kPlaceholder};
    const RowMediaCache::Content c = m_cache->content(message.seq, *ref);
    switch (c.state) {
    case RowMediaCache::State::Image:
        return pictureSize(c.image.size(), maxWidth);
    case RowMediaCache::State::File:
        return {std::min(kMaxChipWidth, maxWidth), kChipHeight};
    default:
        return {std::min(kPlaceholder, maxWidth), kPlaceholder};
    }
}

void MediaBubble::paint(QPainter &p, const QRect &rect, const ChatMessage &message, bool mine) const
{
    const MediaRef *ref = mediaOf(message);
    if (!ref || !m_cache)
        return;
    const VeltoColors &colors = veltoColors();
    const QColor ink = mine ? colors.bubbleMineText : colors.bubbleTheirsText;
    const RowMediaCache::Content c = m_cache->content(message.seq, *ref);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), 10, 10);
    if (c.state == RowMediaCache::State::Image) {
        // Cover the place: scale to fill, keep the centre.
        p.setClipPath(clip);
        const QSize cover = c.image.size().scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(rect.center().x() - cover.width() / 2 + 1, rect.center().y() - cover.height() / 2 + 1,
                           cover.width(), cover.height());
        p.drawImage(target, c.image);
    } else if (c.state == RowMediaCache::State::File) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, 20));
        p.drawPath(clip);
        const int icon = 24;
        const QRect iconRect(rect.left() + 12, rect.center().y() - icon / 2, icon, icon);
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(iconRect.adjusted(4, 1, -4, -1), 2, 2);
        p.drawLine(iconRect.left() + 8, iconRect.top() + 9, iconRect.right() - 8, iconRect.top() + 9);
        p.drawLine(iconRect.left() + 8, iconRect.top() + 14, iconRect.right() - 8, iconRect.top() + 14);
        const QRect text(iconRect.right() + 10, rect.top() + 6, rect.right() - iconRect.right() - 18,
                         rect.height() - 12);
        QFont f = VeltoTextStyles::labelMd().font();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(f).elidedText(ref->mime, Qt::ElideRight, text.width()));
        p.setFont(VeltoTextStyles::chatTimestamp().font());
        p.setPen(withAlpha(ink, 153));
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, mediaSizeLabel(ref->size));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceMuted);
        p.drawPath(clip);
        const QRect centre(rect.center().x() - 12, rect.center().y() - 12, 24, 24);
        if (c.state == RowMediaCache::State::Broken) {
            p.drawPixmap(centre,
                         veltoGlyph(VeltoGlyph::BrokenImage, 24, withAlpha(ink, 153), p.device()->devicePixelRatioF()));
        } else {
            // A still spinner: the row repaints when the picture arrives, not before.
            p.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(centre).adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        }
    }
    p.restore();
}

bool MediaBubble::press(const ChatMessage &message, const QRect &rect, const QPoint &pos)
{
    const MediaRef *ref = mediaOf(message);
    if (!ref || !m_cache || !rect.contains(pos))
        return false;
    if (m_cache->content(message.seq, *ref).state != RowMediaCache::State::Image)
        return false;
    emit openRequested(message.seq);
    return true;
}

void showPhotoViewer(QWidget *parent, const QImage &image)
{
    if (image.isNull())
        return;
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("photoViewer"));
    dialog->setWindowTitle(QStringLiteral("사진"));
    dialog->setAccessibleName(QStringLiteral("사진"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(dialog);
    label->setAccessibleName(QStringLiteral("사진"));
    label->setAlignment(Qt::AlignCenter);
    QSize room(1200, 900);
    if (parent && parent->window())
        room = room.boundedTo(parent->window()->size() * 0.9);
    label->setPixmap(QPixmap::fromImage(image.size().boundedTo(room) == image.size()
                                            ? image
                                            : image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(label);
    dialog->open();
}

} // namespace velto
