#include "conversation/ui/link_preview_card.h"

#include "conversation/ui/message_text.h"
#include "foundation/errors.h"
#include "messaging/media_content_service.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace velto {

namespace {

// The picture is kept at twice the card's largest picture area, for sharp drawing
// on high-density screens.
QSize keptPictureSize()
{
    const int w = LinkPreviewCards::kMaxWidth * 2;
    return QSize(w, int(w / LinkPreviewCards::kPictureAspect));
}

WebFetchOptions pictureFetchFor(const LinkPreviewService &service)
{
    WebFetchOptions o = service.options().fetch;
    o.maxBytes = LinkPreviewCards::kMaxPictureBytes;
    o.headers = {{"User-Agent", "Mozilla/5.0 (compatible; VeltoLinkPreview/1.0)"}, {"Accept", "image/*"}};
    return o;
}

} // namespace

PictureRequest cardPictureRequest(QSize size) { return PictureRequest{size, PictureRequest::Fit::Cover, 0}; }

PictureLimits cardPictureLimits(const PictureLimits &base)
{
    PictureLimits limits = base;
    limits.memoryMb = std::min(limits.memoryMb, 64);
    limits.maxEdge = std::min(limits.maxEdge, 8192);
    return limits;
}

QImage decodeCardPicture(const QByteArray &bytes, QSize size)
{
    return decodePicture(bytes, cardPictureRequest(size), cardPictureLimits(PictureLimits{})).image;
}

LinkPreviewCards::LinkPreviewCards(std::shared_ptr<LinkPreviewService> service,
                                   std::shared_ptr<MediaContentService> content, QObject *parent)
    : LinkPreviewCards(service, std::move(content), pictureFetchFor(*service), parent)
{}

LinkPreviewCards::LinkPreviewCards(std::shared_ptr<LinkPreviewService> service,
                                   std::shared_ptr<MediaContentService> content, WebFetchOptions pictureFetch,
                                   QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_content(std::move(content)),
      m_pictureFetch(std::move(pictureFetch))
{}

bool LinkPreviewCards::isSettled(const QString &url) const
{
    const auto it = m_entries.constFind(url);
    return it != m_entries.constEnd() && (*it)->stage != Stage::Loading;
}

const LinkCardState *LinkPreviewCards::card(qint64 seq, const QString &url)
{
    std::shared_ptr<Entry> &slot = m_entries[url];
    if (!slot) {
        slot = std::make_shared<Entry>();
        slot->state.url = url;
        slot->state.domain = linkDomain(url);
        slot->rows.insert(seq);
        const std::shared_ptr<Entry> fresh = slot;
        fetchPreview(url); // may finish at once when the service has the page already
        return fresh->stage == Stage::Ready ? &fresh->state : nullptr;
    }
    Entry &entry = *slot;
    entry.rows.insert(seq);
    if (entry.stage != Stage::Ready)
        return nullptr;
    if (entry.state.picture == LinkCardState::Picture::None && entry.state.preview.imageUrl) {
        // Its picture was let go to keep memory bounded: fetch it again.
        entry.state.picture = LinkCardState::Picture::Loading;
        fetchPicture(url, *entry.state.preview.imageUrl);
    }
    entry.pictureUse = ++m_pictureClock;
    return &entry.state;
}

void LinkPreviewCards::notifyRows(const Entry &entry)
{
    // Later, never inside the paint or measure that asked for the card.
    QTimer::singleShot(0, this, [this, rows = entry.rows] {
        for (qint64 seq : rows)
            emit rowChanged(seq);
    });
}

QCoro::Task<> LinkPreviewCards::fetchPreview(QString url)
{
    QPointer<LinkPreviewCards> self(this);
    const std::shared_ptr<LinkPreviewService> service = m_service; // lives while the fetch runs
    const std::optional<LinkPreview> preview = co_await service->fetch(url);
    if (!self)
        co_return;
    const std::shared_ptr<Entry> entry = m_entries.value(url);
    if (!entry)
        co_return;
    if (!preview || !preview->hasContent()) {
        entry->stage = Stage::None;
        co_return; // the row never showed a card, so nothing to redraw
    }
    entry->stage = Stage::Ready;
    entry->state.preview = *preview;
    if (preview->imageUrl) {
        entry->state.picture = LinkCardState::Picture::Loading;
        fetchPicture(url, *preview->imageUrl);
    }
    notifyRows(*entry);
}

QCoro::Task<> LinkPreviewCards::fetchPicture(QString url, QString pictureUrl)
{
    QPointer<LinkPreviewCards> self(this);
    const std::shared_ptr<MediaContentService> content = m_content;
    QImage image;
    try {
        const WebFetchResult result = co_await fetchWebResource(QUrl(pictureUrl, QUrl::StrictMode), m_pictureFetch);
        if (!self)
            co_return;
        if (result.status >= 200 && result.status <= 299 && !result.truncated) {
            const MediaPicture picture = co_await content->decode(result.body, cardPictureRequest(keptPictureSize()),
                                                                  cardPictureLimits(content->settings().pictures));
            image = picture.image;
        }
    } catch (...) {
        // The address came in a message: it stays out of the log.
        qDebug().noquote() << "[LinkPreviewCards] no picture:" << errorTypeName(std::current_exception());
    }
    if (!self)
        co_return;
    const std::shared_ptr<Entry> entry = m_entries.value(url);
    if (!entry)
        co_return;
    if (image.isNull()) {
        entry->state.picture = LinkCardState::Picture::Failed;
    } else {
        entry->state.picture = LinkCardState::Picture::Ready;
        entry->state.image = image;
        entry->pictureUse = ++m_pictureClock;
        keepPictureBudget();
    }
    notifyRows(*entry);
}

void LinkPreviewCards::keepPictureBudget()
{
    int held = 0;
    for (const auto &e : std::as_const(m_entries))
        held += e->state.picture == LinkCardState::Picture::Ready ? 1 : 0;
    while (held > kMaxPictures) {
        Entry *oldest = nullptr;
        for (const auto &e : std::as_const(m_entries))
            if (e->state.picture == LinkCardState::Picture::Ready && (!oldest || e->pictureUse < oldest->pictureUse))
                oldest = e.get();
        if (!oldest)
            break;
        oldest->state.picture = LinkCardState::Picture::None;
        oldest->state.image = QImage();
        --held;
    }
}

} // namespace velto
