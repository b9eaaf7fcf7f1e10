#pragma once
// The media of one open conversation, keyed by the message's seq, as its rows paint
// it: pictures come from the media content service (fetched, opened and decoded off
// the UI thread under the picture limits, kept in its cache bounded by bytes), so a
// row painted again and again fetches once; a picture the cache let go is fetched
// again when its row is painted again. What failed stays failed for this screen.
#include "messaging/media_ref.h"
#include "messaging/picture_decode.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QCoroTask>
#include <memory>

namespace velto {

class MediaContentService;

class RowMediaCache : public QObject {
    Q_OBJECT
public:
    struct Options {
        int maxEdge = 1280; // decoded pictures' longer side
    };
    enum class State { Loading, Image, File, Broken };
    struct Content {
        State state = State::Loading;
        QImage image;
    };

    explicit RowMediaCache(std::shared_ptr<MediaContentService> content, QObject *parent = nullptr)
        : RowMediaCache(std::move(content), Options{}, parent)
    {}
    RowMediaCache(std::shared_ptr<MediaContentService> content, Options options, QObject *parent = nullptr);
    ~RowMediaCache() override;

    // The content of the message with this seq; the first ask starts the fetch.
    Content content(qint64 seq, const MediaRef &ref);
    // The shape pictures of rows are asked for.
    PictureRequest request() const;
    // Fetches started by this screen so far.
    int downloadsStarted() const { return m_downloads; }
    MediaContentService &service() const { return *m_content; }

signals:
    // A row's content arrived or failed; the picture's size came with it.
    void contentChanged(qint64 seq, bool sizeChanged);

private:
    QCoro::Task<> load(qint64 seq, MediaRef ref);

    std::shared_ptr<MediaContentService> m_content;
    Options m_options;
    // Rows whose content is not a picture in the service's cache: loading, failed,
    // or a file (fetched and opened, shown as a chip).
    QHash<qint64, State> m_states;
    int m_downloads = 0;
    // Marks live loads: a load finishing after the cache is gone writes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velto
