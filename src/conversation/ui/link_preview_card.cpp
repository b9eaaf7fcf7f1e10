#include "conversation/ui/link_preview_card.h"

#include "conversation/ui/message_text.h"
#include "foundation/errors.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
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

QImage decodeCardPicture(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64); // MiB: a small file may claim a huge canvas
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > 8192 || full.height() > 8192))
        return {};
    QImage image = reader.read();
    if (image.isNull() || size.isEmpty())
        return image;
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy(
        QRect((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(), size.height()));
}

LinkPreviewCards::LinkPreviewCards(std::shared_ptr<LinkPreviewService> service, QObject *parent)
    : LinkPreviewCards(service, pictureFetchFor(*service), parent)
{}

LinkPreviewCards::LinkPreviewCards(std::shared_ptr<LinkPreviewService> service, WebFetchOptions pictureFetch,
                                   QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_pictureFetch(std::move(pictureFetch))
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
    QImage image;
    try {
        const WebFetchResult result = co_await fetchWebResource(QUrl(pictureUrl, QUrl::StrictMode), m_pictureFetch);
        if (!self)
            co_return;
        if (result.status >= 200 && result.status <= 299 && !result.truncated)
            image = decodeCardPicture(result.body, keptPictureSize());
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
