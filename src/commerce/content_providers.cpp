#include "commerce/content_providers.h"

#include <QHash>
#include <utility>

namespace velto {

struct ContentPackDetailFamily {
    QHash<QString, std::shared_ptr<AsyncProvider<ContentPackDetail>>> details;
};

namespace {

constexpr int kWeeklyTopSize = 5;
constexpr int kMinePageSize = 100;

} // namespace

ContentTypeFilter &storeContentTypeFilterProvider(AppContainer &c)
{
    return *c.get(storeContentTypeFilterProviderKey, [] { return std::make_shared<ContentTypeFilter>(); });
}

ContentTypeFilter &mineContentTypeFilterProvider(AppContainer &c)
{
    return *c.get(mineContentTypeFilterProviderKey, [] { return std::make_shared<ContentTypeFilter>(); });
}

LatestPacksNotifier &latestContentPacksProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(latestContentPacksProviderKey, [container] {
        auto fetch = [container](std::optional<QString> type, qint64 offset) -> QCoro::Task<ContentPacksPage> {
            const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*container);
            co_return co_await api->getContentPacks(
                type, LatestPacksNotifier::kPageSize,
                ContentListQuery{.offset = offset, .published = true, .sort = content_wire::latest});
        };
        auto filter = [container] { return storeContentTypeFilterProvider(*container).value(); };
        auto notifier = std::make_shared<LatestPacksNotifier>(fetch, filter);
        QObject::connect(&storeContentTypeFilterProvider(*container), &ChangeNotifier::changed, notifier.get(),
                         [n = notifier.get()] { n->reload(); });
        return notifier;
    });
}

AsyncProvider<QList<ContentPack>> &contentWeeklyTopProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(contentWeeklyTopProviderKey, [container] {
        auto provider =
            std::make_shared<AsyncProvider<QList<ContentPack>>>([container]() -> QCoro::Task<QList<ContentPack>> {
                const std::optional<QString> type = storeContentTypeFilterProvider(*container).value();
                const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*container);
                const ContentPacksPage page = co_await api->getContentPacks(
                    type, kWeeklyTopSize, ContentListQuery{.published = true, .sort = content_wire::weeklyTop});
                co_return std::as_const(page.items);
            });
        QObject::connect(&storeContentTypeFilterProvider(*container), &ChangeNotifier::changed, provider.get(),
                         [p = provider.get()] { p->reload(); });
        return provider;
    });
}

AsyncProvider<QList<ContentPack>> &myContentPacksProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(myContentPacksProviderKey, [container] {
        auto provider =
            std::make_shared<AsyncProvider<QList<ContentPack>>>([container]() -> QCoro::Task<QList<ContentPack>> {
                const std::optional<QString> type = mineContentTypeFilterProvider(*container).value();
                const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*container);
                const ContentPacksPage page =
                    co_await api->getContentPacks(type, kMinePageSize, ContentListQuery{.myPacks = true});
                co_return std::as_const(page.items);
            });
        QObject::connect(&mineContentTypeFilterProvider(*container), &ChangeNotifier::changed, provider.get(),
                         [p = provider.get()] { p->reload(); });
        return provider;
    });
}

AsyncProvider<ContentPackDetail> &contentPackDetailProvider(AppContainer &c, const QString &packId)
{
    auto family = c.get(contentPackDetailProviderKey, [] { return std::make_shared<ContentPackDetailFamily>(); });
    auto &slot = family->details[packId];
    if (!slot) {
        AppContainer *container = &c;
        slot =
            std::make_shared<AsyncProvider<ContentPackDetail>>([container, packId]() -> QCoro::Task<ContentPackDetail> {
                const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*container);
                co_return co_await api->getContentPackDetail(packId);
            });
    }
    return *slot;
}

void disposeContentPackDetailProvider(AppContainer &c, const QString &packId)
{
    if (const auto family = c.peek(contentPackDetailProviderKey))
        family->details.remove(packId);
}

AsyncProvider<StudioAnalytics> &studioAnalyticsProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(studioAnalyticsProviderKey, [container] {
        return std::make_shared<AsyncProvider<StudioAnalytics>>([container]() -> QCoro::Task<StudioAnalytics> {
            const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*container);
            co_return co_await api->getStudioAnalytics();
        });
    });
}

void invalidateContentLists(AppContainer &c)
{
    if (const auto mine = c.peek(myContentPacksProviderKey))
        mine->invalidate();
    if (const auto latest = c.peek(latestContentPacksProviderKey))
        latest->invalidate();
    if (const auto weekly = c.peek(contentWeeklyTopProviderKey))
        weekly->invalidate();
}

} // namespace velto
