#include "commerce/ui/sticker_message.h"

#include "commerce/stickers_api_service.h"
#include "commerce/store_image_loader.h"
#include "foundation/app_container.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_content_service.h"
#include "messaging/messaging_providers.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QMovie>
#include <QPainter>

static void initStickerResources() { Q_INIT_RESOURCE(commerce_stickers); }

namespace velto {

namespace {

// A row that has not drawn its animated sticker for this many frames is out of view.
constexpr int kUnseenFrames = 2;

// Through the area's picture loader: the checked fetch, capped, with loopback only
// where the store's picture settings allow it.
StickerMessagePainter::ImageFetcher loaderFetch(AppContainer &container)
{
    std::shared_ptr<StoreImageLoader> loader = storeImageLoaderProvider(container);
    return [loader](QUrl url) { return loader->fetchBytes(std::move(url), StickerMessagePainter::kMaxImageBytes); };
}

} // namespace

PictureLimits stickerPictureLimits(const PictureLimits &base)
{
    PictureLimits limits = base;
    limits.memoryMb = std::min(limits.memoryMb, 32);
    return limits;
}

PictureRequest StickerMessagePainter::pictureRequest()
{
    return PictureRequest{QSize(2 * kPicture, 2 * kPicture), PictureRequest::Fit::Inside, 0};
}

StickerMessagePainter::StickerMessagePainter(AppContainer &container, ImageFetcher fetcher, QObject *parent)
    : RowContentPainter(parent), m_container(container), m_content(mediaContentServiceProvider(container)),
      m_fetch(fetcher ? std::move(fetcher) : loaderFetch(container))
{
    loadResources();
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, [this] { syncMotion(); });
}

StickerMessagePainter::~StickerMessagePainter() { *m_alive = false; }

void StickerMessagePainter::loadResources()
{
    static const bool loaded = [] {
        initStickerResources();
        return true;
    }();
    (void)loaded;
}

QHash<QString, QString> &StickerMessagePainter::urlCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QFont StickerMessagePainter::glyphFont()
{
    QFont f = QApplication::font();
    // The colour emoji font first; characters it lacks fall back as usual.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QApplication::font().family()});
    f.setPixelSize(kGlyphPx);
    return f;
}

StickerMessagePainter::Kind StickerMessagePainter::kindOf(const ChatMessage &m)
{
    const StickerBody *s = stickerOf(m);
    if (!s)
        return Kind::None;
    if (s->glyph && !s->glyph->isEmpty())
        return Kind::Glyph;
    if (s->asset)
        return Kind::Asset;
    if (s->stickerId || s->glyph)
        return Kind::Image;
    return Kind::None;
}

QString StickerMessagePainter::assetPath(const QString &name)
{
    // The name comes from the peer: only the built-in ones name a resource.
    if (!builtInStickerAssets().contains(name))
        return {};
    return QStringLiteral(":/assets/stickers/") + name + QStringLiteral(".webp");
}

QString StickerMessagePainter::assetFallbackGlyph(const QString &name)
{
    static const QHash<QString, QString> glyphs{{QStringLiteral("heart_pulse"), QStringLiteral("❤️")},
                                                {QStringLiteral("star_spin"), QStringLiteral("⭐")},
                                                {QStringLiteral("smiley_blink"), QStringLiteral("😊")},
                                                {QStringLiteral("check_bounce"), QStringLiteral("✅")}};
    return glyphs.value(name);
}

bool StickerMessagePainter::handles(const ChatMessage &m) const { return !m.isDeleted && kindOf(m) != Kind::None; }

QSize StickerMessagePainter::measure(const ChatMessage &m, int maxWidth) const
{
    if (kindOf(m) == Kind::Glyph) {
        const QFontMetrics fm(glyphFont());
        return {std::min(maxWidth, fm.horizontalAdvance(*stickerOf(m)->glyph) + 4), int(std::lround(kGlyphPx * 1.1))};
    }
    const int side = std::min(kPicture, maxWidth);
    return {side, side};
}

