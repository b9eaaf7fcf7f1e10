#pragma once
// The link cards under text bubbles: per address the page's preview from the
// shared link preview service and the card's picture, kept for the screen's life
// outside the painting. The picture is an address the sender chose, so it is
// fetched only through the checked web fetch (public targets only, checked again at
// every redirect, a size cap) and decoded by the media content service off the UI
// thread, scaled to the card, under the cards' picture limits.
#include "messaging/link_preview_service.h"
#include "messaging/picture_decode.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace velto {

class MediaContentService;

// What one card shows.
struct LinkCardState {
    enum class Picture { None, Loading, Failed, Ready };
    QString url;
    QString domain;
    LinkPreview preview;
    Picture picture = Picture::None;
    QImage image; // scaled to cover the card's picture area
};

class LinkPreviewCards : public QObject {
    Q_OBJECT
public:
    // The picture area of a card is this wide to high.
    static constexpr double kPictureAspect = 1.91;
    static constexpr int kMaxWidth = 280;
    // Pictures larger than this (bytes fetched) are not shown.
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;
    // Decoded pictures kept at once; the oldest is fetched again when asked for.
    static constexpr int kMaxPictures = 64;

    // Pictures use the preview service's target policy unless `pictureFetch` is given,
    // and are decoded by `content`.
    LinkPreviewCards(std::shared_ptr<LinkPreviewService> service, std::shared_ptr<MediaContentService> content,
                     QObject *parent = nullptr);
    LinkPreviewCards(std::shared_ptr<LinkPreviewService> service, std::shared_ptr<MediaContentService> content,
                     WebFetchOptions pictureFetch, QObject *parent = nullptr);

    // The card of the row `seq` for `url`, or null while there is none to show (still
    // loading, or the page gave no preview). The first ask for an address fetches it.
    const LinkCardState *card(qint64 seq, const QString &url);
    // Whether the address's preview is settled (shown or known to give none).
    bool isSettled(const QString &url) const;

signals:
    // The card of the row with this seq changed (its preview or picture arrived).
    void rowChanged(qint64 seq);

private:
    enum class Stage { Loading, None, Ready };
    struct Entry {
        Stage stage = Stage::Loading;
        LinkCardState state;
        QSet<qint64> rows;
        quint64 pictureUse = 0;
    };
    QCoro::Task<> fetchPreview(QString url);
    QCoro::Task<> fetchPicture(QString url, QString pictureUrl);
    void notifyRows(const Entry &entry);
    void keepPictureBudget();

    std::shared_ptr<LinkPreviewService> m_service;
    std::shared_ptr<MediaContentService> m_content;
    WebFetchOptions m_pictureFetch;
    // Entries stay where they are while the table grows: cards hand out pointers.
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    quint64 m_pictureClock = 0;
};

// A card picture's shape (covering `size`) and limits: at most 64 MiB and 8192
// pixels a side, whatever the service allows other pictures.
PictureRequest cardPictureRequest(QSize size);
PictureLimits cardPictureLimits(const PictureLimits &base);
// The decode a card's picture gets, on the calling thread; a null image when the
// bytes are not a picture or over the limits.
QImage decodeCardPicture(const QByteArray &bytes, QSize size);

} // namespace velto
