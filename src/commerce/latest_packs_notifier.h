#pragma once
// The store's list of latest published content packs, page by page: the first page
// on build, the next one on each `loadMore`. A failed page keeps the packs already
// shown (the next `loadMore` asks for the same offset again); a rebuild (the store's
// type filter changed, a refresh) starts again from the first page, and a page that
// arrives for an earlier build is dropped.
#include "commerce/content_api_service.h"
#include "foundation/async_value.h"

#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace velto {

class LatestPacksNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    // Fetches one page of published packs, latest first, of the given type from the
    // given offset.
    using Fetch = std::function<QCoro::Task<ContentPacksPage>(std::optional<QString> contentType, qint64 offset)>;
    using Filter = std::function<std::optional<QString>()>;

    LatestPacksNotifier(Fetch fetch, Filter filter, QObject *parent = nullptr);

    // The current page; the first read starts the build.
    const AsyncValue<ContentPacksPage> &value();
    // Builds again from the first page, showing loading meanwhile.
    void reload();
    // Builds again from the first page while the current outcome stays on show.
    void invalidate();
    // Appends the next page; nothing while a page is loading or all are loaded.
    QCoro::Task<> loadMore();
    // Completes when no build or page is running any more.
    QCoro::Task<> settled();

private:
    void build(bool showLoading);
    QCoro::Task<> runBuild(quint64 generation);
    void publish();

    Fetch m_fetch;
    Filter m_filter;
    AsyncValue<ContentPacksPage> m_value;
    QList<ContentPack> m_loaded;
    qint64 m_total = 0;
    bool m_loadingMore = false;
    bool m_building = false;
    bool m_started = false;
    quint64 m_generation = 0;
};

} // namespace velto