StickerMessagePainter::Movie &StickerMessagePainter::movieFor(const QString &asset) const
{
    auto it = m_movies.find(asset);
    if (it != m_movies.end())
        return *it;
    Movie m;
    const QString path = assetPath(asset);
    if (!path.isEmpty()) {
        auto *self = const_cast<StickerMessagePainter *>(this);
        m.movie = new QMovie(path, QByteArray(), self);
        m.movie->setCacheMode(QMovie::CacheAll);
        // Without the image-formats plugin nothing reads WebP: the glyph stands in.
        m.readable = m.movie->isValid() && m.movie->jumpToFrame(0);
        connect(m.movie, &QMovie::frameChanged, self, [self, asset] { self->onFrame(asset); });
    }
    return *m_movies.insert(asset, m);
}

bool StickerMessagePainter::isAnimating(const QString &asset) const
{
    const auto it = m_movies.constFind(asset);
    return it != m_movies.constEnd() && it->movie && it->movie->state() == QMovie::Running;
}

void StickerMessagePainter::onFrame(const QString &asset)
{
    auto it = m_movies.find(asset);
    if (it == m_movies.end())
        return;
    // Rows that stopped drawing the sticker scrolled away (or their view closed).
    for (auto row = it->rows.begin(); row != it->rows.end();) {
        if (++row.value() > kUnseenFrames)
            row = it->rows.erase(row);
        else
            ++row;
    }
    if (it->rows.isEmpty()) {
        it->movie->setPaused(true);
        return;
    }
    const QList<qint64> rows = it->rows.keys();
    for (qint64 seq : rows)
        emit contentChanged(seq, false);
}

void StickerMessagePainter::syncMotion()
{
    const bool still = animationsDisabled();
    for (auto it = m_movies.begin(); it != m_movies.end(); ++it) {
        if (!it->movie || !it->readable)
            continue;
        if (still) {
            it->movie->stop();
            it->movie->jumpToFrame(0);
        }
        for (qint64 seq : it->rows.keys())
            emit contentChanged(seq, false);
    }
}

StickerMessagePainter::ImageState StickerMessagePainter::imageState(const ChatMessage &m) const
{
    auto *self = const_cast<StickerMessagePainter *>(this);
    const StickerBody *s = stickerOf(m);
    if (!s)
        return ImageState::Empty;
    QString url = s->imageUrl.value_or(QString());
    if (url.isEmpty() && s->stickerId)
        url = urlCache().value(*s->stickerId);
    if (url.isEmpty()) {
        if (!s->stickerId || s->stickerId->isEmpty())
            return ImageState::Empty;
        auto it = m_lookups.find(*s->stickerId);
        if (it == m_lookups.end()) {
            it = m_lookups.insert(*s->stickerId, Picture{});
            it->waiting.insert(m.seq);
            detach(self->resolve(*s->stickerId), QStringLiteral("conversation.sticker"));
        } else if (it->state == ImageState::Loading) {
            it->waiting.insert(m.seq);
        }
        return it->state;
    }
    auto it = m_pictures.find(url);
    // A picture shown before and let go by the cache since is fetched again.
    const bool gone =
        it != m_pictures.end() && it->state == ImageState::Ready && !m_content->cachedWebPicture(url, pictureRequest());
    if (it == m_pictures.end() || gone) {
        it = m_pictures.insert(url, Picture{});
        it->waiting.insert(m.seq);
        detach(self->fetch(url), QStringLiteral("conversation.sticker"));
    } else if (it->state == ImageState::Loading) {
        it->waiting.insert(m.seq);
    }
    return it->state;
}

QCoro::Task<> StickerMessagePainter::resolve(QString stickerId)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> url;
    try {
        const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(m_container);
        const StickerItem item = co_await api->resolveSticker(stickerId);
        if (item.imageUrl && !item.imageUrl->isEmpty())
            url = *item.imageUrl;
    } catch (...) {
        qDebug().noquote() << "[StickerMessage] sticker not found:" << errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    auto it = m_lookups.find(stickerId);
    if (it == m_lookups.end())
        co_return;
    const QSet<qint64> waiting = it->waiting;
    if (url) {
        urlCache().insert(stickerId, *url);
        m_lookups.erase(it);
    } else {
        it->state = ImageState::Broken;
        it->waiting.clear();
    }
    // Found rows now ask for the picture, which starts its fetch.
    for (qint64 seq : waiting)
        emit contentChanged(seq, false);
}

