#include "conversation/ui/row_media_cache.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_content_service.h"

#include <QDebug>

namespace velto {

RowMediaCache::RowMediaCache(std::shared_ptr<MediaContentService> content, Options options, QObject *parent)
    : QObject(parent), m_content(std::move(content)), m_options(options)
{}

RowMediaCache::~RowMediaCache() { *m_alive = false; }

PictureRequest RowMediaCache::request() const
{
    return PictureRequest{QSize(m_options.maxEdge, m_options.maxEdge), PictureRequest::Fit::Inside, 0};
}

RowMediaCache::Content RowMediaCache::content(qint64 seq, const MediaRef &ref)
{
    const bool picture = ref.mime.startsWith(QLatin1String("image/"));
    if (picture) {
        if (const auto cached = m_content->cachedPicture(ref, request()))
            return {cached->ok() ? State::Image : State::Broken, cached->image};
    }
    const auto it = m_states.constFind(seq);
    // A picture shown before and let go by the cache since is fetched again.
    if (it != m_states.constEnd() && !(picture && *it == State::Image))
        return {*it, {}};
    m_states.insert(seq, State::Loading);
    ++m_downloads;
    detach(load(seq, ref), QStringLiteral("conversation.media"));
    return {};
}

QCoro::Task<> RowMediaCache::load(qint64 seq, MediaRef ref)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MediaContentService> content = m_content;
    State state = State::Broken;
    if (ref.mime.startsWith(QLatin1String("image/"))) {
        const MediaPicture picture = co_await content->picture(ref, request());
        if (!*alive)
            co_return;
        if (!picture.ok())
            qDebug().noquote() << "[RowMediaCache] no picture:" << pictureOutcomeName(picture.outcome);
        state = picture.ok() ? State::Image : State::Broken;
    } else {
        // Any other type shows its chip once the object has been fetched and opened.
        try {
            const QByteArray bytes = co_await content->bytes(ref);
            state = bytes.isEmpty() ? State::Broken : State::File;
        } catch (...) {
            qDebug().noquote() << "[RowMediaCache] media not fetched:" << errorText(std::current_exception());
        }
        if (!*alive)
            co_return;
    }
    m_states.insert(seq, state);
    emit contentChanged(seq, state == State::Image || state == State::File);
}

} // namespace velto
