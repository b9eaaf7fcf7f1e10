#pragma once
// Sticker messages in the conversation list, drawn without a bubble: a glyph in the
// colour emoji font, one of the built-in animated stickers, or a pack sticker's
// image fetched by its address (looked up by id through the stickers service when
// the message carries none, and remembered for the whole run) and decoded and kept
// by the media content service.
#include "commerce/sticker_kind.h"
#include "conversation/ui/row_content_painter.h"
#include "messaging/picture_decode.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <functional>
#include <memory>

class QMovie;

namespace velto {

class AppContainer;
class MediaContentService;

// What a sticker picture may cost to decode: small pictures, so at most 32 MiB.
PictureLimits stickerPictureLimits(const PictureLimits &base);

class StickerMessagePainter : public RowContentPainter {
    Q_OBJECT
public:
    static constexpr int kGlyphPx = 56;
    static constexpr int kPicture = 120;
    // Picture bytes read per image sticker at most.
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;

    // Fetches a sticker image's bytes; the default goes through the checked web fetch.
    using ImageFetcher = std::function<QCoro::Task<QByteArray>(QUrl url)>;
    enum class Kind { Glyph, Asset, Image, None };
    enum class ImageState { Loading, Ready, Broken, Empty };

    explicit StickerMessagePainter(AppContainer &container, ImageFetcher fetcher = {}, QObject *parent = nullptr);
    ~StickerMessagePainter() override;

    Frame frame() const override { return Frame::Beside; }
    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &, const QRect &, const QPoint &) override { return false; }

    // Makes the built-in animated stickers readable (resources of this library).
    static void loadResources();
    // What a message draws: its glyph when not empty, else its asset, else its image.
    static Kind kindOf(const ChatMessage &message);
    // The resource of a built-in animated sticker; empty for any other name.
    static QString assetPath(const QString &name);
    // The glyph drawn for a built-in sticker when its animation cannot be read.
    static QString assetFallbackGlyph(const QString &name);
    // Sticker id to image address, for the whole run; only ever added to.
    static QHash<QString, QString> &urlCache();
    static QFont glyphFont();

    // The state of a message's image sticker; the first ask starts its lookup and fetch.
    ImageState imageState(const ChatMessage &message) const;
    // The shape sticker pictures are decoded to.
    static PictureRequest pictureRequest();
    // Whether an animated sticker is playing now.
    bool isAnimating(const QString &asset) const;

private:
    struct Movie {
        QMovie *movie = nullptr;
        bool readable = false;
        // Rows that drew this sticker lately, with the frames since they last did.
        QHash<qint64, int> rows;
    };
    struct Picture {
        ImageState state = ImageState::Loading;
        QSet<qint64> waiting;
    };
    Movie &movieFor(const QString &asset) const;
    void onFrame(const QString &asset);
    void syncMotion();
    QCoro::Task<> resolve(QString stickerId);
    QCoro::Task<> fetch(QString url);
    void settleUrl(const QString &url, ImageState state);

    AppContainer &m_container;
    std::shared_ptr<MediaContentService> m_content;
    ImageFetcher m_fetch;
    mutable QHash<QString, Movie> m_movies;
    mutable QHash<QString, Picture> m_pictures; // by address; the pictures themselves are in the service's cache
    mutable QHash<QString, Picture> m_lookups;  // by sticker id, while its address is unknown
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velto
