#pragma once
// What the store, the pack studio and the creator dashboard watch of content packs:
// the two type filters (kept for the run), the latest list, the weekly top, the
// user's own packs, one pack's detail and the studio's analytics. All act as the
// life identity through `contentApiServiceProvider`; none reloads on a space switch.
#include "commerce/content_api_service.h"
#include "commerce/latest_packs_notifier.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <optional>

namespace velto {

using ContentTypeFilter = StateHolder<std::optional<QString>>;

// Absent: all types. Kept for as long as the application runs.
VELTO_PROVIDER_KEY(storeContentTypeFilterProvider, ContentTypeFilter);
ContentTypeFilter &storeContentTypeFilterProvider(AppContainer &c);
VELTO_PROVIDER_KEY(mineContentTypeFilterProvider, ContentTypeFilter);
ContentTypeFilter &mineContentTypeFilterProvider(AppContainer &c);

// Pages of 10 published packs, latest first, of the store filter's type; a change of
// the filter starts again from the first page. Auto-disposed by the store.
VELTO_PROVIDER_KEY(latestContentPacksProvider, LatestPacksNotifier);
LatestPacksNotifier &latestContentPacksProvider(AppContainer &c);

// The five published packs of the week of the store filter's type.
VELTO_PROVIDER_KEY(contentWeeklyTopProvider, AsyncProvider<QList<ContentPack>>);
AsyncProvider<QList<ContentPack>> &contentWeeklyTopProvider(AppContainer &c);

// The user's own packs of the mine filter's type, the first 100 the service returns.
VELTO_PROVIDER_KEY(myContentPacksProvider, AsyncProvider<QList<ContentPack>>);
AsyncProvider<QList<ContentPack>> &myContentPacksProvider(AppContainer &c);

// One pack with its assets, by id; a sheet holds it while it is open.
struct ContentPackDetailFamily;
VELTO_PROVIDER_KEY(contentPackDetailProvider, ContentPackDetailFamily);
AsyncProvider<ContentPackDetail> &contentPackDetailProvider(AppContainer &c, const QString &packId);
void disposeContentPackDetailProvider(AppContainer &c, const QString &packId);

VELTO_PROVIDER_KEY(studioAnalyticsProvider, AsyncProvider<StudioAnalytics>);
AsyncProvider<StudioAnalytics> &studioAnalyticsProvider(AppContainer &c);

// After a pack was made, filled or published: each of these that is alive loads again.
void invalidateContentLists(AppContainer &c);

} // namespace velto