QCoro::Task<> StickerMessagePainter::fetch(QString url)
{
    const std::shared_ptr<bool> alive = m_alive;
    const ImageFetcher fetcher = m_fetch;
    const std::shared_ptr<MediaContentService> content = m_content;
    // A named local: a capturing lambda as a temporary inside the awaited expression
    // is destroyed twice by this compiler.
    MediaContentService::Fetch fetchBytes = [fetcher, url]() { return fetcher(QUrl(url)); };
    const MediaPicture picture = co_await content->webPicture(url, std::move(fetchBytes), pictureRequest(),
                                                              stickerPictureLimits(content->settings().pictures));
    if (!*alive)
        co_return;
    if (!picture.ok())
        qDebug().noquote() << "[StickerMessage] no image:" << pictureOutcomeName(picture.outcome);
    settleUrl(url, picture.ok() ? ImageState::Ready : ImageState::Broken);
}

void StickerMessagePainter::settleUrl(const QString &url, ImageState state)
{
    auto it = m_pictures.find(url);
    if (it == m_pictures.end())
        return;
    it->state = state;
    const QSet<qint64> waiting = it->waiting;
    it->waiting.clear();
    for (qint64 seq : waiting)
        emit contentChanged(seq, false);
}

void StickerMessagePainter::paint(QPainter &p, const QRect &rect, const ChatMessage &m, bool mine) const
{
    const VeltoColors &colors = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box(mine ? rect.right() + 1 - std::min(rect.width(), kPicture) : rect.left(), rect.top(),
                    std::min(rect.width(), kPicture), std::min(rect.height(), kPicture));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    auto brokenIcon = [&] {
        const QRect icon(box.center().x() - 16, box.center().y() - 16, 32, 32);
        p.drawPixmap(icon, veltoGlyph(VeltoGlyph::BrokenImage, 32, colors.textTertiary, dpr));
    };
    auto drawGlyph = [&](const QString &glyph, const QRect &where) {
        p.setFont(glyphFont());
        p.setPen(colors.textPrimary);
        p.drawText(where, Qt::AlignCenter, glyph);
    };
    const StickerBody *s = stickerOf(m);
    switch (kindOf(m)) {
    case Kind::Glyph:
        drawGlyph(*s->glyph, rect);
        break;
    case Kind::Asset: {
        Movie &movie = movieFor(*s->asset);
        if (!movie.movie) {
            brokenIcon();
            break;
        }
        if (!movie.readable) {
            drawGlyph(assetFallbackGlyph(*s->asset), box);
            break;
        }
        movie.rows.insert(m.seq, 0);
        if (!animationsDisabled() && movie.movie->state() != QMovie::Running) {
            if (movie.movie->state() == QMovie::Paused)
                movie.movie->setPaused(false);
            else
                movie.movie->start();
        }
        p.drawPixmap(box, movie.movie->currentPixmap());
        break;
    }
    case Kind::Image: {
        const ImageState state = imageState(m);
        if (state == ImageState::Ready) {
            QString url = s->imageUrl.value_or(QString());
            if (url.isEmpty() && s->stickerId)
                url = urlCache().value(*s->stickerId);
            const QImage image = m_content->cachedWebPicture(url, pictureRequest()).value_or(MediaPicture{}).image;
            const QSize fit = image.size().scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(box.center().x() - fit.width() / 2 + 1, box.center().y() - fit.height() / 2 + 1,
                              fit.width(), fit.height()),
                        image);
        } else if (state == ImageState::Broken) {
            brokenIcon();
        } else if (state == ImageState::Loading) {
            p.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
        }
        break;
    }
    case Kind::None:
        break;
    }
    p.restore();
}

} // namespace velto
