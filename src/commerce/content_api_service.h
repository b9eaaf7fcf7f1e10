#pragma once
// The REST client of content packs (emoticon sets, webtoons, videos, animations):
// the listing with filters, sort and paging, one pack with its assets, creating a
// pack as a draft, publishing it, adding assets, reporting a pack and the creator's
// download analytics. Content packs belong to the life identity: the client is
// bound to the life login whichever space is active. Records are strict, as the
// sticker records are; every id travels as one path segment and an empty id fails
// before any request.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

template <class T>
struct SpaceScoped;

// The wire's content types, sort orders and owner filter.
namespace content_wire {
inline const QString emoticon = QStringLiteral("emoticon");
inline const QString webtoon = QStringLiteral("webtoon_static");
inline const QString video = QStringLiteral("video");
inline const QString anime = QStringLiteral("anime");
inline const QString latest = QStringLiteral("latest");
inline const QString weeklyTop = QStringLiteral("weekly_top");
} // namespace content_wire

struct ContentPack {
    QString packId;
    QString name;
    QString contentType = content_wire::emoticon;
    QString status = QStringLiteral("draft");
    qint64 priceKrw = 0;
    qint64 assetCount = 0;
    std::optional<QString> description{};
    std::optional<QString> coverUrl{};
    std::optional<QString> creatorHandle{};

    bool operator==(const ContentPack &) const = default;
    bool isEmoticon() const { return contentType == content_wire::emoticon; }
    // "pack_id" required text; "name" (""), "content_type" ("emoticon"), "status"
    // ("draft"), "description", "cover_url", "creator_handle" optional texts;
    // "price_krw", "asset_count" numbers cut toward zero (0); "rating" checked, dropped.
    static ContentPack fromJson(const Json &json);
};

// One answer of the listing, as the client builds it.
struct ContentPacksPage {
    QList<ContentPack> items;
    qint64 total = 0;
    bool loadingMore = false;

    bool operator==(const ContentPacksPage &) const = default;
};

struct ContentAsset {
    QString assetId;
    qint64 order = 0;
    std::optional<QString> glyph{};
    std::optional<QString> imageUrl{};

    bool operator==(const ContentAsset &) const = default;
    // "asset_id" required text; "order" a number (0); "glyph", "image_url" optional
    // texts; "video_url" checked and dropped.
    static ContentAsset fromJson(const Json &json);
};

struct ContentPackDetail {
    ContentPack pack;
    QList<ContentAsset> assets; // ascending by order

    bool operator==(const ContentPackDetail &) const = default;
    // The pack from the object's top level and its "assets" array (optional).
    static ContentPackDetail fromJson(const Json &json);
};

struct WeeklyRow {
    QString weekLabel;
    qint64 downloads = 0;

    bool operator==(const WeeklyRow &) const = default;
    static WeeklyRow fromJson(const Json &json);
};

struct StudioAnalytics {
    qint64 totalDownloads = 0;
    QList<QPair<QString, qint64>> byType; // in the answer's order
    QList<WeeklyRow> weekly;

    bool operator==(const StudioAnalytics &) const = default;
    // "total_downloads" a number (0); "by_type" an object of numbers; "weekly" an
    // array of WeeklyRow objects.
    static StudioAnalytics fromJson(const Json &json);
};

struct ContentListQuery {
    bool myPacks = false;
    qint64 offset = 0;
    bool published = false;
    QString sort = content_wire::latest;
};

class ContentApiService : public RestService {
public:
    using RestService::RestService;

    // GET /content/packs with content_type (when given), status=published (when
    // asked), owner=me (when asked), limit, offset and sort, in this order. The answer
    // is a JSON array of packs (total: its length) or an object with "items" and
    // "total" (default: the number of items); anything else is a FormatError.
    virtual QCoro::Task<ContentPacksPage> getContentPacks(std::optional<QString> contentType, int limit,
                                                          ContentListQuery query = {}) const;
    // GET /content/packs/{id}: a JSON object.
    virtual QCoro::Task<ContentPackDetail> getContentPackDetail(QString packId) const;
    // POST /content/packs {"name", "content_type", "description" when not empty}; the
    // created draft.
    virtual QCoro::Task<ContentPack> createContentPack(QString name, QString contentType,
                                                       std::optional<QString> description) const;
    // PATCH /content/packs/{id} {"status": "published", "price_krw", "rating"}.
    virtual QCoro::Task<ContentPack> updateContentPack(QString packId, qint64 priceKrw, QString rating) const;
    // POST /content/packs/{id}/assets {"glyph" when given, "asset_uri" when given};
    // the answer is not read.
    virtual QCoro::Task<> addPackAsset(QString packId, std::optional<QString> assetUri,
                                       std::optional<QString> glyph) const;
    // POST /content/packs/{id}/report {"reason", "detail" when not empty}.
    virtual QCoro::Task<> reportPack(QString packId, QString reason, std::optional<QString> detail) const;
    // GET /content/studio/analytics: a JSON object.
    virtual QCoro::Task<StudioAnalytics> getStudioAnalytics() const;

    // The listing's path and query, as sent (tests read the order off it too).
    static QString listingPath(const std::optional<QString> &contentType, int limit, const ContentListQuery &query);
    // The bodies as sent, in their key order.
    static Json createBody(const QString &name, const QString &contentType, const std::optional<QString> &description);
    static Json publishBody(qint64 priceKrw, const QString &rating);
    static Json assetBody(const std::optional<QString> &assetUri, const std::optional<QString> &glyph);
    static Json reportBody(const QString &reason, const std::optional<QString> &detail);
    // Reads either shape of the listing's answer.
    static ContentPacksPage pageFromBody(const QByteArray &body);
};

// Kept; bound to the life login and built again only when that login appears, is
// replaced or goes. A space switch changes nothing.
VELTO_PROVIDER_KEY(contentApiServiceProvider, SpaceScoped<ContentApiService>);
std::shared_ptr<ContentApiService> contentApiServiceProvider(AppContainer &c);

} // namespace velto
